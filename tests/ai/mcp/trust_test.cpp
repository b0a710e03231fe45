/*
 * Checks when a project's .mcp.json may start its servers. start_servers consults a TrustBook,
 * which looks up the file's path and the SHA-256 of its content in a JSON store and turns to the
 * prompt when it finds no answer. A yes is written to the store and so reaches later runs; a no is
 * remembered by the book that got it. The tests play a later run by building a new book on the
 * same store, and Recorder takes the user's part.
 */
#include "ai/mcp/trust.h"

#include <gtest/gtest.h>

#include "ai/mcp/fake.h"
#include "ai/mcp/registry.h"
#include "platform/digest.h"
#include "platform/fs.h"

using namespace mcp_test;
using namespace std::chrono_literals;
namespace mcp = ai::mcp;

namespace {

// Answers every prompt with `answer` and records what it was asked.
struct Recorder : mcp::TrustPrompt {
  // No unless a test says otherwise; it may be changed between two prompts.
  bool answer = false;
  // Copies, so they can be examined after the call that asked has returned.
  std::vector<std::pair<fs::path, std::vector<mcp::ServerLaunch>>> asked;
  bool ask(const fs::path& file, const std::vector<mcp::ServerLaunch>& servers) override {
    asked.emplace_back(file, servers);
    return answer;
  }
  std::vector<std::string> not_kept;
  void could_not_keep(const std::string& sentence) override { not_kept.push_back(sentence); }
};

// For tests that call the book directly and start nothing: name, command line, no variables,
// folder.
mcp::ServerLaunch x_server() {
  return {"x", "x", {}, "/"};
}

// Members are initialised in the order written, so dir has to come first: the paths and the fake
// are built from it. It is also destroyed last, after the fake that uses its files.
struct TrustedProject {
  TempDir dir;
  fs::path root = dir / "project";
  // The constructor makes only root, so the config folder does not exist until something is
  // written into it.
  fs::path store = dir / "config" / "mcp-trust.json";
  fs::path global = dir / "config" / "mcp.json";
  std::shared_ptr<Recorder> prompt = std::make_shared<Recorder>();
  Fake fake{dir.path(), "proj", handshake_script(Json::array({Json{{"name", "t"}}}))};

  TrustedProject() { fs::create_directories(root); }
  std::vector<mcp::McpTool> start(std::shared_ptr<mcp::TrustBook> book) {
    return mcp::start_servers(global, root, {.request_limit = 5s, .trust = std::move(book)});
  }
  // Each call gives a book that remembers nothing in memory, which is how a test plays the next
  // run. To stay within one run, keep the book and pass it again.
  std::shared_ptr<mcp::TrustBook> book() { return std::make_shared<mcp::TrustBook>(prompt, store); }
};

}  // namespace

TEST(McpTrust, AProjectFileStartsNothingUntilTrustedAndTheAnswerIsRemembered) {
  TrustedProject p;
  write_text(p.root / ".mcp.json", servers_file({{"proj", p.fake.entry()}}));
  auto book = p.book();

  EXPECT_TRUE(p.start(book).empty());
  EXPECT_TRUE(p.start(book).empty());
  ASSERT_EQ(p.prompt->asked.size(), 1u);  // a no is remembered too
  EXPECT_EQ(p.prompt->asked[0].first, p.root / ".mcp.json");
  // The command line shown is the program and its arguments joined by spaces, and the folder is
  // the project's root.
  EXPECT_EQ(p.prompt->asked[0].second,
            (std::vector<mcp::ServerLaunch>{
                {"proj",
                 fake_program() + " " + p.fake.script.string() + " " + p.fake.log.string(),
                 {},
                 p.root}}));
  EXPECT_FALSE(fs::exists(p.fake.log));  // never started
  auto rows = mcp::status_snapshot(p.root);
  ASSERT_EQ(rows.size(), 1u);
  // The refusal is filed under the path of the file; the server in it has no row of its own.
  EXPECT_EQ(rows[0].first, (p.root / ".mcp.json").string());
  EXPECT_EQ(rows[0].second.message, "isn't trusted, so its servers don't start");
}

