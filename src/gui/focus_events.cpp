// Focus-in and focus-out: the window compares the focus path (the focus handles from
// the root to the focused element) before and after each focus change and each frame,
// and tells every element that joined the path or left it. Elements that left are told
// leaf first, then those that joined root first; the listeners run after the current
// effects, so a listener may update the entity whose update moved the focus.
#include <algorithm>

#include "gui/paint_context.h"
#include "gui/window.h"

namespace gui {

void PaintContext::on_focus_change(FocusId id, FocusListeners listeners) {
  // Focus listeners are collected anew every frame; a replayed view would lose them.
  draw_uncached();
  window_.on_focus_change(id, std::move(listeners));
}

void Window::on_focus_change(FocusId id, FocusListeners listeners) {
  if (id == 0) return;
  auto& slot = next_focus_listeners_[id];
  if (listeners.in) slot.in.push_back(std::move(listeners.in));
  if (listeners.out) slot.out.push_back(std::move(listeners.out));
}

std::vector<FocusId> Window::focus_chain() const {
  std::vector<FocusId> chain;
  if (focused_ == 0) return chain;
  for (size_t i : rendered_tree_.path_to(focused_)) {
    if (FocusId f = rendered_tree_.node(i).focus) chain.push_back(f);
  }
  return chain;
}

void Window::commit_focus_listeners() {
  auto previous = std::move(focus_listeners_);
  focus_listeners_ = std::move(next_focus_listeners_);
  next_focus_listeners_.clear();
  update_focus_path(&previous);
}

void Window::update_focus_path(const FocusListenerMap* previous) {
  std::vector<FocusId> now = focus_chain();
  if (now == focus_chain_) return;
  std::vector<FocusId> before = std::exchange(focus_chain_, now);
  auto contains = [](const std::vector<FocusId>& v, FocusId id) {
    return std::find(v.begin(), v.end(), id) != v.end();
  };
  // An element that left with its frame is found among the listeners of that frame.
  auto listeners_of = [&](FocusId id) -> const FocusListenerSet* {
    if (auto it = focus_listeners_.find(id); it != focus_listeners_.end()) return &it->second;
    if (previous) {
      if (auto it = previous->find(id); it != previous->end()) return &it->second;
    }
    return nullptr;
  };
  std::vector<FocusListener> calls;
  for (auto it = before.rbegin(); it != before.rend(); ++it) {
    if (contains(now, *it)) continue;
    if (auto* l = listeners_of(*it)) calls.insert(calls.end(), l->out.begin(), l->out.end());
  }
  for (FocusId id : now) {
    if (contains(before, id)) continue;
    if (auto* l = listeners_of(id)) calls.insert(calls.end(), l->in.begin(), l->in.end());
  }
  if (calls.empty()) return;
  app_.defer([id = id_, calls = std::move(calls)](App& app) {
    Window* w = app.window(id);
    if (!w) return;
    for (auto& fn : calls) fn(*w, app);
  });
}

}  // namespace gui
