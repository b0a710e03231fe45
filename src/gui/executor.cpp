#include "gui/executor.h"

#include <cassert>
#include <system_error>
#include <thread>
#include <vector>

#include "core/thread_name.h"
#include "platform/thread_name.h"

namespace gui {

namespace {
thread_local std::weak_ptr<ForegroundExecutor> t_foreground;
}

namespace detail {

std::weak_ptr<ForegroundExecutor> current_foreground() {
  return t_foreground;
}

void destroy_task(const std::shared_ptr<TaskCore>& core) {
  if (!core->alive) return;
  // Keeps the core alive while the frame (which owns a reference to it) goes.
  auto keep = core;
  keep->alive = false;
  keep->handle.destroy();
}

void run_task(const std::shared_ptr<TaskCore>& core) {
  if (!core->alive || core->running) return;
  auto keep = core;
  keep->started = true;
  keep->running = true;
  keep->wait_id = 0;
  keep->handle.resume();
  keep->running = false;
  if (keep->done && keep->on_done) {
    auto notify = std::move(keep->on_done);
    notify();
  }
  bool finished_unowned = (keep->done || keep->failed) && !keep->owned;
  if (keep->destroy_after_run || finished_unowned) {
    destroy_task(keep);
    if (auto ex = keep->executor.lock()) ex->release_adopted(keep->id);
  }
}

}  // namespace detail

namespace {
uint64_t next_wait_id() {
  static thread_local uint64_t ids = 0;
  return ++ids;
}
}  // namespace

Resumer::Resumer(std::shared_ptr<detail::TaskCore> core) : core_(std::move(core)) {
  wait_id_ = next_wait_id();
  core_->wait_id = wait_id_;
}

void Resumer::operator()() const {
  if (!core_) return;
  auto ex = core_->executor.lock();
  if (!ex) return;
  try {
    ex->post([core = core_, id = wait_id_] {
      if (core->alive && core->wait_id == id) detail::run_task(core);
    });
  } catch (const std::bad_alloc&) {
    // A worker short of memory still hands its result over: a task left unresumed would
    // wait for good.
    ex->resume_stalled(core_, wait_id_);
  }
}

ForegroundExecutor::ForegroundExecutor() : manual_now_(std::chrono::hours(1)) {}

ForegroundExecutor::~ForegroundExecutor() = default;

void ForegroundExecutor::post(std::function<void()> fn, wake_log::Site site) {
  std::string cause;
  if (wake_log::enabled()) {
    cause = "work posted by " + core::current_thread_name() + " at " +
            std::string(site.file ? site.file : "?") + ":" + std::to_string(site.line);
  }
  // The UI thread posting while it runs the queue or the timers runs the post in the same
  // pass: waking it for that would cost a pass of its event loop for nothing. Only the UI
  // thread reads the flag: it alone writes it, without a lock.
  const bool drained_soon = std::this_thread::get_id() == ui_thread_ && pumping_;
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    bool was_empty = queue_.empty();
    queue_.push_back({std::move(fn), std::move(cause)});
    if (was_empty && !drained_soon) waker = waker_;
  }
  changed_.notify_all();
  wake(waker);
}

void ForegroundExecutor::wake(const std::function<void()>& waker) {
  if (!waker) return;
  try {
    waker();
  } catch (const std::bad_alloc&) {
    // The work is queued: the next pass, which a timer brings soon enough, runs it.
  }
}

void ForegroundExecutor::resume_stalled(std::shared_ptr<detail::TaskCore> core, uint64_t wait) {
  {
    std::lock_guard lock(mutex_);
    const bool was_empty = !has_work_locked();
    detail::TaskCore& task = *core;
    task.stalled_wait = wait;
    if (!task.stalled) {
      task.stalled = true;
      task.next_stalled = std::exchange(stalled_, std::move(core));
    }
    // Called under the lock rather than copied out: a copy could need memory. The waker
    // only asks the platform for a pass.
    if (was_empty) wake(waker_);
  }
  changed_.notify_all();
}

bool ForegroundExecutor::run_stalled() {
  std::vector<std::pair<std::shared_ptr<detail::TaskCore>, uint64_t>> ready;
  std::shared_ptr<detail::TaskCore> list;
  {
    std::lock_guard lock(mutex_);
    list = std::move(stalled_);
    for (detail::TaskCore* core = list.get(); core; core = core->next_stalled.get())
      core->stalled = false;
  }
  if (!list) return false;
  while (list) {
    std::shared_ptr<detail::TaskCore> next = std::move(list->next_stalled);
    const uint64_t id = list->stalled_wait;
    if (list->alive && list->wait_id == id) detail::run_task(list);
    list = std::move(next);
  }
  return true;
}

