// The client against a scripted server process: the handshake as written on the wire,
// servers that die while starting or never answer, requests the client doesn't know,
// floods of error output, odd headers, and the end of the whole process group.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "lsp/driver.h"
#include "lsp/uri.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "text/buffer.h"
#include "workspace/servers/lsp_host.h"

namespace {

using lsp::Json;
using lsp::ServerStatus;
using lsp_test::Driver;
namespace fs = std::filesystem;

const fs::path kFake = fs::path(ORVANE_TEST_HELPERS_DIR) / "fake_lsp_server";

// The spec holds one command, the helper's path with `args`. Tests that need another id or other
// commands overwrite those fields in their own copy before launching.
lsp::ServerSpec fake_descriptor(std::vector<std::string> args = {}) {
  return lsp::ServerSpec{"fake", "Fake", "", {{kFake.string(), std::move(args)}}, std::nullopt};
}

// Each test runs in a new fixture object, so it has its own project root and launches its own
// servers.
class FakeServer : public testing::Test {
 protected:
  // Returns without waiting for the handshake, so a test can send messages while the server is
  // still starting. Those that need a ready server call until_ready() first.
  Driver start(std::vector<std::string> args = {}) {
    return Driver(lsp::LanguageServer::launch(fake_descriptor(std::move(args)), root));
  }
  // Asks the fake to write `message` to the client.
  static void tell(Driver& d, const std::string& method, Json params) {
    // Awaiting the answer also applies what arrives ahead of it. Tests that check the client's
    // state right after tell() count on the fake writing `message` before it answers.
    auto pending = d.server().send_request(method, std::move(params));
    EXPECT_TRUE(d.await(pending).ok()) << method;
  }
  // Must stay declared before `root`, which is initialized from its path.
  test_support::TempDir dir;
  fs::path root = dir.path();
};

// Blocks until the process ends (a pidfd turns readable), at most 10 s.
bool ends_within_10s(pid_t pid) {
  // A pidfd also works for a process that isn't a child of this one, where waitpid would fail.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  // ESRCH means the process was already gone and reaped, which counts as ended. Any other failure
  // counts as not ended.
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  // Only 1 means the process ended: poll gives 0 after the ten seconds and -1 on an error.
  const bool ended = ::poll(&p, 1, 10000) == 1;
  ::close(fd);
  return ended;
}

// True when no process, not even a zombie, has the id any more.
bool reaped(pid_t pid) {
  // Signal 0 delivers nothing and only checks that the id exists. A zombie still has its id, so
  // ESRCH proves that the process was waited for as well. A refusal for lack of permission has
  // another errno and gives false.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

std::set<std::string> thread_names() {
  std::set<std::string> names;
  // The kernel lists one directory per thread here, with the thread's name and a newline in
  // `comm`. A thread that ends between the listing and the read adds an empty name, which does no
  // harm to a lookup by name.
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  return names;
}

TEST_F(FakeServer, TheHandshakeIsWrittenAsTheProtocolWants) {
  Driver d = start({"--capabilities", R"({"capabilities":{"hoverProvider":true}})"});
  // Sent before the server has answered initialize. The client has to hold it back, and the checks
  // below find it third on the wire, after "initialized".
  d.server().did_open(root / "main.c", "c", "int main;");
  ASSERT_TRUE(d.until_ready()) << d.server().status().text;
  EXPECT_TRUE(d.server().capabilities().hover);

  auto initialize = d.next_received();
  ASSERT_TRUE(initialize);
  EXPECT_EQ((*initialize)["id"], 1);
  EXPECT_EQ((*initialize)["method"], "initialize");
  const Json& params = (*initialize)["params"];
  // The expected keys aren't in alphabetical order, so the comparison also shows that Json keeps
  // members in the order they were added. The exact dumps below depend on that too.
  std::vector<std::string> keys;
  for (auto it = params.begin(); it != params.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"processId", "clientInfo", "rootUri", "rootPath",
                                            "workspaceFolders", "capabilities"}));
  EXPECT_EQ(params["processId"], ::getpid());
  EXPECT_EQ(params["clientInfo"].dump(), R"({"name":"orvane"})");
  EXPECT_EQ(params["rootUri"], lsp::path_to_uri(root));
  EXPECT_EQ(params["rootPath"], root.string());
  EXPECT_EQ(params["workspaceFolders"][0]["name"], root.filename().string());
  EXPECT_EQ(params["capabilities"], lsp::client_capabilities());

