/*
 * Edits and searches a tree of panes whose split nodes own their children by value, with one ratio
 * per child. split adds a sibling or turns a leaf into a two-child node; remove takes a leaf out,
 * then flattens and folds each node on the way back up. Both move nodes about, so a pointer from
 * find_split must not be kept across them.
 */
#include "workspace/split_tree.h"

#include <algorithm>

namespace workspace {

namespace {

bool places_before(SplitDirection d) {
  return d == SplitDirection::Left || d == SplitDirection::Up;
}

void collect_leaves(const SplitNode& node, std::vector<PaneId>& out) {
  if (node.is_leaf) {
    out.push_back(node.id);
    return;
  }
  for (const SplitNode& child : node.children) collect_leaves(child, out);
}

// Children that split along this node's own axis give their children (with scaled
// ratios) to this node.
void flatten(SplitNode& node) {
  std::vector<SplitNode> children;
  std::vector<float> ratios;
  for (size_t i = 0; i < node.children.size(); ++i) {
    SplitNode& child = node.children[i];
    const float ratio = i < node.ratios.size() ? node.ratios[i] : 0;
    if (!child.is_leaf && child.axis == node.axis) {
      for (size_t j = 0; j < child.children.size(); ++j) {
        children.push_back(std::move(child.children[j]));
        // A grandchild's share is the product of both ratios, which keeps the total: a child at
        // 0.5 holding 0.4 and 0.6 yields 0.2 and 0.3.
        ratios.push_back(ratio * (j < child.ratios.size() ? child.ratios[j] : 0));
      }
    } else {
      children.push_back(std::move(child));
      ratios.push_back(ratio);
    }
  }
  node.children = std::move(children);
  node.ratios = std::move(ratios);
}

}  // namespace

SplitAxis axis_of(SplitDirection direction) {
  return direction == SplitDirection::Left || direction == SplitDirection::Right
             ? SplitAxis::Horizontal
             : SplitAxis::Vertical;
}

SplitNode SplitNode::leaf(PaneId pane) {
  SplitNode node;
  node.id = pane;
  return node;
}

bool SplitNode::split(PaneId target, PaneId fresh, SplitDirection direction, uint64_t node_id) {
  const bool before = places_before(direction);
  if (is_leaf) {
    if (id != target) return false;
    // The leaf is moved out first because this same node becomes its parent.
    SplitNode old = std::move(*this);
    *this = SplitNode{};
    is_leaf = false;
    id = node_id;
    axis = axis_of(direction);
    children = before ? std::vector{leaf(fresh), std::move(old)}
                      : std::vector{std::move(old), leaf(fresh)};
    ratios = {0.5f, 0.5f};
    return true;
  }
  auto direct = std::find_if(children.begin(), children.end(),
                             [&](const SplitNode& c) { return c.is_leaf_of(target); });
  if (direct != children.end() && axis == axis_of(direction)) {
    const size_t i = static_cast<size_t>(direct - children.begin());
    // Halved before it is copied, so both panes get the same share: 0.5 becomes 0.25 and 0.25, and
    // the other siblings keep theirs.
    ratios[i] /= 2;
    const size_t at = before ? i : i + 1;
    const float share = ratios[i];
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), leaf(fresh));
    ratios.insert(ratios.begin() + static_cast<std::ptrdiff_t>(at), share);
    return true;
  }
  for (SplitNode& child : children)
    if (child.split(target, fresh, direction, node_id)) return true;
  return false;
}

void SplitNode::remove(PaneId pane) {
  if (is_leaf) return;
  auto direct = std::find_if(children.begin(), children.end(),
                             [&](const SplitNode& c) { return c.is_leaf_of(pane); });
  if (direct != children.end()) {
    const size_t i = static_cast<size_t>(direct - children.begin());
    const size_t n = ratios.size();
    const float share = ratios[i];
    children.erase(direct);
    ratios.erase(ratios.begin() + static_cast<std::ptrdiff_t>(i));
    // `n` is the count before the removal, so n - 2 is the last index left. The next sibling
    // inherits the share, or the previous one when the last was removed: with n = 3 and i = 2,
    // index 1 gets it.
    if (n >= 2) ratios[std::min(i, n - 2)] += share;
  } else {
    for (SplitNode& child : children) child.remove(pane);
  }
  flatten(*this);
  if (children.size() == 1) {
    // Goes through a local because the child lives inside the vector that the assignment replaces.
    SplitNode only = std::move(children.front());
    *this = std::move(only);
  }
}

std::vector<PaneId> SplitNode::leaves() const {
  std::vector<PaneId> out;
  collect_leaves(*this, out);
  return out;
}

SplitNode* SplitNode::find_split(uint64_t split_id) {
  if (is_leaf) return nullptr;
  if (id == split_id) return this;
  for (SplitNode& child : children)
    if (SplitNode* found = child.find_split(split_id)) return found;
  return nullptr;
}

const SplitNode* SplitNode::find_split(uint64_t split_id) const {
  // The cast is sound since the other overload changes nothing.
  return const_cast<SplitNode*>(this)->find_split(split_id);
}

}  // namespace workspace
