// The application: the entity store and its effects, globals, the executors and clock,
// action handlers, the keymap, menus, windows and the platform services (clipboard,
// URLs, dialogs). Everything here runs on the UI thread.
//
// The flush rule: `notify` and `emit` queue effects; when the outermost update returns,
// observers and subscribers run (each inside its own update), so a caller that emits
// and then reads the result of a handler sees it. Updating an entity from inside its
// own update is a programming error and aborts, and so is reading, updating, creating or
// notifying an entity from another thread where thread checks are on (debug and test
// builds): background work hands its results back through the executor instead.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "gui/action.h"
#include "gui/check.h"
#include "gui/entity.h"
#include "gui/executor.h"
#include "gui/keymap.h"
#include "gui/menu.h"
#include "gui/platform.h"

namespace gui {

class Window;
class Platform;
class TextSystem;
class ImageCache;
struct ActiveDrag;
using WindowId = uint64_t;

namespace detail {

// One registered callback; `active` goes false when its Subscription ends.
struct Callback {
  uint64_t id;
  bool active = true;
  std::function<bool(App&, const void*)> fn;  // false: drop (the subscriber is gone)
};
using CallbackList = std::vector<std::shared_ptr<Callback>>;

struct ActionIdHash {
  size_t operator()(const ActionTypeId& id) const { return id.hi ^ (id.lo * 31); }
};

// Every kind of subscriber, keyed by entity or global type.
struct Registry {
  uint64_t next_id = 0;
  std::unordered_map<EntityId, CallbackList> observers;
  std::unordered_map<EntityId, std::unordered_map<std::type_index, CallbackList>> subscribers;
  std::unordered_map<EntityId, CallbackList> releases;
  std::unordered_map<std::type_index, CallbackList> globals;
  std::unordered_map<ActionTypeId, CallbackList, ActionIdHash> actions;
  CallbackList quit;
};

struct EntitySlot {
  void* value = nullptr;
  void (*destroy)(void*) = nullptr;
  bool leased = false;
  bool released = false;
};

}  // namespace detail

template <class T>
class Context;

// The one application object of the process.
class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- entities ----
  template <class T, class F>
  requires std::is_invocable_r_v < T, F, Context<T>
  & > Entity<T> create(F&& build);
  template <class T>
  Entity<T> create(T value) {
    return create<T>([&](Context<T>&) { return std::move(value); });
  }
  template <class T>
  const T& read(const Entity<T>& e) const;
  // What `part` picks of the entity (a copy, compared with ==). A cached view drawn from
  // it depends on that part alone: a notify of the entity that leaves the part as it was
  // lets the view replay.
  template <class T, class F>
  auto read_part(const Entity<T>& e, F part) const;
  template <class T, class F>
  decltype(auto) update(const Entity<T>& e, F&& fn);
  size_t entity_count() const { return entities_.size(); }

  // ---- observers and events ----
  template <class T, class F>
  Subscription observe(const Entity<T>& e, F fn);  // fn(Entity<T>, App&)
  template <class E, class T, class F>
  Subscription subscribe(const Entity<T>& e, F fn);  // fn(Entity<T>, const E&, App&)
  template <class T, class F>
  Subscription observe_release(const Entity<T>& e, F fn);  // fn(T&, App&)

  // ---- globals ----
  template <class G>
  void set_global(G value);
  template <class G>
  bool has_global() const {
    return globals_.count(typeid(G)) > 0;
  }
  template <class G>
  const G& global() const;
  template <class G, class F>
  decltype(auto) update_global(F&& fn);  // fn(G&, App&)
  template <class G, class F>
  Subscription observe_global(F fn);  // fn(App&)

  // ---- executors and time ----
  Instant now() const { return foreground_->now(); }
  ForegroundExecutor& foreground() { return *foreground_; }
  BackgroundPool& background_pool() { return pool_; }
  // The caller's file and line name the timer in the wake log.
  Timer timer(Duration d, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    return Timer(foreground_, now() + d, {file, line});
  }
  // A timer that may fire up to `leeway` late, in a wake of the UI thread that something
  // else caused (periodic work that need not keep its time to the millisecond).
  Timer timer(Duration d, Leeway leeway, const char* file = __builtin_FILE(),
              int line = __builtin_LINE()) {
    return Timer(foreground_, now() + d, {file, line}, leeway.most);
  }
  // Runs `f` on the background pool; the task yields its result on the UI thread.
  template <class F>
  auto background(F&& f) {
    return run_in_background(*foreground_, pool_, std::decay_t<F>(std::forward<F>(f)));
  }
  // Starts a UI-thread task; `fn(App&)` returns the Task.
  template <class F>
  auto spawn(F fn);
  // Runs `fn` after the current effects, on the UI thread.
  void defer(std::function<void(App&)> fn);

