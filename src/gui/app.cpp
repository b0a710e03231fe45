/*
 * Owns the entities and windows and carries their changes as queued effects. A change is recorded
 * first; flush_effects then takes the queue batch by batch and apply hands each effect to the
 * windows or callbacks concerned. Entities whose handles are gone arrive through a separate
 * release queue, emptied before each batch. Callback lists are copied before they run, so
 * callbacks may change them.
 */
#include "gui/app.h"

#include <algorithm>

#include "gui/element.h"
#include "gui/image_cache.h"
#include "gui/platform.h"
#include "gui/text.h"
#include "gui/window.h"

namespace gui {

App::App()
    : foreground_(std::make_shared<ForegroundExecutor>()),
      releases_(std::make_shared<detail::ReleaseQueue>()),
      registry_(std::make_shared<detail::Registry>()) {
  foreground_->make_current();
  // The weak pointer makes a wake do nothing once the executor is gone. The work is posted, so it
  // does not run inside the code that dropped the handle.
  releases_->wake = [fg = std::weak_ptr<ForegroundExecutor>(foreground_), this] {
    if (auto ex = fg.lock()) ex->post([this] { UpdateScope scope(*this); });
  };
}

App::~App() {
  // No job starts once the application ends, and the platform goes only after that:
  // a job that starts later could find the toolkit gone.
  pool_.stop();
  foreground_->shutdown();
  windows_.clear();
  globals_.clear();
  // Makes flush_effects return at once, so no queued effect runs during teardown; releases are
  // handled by direct calls instead.
  flushing_ = true;
  release_dropped();
  // Entities still held by handles that outlive the application end here.
  while (!entities_.empty()) {
    auto it = entities_.begin();
    auto s = it->second;
    // The entry goes before its value is destroyed, so the destructor cannot find its own
    // half-destroyed entity. Handles it drops are dealt with by the release_dropped call below.
    entities_.erase(it);
    if (s.value) s.destroy(s.value);
    release_dropped();
  }
  // The callback holds `this`, which a handle dropped later must not reach.
  releases_->wake = nullptr;
  foreground_->shutdown();
}

detail::EntitySlot& App::slot(EntityId id) {
  auto it = entities_.find(id);
  GUI_CHECK(it != entities_.end() && !it->second.released, "an entity was used after its release");
  return it->second;
}

const detail::EntitySlot& App::slot(EntityId id) const {
  auto it = entities_.find(id);
  GUI_CHECK(it != entities_.end() && !it->second.released, "an entity was used after its release");
  return it->second;
}

// Observers do not run here but when the queue is flushed. Duplicates are not merged: two calls
// before a flush run the observers twice.
void App::notify(EntityId id) {
  check_ui_thread("an entity was notified off the UI thread");
  effects_.push_back({Effect::Notify, id, typeid(void), nullptr, nullptr});
}

void App::defer(std::function<void(App&)> fn) {
  UpdateScope scope(*this);
  effects_.push_back({Effect::Deferred, 0, typeid(void), nullptr, std::move(fn)});
}

// A call from inside a flush returns at once, because the outer loop picks up whatever was queued.
// The loop ends when both releases and effects have run out, so callbacks that keep queueing keep
// it going.
void App::flush_effects() {
  if (flushing_) return;
  flushing_ = true;
  ++update_depth_;
  for (;;) {
    release_dropped();
    if (effects_.empty()) break;
    // Applying an effect can queue more, which would upset a loop over `effects_` itself. If A
    // queues B, B runs in the next batch.
    auto batch = std::move(effects_);
    effects_.clear();
    for (auto& e : batch) apply(e);
  }
  --update_depth_;
  flushing_ = false;
}

void App::apply(const Effect& e) {
  switch (e.kind) {
    case Effect::Notify: {
      for (auto* w : windows()) w->entity_notified(e.id);
      auto it = registry_->observers.find(e.id);
      if (it != registry_->observers.end()) run_callbacks(*this, it->second, nullptr);
      break;
    }
    case Effect::Emit: {
      auto it = registry_->subscribers.find(e.id);
      if (it == registry_->subscribers.end()) break;
      auto jt = it->second.find(e.type);
      if (jt != it->second.end()) run_callbacks(*this, jt->second, e.payload.get());
      break;
    }
    case Effect::GlobalChanged: {
      auto it = registry_->globals.find(e.type);
      if (it != registry_->globals.end()) run_callbacks(*this, it->second, nullptr);
      break;
    }
    case Effect::Deferred:
      e.fn(*this);
      break;
  }
}

// Drains repeatedly, since destroying one entity can drop the last handle to another.
void App::release_dropped() {
  for (;;) {
    auto ids = releases_->drain();
    if (ids.empty()) return;
    for (EntityId id : ids) {
      auto it = entities_.find(id);
      if (it == entities_.end()) continue;
      auto rel = registry_->releases.find(id);
      if (rel != registry_->releases.end()) {
        auto list = rel->second;
        // Release callbacks get the value while it is still alive and before the entity's lists
        // are erased.
        run_callbacks(*this, list, it->second.value);
      }
      registry_->releases.erase(id);
      registry_->observers.erase(id);
      registry_->subscribers.erase(id);
      auto s = it->second;
      entities_.erase(it);
      s.destroy(s.value);
    }
  }
}

// The list owns the callback and the subscription holds it weakly, so ending a subscription after
// its list is gone does nothing. Otherwise the entry is marked inactive and stays in the list to
// be skipped.
Subscription App::add_callback(detail::CallbackList& list,
                               std::function<bool(App&, const void*)> fn) {
  auto cb = std::make_shared<detail::Callback>();
  cb->id = ++registry_->next_id;
  cb->fn = std::move(fn);
  list.push_back(cb);
  return Subscription([weak = std::weak_ptr<detail::Callback>(cb)] {
    if (auto c = weak.lock()) {
      c->active = false;
      c->fn = nullptr;
    }
  });
}

// A callback added during the run waits for the next one; one deactivated by an earlier callback
// is skipped, as the copy shares the entries. Returning false retires a callback for good.
void App::run_callbacks(App& app, const detail::CallbackList& list, const void* payload) {
  auto copy = list;
  for (auto& cb : copy) {
    if (!cb->active) continue;
    if (!cb->fn(app, payload)) {
      cb->active = false;
      cb->fn = nullptr;
    }
  }
}

void App::advance_clock(Duration d) {
  foreground_->advance_clock(d);
}

void App::run_until_parked() {
  foreground_->run_until_parked();
}

void App::bind_keys(std::vector<Result<KeyBinding>> bindings) {
  for (auto& b : bindings) {
    GUI_CHECK(b.ok(), b.ok() ? "" : b.message().c_str());
    keymap_.add(std::move(b).value());
  }
}

bool App::run_global_action_listeners(const Action& action, DispatchPhase phase) {
  auto it = registry_->actions.find(action.type_id());
  if (it == registry_->actions.end()) return false;
  std::pair<const Action*, DispatchPhase> args{&action, phase};
  bool handled = false;
  auto copy = it->second;
  for (auto& cb : copy) {
    if (!cb->active) continue;
    // In the bubble phase a listener consumes the action unless it turns `propagate_` back on. In
    // the capture phase the action goes on unless a listener turns it off.
    if (phase == DispatchPhase::Bubble) propagate_ = false;
    cb->fn(*this, &args);
    if (!propagate_) {
      handled = true;
      break;
    }
  }
  return handled;
}

bool App::dispatch_global_action(const Action& action) {
  UpdateScope scope(*this);
  // Must start true: the capture pass does not set it, so a leftover false would make the first
  // listener seem to have stopped the action.
  propagate_ = true;
  if (run_global_action_listeners(action, DispatchPhase::Capture)) return true;
  propagate_ = true;
  bool handled = run_global_action_listeners(action, DispatchPhase::Bubble);
  propagate_ = true;
  return handled;
}

void App::quit() {
  if (quit_requested_) return;
  // Set before the callbacks, so one that calls quit again does not run them all a second time.
  quit_requested_ = true;
  UpdateScope scope(*this);
  run_callbacks(*this, registry_->quit, nullptr);
  if (platform_) platform_->quit();
}

Subscription App::on_quit(std::function<void(App&)> fn) {
  return add_callback(registry_->quit, [fn = std::move(fn)](App& app, const void*) {
    fn(app);
    return true;
  });
}

Window* App::window(WindowId id) {
  for (auto& w : windows_) {
    if (w->id() == id) return w.get();
  }
  return nullptr;
}

// A separate list lets callers loop while windows are added or removed. A removed window's pointer
// holds until the job posted by remove_window runs.
std::vector<Window*> App::windows() {
  std::vector<Window*> out;
  for (auto& w : windows_) out.push_back(w.get());
  return out;
}

void App::show_caret(EntityId owner, bool shown) {
  for (auto& w : windows_) w->show_caret(owner, shown);
}

Window& App::add_window(std::unique_ptr<Window> window) {
  windows_.push_back(std::move(window));
  return *windows_.back();
}

void App::remove_window(WindowId id) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](auto& w) { return w->id() == id; });
  if (it == windows_.end()) return;
  // The window goes on a later turn of the loop: it may be closing from inside one of
  // its own platform event handlers.
  auto held = std::shared_ptr<Window>(std::move(*it));
  // The moved-from entry is null and must go at once, since window and windows read the entries
  // without a check.
  windows_.erase(it);
  // The job's copy is the last owner once this function returns, so the window is destroyed when
  // the job is done with it.
  foreground_->post([held]() mutable { held.reset(); });
}

void App::note_read(EntityId id) {
  for (auto* w : rendering_) w->note_rendered(id);
}

void App::note_part_read(EntityId id, std::function<bool(const App&)> unchanged) {
  for (auto* w : rendering_) w->note_part_rendered(id, unchanged);
}

void App::set_platform(std::unique_ptr<Platform> platform) {
  platform_ = std::move(platform);
}

Platform& App::platform() {
  GUI_CHECK(platform_ != nullptr, "the application has no platform");
  return *platform_;
}

// Text entries are joined without a separator. An empty text entry gives an empty string, while no
// text entry at all gives none.
std::optional<std::string> ClipboardItem::text() const {
  std::optional<std::string> out;
  for (auto& e : entries) {
    if (e.kind != ClipboardEntry::Text) continue;
    if (!out) out.emplace();
    *out += e.text;
  }
  return out;
}

}  // namespace gui
