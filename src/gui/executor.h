// Executors and time for the UI thread. One queue of our own carries posted work and
// the resumptions of coroutines; timers live in a heap beside it. The platform wakes the
// queue when something is posted from another thread and when the next timer is due; in
// tests the clock is manual and `advance_clock` / `run_until_parked` drive the queue.
//
// `Task<T>` is a coroutine that runs on the UI thread. It starts when spawned (or when
// first awaited), and dropping or overwriting the Task cancels it: its frame is destroyed
// at its current suspension point and never resumes. Every awaitable here resumes a task
// through a `Resumer`, which is safe to call from any thread and does nothing once the
// frame is gone or has moved on to another await.
#pragma once

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/result.h"
#include "gui/wake_log.h"

namespace gui {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::nanoseconds;
using std::chrono::milliseconds;

class ForegroundExecutor;

// How late a timer may fire, to share a wake of the UI thread with other work.
struct Leeway {
  Duration most;
};

namespace detail {

// What a suspended coroutine shares with whoever will resume it. Touched on the UI
// thread only; other threads merely hold references to it.
struct TaskCore {
  std::coroutine_handle<> handle;
  std::weak_ptr<ForegroundExecutor> executor;
  bool alive = true;     // the frame exists
  bool started = false;  // resumed at least once
  bool running = false;  // inside resume right now
  bool done = false;     // reached its end
  bool failed = false;   // ran out of memory: ended without a result, and resumes no one
  bool owned = true;     // a Task (or the detached list) still wants it
  bool destroy_after_run = false;
  uint64_t wait_id = 0;  // the await it is suspended on; 0 while running
  uint64_t id = 0;
  std::function<void()> on_done;  // resumes an awaiting task
  // A resumption that found no memory for its post waits here instead, in the executor's
  // list of stalled tasks (these three are guarded by the executor's lock).
  std::shared_ptr<TaskCore> next_stalled;
  uint64_t stalled_wait = 0;
  bool stalled = false;
};

// Resumes or starts the task now; destroys its frame afterwards when it was dropped or
// detached and finished. UI thread only.
void run_task(const std::shared_ptr<TaskCore>& core);
void destroy_task(const std::shared_ptr<TaskCore>& core);
std::weak_ptr<ForegroundExecutor> current_foreground();

}  // namespace detail

// Resumes one suspended await of a task; callable from any thread, any number of times.
class Resumer {
 public:
  Resumer() = default;
  explicit Resumer(std::shared_ptr<detail::TaskCore> core);
  void operator()() const;
  explicit operator bool() const { return core_ != nullptr; }

 private:
  std::shared_ptr<detail::TaskCore> core_;
  uint64_t wait_id_ = 0;
};

// The UI thread's queue and timer heap, with the clock they run on.
class ForegroundExecutor : public std::enable_shared_from_this<ForegroundExecutor> {
 public:
  using TimerId = uint64_t;

  ForegroundExecutor();
  ~ForegroundExecutor();

  // Any thread: queue `fn` to run on the UI thread. The site names the post in the wake log.
  void post(std::function<void()> fn, wake_log::Site site = {__builtin_FILE(), __builtin_LINE()});
  // Any thread, allocating nothing: resume `core`'s await `wait` in the next pass. For a
  // resumption whose post ran out of memory; the next pass runs it even when the platform
  // could not be woken for it.
  void resume_stalled(std::shared_ptr<detail::TaskCore> core, uint64_t wait);
  // UI thread: run `fn` at `deadline`; a cancelled timer never runs. A timer with a
  // leeway may run up to that much later, in a wake that something else caused, so that
  // periodic work rides on other wakes instead of adding its own. The manual clock runs
  // every timer at its deadline.
  TimerId schedule(Instant deadline, std::function<void()> fn,
                   wake_log::Site site = {__builtin_FILE(), __builtin_LINE()},
                   Duration leeway = Duration::zero());
  void cancel(TimerId id);

  Instant now() const;
  // Makes this the executor that new tasks on the calling (UI) thread belong to.
  void make_current();
  void use_manual_clock();
  bool manual_clock() const { return manual_; }