  // Test clock.
  void use_manual_clock() { foreground_->use_manual_clock(); }
  void advance_clock(Duration d);
  void run_until_parked();

  // ---- actions and keys ----
  Keymap& keymap() { return keymap_; }
  const Keymap& keymap() const { return keymap_; }
  // Registers bindings in order; a binding that fails to parse is a programming error.
  void bind_keys(std::vector<Result<KeyBinding>> bindings);
  // An application-wide handler; it runs in both passes and sees which one.
  template <class A, class F>
  Subscription on_action(F fn);  // fn(const A&, DispatchPhase, App&)
  // Dispatches to the application-wide handlers only (no window).
  bool dispatch_global_action(const Action& action);
  // Propagation of the dispatch under way: bubble handlers stop it by default.
  void propagate() { propagate_ = true; }
  void stop_propagation() { propagate_ = false; }
  bool propagating() const { return propagate_; }
  bool run_global_action_listeners(const Action& action, DispatchPhase phase);

  // ---- menus ----
  void set_menus(std::vector<Menu> menus) { menus_ = std::move(menus); }
  const std::vector<Menu>& menus() const { return menus_; }

  // ---- quitting ----
  void quit();
  bool quit_requested() const { return quit_requested_; }
  Subscription on_quit(std::function<void(App&)> fn);

  // ---- windows ----
  // Opens a window through the platform; `build` makes its root view while the window
  // is being created.
  Result<Window*> open_window(const struct WindowOptions& options,
                              std::function<class AnyView(Window&, App&)> build);
  Window* window(WindowId id);
  std::vector<Window*> windows();
  // A caret's blink, in every window that shows carets of `owner` (Window::show_caret).
  void show_caret(EntityId owner, bool shown);
  Window& add_window(std::unique_ptr<Window> window);
  void remove_window(WindowId id);
  WindowId next_window_id() { return ++window_ids_; }
  // The entity being rendered notes what it reads, so that a notify redraws it.
  void note_read(EntityId id);
  // A read of a part of an entity (`read_part`): `unchanged` tells whether the part is
  // still what the view drew from.
  void note_part_read(EntityId id, std::function<bool(const App&)> unchanged);

  // ---- drawing support ----
  TextSystem& text_system();
  // Decoded images and SVG documents of every window.
  ImageCache& image_cache();
  // The drag under way, if any (payload, type, preview).
  bool has_active_drag() const { return active_drag_ != nullptr; }
  const ActiveDrag* active_drag() const { return active_drag_.get(); }
  void set_active_drag(std::shared_ptr<ActiveDrag> drag);
  // Ends the drag under way; true when there was one.
  bool stop_active_drag();
  // Embedded assets (icons) by path.
  void set_asset_source(std::function<std::optional<std::string>(const std::string&)> source) {
    assets_ = std::move(source);
  }
  std::optional<std::string> load_asset(const std::string& path) const {
    return assets_ ? assets_(path) : std::nullopt;
  }

  // ---- platform services ----
  void write_to_clipboard(const ClipboardItem& item) { platform().write_to_clipboard(item); }
  std::optional<ClipboardItem> read_from_clipboard() { return platform().read_from_clipboard(); }
  void open_url(const std::string& url) { platform().open_url(url); }
  void reveal_path(const std::filesystem::path& path) { platform().reveal_path(path); }
  Reply<std::vector<std::filesystem::path>> prompt_for_paths(const PathPromptOptions& options) {
    return platform().prompt_for_paths(options);
  }
  Reply<std::filesystem::path> prompt_for_new_path(const std::filesystem::path& directory,
                                                   const std::string& suggested_name) {
    return platform().prompt_for_new_path(directory, suggested_name);
  }
  std::vector<std::string> font_families() { return platform().font_families(); }

  // ---- platform ----
  void set_platform(std::unique_ptr<Platform> platform);
  Platform& platform();
  bool has_platform() const { return platform_ != nullptr; }

  // Effects are flushed when the outermost of these scopes ends.
  class UpdateScope {
   public:
    explicit UpdateScope(App& app) : app_(app) { ++app_.update_depth_; }
    ~UpdateScope() {
      if (--app_.update_depth_ == 0) app_.flush_effects();
    }