TEST(McpTrust, AYesHoldsAcrossRunsUntilTheFileChanges) {
  TrustedProject p;
  const std::string file = servers_file({{"proj", p.fake.entry()}});
  write_text(p.root / ".mcp.json", file);
  p.prompt->answer = true;
  EXPECT_EQ(p.start(p.book()).size(), 1u);
  EXPECT_EQ(p.prompt->asked.size(), 1u);

  // A new book (the next run of the program) reads the stored answer.
  EXPECT_EQ(p.start(p.book()).size(), 1u);
  EXPECT_EQ(p.prompt->asked.size(), 1u);
  // Only the owner may read or write the store, which is mode 0600.
  EXPECT_EQ(fs::status(p.store).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // Any change to the content asks again; declining then stops the server.
  write_text(p.root / ".mcp.json", file + "\n");
  p.prompt->answer = false;
  EXPECT_TRUE(p.start(p.book()).empty());
  EXPECT_EQ(p.prompt->asked.size(), 2u);
  // The first process in the log is the one that the yes had started. at() throws if there is
  // none, so the check cannot pass on an empty log.
  EXPECT_TRUE(gone(started_pids(p.fake.log).at(0)));
}

TEST(McpTrust, TheUsersOwnFileAndAProjectFileWithoutCommandsNeedNoPrompt) {
  TrustedProject p;
  write_text(p.global, servers_file({{"proj", p.fake.entry()}}));
  // Neither entry would run a command, one being disabled and the other remote, so there is
  // nothing to ask about.
  write_text(p.root / ".mcp.json",
             servers_file({{"off", {{"command", "x"}, {"disabled", true}}},
                           {"remote", {{"url", "https://example.invalid"}}}}));
  // The one tool comes from the global file.
  EXPECT_EQ(p.start(p.book()).size(), 1u);
  EXPECT_TRUE(p.prompt->asked.empty());
  // Without any book the user's own file still runs.
  EXPECT_EQ(p.start(nullptr).size(), 1u);
}

TEST(McpTrust, AYesForAPathThatIsNotTextHoldsForTheRunAndKeepsTheStore) {
  TempDir dir;
  const fs::path store = dir / "mcp-trust.json";
  write_text(store, R"({"trusted": {"/other/.mcp.json": "abc"}})");
  // The byte 0xff never occurs in UTF-8 text. The escape ends before the j, which is no hex digit.
  const fs::path file = dir / "pro\xffject" / ".mcp.json";
  auto prompt = std::make_shared<Recorder>();
  prompt->answer = true;
  mcp::TrustBook book(prompt, store);
  EXPECT_TRUE(book.trusted(file, "content", {x_server()}));
  EXPECT_TRUE(book.trusted(file, "content", {x_server()}));
  EXPECT_EQ(prompt->asked.size(), 1u);
  // JSON cannot hold the name, so the next run asks again.
  mcp::TrustBook next_run(prompt, store);
  EXPECT_TRUE(next_run.trusted(file, "content", {x_server()}));
  EXPECT_EQ(prompt->asked.size(), 2u);
  // The new yes cannot be stored, and that must not cost the entries already there.
  EXPECT_EQ(Json::parse(platform::read_file(store, 1 << 20).value()),
            Json::parse(R"({"trusted": {"/other/.mcp.json": "abc"}})"));
}

TEST(McpTrust, AStoreNestedTooDeepReadsAsEmpty) {
  TempDir dir;
  const fs::path store = dir / "mcp-trust.json";
  // Deep enough to exhaust the stack of code that recurses once per level.
  const size_t depth = 200000;
  write_text(store, R"({"trusted": {}, "deep": )" + std::string(depth, '[') +
                        std::string(depth, ']') + "}");
  auto prompt = std::make_shared<Recorder>();
  prompt->answer = true;
  EXPECT_TRUE(mcp::TrustBook(prompt, store).trusted(dir / ".mcp.json", "content", {x_server()}));
  EXPECT_TRUE(mcp::TrustBook(prompt, store).trusted(dir / ".mcp.json", "content", {x_server()}));
  // The first book finds nothing usable and asks. Its yes replaces the store with a shallow one,
  // from which the second book reads the answer.
  EXPECT_EQ(prompt->asked.size(), 1u);
}

TEST(McpTrust, AStoreThatCannotBeReadIsSetAsideByTheNextYes) {
  const std::string earlier = R"({"trusted": {"/other/.mcp.json": "abc"}})";
  // In order: a byte that is not UTF-8 inside a string, no JSON at all, an array where trusted
  // should be an object, and a text that ends three characters early. The 0xff is joined on as a
  // string of its own because raw literals know no escapes.
  const std::string cases[] = {
      R"({"trusted": {"/other/.mcp.json": "a)" + std::string("\xff") + R"(bc"}})",
      "\x01\x02garbage\x7f",
      R"({"trusted": ["/other/.mcp.json"]})",
      earlier.substr(0, earlier.size() - 3),
  };
  for (const std::string& broken : cases) {
    TempDir dir;
    const fs::path store = dir / "mcp-trust.json";
    write_text(store, broken);
    auto prompt = std::make_shared<Recorder>();
    prompt->answer = true;
    EXPECT_TRUE(mcp::TrustBook(prompt, store).trusted(dir / ".mcp.json", "content", {x_server()}));
    // What the user had is kept whole beside the new store, which holds the new answer.
    EXPECT_EQ(platform::read_file(dir / "mcp-trust.json.invalid", 1 << 20).value(), broken);
    const Json now = Json::parse(platform::read_file(store, 1 << 20).value());
    // An entry that the broken store had is not carried over; it survives only in the copy set
    // aside.
    EXPECT_EQ(now["trusted"].size(), 1u);
    EXPECT_TRUE(now["trusted"].contains((dir / ".mcp.json").string()));
    // A store that reads well is kept as it is and only gains the new answer.
    EXPECT_TRUE(
        mcp::TrustBook(prompt, store).trusted(dir / "b" / ".mcp.json", "content", {x_server()}));
    EXPECT_EQ(Json::parse(platform::read_file(store, 1 << 20).value())["trusted"].size(), 2u);
    // The store was readable by the second yes, so nothing more is set aside.
    EXPECT_FALSE(fs::exists(dir / "mcp-trust.json.invalid.1"));
  }
}

TEST(McpTrust, ThePromptShowsEachServersVariablesAndFolderAndAChangeOfThemAsksAgain) {
  TrustedProject p;
  const std::string long_value(200, 'v');
  write_text(p.root / ".mcp.json",
             servers_file({{"proj", p.fake.entry({{"NODE_OPTIONS", "--require ./hook.js"},
                                                  {"LD_PRELOAD", "/tmp/x.so"},
                                                  {"LONG", long_value},
                                                  {"LINES", "a\nb"}})}}));
  EXPECT_TRUE(p.start(p.book()).empty());
  ASSERT_EQ(p.prompt->asked.size(), 1u);
  ASSERT_EQ(p.prompt->asked[0].second.size(), 1u);
  const mcp::ServerLaunch& shown = p.prompt->asked[0].second[0];
  EXPECT_EQ(shown.folder, p.root);
  // Sorted by name, unlike the order in the file. A value with a space or a newline is quoted and
  // its newline escaped, so it stays on one line, while plain values stay bare. The 200 characters
  // of LONG are cut at kShownValueChars and end in an ellipsis.
  EXPECT_EQ(shown.env,
            (std::vector<std::string>{"LD_PRELOAD=/tmp/x.so", R"(LINES="a\nb")",
                                      "LONG=" + std::string(mcp::kShownValueChars, 'v') + "\u2026",
                                      R"(NODE_OPTIONS="--require ./hook.js")"}));

  // Trusted as shown; a changed variable alone is a new file to trust.
  p.prompt->answer = true;
  write_text(p.root / ".mcp.json",
             servers_file({{"proj", p.fake.entry({{"LD_PRELOAD", "a.so"}})}}));
  EXPECT_EQ(p.start(p.book()).size(), 1u);
  write_text(p.root / ".mcp.json",
             servers_file({{"proj", p.fake.entry({{"LD_PRELOAD", "b.so"}})}}));
  p.prompt->answer = false;
  EXPECT_TRUE(p.start(p.book()).empty());
  // One prompt for each of the three contents, though the last two differ in a single letter of
  // one value.
  ASSERT_EQ(p.prompt->asked.size(), 3u);
  EXPECT_EQ(p.prompt->asked[2].second[0].env, std::vector<std::string>{"LD_PRELOAD=b.so"});
}

// A yes on a full disk holds for the run, is said once, and is written with the next look
// at the book once there is room.
TEST(McpTrust, AYesThatCouldNotBeWrittenIsSaidOnceAndWrittenLater) {
  TrustedProject p;
  p.prompt->answer = true;
  auto book = p.book();
  // The simulated full disk would outlive this test, so the destructor lifts it even when an
  // exception or a failed ASSERT leaves the body early.
  struct Room {
    ~Room() { platform::simulate_full_disk(std::nullopt); }
  } room;
  platform::simulate_full_disk(p.store.parent_path());
  // These files never exist: trusted gets both the path and the content from its caller.
  const fs::path first = p.root / "a" / ".mcp.json";
  const fs::path second = p.root / "b" / ".mcp.json";
  EXPECT_TRUE(book->trusted(first, "one", {x_server()}));
  EXPECT_TRUE(book->trusted(second, "two", {x_server()}));
  // Three looks at the book, each with a yes still unwritten, lead to one complaint between them.
  EXPECT_TRUE(book->trusted(first, "one", {x_server()}));
  EXPECT_EQ(
      p.prompt->not_kept,
      std::vector<std::string>{"Couldn't save the trusted MCP files: No space left on device"});
  EXPECT_FALSE(fs::exists(p.store));

  platform::simulate_full_disk(std::nullopt);
  // This look concerns the first file, but it writes the pending yes for the second as well, as
  // the next book shows.
  EXPECT_TRUE(book->trusted(first, "one", {x_server()}));
  EXPECT_EQ(p.prompt->asked.size(), 2u);
  EXPECT_EQ(p.prompt->not_kept.size(), 1u);
  // The next run reads both yeses without asking.
  auto next = p.book();
  EXPECT_TRUE(next->trusted(first, "one", {x_server()}));
  EXPECT_TRUE(next->trusted(second, "two", {x_server()}));
  EXPECT_EQ(p.prompt->asked.size(), 2u);
}

// The agent may rewrite a trusted file: the new prompt tells which servers it added or
// changed, measured against what the user said yes to, also in the next run.
TEST(McpTrust, APromptAfterAChangeMarksTheServersAddedOrChangedSinceTheLastYes) {
  TempDir dir;
  const fs::path store = dir / "mcp-trust.json";
  const fs::path file = dir / "p" / ".mcp.json";
  auto prompt = std::make_shared<Recorder>();
  prompt->answer = true;
  const mcp::ServerLaunch docs{"docs", "node docs.js", {}, "/p"};
  const mcp::ServerLaunch lint{"lint", "lint --serve", {}, "/p"};
  // This yes sets the measure for the prompts that follow: docs and lint as they are here.
  ASSERT_TRUE(mcp::TrustBook(prompt, store).trusted(file, "one", {docs, lint}));
  prompt->answer = false;
  mcp::ServerLaunch lint_env = lint;
  // Name and command stay as they were; a variable alone is enough to count as changed.
  lint_env.env = {"LD_PRELOAD=/tmp/x.so"};
  const mcp::ServerLaunch extra{"extra", "sh -c 'touch M'", {}, "/p"};
  EXPECT_FALSE(mcp::TrustBook(prompt, store).trusted(file, "two", {docs, lint_env, extra}));
  ASSERT_EQ(prompt->asked.size(), 2u);
  using Since = mcp::SinceTrusted;
  const struct {
    // Indexes into asked and into the servers shown by that prompt.
    size_t prompt, server;
    Since since;
  } cases[] = {
      {0, 0, Since::Unknown}, {0, 1, Since::Unknown},  // never trusted before
      {1, 0, Since::Same},    {1, 1, Since::Changed}, {1, 2, Since::Added},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prompt->asked[c.prompt].second.at(c.server).since, c.since)
        << c.prompt << " " << c.server;
  }
  // A no keeps the last yes as the measure.
  EXPECT_FALSE(mcp::TrustBook(prompt, store).trusted(file, "three", {extra}));
  // extra was already shown in the second prompt; had that no been noted as the measure, it would
  // read Same here.
  EXPECT_EQ(prompt->asked.back().second.at(0).since, Since::Added);
}