  auto initialized = d.next_received();
  ASSERT_TRUE(initialized);
  EXPECT_EQ(initialized->dump(), R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  auto opened = d.next_received();
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)["method"], "textDocument/didOpen");

  // Read while `d` is still alive and its server running, since the names can only be found for
  // threads that exist at this moment.
  const std::set<std::string> names = thread_names();
  for (const char* name : {"lsp-reader", "lsp-writer", "lsp-stderr"})
    EXPECT_TRUE(names.contains(name)) << name;
}

// The writer thread reads the document from a clone while this thread goes on editing
// the buffer: the server gets the text as it was sent, whatever the interleaving.
TEST_F(FakeServer, EditsWhileTheWriterWritesDoNotReachTheTextSent) {
  Driver d = start();
  ASSERT_TRUE(d.until_ready()) << d.server().status().text;
  std::string t;
  for (int i = 0; i < 3000; ++i)
    t += "int v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  text::Buffer buffer = text::Buffer::from_text(t);
  d.server().did_open(root / "main.c", "c", buffer);
  std::vector<std::string> sent;
  for (size_t round = 0; round < 20; ++round) {
    // Leaving out the last 60 lines keeps row(53) + 50 inside the buffer. The line count is read
    // anew at each call because every round adds one line and removes fifty. In round 2 the rows
    // are 262 for the insertion, 194 for the line changed and 106 for the deletion, which ends at
    // 156.
    const auto row = [&](size_t step) { return round * step % (buffer.line_count() - 60); };
    buffer.insert({row(131), 0}, "// edit\n");
    // Records the text exactly as did_change is given it. The two edits after that call run while
    // the message may still be being written, and may only show up in the next round's text.
    sent.push_back(buffer.text());
    d.server().did_change(root / "main.c", buffer);
    buffer.line_mut(row(97)) += " /* later */";
    buffer.delete_range({{row(53), 0}, {row(53) + 50, 0}});
  }
  ASSERT_EQ(d.next_received()->value("method", ""), "initialize");
  ASSERT_EQ(d.next_received()->value("method", ""), "initialized");
  auto opened = d.next_received();
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)["params"]["textDocument"]["text"], t);
  // Each did_change must arrive as its own message with the whole text, in the order sent; merging
  // or skipping any would break this pairing.
  for (const std::string& text : sent) {
    auto changed = d.next_received();
    ASSERT_TRUE(changed);
    EXPECT_EQ((*changed)["params"]["contentChanges"][0]["text"], text);
  }
}

TEST_F(FakeServer, AMissingProgramIsNamedByTheFirstCommand) {
  test_support::ScopedEnv env;
  // PATH holds nothing but the empty temporary directory, so neither command can be found,
  // whatever the machine has installed.
  env.set("PATH", dir.path().string());
  lsp::ServerSpec descriptor = *workspace::servers::server_for_language("Python");
  descriptor.commands = {{"orvane-no-such-server", {"--stdio"}}, {"orvane-nor-this-one", {}}};
  auto launch = lsp::LanguageServer::launch(descriptor, root);
  // The failure is there as soon as launch returns, with nothing to pump. It names the first
  // command, although the second was missing too.
  EXPECT_EQ(launch.server.status(), ServerStatus::failed("orvane-no-such-server isn't installed"));
  EXPECT_FALSE(launch.incoming);
  EXPECT_FALSE(launch.server.transport());
}

TEST_F(FakeServer, LaterCommandsAreTriedWhenEarlierOnesAreMissing) {
  test_support::ScopedEnv env;
  env.set("PATH", dir.path().string());
  // The link gives the fake a name that is found through PATH, so the second command resolves and
  // the first doesn't.
  fs::create_symlink(kFake, dir / "orvane-second-choice");
  lsp::ServerSpec descriptor = fake_descriptor();
  descriptor.commands = {{"orvane-first-choice", {}}, {"orvane-second-choice", {}}};
  Driver d(lsp::LanguageServer::launch(descriptor, root));
  EXPECT_TRUE(d.until_ready()) << d.server().status().text;
}