ForegroundExecutor::TimerId ForegroundExecutor::schedule(Instant deadline, std::function<void()> fn,
                                                         wake_log::Site site, Duration leeway) {
  TimerId id = ++timer_ids_;
  const Instant latest = deadline + std::max(leeway, Duration::zero());
  bool earliest = latest_.empty() || latest < latest_.begin()->first;
  auto at = latest_.emplace(latest, id);
  auto it = timers_.emplace(deadline, TimerEntry{id, std::move(fn), site, at});
  timer_index_[id] = it;
  if (earliest && timers_changed_) timers_changed_();
  return id;
}

void ForegroundExecutor::cancel(TimerId id) {
  auto it = timer_index_.find(id);
  if (it == timer_index_.end()) return;
  // The platform's wake for a cancelled earliest timer would find nothing due.
  const bool earliest = it->second->second.latest == latest_.begin();
  latest_.erase(it->second->second.latest);
  timers_.erase(it->second);
  timer_index_.erase(it);
  if (earliest && timers_changed_) timers_changed_();
}

Instant ForegroundExecutor::now() const {
  return manual_ ? manual_now_ : std::chrono::steady_clock::now();
}

void ForegroundExecutor::make_current() {
  t_foreground = weak_from_this();
  ui_thread_ = std::this_thread::get_id();
}

void ForegroundExecutor::use_manual_clock() {
  manual_ = true;
}

bool ForegroundExecutor::run_ready() {
  Pumping pumping(*this);
  bool ran = false;
  for (;;) {
    Posted item;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) break;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    if (!item.cause.empty()) wake_log::note(item.cause);
    try {
      item.fn();
    } catch (const std::bad_alloc&) {
      // Work posted here that runs out of memory (a job's result applied, say) is
      // dropped, as a task is: the queue and the program go on.
    }
    ran = true;
  }
  return run_stalled() || ran;
}

void ForegroundExecutor::fire_due_timers() {
  Pumping pumping(*this);
  Instant t = now();
  // The wake log names a wake after a timer that could wait no longer, not one riding on it.
  if (wake_log::enabled() && !latest_.empty() && latest_.begin()->first <= t)
    wake_log::note_site("timer set at", timer_index_.at(latest_.begin()->second)->second.site);
  std::vector<std::function<void()>> due;
  while (!timers_.empty() && timers_.begin()->first <= t) {
    auto it = timers_.begin();
    timer_index_.erase(it->second.id);
    latest_.erase(it->second.latest);
    wake_log::note_site("timer set at", it->second.site);
    due.push_back(std::move(it->second.fn));
    timers_.erase(it);
  }
  for (auto& fn : due) fn();
  if (!due.empty() && timers_changed_) timers_changed_();
}

std::optional<Instant> ForegroundExecutor::next_deadline() const {
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first;
}

std::optional<Instant> ForegroundExecutor::next_wake() const {
  if (latest_.empty()) return std::nullopt;
  return latest_.begin()->first;
}

std::vector<std::pair<Instant, wake_log::Site>> ForegroundExecutor::pending_timers() const {
  std::vector<std::pair<Instant, wake_log::Site>> out;
  for (const auto& [deadline, entry] : timers_) out.emplace_back(deadline, entry.site);
  return out;
}

bool ForegroundExecutor::has_queued() const {
  std::lock_guard lock(mutex_);
  return has_work_locked();
}

void ForegroundExecutor::advance_clock(Duration d) {
  assert(manual_);
  Instant target = manual_now_ + d;
  for (;;) {
    run_until_parked();
    auto next = next_deadline();
    if (!next || *next > target) break;
    manual_now_ = std::max(manual_now_, *next);
    fire_due_timers();
  }
  manual_now_ = target;
  run_until_parked();
}

void ForegroundExecutor::run_until_parked() {
  for (;;) {
    run_ready();
    std::unique_lock lock(mutex_);
    if (has_work_locked()) continue;
    if (jobs_ == 0) return;
    changed_.wait(lock, [&] { return has_work_locked() || jobs_ == 0; });
  }
}

void ForegroundExecutor::wait_for_work(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, [&] { return has_work_locked(); });
}

void ForegroundExecutor::job_started() {
  std::lock_guard lock(mutex_);
  ++jobs_;
}

void ForegroundExecutor::job_finished() {
  {
    std::lock_guard lock(mutex_);
    --jobs_;
  }
  changed_.notify_all();
}