  // Runs every queued item (and what those queue in turn); true when anything ran.
  bool run_ready();
  // Runs the timers whose deadline has come.
  void fire_due_timers();
  std::optional<Instant> next_deadline() const;
  // When the thread must next wake on the real clock: the earliest deadline plus leeway.
  std::optional<Instant> next_wake() const;
  // The pending timers, earliest first: when each is due and where it was set.
  std::vector<std::pair<Instant, wake_log::Site>> pending_timers() const;
  bool has_queued() const;

  // Marks the UI thread as running the queue, the timers or an event it then drains the
  // queue after, for its lifetime: what the thread posts meanwhile is run in the same pass
  // rather than waking the thread for a pass of its own.
  class Pumping {
   public:
    explicit Pumping(ForegroundExecutor& ex) : ex_(ex), outer_(ex.pumping_) { ex_.pumping_ = true; }
    ~Pumping() { ex_.pumping_ = outer_; }
    Pumping(const Pumping&) = delete;
    Pumping& operator=(const Pumping&) = delete;

   private:
    ForegroundExecutor& ex_;
    bool outer_;
  };

  // Manual clock: moves time forward, firing due timers in deadline order and draining
  // the queue after each, so that a timer set by a fired one also fires when due.
  void advance_clock(Duration d);
  // Drains the queue and waits (on real events) for background jobs still running.
  void run_until_parked();
  // Waits until something is posted or `deadline` passes (real time).
  void wait_for_work(std::chrono::steady_clock::time_point deadline);

  // Background bookkeeping: jobs whose results come back through this queue.
  void job_started();
  void job_finished();
  size_t jobs_in_flight() const;

  // Platform hooks: `waker` runs on the posting thread after a post made the queue
  // non-empty; `timers_changed` runs on the UI thread when the earliest deadline moved.
  void set_waker(std::function<void()> waker);
  void set_timers_changed(std::function<void()> fn);

  // Tasks that run to their end without an owner.
  void adopt(std::shared_ptr<detail::TaskCore> core);
  void release_adopted(uint64_t id);
  uint64_t next_task_id() { return ++task_ids_; }
  // Destroys every task still held; called when the application ends.
  void shutdown();

 private:
  struct TimerEntry {
    TimerId id;
    std::function<void()> fn;
    wake_log::Site site;
    std::multimap<Instant, TimerId>::iterator latest;  // in `latest_`
  };
  // A posted item; its cause is written only while the wake log is on.
  struct Posted {
    std::function<void()> fn;
    std::string cause;
  };
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Posted> queue_;
  std::shared_ptr<detail::TaskCore> stalled_;  // resumptions without a post, newest first
  size_t jobs_ = 0;
  std::function<void()> waker_;
  std::function<void()> timers_changed_;
  std::multimap<Instant, TimerEntry> timers_;  // UI thread only, by deadline
  std::multimap<Instant, TimerId> latest_;     // the same timers by deadline plus leeway
  std::unordered_map<TimerId, std::multimap<Instant, TimerEntry>::iterator> timer_index_;
  TimerId timer_ids_ = 0;
  uint64_t task_ids_ = 0;
  bool manual_ = false;
  Instant manual_now_;
  std::thread::id ui_thread_;
  bool pumping_ = false;  // UI thread only
  std::unordered_map<uint64_t, std::shared_ptr<detail::TaskCore>> adopted_;

  bool has_work_locked() const { return !queue_.empty() || stalled_ != nullptr; }
  // Calls the platform's waker; one short of memory leaves the work to the next pass.
  static void wake(const std::function<void()>& waker);
  // Runs the stalled resumptions; true when there were any.
  bool run_stalled();
};

// A pool of worker threads for background jobs. It grows whenever every worker is busy,
// so a job that blocks for minutes never holds up a short one; idle workers end.
class BackgroundPool {
 public:
  BackgroundPool();
  ~BackgroundPool();
  void submit(std::function<void()> job);
  // Starts no job from now on: those still queued are dropped, later ones refused. The
  // jobs running go on without the pool (one may block for minutes); what they use of
  // the toolkit ends safely with it (platform/toolkit_use.h). Called as the application
  // ends, before the platform goes.
  void stop();
  size_t thread_count() const;
  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

template <class T>
class Task;

namespace detail {

template <class T>
struct TaskResult {
  std::optional<T> value;
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  T take() { return std::move(*value); }
};
template <>
struct TaskResult<void> {
  void return_void() {}
  void take() {}
};

template <class T>
struct TaskPromise : TaskResult<T> {
  std::shared_ptr<TaskCore> core = std::make_shared<TaskCore>();

