// The dispatch tree of one frame: one node per element that carries a key context, a
// focus handle, action listeners or key listeners, linked to its parent. The focus
// chain is the path from the root to the node of the focused handle.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "gui/action.h"
#include "gui/focus.h"
#include "gui/input.h"
#include "gui/keymap.h"

namespace gui {

class App;
class Window;

using ActionListener = std::function<void(const Action&, DispatchPhase, Window&, App&)>;
using KeyDownListener = std::function<void(const KeyDownEvent&, DispatchPhase, Window&, App&)>;
using ModifiersListener = std::function<void(const ModifiersChangedEvent&, Window&, App&)>;

// A frame's listener held by every frame that shows it: a cached view's replay and a
// dispatch copy the handle, not the closure and what it captured.
template <class... A>
class SharedListener {
 public:
  using Fn = std::function<void(A...)>;
  SharedListener(Fn fn)  // NOLINT(google-explicit-constructor)
      : fn_(std::make_shared<const Fn>(std::move(fn))) {}
  void operator()(A... args) const { (*fn_)(std::forward<A>(args)...); }

 private:
  std::shared_ptr<const Fn> fn_;
};

struct DispatchNode {
  size_t parent = SIZE_MAX;
  KeyContext context;
  FocusId focus = 0;
  std::vector<std::pair<ActionTypeId, SharedListener<const Action&, DispatchPhase, Window&, App&>>>
      action_listeners;
  std::vector<SharedListener<const KeyDownEvent&, DispatchPhase, Window&, App&>> key_down_listeners;
  std::vector<SharedListener<const ModifiersChangedEvent&, Window&, App&>> modifiers_listeners;
};

class DispatchTree {
 public:
  DispatchTree() { clear(); }
  void clear();
  // Empties the tree and lets go of the room its lists had.
  void release_spare();
  // Opens a child of the current node and makes it current.
  size_t push_node();
  void pop_node();
  // Makes node `node`, opened earlier, current again until the next `pop_node`.
  void reenter(size_t node);
  DispatchNode& current() { return nodes_[stack_.back()]; }
  size_t current_index() const { return stack_.back(); }

  void set_key_context(KeyContext context);
  void set_focus(FocusId id);
  void on_action(ActionTypeId type, ActionListener fn);
  void on_key_down(KeyDownListener fn);
  void on_modifiers_changed(ModifiersListener fn);

  const DispatchNode& node(size_t i) const { return nodes_[i]; }
  size_t size() const { return nodes_.size(); }
  // The nodes from `first` on, parents relative to `first`; a cached view replays them.
  std::vector<DispatchNode> nodes_from(size_t first) const;
  // Appends nodes taken by `nodes_from` under the current node.
  void append(const std::vector<DispatchNode>& nodes);
  // Appends one node whose parent is already an index of this tree; gives its index.
  size_t append_node(DispatchNode node);
  std::optional<size_t> node_for_focus(FocusId id) const;
  // Root first; only the root when `focus` is not drawn.
  std::vector<size_t> path_to(FocusId focus) const;
  // The key-context entries along a path, root first.
  std::vector<KeyContext> context_chain(const std::vector<size_t>& path) const;
  // Every action type some node on `path` listens for.
  std::vector<ActionTypeId> actions_on_path(const std::vector<size_t>& path) const;

 private:
  std::vector<DispatchNode> nodes_;
  std::vector<size_t> stack_;
};

}  // namespace gui
