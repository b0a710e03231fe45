/*
 * Builds a frame's dispatch nodes in a flat vector, with parents held as indices, and answers
 * queries on them. A stack of open nodes runs beside it: a push adds a child under the stack's
 * top, the setters and listener calls write to that top, and a pop returns to the one before.
 * Queries go from a focus id to its node and up the parent links to the root.
 */
#include "gui/dispatch.h"

#include <algorithm>

namespace gui {

void DispatchTree::clear() {
  // Node 0 is the root, with parent SIZE_MAX, and is open from the start, so there is a current
  // node before the first push.
  nodes_.assign(1, DispatchNode{});
  stack_.assign(1, 0);
}

void DispatchTree::release_spare() {
  std::vector<DispatchNode>().swap(nodes_);
  std::vector<size_t>().swap(stack_);
  clear();
}

size_t DispatchTree::push_node() {
  DispatchNode n;
  n.parent = stack_.back();
  nodes_.push_back(std::move(n));
  stack_.push_back(nodes_.size() - 1);
  return nodes_.size() - 1;
}

void DispatchTree::pop_node() {
  // The root stays on the stack, so an extra pop cannot leave the tree without a current node.
  if (stack_.size() > 1) stack_.pop_back();
}

void DispatchTree::reenter(size_t node) {
  // An index past the end becomes the root; something is pushed either way, so the matching
  // pop_node stays balanced.
  stack_.push_back(node < nodes_.size() ? node : 0);
}

void DispatchTree::set_key_context(KeyContext context) {
  for (auto& id : context.identifiers) current().context.add(id);
}

void DispatchTree::set_focus(FocusId id) {
  current().focus = id;
}

void DispatchTree::on_action(ActionTypeId type, ActionListener fn) {
  current().action_listeners.emplace_back(type, std::move(fn));
}

void DispatchTree::on_key_down(KeyDownListener fn) {
  current().key_down_listeners.push_back(std::move(fn));
}

void DispatchTree::on_modifiers_changed(ModifiersListener fn) {
  current().modifiers_listeners.push_back(std::move(fn));
}

std::optional<size_t> DispatchTree::node_for_focus(FocusId id) const {
  // Nodes without a focus hold 0, so a search for 0 would wrongly find the first of them.
  if (id == 0) return std::nullopt;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].focus == id) return i;
  }
  return std::nullopt;
}

std::vector<size_t> DispatchTree::path_to(FocusId focus) const {
  std::vector<size_t> path;
  auto leaf = node_for_focus(focus);
  // If node 5 has parent 2 and node 2 has parent 0, a leaf of 5 collects 5, 2, 0, and the reverse
  // gives 0, 2, 5.
  for (size_t i = leaf.value_or(0); i != SIZE_MAX; i = nodes_[i].parent) path.push_back(i);
  std::reverse(path.begin(), path.end());
  return path;
}

std::vector<KeyContext> DispatchTree::context_chain(const std::vector<size_t>& path) const {
  std::vector<KeyContext> chain;
  for (size_t i : path) {
    if (!nodes_[i].context.empty()) chain.push_back(nodes_[i].context);
  }
  return chain;
}

std::vector<ActionTypeId> DispatchTree::actions_on_path(const std::vector<size_t>& path) const {
  std::vector<ActionTypeId> out;
  for (size_t i : path) {
    for (auto& [type, fn] : nodes_[i].action_listeners) {
      if (std::find(out.begin(), out.end(), type) == out.end()) out.push_back(type);
    }
  }
  return out;
}

std::vector<DispatchNode> DispatchTree::nodes_from(size_t first) const {
  // Needs first to be at most size(). With first 10, a parent of 12 becomes 2 and a parent of 4
  // becomes SIZE_MAX.
  std::vector<DispatchNode> out(nodes_.begin() + static_cast<std::ptrdiff_t>(first), nodes_.end());
  // Parents inside the range become offsets from its start; the rest hang from the root.
  for (auto& n : out)
    n.parent = n.parent >= first && n.parent != SIZE_MAX ? n.parent - first : SIZE_MAX;
  return out;
}

void DispatchTree::append(const std::vector<DispatchNode>& nodes) {
  size_t base = nodes_.size(), parent = current_index();
  for (auto n : nodes) {
    // Undoes the shift made by nodes_from: with base 30, a parent of 2 becomes 32.
    n.parent = n.parent == SIZE_MAX ? parent : n.parent + base;
    nodes_.push_back(std::move(n));
  }
}

size_t DispatchTree::append_node(DispatchNode node) {
  nodes_.push_back(std::move(node));
  return nodes_.size() - 1;
}

}  // namespace gui