   private:
    App& app_;
  };

  // The thread that made the application; entities live on it.
  bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

  template <class T>
  friend class Context;
  friend class Window;

 private:
  // Aborts when thread checks are on and the caller is not on the UI thread.
  void check_ui_thread(const char* what) const {
    if (!on_ui_thread() && detail::thread_checks()) detail::check_failed(what, __FILE__, __LINE__);
  }
  struct Effect {
    enum Kind { Notify, Emit, GlobalChanged, Deferred } kind;
    EntityId id = 0;
    std::type_index type = typeid(void);
    std::shared_ptr<const void> payload;
    std::function<void(App&)> fn;
  };

  void notify(EntityId id);
  template <class E>
  void emit(EntityId id, E event) {
    check_ui_thread("an entity emitted an event off the UI thread");
    effects_.push_back(
        {Effect::Emit, id, typeid(E), std::make_shared<const E>(std::move(event)), nullptr});
  }
  void flush_effects();
  void release_dropped();
  void apply(const Effect& effect);
  Subscription add_callback(detail::CallbackList& list, std::function<bool(App&, const void*)> fn);
  static void run_callbacks(App& app, const detail::CallbackList& list, const void* payload);
  detail::EntitySlot& slot(EntityId id);
  const detail::EntitySlot& slot(EntityId id) const;

  std::thread::id ui_thread_ = std::this_thread::get_id();
  std::shared_ptr<ForegroundExecutor> foreground_;
  BackgroundPool pool_;
  std::shared_ptr<detail::ReleaseQueue> releases_;
  std::shared_ptr<detail::Registry> registry_;
  std::unordered_map<EntityId, detail::EntitySlot> entities_;
  EntityId next_entity_ = 0;
  std::unordered_map<std::type_index, std::any> globals_;
  std::vector<Effect> effects_;
  int update_depth_ = 0;
  bool flushing_ = false;
  bool propagate_ = true;
  bool release_wake_pending_ = false;
  Keymap keymap_;
  std::vector<Menu> menus_;
  bool quit_requested_ = false;
  std::vector<std::unique_ptr<Window>> windows_;
  WindowId window_ids_ = 0;
  std::vector<Window*> rendering_;  // windows drawing right now
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<TextSystem> text_system_;
  std::unique_ptr<ImageCache> image_cache_;
  std::shared_ptr<ActiveDrag> active_drag_;
  std::function<std::optional<std::string>(const std::string&)> assets_;
};

// An `App&` together with the entity being updated.
template <class T>
class Context {
 public:
  Context(App& app, Entity<T> self) : app_(app), self_(std::move(self)) {}
  App& app() { return app_; }
  operator App&() { return app_; }
  App* operator->() { return &app_; }

  const Entity<T>& entity() const { return self_; }
  WeakEntity<T> weak_self() const { return self_.downgrade(); }
  EntityId entity_id() const { return self_.id(); }

  // Marks the entity changed: windows that drew it redraw, observers run.
  void notify() { app_.notify(self_.id()); }
  template <class E>
  requires std::is_base_of_v<EventEmitter<E>, T>
  void emit(E event) { app_.emit(self_.id(), std::move(event)); }

  // fn(T&, Entity<U>, Context<T>&) after each notify of `other`.
  template <class U, class F>
  Subscription observe(const Entity<U>& other, F fn) {
    return app_.observe(other, [weak = weak_self(), fn = std::move(fn)](Entity<U> o, App& app) {
      return weak.update(app, [&](T& self, Context<T>& cx) { fn(self, o, cx); });
    });
  }
  // fn(T&, Entity<U>, const E&, Context<T>&) for each event E that `other` emits.
  template <class E, class U, class F>
  Subscription subscribe(const Entity<U>& other, F fn) {
    return app_.template subscribe<E>(
        other, [weak = weak_self(), fn = std::move(fn)](Entity<U> o, const E& e, App& app) {
          return weak.update(app, [&](T& self, Context<T>& cx) { fn(self, o, e, cx); });
        });
  }
  // fn(T&, App&) when this entity's last strong handle goes, before it is destroyed.
  template <class F>
  Subscription on_release(F fn) {
    return app_.observe_release(self_, std::move(fn));
  }
  // fn(T&, U&, App&) when `other` is released (this entity still alive).
  template <class U, class F>
  Subscription observe_release(const Entity<U>& other, F fn) {
    return app_.observe_release(other, [weak = weak_self(), fn = std::move(fn)](U& u, App& app) {
      weak.update(app, [&](T& self, Context<T>& cx) { fn(self, u, cx.app()); });
    });
  }
  // fn(T&, Context<T>&) after each change of the global G.
  template <class G, class F>
  Subscription observe_global(F fn) {
    return app_.template observe_global<G>([weak = weak_self(), fn = std::move(fn)](App& app) {
      return weak.update(app, [&](T& self, Context<T>& cx) { fn(self, cx); });
    });
  }