TEST_F(FakeServer, DyingWhileStartingKeepsItsFirstWordsAsTheReason) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  // With two lines of error output the first one becomes the reason; with none, a fixed text takes
  // its place.
  const Case cases[] = {{{"--exit-at-start", "--stderr-lines", "2"}, "err 1"},
                        {{"--exit-at-start"}, "exited during startup"}};
  for (const Case& c : cases) {
    Driver d = start(c.args);
    // The end marker comes first: the status quotes the first line of the error output.
    ASSERT_TRUE(d.pump_until([&] { return d.ended; }));
    // Leaving the starting state is reported as a change, ahead of any other event.
    EXPECT_EQ(d.events.front(), lsp::ServerEvent::changed());
    EXPECT_EQ(d.server().status(), ServerStatus::failed(c.text));
    // The initialize request then fails, and the reason stays.
    d.pump_until([&] { return !d.launch.initialize; });
    EXPECT_EQ(d.server().status(), ServerStatus::failed(c.text));
  }
}

TEST_F(FakeServer, AServerThatNeverAnswersStaysStarting) {
  Driver d = start({"--never-initialize"});
  d.server().did_open(root / "a.c", "c", "x");
  // A request is written even so; the fake's echo shows it arrived after initialize.
  auto ping = d.server().send_request("fake/pid", Json::object());
  // The first message read is initialize, and it is dropped here. The second being "fake/pid" also
  // shows that the didOpen sent earlier is still held back.
  ASSERT_TRUE(d.next_received());
  auto second = d.next_received();
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)["method"], "fake/pid");
  // Without an initialize answer no hover support is known, so no request is made.
  EXPECT_FALSE(d.server().hover(root / "a.c", 0, lsp::Utf16Column{0}));
  EXPECT_EQ(d.server().status(), ServerStatus::starting());
  // Both ids are fetched while the server still runs, as there is no one left to ask once it is
  // dropped. The second is the process the fake names in its answer to "fake/pid".
  const pid_t pid = d.server().transport()->child()->pid();
  const pid_t sleeper = static_cast<pid_t>(d.await(ping)->get<int64_t>());
  // The channel goes first, then the server is moved into a scope of its own, so that it is
  // destroyed at the closing brace while `d` lives on. Dropping it must end both processes,
  // without any shutdown answered by this server.
  d.launch.incoming.reset();
  { lsp::LanguageServer dropped = std::move(d.launch.server); }
  EXPECT_TRUE(ends_within_10s(pid));
  EXPECT_TRUE(ends_within_10s(sleeper));
}

TEST_F(FakeServer, AFailedInitializeIsShown) {
  Driver d = start({"--fail-initialize"});
  // The wait stops as soon as the status leaves Starting; the result is false because the new
  // status isn't ready.
  EXPECT_FALSE(d.until_ready());
  EXPECT_EQ(d.server().status(), ServerStatus::failed("cannot initialize here"));
}

TEST_F(FakeServer, UnknownServerRequestsGetMethodNotFound) {
  Driver d = start();
  ASSERT_TRUE(d.until_ready());
  // Drops the echoes of the handshake, so that what follows holds only traffic caused by this
  // test.
  d.received.clear();
  // The id is a string here and a number in the next request: each answer must carry it back in
  // the type it came in.
  tell(d, "fake/send",
       {{"message",
         {{"jsonrpc", "2.0"}, {"id", "abc"}, {"method", "workspace/applyEdit"}, {"params", {}}}}});
  tell(d, "fake/send",
       {{"message",
         {{"jsonrpc", "2.0"},
          {"id", 5},
          {"method", "workspace/configuration"},
          {"params", {{"items", {{{"section", "a"}}, {{"section", "b"}}}}}}}}});
  std::vector<std::string> answers;
  // The fake echoes the "fake/send" requests too, and those have a "method"; answers don't, which
  // is how they are told apart. The result of the wait isn't checked, because missing answers fail
  // the comparison below.
  d.pump_until([&] {
    for (; !d.received.empty(); d.received.pop_front())
      if (!d.received.front().contains("method")) answers.push_back(d.received.front().dump());
    return answers.size() >= 2;
  });
  EXPECT_EQ(
      answers,
      (std::vector<std::string>{
          R"({"jsonrpc":"2.0","id":"abc","error":{"code":-32601,"message":"workspace/applyEdit isn't supported"}})",
          R"({"jsonrpc":"2.0","id":5,"result":[null,null]})"}));
}

