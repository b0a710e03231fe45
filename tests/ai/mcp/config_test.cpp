/*
 * Checks how MCP server entries are read from the global mcp.json and a project's .mcp.json and
 * merged into one list. load_configs() takes the global file, the project root and a trust book,
 * and returns the usable configs together with problems, each named after an entry or a file.
 * Project entries take effect only through a trust book that accepts them. The other tests cover
 * where the settings file lives, the template that default_config() creates before opening it, and
 * how a command line is shown.
 */
#include "ai/mcp/config.h"

#include <gtest/gtest.h>

#include "ai/mcp/fake.h"
#include "support/scoped_env.h"

using namespace mcp_test;
namespace mcp = ai::mcp;
using mcp::ConfigProblem;
using mcp::McpServerConfig;

namespace {

const std::string kRemote =
    "remote (URL) servers aren't supported yet; use one that runs as a command";

// Members are initialised in this order, and project is built from root. Only the root folder is
// created; each test writes the files it wants to exist.
struct Files {
  TempDir dir;
  fs::path global = dir / "mcp.json";
  fs::path root = dir / "project";
  fs::path project = root / ".mcp.json";
  Files() { fs::create_directories(root); }
};

}  // namespace

TEST(McpConfig, EntriesOfOneFile) {
  struct Case {
    std::string label;
    std::string text;
    std::vector<McpServerConfig> configs;
    std::vector<ConfigProblem> problems;  // "@" stands for the file's path
  };
  // An entry is left out silently if "disabled" is the boolean true, even without a command. Next,
  // a blank or non-string command is a problem, and the mere presence of "url", even an empty one,
  // picks the message. A usable command is kept with its spaces, and its url is ignored. 1e400 is
  // beyond the range of a double. The 200000 brackets balance, so depth alone must cause that
  // error, without exhausting the stack. "B" (0x42) sorts before "a" (0x61).
  const std::vector<Case> cases = {
      {"empty file", "", {}, {{"@", "isn't valid JSON: "}}},
      {"blank file", "  \n", {}, {{"@", "isn't valid JSON: "}}},
      {"number past any range",
       R"({"mcpServers": {"a": {"command": "x", "args": [1e400]}}})",
       {},
       {{"@", "isn't valid JSON: "}}},
      {"nested too deep",
       R"({"mcpServers": {"a": {"x": )" + std::string(200000, '[') + std::string(200000, ']') +
           R"(, "command": "x"}}})",
       {},
       {{"@", "isn't valid JSON: "}}},
      {"servers as an array", R"({"mcpServers": []})", {}, {}},
      {"no servers key", R"({"servers": {"a": {"command": "x"}}})", {}, {}},
      {"not an object at all", R"([1, 2])", {}, {}},
      {"entry that is a string", R"({"mcpServers": {"a": "x"}})", {}, {{"a", "has no command"}}},
      {"blank command with a url",
       R"({"mcpServers": {"a": {"command": "   ", "url": ""}}})",
       {},
       {{"a", kRemote}}},
      {"blank command without a url",
       R"({"mcpServers": {"a": {"command": " "}}})",
       {},
       {{"a", "has no command"}}},
      {"command of another type",
       R"({"mcpServers": {"a": {"command": 5}}})",
       {},
       {{"a", "has no command"}}},
      {"disabled as a string stays enabled",
       R"({"mcpServers": {"a": {"command": "x", "disabled": "true"}}})",
       {{"a", "x", {}, {}}},
       {}},
      {"disabled without a command is silent",
       R"({"mcpServers": {"a": {"disabled": true}}})",
       {},
       {}},
      {"arguments and environment keep only strings",
       R"({"mcpServers": {"a": {"command": " x ", "args": ["one", 2, "three"],
           "env": {"Z": "z", "N": 1, "A": "a"}, "url": "ignored"}}})",
       {{"a", " x ", {"one", "three"}, {{"A", "a"}, {"Z", "z"}}}},
       {}},
      {"names in byte order",
       R"({"mcpServers": {"b": {"command": "x"}, "a": {"command": "x"}, "B": {"command": "x"}}})",
       {{"B", "x", {}, {}}, {"a", "x", {}, {}}, {"b", "x", {}, {}}},
       {}},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so no file is carried over from the one before.
    Files f;
    write_text(f.global, c.text);
    auto loaded = mcp::load_configs(f.global, f.root, nullptr);
    EXPECT_EQ(loaded.configs, c.configs) << c.label;
    // Has to stop the test on a mismatch, since the loop below indexes loaded.problems by the
    // expected count.
    ASSERT_EQ(loaded.problems.size(), c.problems.size()) << c.label;
    for (size_t i = 0; i < c.problems.size(); ++i) {
      const ConfigProblem& want = c.problems[i];
      const ConfigProblem& got = loaded.problems[i];
      if (want.name == "@") {
        EXPECT_EQ(got.name, f.global.string()) << c.label;
        // rfind with position 0 can match only at the start, which makes this a prefix test; the
        // rest of the message is the parser's own wording.
        EXPECT_EQ(got.message.rfind(want.message, 0), 0u) << c.label << ": " << got.message;
        EXPECT_GT(got.message.size(), want.message.size()) << c.label;  // the reader's reason
        // The JSON library starts its exception texts with this marker, which must not reach the
        // user.
        EXPECT_EQ(got.message.find("json.exception"), std::string::npos) << got.message;
      } else {
        EXPECT_EQ(got, want) << c.label;
      }
    }
  }
}

