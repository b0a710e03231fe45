// A child whose allocations fail where it chooses: on the calling thread, the next one
// after `allowed` more (as the memory of a process under `ulimit -v` runs out under one
// piece of work), so that each place the program meets a std::bad_alloc can be reached.
// Prints one line per case; an exception nobody caught ends it with SIGABRT instead.
//   out_of_memory_child jobs            background jobs, resumptions and tasks
//   out_of_memory_child git <folder>    the git state and the git panel's data of a folder
//   out_of_memory_child terminal        starting a shell
//   out_of_memory_child recovery <dir>  naming the texts a signal kept, in <dir>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <set>
#include <string>

#include "gui/app.h"
#include "platform/thread_name.h"
#include "terminal/backend.h"
#include "workspace/git_refresh.h"
#include "workspace/recovery.h"

namespace {

// The allocations this thread may still make before one fails; negative: none fails.
thread_local long allowed = -1;
// The allocations this thread made.
thread_local long made = 0;

[[maybe_unused]] void* allocate(std::size_t size) {
  ++made;
  if (allowed == 0) {
    allowed = -1;
    throw std::bad_alloc();
  }
  if (allowed > 0) --allowed;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

// The points at which a piece of work is made to run out of memory: early, and further
// in at spreading steps.
const long kFailurePoints[] = {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void run_jobs() {
  gui::App app;
  app.use_manual_clock();
  // A job whose result is a Result: the task gets the failure.
  std::string result = "not resumed";
  auto failing = app.spawn([&](gui::App& app) -> gui::Task<> {
    Result<size_t> got = co_await app.background([]() -> Result<size_t> {
      allowed = 0;
      return std::string(100, 'x').size();
    });
    result = got.ok() ? "ok" : got.message();
  });
  app.run_until_parked();
  say("result: " + result);

  // A job of any other result: its task is not resumed, and the program goes on.
  bool resumed = false;
  auto dropped = app.spawn([&](gui::App& app) -> gui::Task<> {
    (void)co_await app.background([] {
      allowed = 0;
      return std::string(100, 'x');
    });
    resumed = true;
  });
  app.run_until_parked();
  say(std::string("value: ") + (resumed ? "resumed" : "not resumed"));

  // A job done, whose resumption finds no memory for its post.
  int handed = 0;
  auto posted = app.spawn([&](gui::App& app) -> gui::Task<> {
    handed = co_await app.background([] {
      allowed = 0;
      return 7;
    });
  });
  app.run_until_parked();
  say("post: " + std::to_string(handed));

  // A job on the pool itself; the pool takes the next one.
  app.background_pool().submit([] {
    allowed = 0;
    std::string lost(100, 'x');
  });
  int next = 0;
  auto after = app.spawn(
      [&](gui::App& app) -> gui::Task<> { next = co_await app.background([] { return 8; }); });
  app.run_until_parked();
  say("pool: " + std::to_string(next));

  // A task on the UI thread: it ends, and one awaiting it waits on.
  bool outer_resumed = false;
  auto outer = app.spawn([&](gui::App& app) -> gui::Task<> {
    auto inner = app.spawn([](gui::App&) -> gui::Task<int> {
      allowed = 0;
      std::string lost(100, 'x');
      co_return static_cast<int>(lost.size());
    });
    (void)co_await inner;
    outer_resumed = true;
  });
  app.run_until_parked();
  say(std::string("task: ") + (outer_resumed ? "resumed" : "not resumed"));

  // Work posted to the UI thread: dropped, and the queue goes on.
  bool ran_after = false;
  app.foreground().post([] {
    allowed = 0;
    std::string lost(100, 'x');
  });
  app.foreground().post([&] { ran_after = true; });
  app.run_until_parked();
  say(std::string("posted: ") + (ran_after ? "the next ran" : "the next did not run"));

  // A thread of the program's own.
  platform::spawn_named_thread("short", [] {
    allowed = 0;
    std::string lost(100, 'x');
  }).join();
  say("thread: ended");
}

std::string read_name(workspace::GitRead read) {
  switch (read) {
    case workspace::GitRead::Repository:
      return "repository";
    case workspace::GitRead::NotRepository:
      return "no repository";
    case workspace::GitRead::Failed:
      return "failed";
    case workspace::GitRead::OutOfMemory:
      return "out of memory";
  }
  return "?";
}

std::string joined(const std::set<std::string>& seen) {
  std::string out;
  for (const std::string& s : seen) out += (out.empty() ? "" : ", ") + s;
  return out;
}

void run_git(const std::filesystem::path& folder) {
  std::set<std::string> state, data;
  for (long point : kFailurePoints) {
    std::filesystem::path root = folder;
    allowed = point;
    workspace::GitRefresh refresh = workspace::project::read_git_state(std::move(root), 1);
    allowed = -1;
    state.insert(read_name(refresh.read));
    root = folder;
    allowed = point;
    workspace::GitDataLoad load = workspace::project::read_git_data(std::move(root));
    allowed = -1;
    data.insert(read_name(load.read));
  }
  say("state: " + joined(state));
  say("data: " + joined(data));
}

void run_terminal() {
  std::set<std::string> seen;
  for (long point : kFailurePoints) {
    terminal::ShellCommand command;
    command.program = "/bin/sh";
    command.args = {"-c", "exit 0"};
    const terminal::TerminalSize size{24, 80};
    allowed = point;
    Result<terminal::TerminalBackend> started = terminal::TerminalBackend::spawn(command, size);
    allowed = -1;
    seen.insert(started.ok() ? "started" : started.message());
  }
  say("terminal: " + joined(seen));
}

// A kept folder named by a start whose look runs out of memory at one of its last
// allocations, where the report is put together (its allocations are counted on a look at
// a folder like it first), then by the next start's look. Every kept folder must be named
// by exactly one of the two. (A failure further in may meet the standard library's folder
// listing, which cannot fail alone.)
void run_recovery(const std::filesystem::path& recovery) {
  auto keep = [](const std::filesystem::path& folder) {
    if (!workspace::keep_unsaved(folder, {{std::nullopt, "kept text"}}).ok()) {
      say("recovery: nothing kept");
      std::exit(1);
    }
  };
  // The first look makes what it keeps for the process; the second counts one look's own.
  long whole = 0;
  for (const char* dry : {"a", "b"}) {
    const std::filesystem::path folder = recovery / dry;
    keep(folder);
    made = 0;
    (void)workspace::take_recovery_report(folder);
    whole = made;
  }
  std::set<std::string> first, named;
  for (long last = 1; last <= 4; ++last) {
    const std::filesystem::path folder = recovery / std::to_string(last);
    keep(folder);
    std::optional<std::string> report;
    bool short_of_memory = false;
    allowed = whole - last;
    try {
      report = workspace::take_recovery_report(folder);
    } catch (const std::bad_alloc&) {
      short_of_memory = true;
    }
    allowed = -1;
    first.insert(short_of_memory ? "out of memory" : report ? "named" : "nothing");
    const std::optional<std::string> next = workspace::take_recovery_report(folder);
    named.insert(short_of_memory ? (next ? "named by the next start" : "lost")
                                 : (next ? "named twice" : "named once"));
  }
  say("recovery: " + joined(first));
  say("kept: " + joined(named));
}

}  // namespace

// The thread sanitizer's runtime owns the allocator and defines these itself: there the
// child allocates as usual (its suites don't run under that sanitizer).
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVANE_CHILD_KEEPS_THE_ALLOCATOR 1
#endif
#endif
#ifndef ORVANE_CHILD_KEEPS_THE_ALLOCATOR
void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
#endif

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "jobs") {
    run_jobs();
  } else if (what == "git" && argc > 2) {
    run_git(argv[2]);
  } else if (what == "terminal") {
    run_terminal();
  } else if (what == "recovery" && argc > 2) {
    run_recovery(argv[2]);
  } else {
    std::fprintf(stderr,
                 "usage: out_of_memory_child jobs | git <folder> | terminal | recovery <dir>\n");
    return 2;
  }
  return 0;
}
