/*
 * Exercises coroutine tasks, timers, background jobs and the foreground queue, with each test on a
 * manual clock so that deadlines are reached by advance_clock and not by waiting. A Task handle
 * owns its coroutine: dropping or replacing it cancels the work at its next suspension, and
 * detaching it lets the work go on alone. Channels serve as gates that hold background jobs
 * blocked until the test has arranged the state it wants. The last tests go below tasks to the
 * foreground executor itself, to its deadlines, wakes and posts from other threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gui/app.h"
#include "gui/channel.h"

namespace {

using gui::App;
using gui::Context;
using gui::milliseconds;
using gui::Task;
using gui::WeakEntity;

// slot ties a task to its view: storing a new task there cancels the one before it.
struct View {
  std::vector<int> fired;
  Task<> slot;
  std::string result;
};

TEST(Executor, TimersFireExactlyAtTheirDeadlines) {
  App app;
  app.use_manual_clock();
  std::vector<int> fired;
  // The handles must be kept, since a dropped Task is cancelled before its timer fires.
  std::vector<Task<>> tasks;
  for (int ms : {60, 220, 530, 900}) {
    tasks.push_back(app.spawn([&fired, ms](App& app) -> Task<> {
      co_await app.timer(milliseconds(ms));
      fired.push_back(ms);
    }));
  }
  app.run_until_parked();
  // The steps stop 1 ms short of a deadline and then land on it: 59 and 60, 219 and 220, 529 and
  // 530, then 900. A timer that fired early or late would show up in one of the checks.
  app.advance_clock(milliseconds(59));
  EXPECT_TRUE(fired.empty());
  app.advance_clock(milliseconds(1));
  EXPECT_EQ(fired, (std::vector<int>{60}));
  app.advance_clock(milliseconds(159));
  EXPECT_EQ(fired.size(), 1u);
  app.advance_clock(milliseconds(1));
  app.advance_clock(milliseconds(309));
  EXPECT_EQ(fired, (std::vector<int>{60, 220}));
  app.advance_clock(milliseconds(1));
  EXPECT_EQ(fired, (std::vector<int>{60, 220, 530}));
  app.advance_clock(milliseconds(370));
  EXPECT_EQ(fired, (std::vector<int>{60, 220, 530, 900}));
}

TEST(Executor, ALoopOfTimersFiresOncePerPeriod) {
  App app;
  app.use_manual_clock();
  int ticks = 0;
  auto blink = app.spawn([&](App& app) -> Task<> {
    for (;;) {
      co_await app.timer(milliseconds(530));
      ++ticks;
    }
  });
  // 2119 ms, 1 ms short of the fourth tick at 2120. The loop sets its next timer only after
  // waking, so one long advance has to stop at 530, 1060 and 1590 for three ticks to come out.
  app.advance_clock(milliseconds(530 * 3 + 529));
  EXPECT_EQ(ticks, 3);
  // The loop has no exit of its own; dropping the handle is what ends it.
  blink = Task<>();
  app.advance_clock(milliseconds(5000));
  EXPECT_EQ(ticks, 3);
}

TEST(Executor, ReplacingATaskCancelsItAtItsSuspensionPoint) {
  App app;
  app.use_manual_clock();
  auto view = app.create<View>([](Context<View>&) { return View{}; });
  auto schedule = [&](int tag) {
    view.update(app, [&](View& v, Context<View>& cx) {
      // Assigning to slot destroys the task of the previous call, which is still waiting on its
      // timer.
      v.slot = cx.spawn([tag](WeakEntity<View> self, App& app) -> Task<> {
        co_await app.timer(milliseconds(220));
        self.update(app, [&](View& v, Context<View>&) { v.fired.push_back(tag); });
      });
    });
  };
  schedule(1);
  app.advance_clock(milliseconds(100));
  schedule(2);  // restarts the delay; the first task never resumes
  // Now at 250 ms: past the first task's deadline of 220, but short of the second's, 100 + 220 =
  // 320. The 70 ms below reach it.
  app.advance_clock(milliseconds(150));
  EXPECT_TRUE(view.read(app).fired.empty());
  app.advance_clock(milliseconds(70));
  EXPECT_EQ(view.read(app).fired, (std::vector<int>{2}));
}

TEST(Executor, ATaskMayDropItsOwnHandleWhileRunning) {
  App app;
  app.use_manual_clock();
  auto view = app.create<View>([](Context<View>&) { return View{}; });
  bool after = false;
  view.update(app, [&](View& v, Context<View>& cx) {
    v.slot = cx.spawn([&after](WeakEntity<View> self, App& app) -> Task<> {
      // The running coroutine gives up its own handle here. Its frame has to stay valid until the
      // co_await below, where the cancellation takes effect, so after is not set.
      self.update(app, [](View& v, Context<View>&) { v.slot = Task<>(); });
      co_await app.timer(milliseconds(10));
      after = true;
    });
  });
  app.advance_clock(milliseconds(100));
  EXPECT_FALSE(after);
}

TEST(Executor, BackgroundResultForAGoneEntityIsDropped) {
  App app;
  app.use_manual_clock();
  auto [go_tx, go_rx] = gui::channel<int>();
  // Shared because both the coroutine's closure and the job it starts hold the receiver.
  auto held_rx = std::make_shared<gui::Receiver<int>>(std::move(go_rx));
  bool resumed = false;
  auto view = app.create<View>([](Context<View>&) { return View{}; });
  view.update(app, [&](View&, Context<View>& cx) {
    // Detached, so the task outlives the view and does resume; the weak handle then turns the
    // update into a no-op.
    cx.spawn([&, rx = held_rx](WeakEntity<View> self, App& app) -> Task<> {
        auto text = co_await app.background([rx] {
          rx->recv_blocking();  // holds the job until the test lets it go
          return std::string("done");
        });
        resumed = true;
        self.update(app, [&](View& v, Context<View>&) { v.result = text; });
      }).detach();
  });
  app.foreground().run_ready();  // the job starts and blocks
  auto weak = view.downgrade();
  // The last strong handle goes while the job is still blocked, so the result is bound to arrive
  // after the view is gone.
  view = gui::Entity<View>();
  go_tx.send(1);
  app.run_until_parked();
  EXPECT_TRUE(resumed);
  EXPECT_FALSE(weak.upgrade());
}

TEST(Executor, CancelledTaskNeverResumesAfterItsJobFinishes) {
  App app;
  app.use_manual_clock();
  auto [go_tx, go_rx] = gui::channel<int>();
  auto rx = std::make_shared<gui::Receiver<int>>(std::move(go_rx));
  bool resumed = false;
  auto task = app.spawn([&](App& app) -> Task<> {
    co_await app.background([rx] { rx->recv_blocking(); });
    resumed = true;
  });
  app.foreground().run_ready();
  // Cancels the task while its job is blocked. The job cannot be interrupted, so it still runs to
  // its end once the value is sent, but it has no coroutine left to resume.
  task = Task<>();
  go_tx.send(1);
  app.run_until_parked();
  EXPECT_FALSE(resumed);
}

TEST(Executor, AwaitsChannelsAndReplies) {
  App app;
  app.use_manual_clock();
  auto [tx, rx] = gui::channel<int>();
  auto [reply_tx, reply] = gui::reply<std::string>();
  auto [silent_tx, silent] = gui::reply<std::string>();
  std::vector<int> got;
  // none starts with a value, so finding it empty at the end proves that the await assigned it.
  std::optional<std::string> answer, none = "unset";
  auto task = app.spawn([&, rx = std::move(rx), reply = std::move(reply),
                         silent = std::move(silent)](App&) mutable -> Task<> {
    // recv gives an empty optional once the channel is drained and its sender is gone, which ends
    // the loop. The sender was moved into the worker's closure, so it goes with that thread.
    while (auto v = co_await rx.recv()) {
      got.push_back(*v);
      while (auto more = rx.try_recv()) got.push_back(*more);
    }
    answer = co_await reply;
    none = co_await silent;
  });
  std::thread worker([tx = std::move(tx)]() mutable {
    for (int i = 1; i <= 10; ++i) tx.send(i);
  });
  worker.join();
  app.run_until_parked();
  EXPECT_EQ(got.size(), 10u);
  EXPECT_EQ(got.back(), 10);
  reply_tx.send("yes");
  app.run_until_parked();
  EXPECT_EQ(answer, "yes");
  // Destroying the sender without a send completes the await with nullopt instead of leaving the
  // task waiting forever.
  silent_tx = gui::ReplySender<std::string>();  // gone without answering
  app.run_until_parked();
  EXPECT_EQ(none, std::nullopt);
  EXPECT_TRUE(task.is_ready());
}

TEST(Executor, AwaitedTasksPassTheirResultsOn) {
  App app;
  app.use_manual_clock();
  auto inner = [](App& app, int x) -> Task<int> {
    co_await app.timer(milliseconds(5));
    co_return x * 2;
  };
  int total = 0;
  auto outer = app.spawn([&](App& app) -> Task<> {
    auto a = co_await inner(app, 2);
    auto pending = inner(app, 10);
    // 2 * 2 + 10 * 2 = 24. The second call is made only after the first has finished at 5 ms, so
    // both are done at exactly 10 ms.
    total = a + co_await pending;
  });
  app.advance_clock(milliseconds(10));
  EXPECT_EQ(total, 24);
}

TEST(Executor, BlockingJobsDoNotStarveShortOnes) {
  App app;
  app.use_manual_clock();
  auto [release_tx, release_rx] = gui::channel<int>();
  auto held = std::make_shared<gui::Receiver<int>>(std::move(release_rx));
  std::vector<Task<>> blockers;
  // Each of the 16 jobs occupies a worker until the channel closes, so the short job can run only
  // if the pool adds a thread: hence at least 17 below.
  for (int i = 0; i < 16; ++i) {
    blockers.push_back(app.spawn([held](App& app) -> Task<> {
      co_await app.background([held] { held->recv_blocking(); });
    }));
  }
  int quick = 0;
  auto short_job =
      app.spawn([&](App& app) -> Task<> { quick = co_await app.background([] { return 7; }); });
  // Wait for the short job alone: the blockers still hold their workers.
  while (quick == 0) {
    // The limit is in real time, although the app's clock is manual, because the job runs on a
    // real thread. quick serves as the loop's flag, which works because the job's result is not 0.
    app.foreground().wait_for_work(std::chrono::steady_clock::now() + std::chrono::seconds(5));
    app.foreground().run_ready();
  }
  EXPECT_EQ(quick, 7);
  EXPECT_GE(app.background_pool().thread_count(), 17u);
  // Closing is needed here, as a sent value would free just one of the blockers.
  release_tx = gui::Sender<int>();  // closes the channel: every blocker returns
  app.run_until_parked();
}

}  // namespace

TEST(Executor, BackgroundJobCapturesAndResultsAreReleasedOnce) {
  App app;
  app.use_manual_clock();
  auto token = std::make_shared<int>(7);
  std::string got;
  auto view = app.create<View>([](Context<View>&) { return View{}; });
  view.update(app, [&](View&, Context<View>& cx) {
    cx.spawn([&, token](WeakEntity<View>, App& app) -> Task<> {
        // The result is 65 characters long, more than the usual small-string buffer holds, so it
        // owns heap memory and a double release would do real damage.
        got = co_await app.background(
            [token] { return std::string(64, 'x') + std::to_string(*token); });
      }).detach();
  });
  app.run_until_parked();
  EXPECT_EQ(got, std::string(64, 'x') + "7");
  // Only the test's own pointer is left: the copies in the coroutine and in the job are both
  // destroyed.
  EXPECT_EQ(token.use_count(), 1);
}

TEST(Executor, ATimerWithLeewayWakesTheThreadAtItsLatestAndRunsInAnEarlierWake) {
  App app;
  app.use_manual_clock();
  auto& fg = app.foreground();
  const gui::Instant t0 = fg.now();
  std::vector<std::string> fired;
  auto lazy = fg.schedule(
      t0 + milliseconds(100), [&] { fired.push_back("lazy"); }, {}, milliseconds(500));
  EXPECT_EQ(fg.next_deadline(), t0 + milliseconds(100));
  // Due at 100 with 500 ms of leeway, so the thread may sleep until 600 if nothing else wakes it
  // sooner.
  EXPECT_EQ(fg.next_wake(), t0 + milliseconds(600));
  // A punctual timer due before the lazy one's latest sets the wake; the lazy one rides on it.
  auto punctual = fg.schedule(t0 + milliseconds(300), [&] { fired.push_back("punctual"); });
  EXPECT_EQ(fg.next_wake(), t0 + milliseconds(300));
  fg.cancel(punctual);
  EXPECT_EQ(fg.next_wake(), t0 + milliseconds(600));
  // The returned handle is ignored and the timer still fires: unlike a Task, it does not cancel
  // when dropped.
  fg.schedule(t0 + milliseconds(300), [&] { fired.push_back("punctual"); });
  // Each pending timer names where it was set.
  const auto pending = fg.pending_timers();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].first, t0 + milliseconds(100));
  EXPECT_NE(std::string(pending[1].second.file).find("executor_test"), std::string::npos);
  app.advance_clock(milliseconds(300));
  // Both are due by 300 and run in order of deadline, 100 before 300.
  EXPECT_EQ(fired, (std::vector<std::string>{"lazy", "punctual"}));
  EXPECT_FALSE(fg.next_wake());
  (void)lazy;
}

TEST(Executor, OnlyAPostThatTheThreadWouldNotRunInItsPassWakesIt) {
  App app;
  app.use_manual_clock();
  auto& fg = app.foreground();
  int wakes = 0;
  fg.set_waker([&] { ++wakes; });
  std::vector<std::string> ran;
  // From the UI thread between passes: the queue must be looked at, so it wakes.
  fg.post([&] {
    ran.push_back("first");
    // From inside a pass: the same pass runs it.
    fg.post([&] { ran.push_back("nested"); });
  });
  EXPECT_EQ(wakes, 1);
  fg.run_ready();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "nested"}));
  EXPECT_EQ(wakes, 1);
  // From another thread, even while the UI thread runs its queue.
  fg.post([&] { std::thread([&] { fg.post([&] { ran.push_back("worker"); }); }).join(); });
  fg.run_ready();
  // One wake for the post made from the UI thread between passes, and one for the worker's post
  // during the pass, on top of the first.
  EXPECT_EQ(wakes, 3);
  EXPECT_EQ(ran.back(), "worker");
  // The waker refers to wakes, which is destroyed before app, so it must be removed first.
  fg.set_waker({});
}

// Other threads post while the UI thread runs its queue over and over: each post runs once,
// and the posters never look at what only the UI thread may (ThreadSanitizer, `make tsan`).
TEST(Executor, OtherThreadsPostWhileTheQueueRuns) {
  App app;
  app.use_manual_clock();
  auto& fg = app.foreground();
  // Atomic because the waker may run on the posting thread; ran can be a plain int since the
  // posted closures run only on the UI thread.
  std::atomic<int> wakes = 0;
  fg.set_waker([&] { ++wakes; });
  constexpr int kPosts = 2000;
  int ran = 0;
  std::thread poster([&] {
    for (int i = 0; i < kPosts; ++i) fg.post([&] { ++ran; });
  });
  while (ran < kPosts) {
    fg.wait_for_work(std::chrono::steady_clock::now() + std::chrono::seconds(5));
    fg.run_ready();
  }
  poster.join();
  EXPECT_EQ(ran, kPosts);
  // Just a lower bound, which leaves room for several posts to share a wake.
  EXPECT_GE(wakes.load(), 1);
  fg.set_waker({});
}