// A server whose defaults run the project's code is told to leave it off until the user
// trusts the project: rust-analyzer's build scripts, proc macros and check on save, in
// its initialization options and in the settings it asks for; trusted, it hears none.
TEST_F(FakeServer, RustAnalyzerIsToldToRunNoBuildScriptOrProcMacroUntilTrusted) {
  // Answers every question with `yes` and records what the project was said to run, one entry per
  // question.
  struct Trust : lsp::ServerTrust {
    bool trusted(const lsp::ServerSpec&, const fs::path&, const lsp::ProjectCode& code) override {
      asked.push_back(code.runs);
      return yes;
    }
    bool yes = false;
    std::vector<std::vector<std::string>> asked;
  };
  auto trust = std::make_shared<Trust>();
  // The trust is shared by all launches in the process, so it must be installed before the first
  // launch here and removed at the end of the test.
  lsp::install_server_trust(trust);
  std::ofstream(root / "Cargo.toml") << "[package]\nname = \"p\"\n";
  const Json off = Json::parse(
      R"({"cargo":{"buildScripts":{"enable":false}},"procMacro":{"enable":false},"checkOnSave":false})");
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    trust->yes = yes;
    lsp::ServerSpec spec = fake_descriptor();
    // The program is still the fake; the id alone makes the client treat it as rust-analyzer.
    spec.id = "rust-analyzer";
    Driver d(lsp::LanguageServer::launch(spec, root));
    ASSERT_TRUE(d.until_ready()) << d.server().status().text;
    auto initialize = d.next_received();
    ASSERT_TRUE(initialize);
    const Json& params = (*initialize)["params"];
    EXPECT_EQ(params.contains("initializationOptions"), !yes);
    if (!yes) EXPECT_EQ(params["initializationOptions"], off);
    d.received.clear();
    // Asks for the whole section, for a part of it by a dotted name, and for a section the client
    // has nothing for.
    tell(d, "fake/send",
         {{"message",
           {{"jsonrpc", "2.0"},
            {"id", 5},
            {"method", "workspace/configuration"},
            {"params",
             {{"items",
               {{{"section", "rust-analyzer"}},
                {{"section", "rust-analyzer.procMacro"}},
                {{"section", "other"}}}}}}}}});
    std::optional<Json> answer;
    d.pump_until([&] {
      for (; !d.received.empty(); d.received.pop_front())
        if (!d.received.front().contains("method")) answer = d.received.front();
      return answer.has_value();
    });
    ASSERT_TRUE(answer);
    // Untrusted, the dotted name picks out {"enable":false} and the unknown section is null.
    // Trusted, all three are null. The answer has one entry per item, in the order asked.
    EXPECT_EQ((*answer)["result"], yes ? Json::parse("[null,null,null]")
                                       : Json::array({off, off["procMacro"], nullptr}));
  }
  // One question per launch: answering the configuration request doesn't ask again.
  ASSERT_EQ(trust->asked.size(), 2u);
  EXPECT_EQ(trust->asked[0],
            (std::vector<std::string>{
                "the build scripts (build.rs) of its Cargo packages and their dependencies",
                "their procedural macros", "cargo check after each save"}));
  lsp::install_server_trust(nullptr);
}

