// Channels between threads: any number of senders, one receiver. Worker threads send;
// the receiver drains without blocking (`try_recv`), blocks (`recv_blocking`, on
// worker threads only), or registers a waker that the UI executor uses to resume a
// task awaiting the next message. A channel whose receiver is gone refuses sends; one
// whose senders are all gone reads as closed once it is empty.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace gui {

namespace detail {

template <class T>
struct ChannelCore {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<T> queue;
  size_t bound = 0;  // 0: unbounded
  int senders = 0;
  bool receiver_alive = true;
  std::function<void()> waker;

  // Runs the waker outside the lock; it may post to another thread's queue.
  void wake(std::unique_lock<std::mutex>& lock) {
    auto w = waker;
    changed.notify_all();
    lock.unlock();
    if (w) w();
  }
};

}  // namespace detail

template <class T>
class Receiver;

// The sending end; copies share the channel.
template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) { add(); }
  Sender(const Sender& o) : core_(o.core_) { add(); }
  Sender(Sender&& o) noexcept : core_(std::move(o.core_)) {}
  Sender& operator=(Sender o) {
    drop();
    core_ = std::move(o.core_);
    return *this;
  }
  ~Sender() { drop(); }

  // Queues `value`, waiting for room when the channel is bounded and full.
  // False when the receiver is gone (the value is dropped).
  bool send(T value) {
    if (!core_) return false;
    std::unique_lock lock(core_->mutex);
    core_->changed.wait(lock, [&] {
      return !core_->receiver_alive || core_->bound == 0 || core_->queue.size() < core_->bound;
    });
    if (!core_->receiver_alive) return false;
    core_->queue.push_back(std::move(value));
    core_->wake(lock);
    return true;
  }

  // Queues `value` only when there is room; false when full or the receiver is gone.
  bool try_send(T value) {
    if (!core_) return false;
    std::unique_lock lock(core_->mutex);
    if (!core_->receiver_alive) return false;
    if (core_->bound != 0 && core_->queue.size() >= core_->bound) return false;
    core_->queue.push_back(std::move(value));
    core_->wake(lock);
    return true;
  }

  // True when the receiver is gone.
  bool is_closed() const {
    if (!core_) return true;
    std::lock_guard lock(core_->mutex);
    return !core_->receiver_alive;
  }

 private:
  void add() {
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }
  void drop() {
    if (!core_) return;
    std::unique_lock lock(core_->mutex);
    if (--core_->senders == 0) {
      core_->wake(lock);
    }
    core_.reset();
  }
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

// The receiving end; move-only.
template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    close();
    core_ = std::move(o.core_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  ~Receiver() { close(); }

  // The next message if one is queued.
  std::optional<T> try_recv() {
    if (!core_) return std::nullopt;
    std::unique_lock lock(core_->mutex);
    return pop(lock);
  }

  // Waits for the next message; none once every sender is gone and the queue is empty.
  std::optional<T> recv_blocking() {
    if (!core_) return std::nullopt;
    std::unique_lock lock(core_->mutex);
    core_->changed.wait(lock, [&] { return !core_->queue.empty() || core_->senders == 0; });
    return pop(lock);
  }

  // Like recv_blocking, giving up after `limit`.
  template <class Rep, class Period>
  std::optional<T> recv_for(std::chrono::duration<Rep, Period> limit) {
    if (!core_) return std::nullopt;
    std::unique_lock lock(core_->mutex);
    core_->changed.wait_for(lock, limit,
                            [&] { return !core_->queue.empty() || core_->senders == 0; });
    return pop(lock);
  }

  // True when every sender is gone and nothing is left to read.
  bool is_closed() const {
    if (!core_) return true;
    std::lock_guard lock(core_->mutex);
    return core_->senders == 0 && core_->queue.empty();
  }

  bool has_pending() const {
    if (!core_) return false;
    std::lock_guard lock(core_->mutex);
    return !core_->queue.empty();
  }

  // Called (on the sending thread) after every send and when the last sender goes.
  void set_waker(std::function<void()> waker) {
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    core_->waker = std::move(waker);
  }

  // Refuses further sends and drops what is queued.
  void close() {
    if (!core_) return;
    std::unique_lock lock(core_->mutex);
    core_->receiver_alive = false;
    core_->waker = nullptr;
    core_->queue.clear();
    core_->changed.notify_all();
    lock.unlock();
    core_.reset();
  }

 private:
  std::optional<T> pop(std::unique_lock<std::mutex>& lock) {
    if (core_->queue.empty()) return std::nullopt;
    std::optional<T> v(std::move(core_->queue.front()));
    core_->queue.pop_front();
    if (core_->bound != 0) core_->changed.notify_all();
    lock.unlock();
    return v;
  }
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

// A new channel; `bound` 0 means unbounded.
template <class T>
std::pair<Sender<T>, Receiver<T>> channel(size_t bound = 0) {
  auto core = std::make_shared<detail::ChannelCore<T>>();
  core->bound = bound;
  return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace gui
