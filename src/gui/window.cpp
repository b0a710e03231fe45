/*
 * Holds a window's focus, key and action dispatch, and closing, and passes platform requests such
 * as title, zoom and resize on to the platform window when there is one. Dispatch walks the focus
 * path through the tree of the last committed frame, while the next frame builds its own tree
 * until the two are swapped. A key press is first matched against the keymap together with any
 * keys still pending, then offered to key listeners, and last typed into the input handler. State
 * changes that alter the picture end in a refresh, which marks the window dirty and asks for a
 * frame.
 */
#include "gui/window.h"

#include "gui/window_drawing.h"

#include <algorithm>
#include <atomic>

namespace gui {

// ---- focus handles ----

FocusHandle FocusHandle::create() {
  // Counts up before use, so the first handle gets 1 and 0 stays free to mean that nothing has
  // focus.
  static std::atomic<FocusId> ids{0};
  FocusHandle h;
  h.id_ = std::make_shared<const FocusId>(++ids);
  return h;
}

void FocusHandle::focus(Window& window) const {
  window.focus(*this);
}

bool FocusHandle::is_focused(const Window& window) const {
  return window.is_focused(id());
}

bool FocusHandle::contains_focused(const Window& window) const {
  return window.contains_focused(id());
}

// ---- window ----

void Window::set_platform_window(std::unique_ptr<PlatformWindow> pw) {
  platform_ = std::move(pw);
}

void Window::focus(const FocusHandle& handle) {
  if (focused_ == handle.id()) return;
  focused_ = handle.id();
  // A half-typed key sequence belongs to the old focus; kept, it would be matched in the new
  // focus's contexts.
  pending_keys_.clear();
  update_focus_path(nullptr);
  refresh();
}

void Window::blur() {
  if (focused_ == 0) return;
  focused_ = 0;
  update_focus_path(nullptr);
  refresh();
}

bool Window::contains_focused(FocusId id) const {
  // Nodes without a handle carry focus 0, so an id of 0 would otherwise match the first of them on
  // the path.
  if (id == 0 || focused_ == 0) return false;
  for (size_t i : focus_path()) {
    if (rendered_tree_.node(i).focus == id) return true;
  }
  return false;
}

std::vector<KeyContext> Window::context_stack() const {
  return rendered_tree_.context_chain(focus_path());
}

void Window::commit_dispatch_tree() {
  // The tree drawn before takes the next one, in the room it has.
  std::swap(rendered_tree_, next_tree_);
  next_tree_.clear();
}

// Runs capture listeners in path order, then bubble listeners in reverse, with the app's global
// listeners before and after them. True means the action was taken and the caller should try
// nothing further.
bool Window::dispatch_action_on_path(const Action& action, const std::vector<size_t>& path) {
  App::UpdateScope scope(app_);
  auto type = action.type_id();
  app_.propagate();
  if (app_.run_global_action_listeners(action, DispatchPhase::Capture)) return true;
  for (size_t i : path) {
    for (auto& [t, fn] : rendered_tree_.node(i).action_listeners) {
      if (!(t == type)) continue;
      fn(action, DispatchPhase::Capture, *this, app_);
      if (!app_.propagating()) return true;
    }
  }
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    for (auto& [t, fn] : rendered_tree_.node(*it).action_listeners) {
      if (!(t == type)) continue;
      // A bubble listener takes the action unless it calls propagate itself. With path {0, 3, 7}
      // and listeners on 7 and 0, the one on 0 runs only if the one on 7 let the action go on.
      app_.stop_propagation();
      fn(action, DispatchPhase::Bubble, *this, app_);
      if (!app_.propagating()) return true;
    }
  }
  app_.propagate();
  bool handled = app_.run_global_action_listeners(action, DispatchPhase::Bubble);
  app_.propagate();
  return handled;
}

bool Window::dispatch_action_now(const Action& action) {
  // Listeners may draw a new frame; dispatch over a stable copy of this one.
  auto path = focus_path();
  return dispatch_action_on_path(action, path);
}

void Window::dispatch_action(const Action& action) {
  // The action runs later, when the caller's object may be gone, so a clone is held; the window is
  // looked up by id because it may have closed by then.
  std::shared_ptr<const Action> held(action.boxed_clone());
  app_.defer([id = id_, held](App& app) {
    if (auto* w = app.window(id)) w->dispatch_action_now(*held);
  });
}

std::vector<ActionTypeId> Window::available_actions() const {
  return rendered_tree_.actions_on_path(focus_path());
}

const KeyBinding* Window::binding_for_action(const Action& action) const {
  return app_.keymap().highest_precedence_binding(action, context_stack());
}

// Matches the pending keys plus this one. If a longer binding is still possible, the key is kept
// and counts as taken, even when shorter bindings already match. False lets dispatch_key_down
// offer the key elsewhere.
bool Window::dispatch_keystroke(const KeyDownEvent& event) {
  auto path = focus_path();
  auto chain = rendered_tree_.context_chain(path);
  auto typed = pending_keys_;
  typed.push_back(event.keystroke);
  auto match = app_.keymap().match(typed, chain);
  if (match.bindings.empty() && !match.pending && typed.size() > 1) {
    // The pending sequence went nowhere: start again from this key alone.
    typed = {event.keystroke};
    match = app_.keymap().match(typed, chain);
  }
  pending_keys_.clear();
  if (match.pending) {
    pending_keys_ = std::move(typed);
    return true;
  }
  // Keep the actions alive: a handler may change the keymap.
  std::vector<std::shared_ptr<const Action>> actions;
  for (auto* b : match.bindings) actions.push_back(b->action);
  // Restored rather than set to false, so a keystroke dispatched from within a handler does not
  // end the outer one's state.
  const bool outer = dispatching_keystroke_;
  dispatching_keystroke_ = true;
  bool taken = false;
  for (auto& a : actions) {
    // Bindings are tried in the keymap's order; one whose action nobody takes gives way to the
    // next.
    if ((taken = dispatch_action_on_path(*a, path))) break;
  }
  dispatching_keystroke_ = outer;
  return taken;
}

