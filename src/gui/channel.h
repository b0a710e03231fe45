// Channels between threads: any number of senders, one receiver. Worker threads send;
// the receiver drains without blocking (`try_recv`), blocks (`recv_blocking`, on
// worker threads only), or, inside a UI task, awaits the next message with
// `co_await rx.recv()`. A channel whose receiver is gone refuses sends; one whose
// senders are all gone reads as closed once it is empty.
//
// `reply<T>()` makes a one-shot channel: the sender sends at most once, and a sender
// dropped without sending reads as "no answer" (an empty optional).
#pragma once

#include <chrono>
#include <condition_variable>
#include <coroutine>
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

  // Awaitable inside a UI task: the next message, or none once the channel is closed.
  // Only one await may be pending at a time.
  class RecvAwaiter {
   public:
    explicit RecvAwaiter(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
    RecvAwaiter(RecvAwaiter&&) = delete;
    ~RecvAwaiter() { disarm(); }
    bool await_ready() const { return !core_ || ready_locked(); }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
      std::lock_guard lock(core_->mutex);
      if (!core_->queue.empty() || core_->senders == 0) return false;
      core_->waker = h.promise().resumer();
      armed_ = true;
      return true;
    }
    std::optional<T> await_resume() {
      if (!core_) return std::nullopt;
      disarm();
      std::lock_guard lock(core_->mutex);
      if (core_->queue.empty()) return std::nullopt;
      std::optional<T> v(std::move(core_->queue.front()));
      core_->queue.pop_front();
      if (core_->bound != 0) core_->changed.notify_all();
      return v;
    }

   private:
    bool ready_locked() const {
      std::lock_guard lock(core_->mutex);
      return !core_->queue.empty() || core_->senders == 0;
    }
    void disarm() {
      if (!armed_) return;
      std::lock_guard lock(core_->mutex);
      core_->waker = nullptr;
      armed_ = false;
    }
    std::shared_ptr<detail::ChannelCore<T>> core_;
    bool armed_ = false;
  };
  RecvAwaiter recv() { return RecvAwaiter(core_); }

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

// The sending end of a one-shot reply; move-only. Dropping it unsent is "no answer".
template <class T>
class ReplySender {
 public:
  ReplySender() = default;
  explicit ReplySender(Sender<T> tx) : tx_(std::move(tx)) {}
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&&) noexcept = default;
  ReplySender(const ReplySender&) = delete;
  // False when the reply was sent already or nobody waits for it.
  bool send(T value) {
    if (!live_) return false;
    live_ = false;
    bool ok = tx_.send(std::move(value));
    tx_ = Sender<T>();
    return ok;
  }

 private:
  Sender<T> tx_;
  bool live_ = true;
};

// The receiving end of a one-shot reply: `co_await reply` inside a UI task, or
// `wait()` on a worker thread; both give none when the sender went without answering.
template <class T>
class Reply {
 public:
  Reply() = default;
  explicit Reply(Receiver<T> rx) : rx_(std::move(rx)) {}
  auto operator co_await() { return rx_.recv(); }
  std::optional<T> wait() { return rx_.recv_blocking(); }
  std::optional<T> try_take() { return rx_.try_recv(); }
  // True once an answer arrived or the sender is gone.
  bool settled() const { return rx_.has_pending() || rx_.is_closed(); }

 private:
  Receiver<T> rx_;
};

template <class T>
std::pair<ReplySender<T>, Reply<T>> reply() {
  auto [tx, rx] = channel<T>(1);
  return {ReplySender<T>(std::move(tx)), Reply<T>(std::move(rx))};
}

}  // namespace gui