size_t ForegroundExecutor::jobs_in_flight() const {
  std::lock_guard lock(mutex_);
  return jobs_;
}

void ForegroundExecutor::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

void ForegroundExecutor::set_timers_changed(std::function<void()> fn) {
  timers_changed_ = std::move(fn);
}

void ForegroundExecutor::adopt(std::shared_ptr<detail::TaskCore> core) {
  adopted_[core->id] = std::move(core);
}

void ForegroundExecutor::release_adopted(uint64_t id) {
  adopted_.erase(id);
}

void ForegroundExecutor::shutdown() {
  auto adopted = std::move(adopted_);
  for (auto& [id, core] : adopted) detail::destroy_task(core);
  timers_.clear();
  latest_.clear();
  timer_index_.clear();
  std::deque<Posted> dropped;
  std::shared_ptr<detail::TaskCore> stalled;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
    stalled = std::move(stalled_);
    waker_ = nullptr;
  }
  while (stalled) stalled = std::move(stalled->next_stalled);
  // What the queued work held may post again while it goes; the lock is free by then.
  dropped.clear();
}

// ---- BackgroundPool ----

struct BackgroundPool::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  size_t threads = 0;
  size_t idle = 0;
  bool starting = false;  // a worker was started and has not yet looked at the jobs
  bool stopping = false;
};

namespace {
constexpr auto kIdleExit = std::chrono::seconds(30);
constexpr size_t kMaxThreads = 512;

void worker(std::shared_ptr<BackgroundPool::Shared> s);

// Whether one more worker is wanted, counted in if so: more jobs wait than idle workers
// can take, and no worker is on its way (one that is looks again when it starts).
bool take_new_worker(BackgroundPool::Shared& s) {
  if (s.starting || s.idle >= s.jobs.size() || s.threads >= kMaxThreads) return false;
  ++s.threads;
  s.starting = true;
  return true;
}

// Workers hold the shared state, so a blocking job may outlive the pool.
void start_worker(const std::shared_ptr<BackgroundPool::Shared>& s) {
  auto not_started = [&s] {
    // No thread now: the workers there are take the jobs; the next submit tries again.
    std::lock_guard lock(s->mutex);
    --s->threads;
    s->starting = false;
  };
  try {
    std::thread([s] { worker(s); }).detach();
  } catch (const std::system_error&) {
    not_started();
  } catch (const std::bad_alloc&) {
    not_started();
  }
}
}  // namespace

BackgroundPool::BackgroundPool() : shared_(std::make_shared<Shared>()) {}

BackgroundPool::~BackgroundPool() {
  stop();
}

void BackgroundPool::stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    dropped.swap(shared_->jobs);
  }
  shared_->wake.notify_all();
  // What the dropped jobs hold goes here, with the lock free: it may submit again.
  dropped.clear();
}

void BackgroundPool::submit(std::function<void()> job) {
  bool spawn = false;
  {
    std::lock_guard lock(shared_->mutex);
    // A stopped pool starts nothing; the job goes once the lock is free.
    if (shared_->stopping) return;
    shared_->jobs.push_back(std::move(job));
    spawn = take_new_worker(*shared_);
  }
  // A burst of jobs starts one worker here; each new worker starts the next it needs, so
  // the submitting thread (often the UI thread) does not pay for them all.
  if (spawn) {
    start_worker(shared_);
  } else {
    shared_->wake.notify_one();
  }
}

size_t BackgroundPool::thread_count() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->threads;
}

namespace {
void worker(std::shared_ptr<BackgroundPool::Shared> s) {
  platform::set_current_thread_name("gui-background");
  std::unique_lock lock(s->mutex);
  s->starting = false;
  for (;;) {
    if (s->jobs.empty()) {
      if (s->stopping) break;
      ++s->idle;
      bool got = s->wake.wait_for(lock, kIdleExit, [&] { return !s->jobs.empty() || s->stopping; });
      --s->idle;
      if (!got || s->jobs.empty()) break;
    }
    auto job = std::move(s->jobs.front());
    s->jobs.pop_front();
    const bool another = take_new_worker(*s);
    lock.unlock();
    if (another) start_worker(s);
    try {
      job();
    } catch (const std::bad_alloc&) {
      // Out of memory, the job ends and the process goes on: its task fails as the job
      // itself says (`run_in_background` makes a failure of it).
    }
    job = nullptr;
    lock.lock();
  }
  --s->threads;
}
}  // namespace

}  // namespace gui
