// The server as an application entity: its program is spawned off the UI thread, its
// tasks feed it the server's messages, it emits events after changes, feature requests
// come back as tasks, and dropping the last handle ends the server's process, also one
// spawned after the entity was gone.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "gui/app.h"
#include "lsp/server.h"
#include "support/temp_dir.h"

namespace {

using gui::App;
using gui::Context;
using gui::Entity;
using lsp::Json;
using lsp::LanguageServer;
using lsp::ServerEvent;
using lsp::ServerStatus;
using lsp::Utf16Column;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program stands in for a real language server; its behaviour is set by command line
// arguments.
const fs::path kFake = fs::path(ORVANE_TEST_HELPERS_DIR) / "fake_lsp_server";

// Runs the UI queue until `done` holds, waiting on posts from other threads; at most 20 s.
bool run_until(App& app, const std::function<bool()>& done) {
  // One deadline covers the whole wait, however many times the loop is woken.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    // Queued work runs before `done` is asked, and `done` is asked before the deadline is checked,
    // so a result that arrives during the last wait still counts.
    app.run_until_parked();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    app.foreground().wait_for_work(deadline);
  }
}

// Awaits a task on the UI thread and hands back its result.
template <class T>
std::optional<T> finish(App& app, gui::Task<T> task) {
  // Stays empty when the task doesn't end within the limit of run_until, so callers check the
  // optional before they look into it.
  std::optional<T> result;
  auto runner = app.spawn([&](App&) -> gui::Task<> { result.emplace(co_await task); });
  run_until(app, [&] { return result.has_value(); });
  return result;
}

// How many live processes started by this one have `marker` in their command line.
int children_with(const std::string& marker) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself contain spaces or ')', so the fields
    // are read after the last one. For "12 (a) b) S 7" that leaves " S 7": state S, parent 7.
    // Entries of /proc that aren't processes give no such line and are skipped.
    const size_t name_end = line.rfind(')');
    if (name_end == std::string::npos) continue;
    std::istringstream fields(line.substr(name_end + 1));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent != ::getpid()) continue;
    // Arguments are separated by NUL bytes, so the whole file is read as bytes and a marker inside
    // one argument is still found. For a process that has exited but hasn't been reaped the file
    // is empty, so it isn't counted.
    std::ifstream cmdline(entry.path() / "cmdline");
    const std::string args((std::istreambuf_iterator<char>(cmdline)), {});
    if (args.find(marker) != std::string::npos) ++count;
  }
  return count;
}

// Records every event and notification of one server.
struct Listener {
  // Kept beside the subscriptions so that assigning a fresh Listener both forgets the recorded
  // events and ends the listening.
  std::vector<ServerEvent> events;
  int notifications = 0;
  gui::Subscription events_subscription;
  gui::Subscription notify_subscription;
};

// Runs the application on the test's own thread. Messages from the server reach the entity when a
// test runs the UI queue, which lets a test act at a chosen moment before an answer is applied.
class ServerEntity : public testing::Test {
 protected:
  Entity<LanguageServer> start(const std::string& capabilities = "{}",
                               std::vector<std::string> extra = {}) {
    // Despite its name, the argument carries more than capabilities: one JSON object with the
    // initialize result under "capabilities" and, under "replies", the canned answers by method.
    std::vector<std::string> args = {"--capabilities", capabilities};
    args.insert(args.end(), extra.begin(), extra.end());
    const lsp::ServerSpec descriptor{"fake", "Fake", "", {{kFake.string(), args}}, std::nullopt};
    auto server = app.create<LanguageServer>([&](Context<LanguageServer>& cx) {
      return LanguageServer::start(descriptor, dir.path(), cx);
    });
    // Subscribing after the creation misses nothing, since the launch reports back through the
    // queue, which hasn't run yet. A second start() replaces both subscriptions, but the events
    // already recorded stay.
    listener.events_subscription =
        app.subscribe<ServerEvent>(server, [this](Entity<LanguageServer>, const ServerEvent& e,
                                                  App&) { listener.events.push_back(e); });
    listener.notify_subscription =
        app.observe(server, [this](Entity<LanguageServer>, App&) { ++listener.notifications; });
    return server;
  }

  const ServerStatus& status(const Entity<LanguageServer>& server) {
    return server.read(app).status();
  }

  // Runs `fn` with the server and its context inside an entity update and hands back whatever it
  // returns, such as a task or a result.
  template <class F>
  decltype(auto) with(const Entity<LanguageServer>& server, F&& fn) {
    return server.update(app,
                         [&](LanguageServer& s, Context<LanguageServer>& cx) { return fn(s, cx); });
  }

  App app;
  test_support::TempDir dir;
  Listener listener;
};