  TaskPromise() {
    core->handle = std::coroutine_handle<TaskPromise>::from_promise(*this);
    core->executor = current_foreground();
    if (auto ex = core->executor.lock()) core->id = ex->next_task_id();
  }
  ~TaskPromise() { core->alive = false; }
  Task<T> get_return_object();
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept {
    core->done = !core->failed;
    return {};
  }
  // A task that runs out of memory ends there, not the program; any other exception is a
  // fault of the program, which the crash log records.
  void unhandled_exception() {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      core->failed = true;
    } catch (...) {
      std::terminate();
    }
  }
  Resumer resumer() { return Resumer(core); }
};

}  // namespace detail

// A coroutine on the UI thread. Move-only; dropping it cancels the coroutine. One that runs
// out of memory ends where it was and never gives its result: a task awaiting it waits on.
template <class T = void>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;

  Task() = default;
  Task(Task&& o) noexcept : core_(std::move(o.core_)) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      cancel();
      core_ = std::move(o.core_);
    }
    return *this;
  }
  Task(const Task&) = delete;
  ~Task() { cancel(); }

  bool is_ready() const { return core_ && core_->done; }
  bool is_pending() const { return core_ && !core_->done; }
  // Lets the coroutine run to its end without this handle.
  void detach() && {
    if (!core_) return;
    core_->owned = false;
    if (core_->done || core_->failed) {
      detail::destroy_task(core_);
    } else if (auto ex = core_->executor.lock()) {
      ex->adopt(core_);
    }
    core_.reset();
  }
  // Queues the first step on the UI thread (spawning does this).
  void start() {
    if (!core_ || core_->started) return;
    if (auto ex = core_->executor.lock()) {
      ex->post([core = core_] {
        if (!core->started) detail::run_task(core);
      });
    }
  }
  // The result of a finished task (once).
  T take_result() { return promise().take(); }

  // Awaiting a task starts it when it has not started yet.
  struct Awaiter {
    Task& task;
    bool await_ready() const { return task.is_ready(); }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> outer) {
      auto& core = task.core_;
      if (!core->started) detail::run_task(core);
      if (core->done) return false;
      core->on_done = outer.promise().resumer();
      return true;
    }
    T await_resume() { return task.take_result(); }
  };
  Awaiter operator co_await() & { return Awaiter{*this}; }
  // `co_await make_task()` keeps the temporary alive for the whole await.
  struct OwningAwaiter : Awaiter {
    Task owned;
    explicit OwningAwaiter(Task&& t) : Awaiter{owned}, owned(std::move(t)) {}
    OwningAwaiter(OwningAwaiter&&) = delete;
  };
  OwningAwaiter operator co_await() && { return OwningAwaiter(std::move(*this)); }

 private:
  friend struct detail::TaskPromise<T>;
  explicit Task(std::shared_ptr<detail::TaskCore> core) : core_(std::move(core)) {}
  promise_type& promise() {
    return std::coroutine_handle<promise_type>::from_address(core_->handle.address()).promise();
  }
  void cancel() {
    if (!core_) return;
    core_->owned = false;
    if (core_->running) {
      core_->destroy_after_run = true;
    } else {
      detail::destroy_task(core_);
    }
    core_.reset();
  }
  std::shared_ptr<detail::TaskCore> core_;
};

template <class T>
Task<T> detail::TaskPromise<T>::get_return_object() {
  return Task<T>(core);
}