bool Window::dispatch_key_down(const KeyDownEvent& event) {
  App::UpdateScope scope(app_);
  // A tooltip left under a resting pointer would cover what the user types into.
  if (drawing_ && !drawing_->tooltips_dismissed) {
    drawing_->tooltips_dismissed = true;
    if (drawing_->tooltip) refresh();
  }
  if (dispatch_keystroke(event)) return true;
  // Asked for again, since an action that declined the key may still have moved the focus.
  auto path = focus_path();
  app_.propagate();
  for (size_t i : path) {
    for (auto& fn : rendered_tree_.node(i).key_down_listeners) {
      fn(event, DispatchPhase::Capture, *this, app_);
      // Unlike bubbling actions, a key goes on by default: a listener has to stop propagation to
      // take it.
      if (!app_.propagating()) return true;
    }
  }
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    for (auto& fn : rendered_tree_.node(*it).key_down_listeners) {
      fn(event, DispatchPhase::Bubble, *this, app_);
      if (!app_.propagating()) {
        app_.propagate();
        return true;
      }
    }
  }
  const auto& k = event.keystroke;
  // Shift is left out on purpose of this test, as shifted characters are still text; control, alt
  // and platform chords are not typed.
  bool types_text = k.key_char && !k.key_char->empty() && !k.modifiers.control &&
                    !k.modifiers.alt && !k.modifiers.platform;
  if (types_text && input_handler_) {
    // Keep the handler alive while it runs: it may register a new one.
    auto handler = input_handler_;
    handler->replace_text_in_range(std::nullopt, *k.key_char);
    return true;
  }
  return false;
}

// Goes from the end of the path back to its start without looking at propagation, so no listener
// can keep the change from the others.
void Window::dispatch_modifiers_changed(const ModifiersChangedEvent& event) {
  App::UpdateScope scope(app_);
  auto path = focus_path();
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    for (auto& fn : rendered_tree_.node(*it).modifiers_listeners) fn(event, *this, app_);
  }
}

void Window::handle_input(const FocusHandle& focus, std::shared_ptr<InputHandler> handler) {
  if (!focus.is_focused(*this)) return;
  if (drawing_active()) {
    // Held from this frame's paint until the next one.
    set_frame_input(focus.id(), std::move(handler));
    return;
  }
  // Worked out before the fields are overwritten. The platform is told only when input moves to
  // another handle or a handler appears where there was none, not when the same handle renews its
  // handler.
  bool changed = input_focus_ != focus.id() || input_handler_ == nullptr;
  input_handler_ = std::move(handler);
  input_focus_ = focus.id();
  if (changed && platform_) platform_->input_state_changed();
}

void Window::set_rem_size(float px) {
  if (rem_size_ == px) return;
  rem_size_ = px;
  refresh();
}

void Window::refresh() {
  dirty_ = true;
  if (platform_) platform_->request_frame();
}

void Window::set_title(std::string title) {
  title_ = std::move(title);
  if (platform_) platform_->set_title(title_);
}

void Window::set_background_appearance(WindowBackgroundAppearance appearance) {
  background_ = appearance;
  if (platform_) platform_->set_background_appearance(appearance);
  refresh();
}

// Without a platform window the size is empty and the scale factor below is 1, so callers need no
// check of their own.
Size Window::viewport_size() const {
  return platform_ ? platform_->content_size() : Size{};
}

float Window::scale_factor() const {
  return platform_ ? platform_->scale_factor() : 1.f;
}

void Window::minimize() {
  if (platform_) platform_->minimize();
}

void Window::zoom() {
  if (platform_) platform_->zoom();
}

bool Window::is_maximized() const {
  return platform_ && platform_->is_maximized();
}

void Window::toggle_fullscreen() {
  if (platform_) platform_->toggle_fullscreen();
  refresh();
}

bool Window::is_fullscreen() const {
  return platform_ && platform_->is_fullscreen();
}

void Window::start_window_move() {
  if (platform_) platform_->start_move();
}

void Window::start_window_resize(ResizeEdge edge) {
  if (platform_) platform_->start_resize(edge);
}

void Window::activate() {
  if (platform_) platform_->activate();
}

void Window::request_close() {
  App::UpdateScope scope(app_);
  // Iterates over a copy, since a handler may register another and grow the list. The copy shares
  // the function objects, so one cancelled meanwhile is seen as empty and skipped.
  auto handlers = should_close_;
  for (auto& fn : handlers) {
    // A single false keeps the window open, and the handlers after it are not asked.
    if (*fn && !(*fn)(*this, app_)) return;
  }
  if (platform_) platform_->close();
  // Counted while this window is still listed, so 1 means that it is the last.
  bool last = app_.windows().size() == 1;
  app_.remove_window(id_);
  if (last) app_.quit();
}

Subscription Window::on_should_close(std::function<bool(Window&, App&)> fn) {
  auto held = std::make_shared<std::function<bool(Window&, App&)>>(std::move(fn));
  should_close_.push_back(held);
  // Ending the subscription empties the shared function and leaves its entry in the list, where
  // request_close passes over it. The weak pointer lets the subscription outlive the window.
  return Subscription([weak = std::weak_ptr(held)] {
    if (auto f = weak.lock()) *f = nullptr;
  });
}

}  // namespace gui