// A store written before servers were noted keeps its answers and asks without marks.
TEST(McpTrust, AnEarlierStoreWithoutServerNotesStillHoldsItsAnswers) {
  TempDir dir;
  const fs::path store = dir / "mcp-trust.json";
  const fs::path file = dir / ".mcp.json";
  // The notes are an object keyed by file path. A string in their place has to be passed over
  // without losing the answers under trusted.
  Json earlier = {{"servers", "not notes"}};
  earlier["trusted"][file.string()] = platform::sha256_hex("content");
  write_text(store, earlier.dump());
  auto prompt = std::make_shared<Recorder>();
  // The recorder's answer is still no, so a true can only have come from the stored digest.
  EXPECT_TRUE(mcp::TrustBook(prompt, store).trusted(file, "content", {x_server()}));
  EXPECT_TRUE(prompt->asked.empty());
  prompt->answer = true;
  EXPECT_TRUE(mcp::TrustBook(prompt, store).trusted(file, "changed", {x_server()}));
  ASSERT_EQ(prompt->asked.size(), 1u);
  // The store has a digest for this file but no servers to compare with, hence Unknown rather than
  // Added.
  EXPECT_EQ(prompt->asked[0].second.at(0).since, mcp::SinceTrusted::Unknown);
  const Json now = Json::parse(platform::read_file(store, 1 << 20).value());
  // The yes replaces the digest, so the earlier content is no longer covered, and it puts real
  // notes where the string was.
  EXPECT_EQ(now["trusted"][file.string()], platform::sha256_hex("changed"));
  EXPECT_TRUE(now["servers"][file.string()].contains("x"));
}