  // Starts a UI task: fn(WeakEntity<T>, App&) returns the Task.
  template <class F>
  auto spawn(F fn) {
    return app_.spawn(
        [fn = std::move(fn), weak = weak_self()](App& app) mutable { return fn(weak, app); });
  }
  // Wraps fn(T&, const Event&, Window&, Context<T>&) as an element listener.
  template <class F>
  auto listener(F fn) {
    return [weak = weak_self(), fn = std::move(fn)](const auto& event, Window& window, App& app) {
      weak.update(app, [&](T& self, Context<T>& cx) { fn(self, event, window, cx); });
    };
  }

  // Forwards of the App's common operations.
  template <class U, class F>
  Entity<U> create(F&& build) {
    return app_.template create<U>(std::forward<F>(build));
  }
  Timer timer(Duration d, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    return app_.timer(d, file, line);
  }
  Timer timer(Duration d, Leeway leeway, const char* file = __builtin_FILE(),
              int line = __builtin_LINE()) {
    return app_.timer(d, leeway, file, line);
  }
  template <class F>
  auto background(F&& f) {
    return app_.background(std::forward<F>(f));
  }
  Instant now() const { return app_.now(); }
  template <class G>
  const G& global() const {
    return app_.template global<G>();
  }
  template <class G>
  void set_global(G value) {
    app_.set_global(std::move(value));
  }
  void defer(std::function<void(App&)> fn) { app_.defer(std::move(fn)); }

 private:
  App& app_;
  Entity<T> self_;
};

// ---- templates ----

template <class T>
const T& Entity<T>::read(const App& app) const {
  return app.read(*this);
}

template <class T>
template <class F>
decltype(auto) Entity<T>::update(App& app, F&& fn) const {
  return app.update(*this, std::forward<F>(fn));
}

template <class T, class F>
requires std::is_invocable_r_v < T, F, Context<T>
& > Entity<T> App::create(F&& build) {
  check_ui_thread("an entity was created off the UI thread");
  UpdateScope scope(*this);
  EntityId id = ++next_entity_;
  auto handle = std::make_shared<detail::EntityHandle>();
  handle->id = id;
  handle->value = nullptr;
  handle->releases = releases_;
  Entity<T> entity(handle);
  auto& s = entities_[id];
  s.leased = true;
  s.destroy = [](void* p) { delete static_cast<T*>(p); };
  void* value;
  {
    Context<T> cx(*this, entity);
    value = new T(build(cx));
  }
  s.value = value;
  s.leased = false;
  handle->value = value;
  return entity;
}

template <class T, class F>
auto App::read_part(const Entity<T>& e, F part) const {
  GUI_CHECK(e, "reading an empty entity handle");
  check_ui_thread("an entity was read off the UI thread");
  const auto& s = slot(e.id());
  GUI_CHECK(!s.leased, "an entity was read while it is being updated");
  auto value = part(*static_cast<const T*>(s.value));
  if (!rendering_.empty()) {
    const_cast<App*>(this)->note_part_read(
        e.id(), [weak = e.downgrade(), part, kept = value](const App& app) {
          auto strong = weak.upgrade();
          if (!strong || app.slot(strong->id()).leased) return false;
          return part(*static_cast<const T*>(app.slot(strong->id()).value)) == kept;
        });
  }
  return value;
}

template <class T>
const T& App::read(const Entity<T>& e) const {
  GUI_CHECK(e, "reading an empty entity handle");
  check_ui_thread("an entity was read off the UI thread");
  const auto& s = slot(e.id());
  GUI_CHECK(!s.leased, "an entity was read while it is being updated");
  const_cast<App*>(this)->note_read(e.id());
  return *static_cast<const T*>(s.value);
}

