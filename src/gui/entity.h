// Entities: the application's models and views, kept by the `App` and reached through
// counted handles. `Entity<T>` is a strong handle (the entity lives while one exists),
// `WeakEntity<T>` finds it again if it still lives. Reading takes `const T&`; changing
// goes through `update`, which lends the value to a callback together with a
// `Context<T>` (`notify`, `emit`, `observe`, `subscribe`, `spawn`, `weak_self`).
// A `Subscription` ends when it is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace gui {

class App;
template <class T>
class Context;

using EntityId = uint64_t;

namespace detail {

// Entities whose last strong handle went; drained on the UI thread.
struct ReleaseQueue {
  std::mutex mutex;
  std::vector<EntityId> ids;
  bool wake_pending = false;
  std::function<void()> wake;  // asks the UI thread to drain
  void push(EntityId id) {
    std::function<void()> w;
    {
      std::lock_guard lock(mutex);
      ids.push_back(id);
      if (!wake_pending) w = wake;
      wake_pending = true;
    }
    if (w) w();
  }
  std::vector<EntityId> drain() {
    std::lock_guard lock(mutex);
    wake_pending = false;
    return std::exchange(ids, {});
  }
};

// Shared by the strong handles of one entity; its end releases the entity.
struct EntityHandle {
  EntityId id;
  void* value;
  std::weak_ptr<ReleaseQueue> releases;
  ~EntityHandle() {
    if (auto q = releases.lock()) q->push(id);
  }
};

}  // namespace detail

// Ends a subscription or observer when dropped; `detach` keeps it for the App's life.
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> end) : end_(std::move(end)) {}
  Subscription(Subscription&& o) noexcept : end_(std::exchange(o.end_, nullptr)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      reset();
      end_ = std::exchange(o.end_, nullptr);
    }
    return *this;
  }
  ~Subscription() { reset(); }
  void detach() { end_ = nullptr; }
  void reset() {
    if (auto e = std::exchange(end_, nullptr)) e();
  }

 private:
  std::function<void()> end_;
};

// Declares that an entity type emits events of type E (`cx.emit(E{...})`).
template <class E>
struct EventEmitter {};

template <class T>
class WeakEntity;

// A strong, counted handle to an entity of type T.
template <class T>
class Entity {
 public:
  Entity() = default;
  EntityId id() const { return handle_ ? handle_->id : 0; }
  explicit operator bool() const { return handle_ != nullptr; }
  friend bool operator==(const Entity& a, const Entity& b) { return a.id() == b.id(); }

  const T& read(const App& app) const;
  // Runs `fn(T&, Context<T>&)` with the value lent out; returns what `fn` returns.
  template <class F>
  decltype(auto) update(App& app, F&& fn) const;
  WeakEntity<T> downgrade() const;

 private:
  friend class App;
  friend class WeakEntity<T>;
  explicit Entity(std::shared_ptr<detail::EntityHandle> h) : handle_(std::move(h)) {}
  T* ptr() const { return static_cast<T*>(handle_->value); }
  std::shared_ptr<detail::EntityHandle> handle_;
};

// A handle that does not keep the entity alive.
template <class T>
class WeakEntity {
 public:
  WeakEntity() = default;
  EntityId id() const { return id_; }
  std::optional<Entity<T>> upgrade() const {
    if (auto h = handle_.lock()) return Entity<T>(std::move(h));
    return std::nullopt;
  }
  bool is_alive() const { return !handle_.expired(); }
  // Updates the entity when it still lives: true (or the result) when it did.
  template <class F>
  auto update(App& app, F&& fn) const {
    using R = decltype(std::declval<Entity<T>>().update(app, std::forward<F>(fn)));
    auto strong = upgrade();
    if constexpr (std::is_void_v<R>) {
      if (!strong) return false;
      strong->update(app, std::forward<F>(fn));
      return true;
    } else {
      if (!strong) return std::optional<std::decay_t<R>>();
      return std::optional<std::decay_t<R>>(strong->update(app, std::forward<F>(fn)));
    }
  }
  friend bool operator==(const WeakEntity& a, const WeakEntity& b) { return a.id_ == b.id_; }

 private:
  friend class Entity<T>;
  std::weak_ptr<detail::EntityHandle> handle_;
  EntityId id_ = 0;
};

template <class T>
WeakEntity<T> Entity<T>::downgrade() const {
  WeakEntity<T> w;
  w.handle_ = handle_;
  w.id_ = id();
  return w;
}

// A type-erased strong handle, kept where only identity matters.
class AnyEntity {
 public:
  AnyEntity() = default;
  template <class T>
  AnyEntity(const Entity<T>& e) : id_(e.id()), keep_(std::make_shared<Entity<T>>(e)) {}
  EntityId id() const { return id_; }
  explicit operator bool() const { return keep_ != nullptr; }

 private:
  EntityId id_ = 0;
  std::shared_ptr<void> keep_;
};

}  // namespace gui

template <class T>
struct std::hash<gui::Entity<T>> {
  size_t operator()(const gui::Entity<T>& e) const { return std::hash<uint64_t>()(e.id()); }
};