TEST_F(FakeServer, AFloodOfErrorOutputNeverBlocksTheServer) {
  // Far more than a pipe holds, written before the server reads anything.
  Driver d = start({"--stderr-lines", "200000"});
  ASSERT_TRUE(d.until_ready()) << d.server().status().text;
  auto bye = d.server().send_request("fake/exit", {{"code", 0}, {"stderr", "last words\n"}});
  ASSERT_TRUE(d.pump_until([&] { return d.ended; }));
  EXPECT_EQ(d.server().status().kind, ServerStatus::Kind::Exited);
  const std::string& tail = d.server().status().text;
  // The text keeps the last 40 lines: "err 199962" to "err 200000" are 39, and "last words" is the
  // fortieth. Its own newline is cut off, which leaves 39 newlines.
  EXPECT_EQ(tail.substr(0, 11), "err 199962\n");
  EXPECT_EQ(tail.substr(tail.size() - 10), "last words");
  EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 39);
  EXPECT_FALSE(d.await(bye).ok());
}

TEST_F(FakeServer, OddHeadersAreReadAndBrokenOnesEndTheConnection) {
  Driver d = start();
  ASSERT_TRUE(d.until_ready());
  const std::string body =
      R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":"file:///x.c",)"
      R"("diagnostics":[{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":1}},"message":"m"}]}})";
  // Header names in odd case, an extra header and bare "\n" line ends must all be accepted. The
  // length counts the bytes of `body`.
  d.server().send_request("fake/raw", {{"bytes",
                                        "content-type: application/vscode-jsonrpc\n"
                                        "CONTENT-LENGTH: " +
                                            std::to_string(body.size()) + "\n\n" + body}});
  ASSERT_TRUE(d.pump_until([&] { return !d.server().diagnostics().empty(); }));
  EXPECT_EQ(d.events.back(), lsp::ServerEvent::diagnostics_changed("/x.c"));

  const pid_t pid = d.server().transport()->child()->pid();
  // The length fits the body "{}", so the space before the header's name is the only thing wrong.
  auto never = d.server().send_request("fake/raw", {{"bytes", " Content-Length: 2\r\n\r\n{}"}});
  ASSERT_TRUE(d.pump_until([&] { return d.ended; }));
  // The text is empty because this server wrote no error output to quote.
  EXPECT_EQ(d.server().status(), ServerStatus::exited(""));
  EXPECT_FALSE(d.await(never).ok());
  // The process ended with the connection and was reaped; its diagnostics went with it.
  EXPECT_TRUE(reaped(pid));
  EXPECT_TRUE(d.server().process_ended());
  EXPECT_TRUE(d.server().diagnostics().empty());
  // What the client says after that is dropped.
  d.server().did_open("/x.c", "c", "");
}

TEST_F(FakeServer, AKilledServerIsReapedAndItsDiagnosticsDropped) {
  Driver d = start();
  ASSERT_TRUE(d.until_ready());
  const Json publish = {
      {"jsonrpc", "2.0"},
      {"method", "textDocument/publishDiagnostics"},
      {"params",
       {{"uri", "file:///x.c"},
        {"diagnostics", Json::array({Json{{"range",
                                           {{"start", {{"line", 0}, {"character", 0}}},
                                            {"end", {{"line", 0}, {"character", 1}}}}},
                                          {"message", "m"}}})}}}};
  tell(d, "fake/send", {{"message", publish}});
  ASSERT_TRUE(d.pump_until([&] { return !d.server().diagnostics().empty(); }));
  // Read before the kill, since transport() is empty once the end has been applied.
  const pid_t pid = d.server().transport()->child()->pid();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(d.pump_until([&] { return d.ended; }));
  EXPECT_EQ(d.server().status().kind, ServerStatus::Kind::Exited);
  // Checked without waiting: the process must be reaped by the time the end marker has been
  // handled.
  EXPECT_TRUE(reaped(pid));
  EXPECT_TRUE(d.server().process_ended());
  EXPECT_TRUE(d.server().diagnostics().empty());
  EXPECT_FALSE(d.server().transport());
}

}  // namespace