template <class T, class F>
decltype(auto) App::update(const Entity<T>& e, F&& fn) {
  GUI_CHECK(e, "updating an empty entity handle");
  check_ui_thread("an entity was updated off the UI thread");
  auto& s = slot(e.id());
  GUI_CHECK(!s.leased, "an entity was updated from inside its own update");
  UpdateScope scope(*this);
  s.leased = true;
  struct Unlease {
    detail::EntitySlot& s;
    ~Unlease() { s.leased = false; }
  } unlease{s};
  Context<T> cx(*this, e);
  return fn(*static_cast<T*>(s.value), cx);
}

template <class T, class F>
Subscription App::observe(const Entity<T>& e, F fn) {
  WeakEntity<T> weak = e.downgrade();
  return add_callback(registry_->observers[e.id()],
                      [weak, fn = std::move(fn)](App& app, const void*) -> bool {
                        auto strong = weak.upgrade();
                        if (!strong) return false;
                        if constexpr (std::is_same_v<decltype(fn(*strong, app)), bool>) {
                          return fn(*strong, app);
                        } else {
                          fn(*strong, app);
                          return true;
                        }
                      });
}

template <class E, class T, class F>
Subscription App::subscribe(const Entity<T>& e, F fn) {
  WeakEntity<T> weak = e.downgrade();
  return add_callback(registry_->subscribers[e.id()][typeid(E)],
                      [weak, fn = std::move(fn)](App& app, const void* payload) -> bool {
                        auto strong = weak.upgrade();
                        if (!strong) return false;
                        const E& event = *static_cast<const E*>(payload);
                        if constexpr (std::is_same_v<decltype(fn(*strong, event, app)), bool>) {
                          return fn(*strong, event, app);
                        } else {
                          fn(*strong, event, app);
                          return true;
                        }
                      });
}

template <class T, class F>
Subscription App::observe_release(const Entity<T>& e, F fn) {
  return add_callback(registry_->releases[e.id()],
                      [fn = std::move(fn)](App& app, const void* value) -> bool {
                        fn(*static_cast<T*>(const_cast<void*>(value)), app);
                        return true;
                      });
}

template <class G>
void App::set_global(G value) {
  UpdateScope scope(*this);
  globals_[typeid(G)] = std::make_shared<G>(std::move(value));
  effects_.push_back({Effect::GlobalChanged, 0, typeid(G), nullptr, nullptr});
}

template <class G>
const G& App::global() const {
  auto it = globals_.find(typeid(G));
  GUI_CHECK(it != globals_.end(), "a global was read before it was set");
  return *std::any_cast<const std::shared_ptr<G>&>(it->second);
}

template <class G, class F>
decltype(auto) App::update_global(F&& fn) {
  auto it = globals_.find(typeid(G));
  GUI_CHECK(it != globals_.end(), "a global was updated before it was set");
  UpdateScope scope(*this);
  auto value = std::any_cast<std::shared_ptr<G>>(it->second);
  effects_.push_back({Effect::GlobalChanged, 0, typeid(G), nullptr, nullptr});
  return fn(*value, *this);
}

template <class G, class F>
Subscription App::observe_global(F fn) {
  return add_callback(registry_->globals[typeid(G)],
                      [fn = std::move(fn)](App& app, const void*) -> bool {
                        if constexpr (std::is_same_v<decltype(fn(app)), bool>) {
                          return fn(app);
                        } else {
                          fn(app);
                          return true;
                        }
                      });
}

namespace detail {
// Keeps the callable that made a coroutine alive for as long as the coroutine runs.
template <class F, class... A>
auto call_keeping(F f, A... args) -> std::invoke_result_t<F&, A&...> {
  using R = decltype(std::declval<std::invoke_result_t<F&, A&...>>().take_result());
  // The inner task is a named local: GCC 12 destroys temporaries of a co_await twice.
  auto inner = f(args...);
  if constexpr (std::is_void_v<R>) {
    co_await inner;
  } else {
    R value = co_await inner;
    co_return value;
  }
}
}  // namespace detail

template <class F>
auto App::spawn(F fn) {
  auto task = detail::call_keeping<F, std::reference_wrapper<App>>(std::move(fn), std::ref(*this));
  task.start();
  return task;
}

template <class A, class F>
Subscription App::on_action(F fn) {
  return add_callback(registry_->actions[A::static_type_id()],
                      [fn = std::move(fn)](App& app, const void* payload) -> bool {
                        auto* args =
                            static_cast<const std::pair<const Action*, DispatchPhase>*>(payload);
                        fn(static_cast<const A&>(*args->first), args->second, app);
                        return true;
                      });
}

}  // namespace gui
