/*
 * Pins down how entities, their observers and the app's globals behave when state changes. A
 * callback is set up while the watcher entity is being created, the counter is then updated, and
 * the test reads back what the callback left in the watcher or a log. Callbacks live as long as
 * their Subscription, unless it is detached. Strong handles decide when an entity is released, and
 * the death tests cover nested updates and access from a second thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "gui/app.h"

namespace {

using gui::App;
using gui::Context;
using gui::Entity;

struct Counter : gui::EventEmitter<int> {
  int value = 0;
  std::vector<std::string>* log = nullptr;
};

// The callbacks write here, and subs keeps them registered: clearing it ends them, as the event
// test does half way through.
struct Watcher {
  int seen = 0;
  int events = 0;
  std::vector<gui::Subscription> subs;
};

TEST(Entity, ObserversRunAfterTheOutermostUpdate) {
  App app;
  auto counter = app.create<Counter>([](Context<Counter>&) { return Counter{}; });
  auto watcher = app.create<Watcher>([&](Context<Watcher>& cx) {
    Watcher w;
    w.subs.push_back(
        cx.observe(counter, [](Watcher& self, Entity<Counter> c, Context<Watcher>& cx) {
          self.seen = c.read(cx).value;
        }));
    return w;
  });
  // Two notifies fall within one update. The observer reads the counter after the closure returns,
  // so it finds 2 and not the 1 that was current at the first notify.
  counter.update(app, [&](Counter& c, Context<Counter>& cx) {
    c.value = 1;
    cx.notify();
    c.value = 2;
    cx.notify();
    EXPECT_EQ(watcher.read(app).seen, 0);  // not yet: the update is still running
  });
  EXPECT_EQ(watcher.read(app).seen, 2);
}

TEST(Entity, EmittedEventsReachSubscribersBeforeTheCallerContinues) {
  App app;
  auto counter = app.create<Counter>([](Context<Counter>&) { return Counter{}; });
  auto watcher = app.create<Watcher>([&](Context<Watcher>& cx) {
    Watcher w;
    w.subs.push_back(cx.subscribe<int>(counter, [](Watcher& self, Entity<Counter>, const int& e,
                                                   Context<Watcher>&) { self.events += e; }));
    return w;
  });
  counter.update(app, [](Counter&, Context<Counter>& cx) {
    cx.emit(5);
    cx.emit(7);
  });
  // 5 + 7: events are delivered one by one with their payload, so both count, and no
  // run_until_parked is needed before reading the sum.
  EXPECT_EQ(watcher.read(app).events, 12);
  // A dropped subscription hears nothing more.
  watcher.update(app, [](Watcher& w, Context<Watcher>&) { w.subs.clear(); });
  counter.update(app, [](Counter&, Context<Counter>& cx) { cx.emit(1); });
  EXPECT_EQ(watcher.read(app).events, 12);
}

TEST(Entity, ReleaseRunsWhenTheLastStrongHandleGoes) {
  App app;
  std::vector<std::string> log;
  auto counter = app.create<Counter>([&](Context<Counter>& cx) {
    // Detached because no one keeps the subscription; the callback has to last until the counter
    // itself goes.
    cx.on_release([&](Counter& c, App&) {
        log.push_back("released " + std::to_string(c.value));
      }).detach();
    return Counter{};
  });
  auto watcher = app.create<Watcher>([&](Context<Watcher>& cx) {
    Watcher w;
    w.subs.push_back(
        cx.observe_release(counter, [&](Watcher&, Counter&, App&) { log.push_back("observed"); }));
    return w;
  });
  counter.update(app, [](Counter& c, Context<Counter>&) { c.value = 3; });
  auto weak = counter.downgrade();
  // A second strong handle, so that clearing the first one below releases nothing and the log
  // stays empty.
  auto copy = counter;
  counter = Entity<Counter>();
  app.run_until_parked();
  EXPECT_TRUE(log.empty());
  copy = Entity<Counter>();
  // The upgrade already fails here, before the app runs again.
  EXPECT_FALSE(weak.upgrade());
  app.run_until_parked();
  // The entity's own release callback comes before the outside observer, and it still sees the
  // last value, 3.
  EXPECT_EQ(log, (std::vector<std::string>{"released 3", "observed"}));
  EXPECT_FALSE(weak.update(app, [](Counter&, Context<Counter>&) {}));
}

TEST(Entity, GlobalsNotifyTheirObservers) {
  struct Theme {
    int accent = 0;
  };
  App app;
  int calls = 0;
  auto sub = app.observe_global<Theme>([&](App& a) { calls += a.global<Theme>().accent; });
  app.set_global(Theme{2});
  app.update_global<Theme>([](Theme& t, App&) { t.accent = 5; });
  // 2 from set_global plus 5 from update_global; after sub is reset, the 9 adds nothing.
  EXPECT_EQ(calls, 7);
  EXPECT_EQ(app.global<Theme>().accent, 5);
  sub.reset();
  app.set_global(Theme{9});
  EXPECT_EQ(calls, 7);
}

TEST(EntityDeathTest, UpdatingAnEntityInsideItsOwnUpdateAborts) {
  EXPECT_DEATH(
      {
        App app;
        auto c = app.create<Counter>([](Context<Counter>&) { return Counter{}; });
        c.update(app, [&](Counter&, Context<Counter>&) {
          c.update(app, [](Counter&, Context<Counter>&) {});
        });
      },
      "inside its own update");
}

// Reads, updates and notifies from a worker thread race with the UI thread.
void read_counter(App& app, const Entity<Counter>& e) {
  // Joined at once, so the two threads do not overlap in time: the abort depends on which thread
  // makes the call, not on a lucky interleaving.
  std::thread([&] { (void)e.read(app).value; }).join();
}
void update_counter(App& app, const Entity<Counter>& e) {
  std::thread([&] { e.update(app, [](Counter& v, Context<Counter>&) { ++v.value; }); }).join();
}
void notify_counter(App& app, const Entity<Counter>& e) {
  // The lease is taken on the UI thread; only the notify comes from elsewhere.
  e.update(app, [](Counter&, Context<Counter>& cx) { std::thread([&] { cx.notify(); }).join(); });
}

TEST(EntityDeathTest, TouchingAnEntityOffTheUiThreadAborts) {
  struct Case {
    const char* message;
    void (*touch)(App&, const Entity<Counter>&);
  };
  const Case cases[] = {{"read off the UI thread", read_counter},
                        {"updated off the UI thread", update_counter},
                        {"notified off the UI thread", notify_counter}};
  for (const Case& c : cases) {
    EXPECT_DEATH(
        {
          App app;
          auto e = app.create<Counter>([](Context<Counter>&) { return Counter{}; });
          c.touch(app, e);
        },
        c.message);
  }
}

}  // namespace