TEST_F(ServerEntity, BecomesReadyAndTellsItsSubscribers) {
  auto server = start(R"({"capabilities":{"hoverProvider":true}})");
  // Back from the creation before the program was looked up: nothing runs yet.
  EXPECT_EQ(status(server), ServerStatus::starting());
  EXPECT_TRUE(server.read(app).launching());
  // There is no transport until the program has been spawned.
  EXPECT_FALSE(server.read(app).transport());
  ASSERT_TRUE(run_until(app, [&] { return status(server).is_ready(); }));
  ASSERT_FALSE(listener.events.empty());
  EXPECT_EQ(listener.events.back(), ServerEvent::changed());
  EXPECT_GE(listener.notifications, 1);

  const std::string publish =
      R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":"file:///p/a.c",)"
      R"("diagnostics":[{"range":{"start":{"line":2,"character":0},"end":{"line":2,"character":3}},)"
      R"("message":"bad"}]}})";
  // Asks the fake server to send `publish` as a message of its own, so the diagnostics take the
  // full way through process, channel and entity.
  with(server, [&](LanguageServer& s, auto&) {
    return s.send_request("fake/send", {{"message", Json::parse(publish)}}).id;
  });
  ASSERT_TRUE(run_until(app, [&] { return !server.read(app).diagnostics().empty(); }));
  // The file URI has become a plain path. The document was never opened, and its diagnostics are
  // kept all the same.
  EXPECT_EQ(listener.events.back(), ServerEvent::diagnostics_changed("/p/a.c"));
  EXPECT_EQ(server.read(app).diagnostics_for("/p/a.c")[0].message, "bad");
}

TEST_F(ServerEntity, HoverAnswersArriveAsTasks) {
  auto server = start(R"({"capabilities":{"hoverProvider":true},"replies":{"textDocument/hover":
      {"contents":{"kind":"markdown","value":"  **int** x  "}}}})");
  // Not ready yet: the task is done at once, with nothing to show.
  auto early = with(server, [&](LanguageServer& s, auto& cx) {
    return s.hover("/p/a.c", 0, Utf16Column{0}, cx);
  });
  auto nothing = finish(app, std::move(early));
  ASSERT_TRUE(nothing && nothing->ok());
  // Three layers: the task ended in time, the request didn't fail, and there is no text.
  EXPECT_EQ(**nothing, std::nullopt);

  ASSERT_TRUE(run_until(app, [&] { return status(server).is_ready(); }));
  auto task = with(server, [&](LanguageServer& s, auto& cx) {
    return s.hover("/p/a.c", 0, Utf16Column{0}, cx);
  });
  auto text = finish(app, std::move(task));
  ASSERT_TRUE(text && text->ok());
  // The blanks around the value in the canned answer are trimmed.
  EXPECT_EQ(**text, "**int** x");
}

TEST_F(ServerEntity, ASupersededCompletionEndsStopped) {
  auto server = start(R"({"replies":{"textDocument/completion":[{"label":"alpha"}]}})");
  ASSERT_TRUE(run_until(app, [&] { return status(server).is_ready(); }));
  auto first = with(server, [&](LanguageServer& s, auto& cx) {
    return s.request_completion("/p/a.c", 0, Utf16Column{0}, std::nullopt, cx);
  });
  // Sent before the queue runs again, so the first request is still unanswered on this side when
  // the second replaces it.
  auto second = with(server, [&](LanguageServer& s, auto& cx) {
    return s.request_completion("/p/a.c", 0, Utf16Column{1}, U'.', cx);
  });
  ASSERT_TRUE(first.ok() && second.ok());
  auto stopped = finish(app, std::move(*first));
  ASSERT_TRUE(stopped);
  // A superseded request ends with the same message as one whose server stopped, so the text alone
  // doesn't tell the two apart.
  EXPECT_EQ(stopped->message(), lsp::kServerStopped);
  auto list = finish(app, std::move(*second));
  ASSERT_TRUE(list && list->ok());
  // The canned reply is a bare array of items, which is read as a completion list too.
  ASSERT_EQ((*list)->items.size(), 1u);
  EXPECT_EQ((*list)->items[0].label, "alpha");
}