// Awaitable: resumes at `deadline` of the executor's clock.
class Timer {
 public:
  Timer(std::shared_ptr<ForegroundExecutor> ex, Instant deadline, wake_log::Site site = {},
        Duration leeway = Duration::zero())
      : ex_(std::move(ex)), deadline_(deadline), site_(site), leeway_(leeway) {}
  Timer(Timer&&) = delete;
  ~Timer() {
    if (id_) ex_->cancel(id_);
  }
  bool await_ready() const { return ex_->now() >= deadline_; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    id_ = ex_->schedule(
        deadline_,
        [this, r = h.promise().resumer()] {
          id_ = 0;
          r();
        },
        site_, leeway_);
  }
  void await_resume() {}

 private:
  std::shared_ptr<ForegroundExecutor> ex_;
  Instant deadline_;
  wake_log::Site site_;
  Duration leeway_;
  ForegroundExecutor::TimerId id_ = 0;
};

namespace detail {

// Where a background job leaves its result; it knows whether anyone still waits.
template <class T>
struct JobSlot {
  std::mutex mutex;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  Resumer waiter;

  template <class V>
  void complete(V&& v) {
    Resumer w;
    {
      std::lock_guard lock(mutex);
      value.emplace(std::forward<V>(v));
      w = std::move(waiter);
    }
    if (w) w();
  }
};

template <class T>
struct JobAwaiter {
  std::shared_ptr<JobSlot<T>> slot;
  bool await_ready() {
    std::lock_guard lock(slot->mutex);
    return slot->value.has_value();
  }
  template <class P>
  bool await_suspend(std::coroutine_handle<P> h) {
    std::lock_guard lock(slot->mutex);
    if (slot->value) return false;
    slot->waiter = h.promise().resumer();
    return true;
  }
  T await_resume() {
    std::lock_guard lock(slot->mutex);
    if constexpr (!std::is_void_v<T>) return std::move(*slot->value);
  }
};

template <class T>
Task<T> await_job(std::shared_ptr<JobSlot<T>> slot) {
  // A named awaiter: GCC 12 destroys temporaries of `co_return co_await X{...}` twice.
  JobAwaiter<T> awaiter{slot};
  if constexpr (std::is_void_v<T>) {
    co_await awaiter;
  } else {
    T value = co_await awaiter;
    co_return value;
  }
}

}  // namespace detail

// Whether a job's result can say that it failed: a `Result`, made from the error.
template <class R>
concept FailsWithError = std::is_constructible_v<R, Error>;

// Runs `f` on the pool now; the returned task yields its result on the UI thread. A
// dropped task discards the result of a job that is already running. A job that runs out
// of memory fails its task, never the program: a `Result` job gives `out_of_memory()`,
// and the task of any other job is not resumed (that job says its own failure where one
// is due, by catching it inside).
template <class F>
auto run_in_background(ForegroundExecutor& fg, BackgroundPool& pool, F f)
    -> Task<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  auto slot = std::make_shared<detail::JobSlot<R>>();
  fg.job_started();
  // Counted out however the job ends.
  struct Finished {
    std::weak_ptr<ForegroundExecutor> fg;
    ~Finished() {
      if (auto ex = fg.lock()) ex->job_finished();
    }
  };
  auto fail = [](detail::JobSlot<R>& failed) {
    if constexpr (FailsWithError<R>) failed.complete(R(out_of_memory()));
  };
  try {
    // The job's captures are released before its result is handed over, so what the
    // awaiting task sees afterwards no longer depends on the worker thread.
    pool.submit(
        [slot, job = std::optional<F>(std::move(f)), fg = fg.weak_from_this(), fail]() mutable {
          Finished finished{fg};
          try {
            if constexpr (std::is_void_v<R>) {
              (*job)();
              job.reset();
              slot->complete(true);
            } else {
              R result = (*job)();
              job.reset();
              slot->complete(std::move(result));
            }
          } catch (const std::bad_alloc&) {
            job.reset();
            fail(*slot);
          }
        });
  } catch (const std::bad_alloc&) {
    // Not even queued.
    Finished finished{fg.weak_from_this()};
    fail(*slot);
  }
  return detail::await_job<R>(std::move(slot));
}

}  // namespace gui
