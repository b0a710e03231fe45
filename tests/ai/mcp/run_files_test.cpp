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
  const Case cases[] = {
      {"tools/srv.py", {"helper"}},
      {"tools/other.py", {}},
      {"pkg/serve.py", {"mod"}},
      {"pkg/serve/__main__.py", {"mod"}},  // a package not made yet
      {"pkg/__init__.py", {"mod"}},
      {"pkg/other.py", {}},
      {"server/index.js", {"dir"}},
      {"server/lib/new.js", {"dir"}},
      {"hooks/pre.js", {"opt"}},
      {"main.js", {"opt"}},
      {"tools/real.py", {"linked"}},  // the file the named link leads to
      {"notes.txt", {}},              // a server handed the project folder runs none of it
      {"g.js", {"global"}},           // an absolute path names the same file from anywhere
      {"local_mod.py", {}},           // the user's servers start outside the project
  };
  for (const Case& c : cases)
    EXPECT_EQ(mcp::servers_running(configs, root, root / c.path), c.servers) << c.path;
}

}  // namespace
