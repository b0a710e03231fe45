#include "ai/mcp/run_files.h"

#include <gtest/gtest.h>

#include "ai/tools/temp_project.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
namespace mcp = ai::mcp;

mcp::McpServerConfig entry(std::string name, std::string command, std::vector<std::string> args,
                           bool from_project = true) {
  return {std::move(name), std::move(command), std::move(args), {}, from_project};
}

TEST(McpRunFiles, TheServersWhoseCommandLineNamesAFileOfTheProject) {
  test_support::TempProject project;
  test_support::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", (project.outside() / "settings").string());
  const fs::path& root = project.root();
  project.write("tools/srv.py", "");
  project.write("tools/real.py", "");
  project.link("tools/link.py", "real.py");
  project.write("server/index.js", "");
  project.write("local_mod.py", "");
  const std::vector<mcp::McpServerConfig> configs = {
      entry("helper", "python3", {"tools/srv.py"}),
      entry("mod", "python3", {"-m", "pkg.serve"}),
      entry("dir", "node", {"server"}),
      entry("opt", "node", {"--require=hooks/pre.js", "main.js"}),
      entry("linked", "python3", {"tools/link.py"}),
      entry("files", "npx", {"-y", "server-filesystem", ".", root.string()}),
      entry("global", "node", {(root / "g.js").string()}, false),
      entry("user-mod", "python3", {"-m", "local_mod"}, false),
  };
  struct Case {
    const char* path;
    std::vector<std::string> servers;
  };
  // A script's folder holds what its interpreter imports (below), so the Python scripts
  // of tools/ are all both entries', and main.js and g.js make the whole project's .js
  // files theirs.
  const Case cases[] = {
      {"tools/srv.py", {"helper", "linked"}},
      {"tools/other.py", {"helper", "linked"}},
      {"pkg/serve.py", {"mod"}},
      {"pkg/serve/__main__.py", {"mod"}},  // a package not made yet
      {"pkg/__init__.py", {"mod"}},
      {"pkg/other.py", {"mod"}},  // in the module's package
      {"server/index.js", {"dir", "opt", "global"}},
      {"server/lib/new.js", {"dir", "opt", "global"}},
      {"hooks/pre.js", {"opt", "global"}},
      {"main.js", {"opt", "global"}},
      {"tools/real.py", {"helper", "linked"}},  // the file the named link leads to
      {"notes.txt", {}},            // a server handed the project folder runs none of it
      {"g.js", {"opt", "global"}},  // an absolute path names the same file from anywhere
      {"local_mod.py", {}},         // the user's servers start outside the project
  };
  for (const Case& c : cases)
    EXPECT_EQ(mcp::servers_running(configs, root, root / c.path), c.servers) << c.path;
}

// What the interpreter loads besides the script: Python's module path starts at the
// script's folder and takes a module's package whole, node imports from the script's
// folder down; files of other kinds there are the script's to read, not the interpreter's.
TEST(McpRunFiles, WhatTheInterpreterLoadsBesideTheScript) {
  test_support::TempProject project;
  const fs::path& root = project.root();
  project.write("tools/srv.py", "import helper\n");
  project.link("bin/serve", "../tools/srv.py");
  struct Case {
    mcp::McpServerConfig config;
    const char* path;
    bool runs;
  };
  const Case cases[] = {
      {entry("py", "python3", {"tools/srv.py"}), "tools/helper.py", true},
      {entry("py", "python3", {"-u", "tools/srv.py"}), "tools/lib/util.py", true},
      {entry("py", "python3", {"tools/srv.py"}), "tools/__pycache__/helper.cpython-311.pyc", true},
      {entry("py", "python3", {"tools/srv.py"}), "tools/fast.cpython-311-x86_64-linux-gnu.so",
       true},
      {entry("py", "python3", {"tools/srv.py"}), "tools/README.md", false},
      {entry("py", "python3", {"tools/srv.py"}), "tools/data.json", false},
      {entry("py", "python3", {"tools/srv.py"}), "other/helper.py", false},
      // A link to the script: the interpreter looks beside its target.
      {entry("py", "python3", {"bin/serve"}), "tools/helper.py", true},
      {entry("py", "./tools/srv.py", {}), "tools/helper.py", true},
      {entry("js", "node", {"srv/index.mjs"}), "srv/lib/util.js", true},
      {entry("js", "node", {"srv/index.mjs"}), "srv/package.json", true},
      {entry("js", "node", {"srv/index.mjs"}), "srv/notes.txt", false},
      {entry("js", "node", {"srv/index.mjs"}), "web/app.js", false},
      {entry("ts", "npx", {"tsx", "srv/main.ts"}), "srv/routes.ts", true},
      {entry("top", "python3", {"main.py"}), "lib/deep/module.py", true},  // all it can import
      {entry("top", "python3", {"main.py"}), "docs/guide.md", false},
      {entry("up", "python3", {"../srv.py"}), "helper.py", false},  // above: not the project's
      {entry("mod", "python3", {"-m", "pkg.serve"}), "pkg/util/strings.py", true},
      {entry("mod", "python3", {"-m", "pkg.serve"}), "other.py", false},
      {entry("mod", "python3", {"-m", "serve"}), "helper.py", false},
  };
  for (const Case& c : cases) {
    const bool runs = !mcp::servers_running({c.config}, root, root / c.path).empty();
    EXPECT_EQ(runs, c.runs) << c.config.command << " " << ::testing::PrintToString(c.config.args)
                            << ": " << c.path;
  }
}

}  // namespace