namespace {

// The "workspace/didChangeWatchedFiles" notifications the fake read, in order, each as its
// changes: "{type} {path below root}".
std::vector<std::string> watched_changes(Driver& d, const fs::path& root) {
  // A request after the notification: once its answer is back, the fake read them all.
  auto marker = d.server().send_request("fake/marker", Json::object());
  EXPECT_TRUE(d.await(marker).ok());
  std::vector<std::string> seen;
  // Stops at the marker's echo, so later messages stay queued for the next call. Anything else is
  // skipped, such as the handshake during the first call.
  while (auto message = d.next_received()) {
    if ((*message)["method"] == "fake/marker") break;
    if ((*message)["method"] != "workspace/didChangeWatchedFiles") continue;
    for (const Json& change : (*message)["params"]["changes"]) {
      auto path = lsp::uri_to_path(change["uri"].get<std::string>());
      // For example "3 gen/b.txt" for a deletion. An address that gives no path becomes "?", which
      // shows up in a comparison instead of being lost.
      seen.push_back(std::to_string(change["type"].get<int>()) + " " +
                     (path ? path->lexically_relative(root).generic_string() : "?"));
    }
  }
  return seen;
}

}  // namespace

TEST_F(FakeServer, ChangedFilesReachTheServerAsItsWatchersAsk) {
  using Type = lsp::FileChangeType;
  Driver d = start();
  ASSERT_TRUE(d.until_ready()) << d.server().status().text;
  const std::vector<lsp::FileChange> changes = {
      {root / "main.go", Type::Changed},       {root / "pkg/geom/geom.go", Type::Created},
      {root / "go.mod", Type::Changed},        {root / "README.md", Type::Changed},
      {root / "gen/a.txt", Type::Changed},     {root / "gen/b.txt", Type::Deleted},
      {root / "gen/sub/c.txt", Type::Deleted}, {root / "lib[1].c", Type::Deleted},
  };
  // Before a server registers anything it hears of every change it is given.
  d.server().did_change_watched_files(changes);
  EXPECT_EQ(watched_changes(d, root).size(), changes.size());

  // The second pattern is relative to gen/ and its kind lets only deletions through: a.txt was
  // changed and sub/c.txt lies one level too deep, which leaves b.txt. "lib[0-9].c" wants a digit
  // where the file "lib[1].c" has a bracket. "[unclosed" is plain text that no file here is
  // called.
  const Json watchers = Json::parse(R"([
      {"globPattern": "**/*.{go,mod}"},
      {"globPattern": {"baseUri": ")" +
                                    lsp::path_to_uri(root / "gen") +
                                    R"(", "pattern": "*.txt"}, "kind": 4},
      {"globPattern": "lib[0-9].c"},
      {"globPattern": "[unclosed"}])");
  // The formatting registration has nothing to do with files. It stays registered when "w1" is
  // removed later, and watches_files() must turn false all the same.
  const Json registration = {{"jsonrpc", "2.0"},
                             {"id", "r1"},
                             {"method", "client/registerCapability"},
                             {"params",
                              {{"registrations",
                                {{{"id", "w1"},
                                  {"method", "workspace/didChangeWatchedFiles"},
                                  {"registerOptions", {{"watchers", watchers}}}},
                                 {{"id", "f1"}, {"method", "textDocument/formatting"}}}}}}};
  tell(d, "fake/send", {{"message", registration}});
  EXPECT_TRUE(d.server().watches_files());
  d.server().did_change_watched_files(changes);
  // Go files anywhere, deletions of text files right in gen/, nothing else; "[" and "]"
  // are a class only when they close.
  EXPECT_EQ(watched_changes(d, root), (std::vector<std::string>{"2 main.go", "1 pkg/geom/geom.go",
                                                                "2 go.mod", "3 gen/b.txt"}));
  d.server().did_change_watched_files({{root / "README.md", Type::Changed}});
  EXPECT_TRUE(watched_changes(d, root).empty());

  // "unregisterations" is the protocol's own spelling; with the usual one the client wouldn't find
  // the list.
  const Json unregistration = {
      {"jsonrpc", "2.0"},
      {"id", "r2"},
      {"method", "client/unregisterCapability"},
      {"params",
       {{"unregisterations", {{{"id", "w1"}, {"method", "workspace/didChangeWatchedFiles"}}}}}}};
  tell(d, "fake/send", {{"message", unregistration}});
  EXPECT_FALSE(d.server().watches_files());
}