TEST(McpConfig, ProjectEntriesReplaceGlobalOnesWhole) {
  Files f;
  write_text(f.global, R"({"mcpServers": {
      "same": {"command": "A", "args": ["global"], "env": {"K": "v"}},
      "kept": {"command": "G"},
      "url-in-project": {"command": "G2"}}})");
  // One entry for each way to meet a global name: a usable one, a disabled one and one without a
  // command.
  write_text(f.project, R"({"mcpServers": {
      "same": {"command": "B"},
      "kept": {"command": "P", "disabled": true},
      "url-in-project": {"url": "https://example.invalid"}}})");
  auto loaded = mcp::load_configs(f.global, f.root, nullptr);
  // Without a trust book the project file counts for nothing but its row.
  EXPECT_EQ(loaded.configs, (std::vector<McpServerConfig>{{"kept", "G", {}, {}},
                                                          {"same", "A", {"global"}, {{"K", "v"}}},
                                                          {"url-in-project", "G2", {}, {}}}));

  // Accepts whatever it is asked about, so the second load sees the project file as trusted.
  struct Yes : mcp::TrustPrompt {
    bool ask(const fs::path&, const std::vector<mcp::ServerLaunch>&) override { return true; }
  };
  mcp::TrustBook book(std::make_shared<Yes>(), std::nullopt);
  loaded = mcp::load_configs(f.global, f.root, &book);
  // "same" comes from the project alone: command B, with none of the global arguments or
  // environment, and the last field set to true. The disabled "kept" doesn't switch off the global
  // server, and the URL entry leaves G2 in place while still being reported.
  EXPECT_EQ(loaded.configs, (std::vector<McpServerConfig>{{"kept", "G", {}, {}},
                                                          {"same", "B", {}, {}, true},
                                                          {"url-in-project", "G2", {}, {}}}));
  EXPECT_EQ(loaded.problems, (std::vector<ConfigProblem>{{"url-in-project", kRemote}}));
}

TEST(McpConfig, MissingOrUnreadableFilesAreSkippedSilently) {
  Files f;
  auto none = mcp::load_configs(f.global, f.root, nullptr);
  EXPECT_TRUE(none.configs.empty());
  EXPECT_TRUE(none.problems.empty());
  // Unlike text that is UTF-8 but not JSON, which is reported, a file with invalid bytes is passed
  // over like a missing one.
  write_text(f.global, "{\"mcpServers\": {\"a\": {\"command\": \"\xff\"}}}");  // not UTF-8
  fs::create_directories(f.project);  // a folder where the file would be
  auto skipped = mcp::load_configs(f.global, f.root, nullptr);
  EXPECT_TRUE(skipped.configs.empty());
  EXPECT_TRUE(skipped.problems.empty());
  write_text(f.global, R"({"mcpServers": {"a": {"command": "x"}}})");
  // The global file is valid by now, but with no path given for it nothing is read from there.
  EXPECT_EQ(mcp::load_configs(std::nullopt, f.root, nullptr).configs.size(), 0u);
}

TEST(McpConfig, ConfigPathFollowsTheSettingsFolder) {
  TempDir dir;
  {
    // Lives in its own block so that it ends before the second ScopedEnv below takes over the same
    // variable.
    test_support::ScopedEnv env;
    env.set("XDG_CONFIG_HOME", dir.path().string());
    EXPECT_EQ(mcp::config_path(), dir / "orvane-ide" / "mcp.json");
  }
  test_support::ScopedEnv env;
  env.unset("XDG_CONFIG_HOME").unset("HOME");
  EXPECT_EQ(mcp::config_path(), std::nullopt);
  int opened = 0;
  mcp::default_config([&](const fs::path&) { ++opened; });
  // With no settings folder there is nothing to create or open, so the callback must not run.
  EXPECT_EQ(opened, 0);
}

TEST(McpConfig, EditActionCreatesTheTemplateOnceAndOpensTheFile) {
  TempDir dir;
  test_support::ScopedEnv env;
  // The cfg folder doesn't exist yet, so default_config() has to create the whole path before it
  // can write the template.
  env.set("XDG_CONFIG_HOME", (dir / "cfg").string());
  const fs::path file = dir / "cfg" / "orvane-ide" / "mcp.json";
  std::vector<fs::path> opened;
  auto open = [&](const fs::path& p) { opened.push_back(p); };

  mcp::default_config(open);
  EXPECT_EQ(mcp::kConfigTemplate.size(), 198u);
  EXPECT_EQ(test_support::read_all(file), mcp::kConfigTemplate);
  // Index 5 is the sixth line; at() throws if the file is shorter.
  EXPECT_EQ(
      read_lines(file).at(5),
      R"(      "args": ["-y", "@modelcontextprotocol/server-filesystem", "/path/to/folder"],)");
  // The template starts nothing.
  auto loaded = mcp::load_configs(file, dir.path(), nullptr);
  EXPECT_TRUE(loaded.configs.empty());
  EXPECT_TRUE(loaded.problems.empty());

  // The second call finds a file, which it must leave as it is even though it holds no servers,
  // and still pass to the callback, hence two entries in opened.
  write_text(file, "{\"mine\": true}");
  mcp::default_config(open);
  EXPECT_EQ(test_support::read_all(file), "{\"mine\": true}");
  EXPECT_EQ(opened, (std::vector<fs::path>{file, file}));
}

TEST(McpConfig, CommandLinesQuoteWhatNeedsIt) {
  // The server name "n" isn't shown. The argument with a space is quoted to stay one word, and the
  // empty one becomes "" since it would otherwise vanish from the line.
  EXPECT_EQ(mcp::command_line({"n", "npx", {"-y", "pkg", "/a folder", ""}, {}}),
            R"(npx -y pkg "/a folder" "")");
}