TEST_F(ServerEntity, AnswersForAChangedDocumentAreDropped) {
  // Replaces columns 0 to 3, turning "nit" into "int". The same array serves as the formatting
  // answer and as the file's entry in the rename answer.
  const std::string edits =
      R"([{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":3}},"newText":"int"}])";
  auto server = start(R"({"capabilities":{"documentFormattingProvider":true,"renameProvider":true},
      "replies":{"textDocument/formatting":)" +
                      edits + R"(,"textDocument/rename":{"changes":
      {"file:///p/a.c":)" +
                      edits + "}}}}");
  ASSERT_TRUE(run_until(app, [&] { return status(server).is_ready(); }));
  with(server, [&](LanguageServer& s, auto&) { s.did_open("/p/a.c", "c", "nit x;"); });

  // The same request on an unchanged document delivers its edit, which shows that the failures
  // below come from the change alone.
  auto kept =
      with(server, [&](LanguageServer& s, auto& cx) { return s.format("/p/a.c", 4, true, cx); });
  ASSERT_TRUE(kept.ok());
  auto formatted = finish(app, std::move(*kept));
  ASSERT_TRUE(formatted && formatted->ok());
  EXPECT_EQ((*formatted)->size(), 1u);

  auto format =
      with(server, [&](LanguageServer& s, auto& cx) { return s.format("/p/a.c", 4, true, cx); });
  auto rename = with(server, [&](LanguageServer& s, auto& cx) {
    return s.rename("/p/a.c", 0, Utf16Column{4}, "y", cx);
  });
  // Both requests are out and neither answer has been applied, as the queue hasn't run since. The
  // answers therefore meet a document newer than the one they were asked for.
  with(server, [&](LanguageServer& s, auto&) { s.did_change("/p/a.c", "nit xx;"); });
  auto dropped_format = finish(app, std::move(*format));
  auto dropped_rename = finish(app, std::move(*rename));
  ASSERT_TRUE(dropped_format && dropped_rename);
  EXPECT_EQ(dropped_format->message(), lsp::kDocumentChanged);
  EXPECT_EQ(dropped_rename->message(), lsp::kDocumentChanged);
}

TEST_F(ServerEntity, AFailedStartIsAnEventAndDroppingEndsTheProcess) {
  auto failing = start("{}", {"--fail-initialize"});
  ASSERT_TRUE(run_until(app, [&] { return status(failing).kind == ServerStatus::Kind::Failed; }));
  EXPECT_EQ(status(failing).text, "cannot initialize here");
  EXPECT_EQ(listener.events.back(), ServerEvent::changed());

  auto server = start();
  ASSERT_TRUE(run_until(app, [&] { return status(server).is_ready(); }));
  const pid_t pid = server.read(app).transport()->child()->pid();
  // A pidfd keeps referring to this very process even if its number is reused after it exits, and
  // it becomes readable when the process ends.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  ASSERT_GE(pidfd, 0);
  // Drops the subscriptions first, then the last handle; running the queue lets the application
  // finish the release.
  listener = Listener{};
  server = Entity<LanguageServer>();
  app.run_until_parked();
  pollfd p{pidfd, POLLIN, 0};
  // 1 means the process ended within 10 seconds, 0 would mean it was still running.
  EXPECT_EQ(::poll(&p, 1, 10000), 1);
  ::close(pidfd);
}

TEST_F(ServerEntity, AServerDroppedWhileLaunchingEndsWhatWasSpawnedForIt) {
  // The path of this test's own directory, passed as an extra argument, tells the two processes
  // started here from any other child.
  const std::string marker = dir.path().string();
  auto kept = start("{}", {marker});
  auto dropped = start("{}", {marker});
  ASSERT_TRUE(dropped.read(app).launching());
  // Dropped while the launch is still under way, so the spawned process comes back to an entity
  // that no longer exists.
  dropped = Entity<LanguageServer>();
  app.run_until_parked();
  // Both programs were spawned; only the one whose server is still there runs.
  ASSERT_TRUE(kept.read(app).transport());
  // Counted at once, without waiting: the process of the dropped server has to be gone by the time
  // the queue has parked.
  EXPECT_EQ(children_with(marker), 1);
}

TEST_F(ServerEntity, AMissingProgramFailsOnceItsLookupEnds) {
  // A path inside the fresh directory, where nothing was written, so the lookup has to fail on any
  // machine.
  const lsp::ServerSpec descriptor{
      "none", "None", "", {{(dir / "orvane-no-such-server").string(), {}}}, std::nullopt};
  auto server = app.create<LanguageServer>([&](Context<LanguageServer>& cx) {
    return LanguageServer::start(descriptor, dir.path(), cx);
  });
  // Has to be in place before the queue runs, since the failure is announced from there and not
  // from start().
  auto heard = app.subscribe<ServerEvent>(
      server,
      [this](Entity<LanguageServer>, const ServerEvent& e, App&) { listener.events.push_back(e); });
  EXPECT_EQ(status(server), ServerStatus::starting());
  // No answer from another process is awaited here, so running the queue until it parks is enough.
  app.run_until_parked();
  EXPECT_EQ(status(server),
            ServerStatus::failed((dir / "orvane-no-such-server").string() + " isn't installed"));
  EXPECT_TRUE(server.read(app).program_missing());
  // Comparing the whole list also rules out a second event for the same failure.
  EXPECT_EQ(listener.events, std::vector<ServerEvent>{ServerEvent::changed()});
}

}  // namespace
