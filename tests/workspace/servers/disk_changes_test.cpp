// Files the program changes on disk behind every editor reach the language server of the
// project, as far as the server's watcher asks for them: a git switch (which names no
// files), a project replace and an agent's writes. The server is the fake, on the PATH
// as gopls, watching "**/*.go" and logging every message it reads.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "lsp/uri.h"
#include "support/git_sandbox.h"
#include "workspace/agent_host/link.h"
#include "workspace/git_panel/ops.h"
#include "workspace/git_panel/root.h"
#include "workspace/orvane_refresh.h"
#include "workspace/project_search/replace.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/servers/root.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;

const fs::path kFake = fs::path(ORVANE_TEST_HELPERS_DIR) / "fake_lsp_server";

class DiskChangesTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    // The sandbox gives git its own settings; the workspace keeps its folders.
    env.set("HOME", (dir / "home").string());
    env.set("XDG_CONFIG_HOME", (dir / "config").string());
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    env.set("PATH", bin.string() + ":/usr/bin:/bin");
    const fs::path gopls = bin / "gopls";
    std::ofstream(gopls) << "#!/bin/sh\nexec '" << kFake.string() << "' --log '" << log().string()
                         << "' --watch '**/*.go'\n";
    ::chmod(gopls.c_str(), 0755);

    repo = box.make_repo("p");
    box.write(repo / "go.mod", "module example.com/p\n");
    box.write(repo / "main.go", "package main\n\nfunc main() { Helper() }\n");
    box.write(repo / "util.go", "package main\n\nfunc Helper() {}\n");
    box.write(repo / "old.go", "package main\n\nfunc Old() {}\n");
    box.write(repo / "README.md", "Helper\n");
    box.commit_all(repo, "first");
    write_projects("* " + repo.string() + "\n");
    start();
    tab = open(repo / "main.go");
    ASSERT_TRUE(tab);
    // Ready, its watcher registered, and its first record of the disk taken.
    ASSERT_TRUE(run_until([&] {
      auto server = workspace::servers::registry(ws()).find({repo, "gopls"});
      const auto* disk = workspace::servers::registry(ws()).disk_view({repo, "gopls"});
      return server && server->read(app->app()).watches_files() && disk && disk->stamps &&
             !disk->walking;
    }));
  }
  fs::path log() const { return dir / "received.log"; }
  // The changes of the "workspace/didChangeWatchedFiles" notifications logged since the
  // last call, each as "{type} {path below the repository}".
  std::vector<std::string> told() {
    std::ifstream in(log());
    std::vector<std::string> changes;
    size_t line_number = 0;
    for (std::string line; std::getline(in, line); ++line_number) {
      if (line_number < lines_seen) continue;
      const lsp::Json message = lsp::Json::parse(line);
      if (message.value("method", "") != "workspace/didChangeWatchedFiles") continue;
      for (const lsp::Json& change : message["params"]["changes"]) {
        auto path = lsp::uri_to_path(change["uri"].get<std::string>());
        changes.push_back(std::to_string(change["type"].get<int>()) + " " +
                          (path ? path->lexically_relative(repo).generic_string() : "?"));
      }
    }
    lines_seen = line_number;
    return changes;
  }
  // Waits until the server was told something, and returns it.
  std::vector<std::string> wait_told() {
    std::vector<std::string> changes;
    run_until([&] {
      auto more = told();
      changes.insert(changes.end(), more.begin(), more.end());
      return !changes.empty();
    });
    return changes;
  }

  testing_git::GitSandbox box;
  fs::path repo;
  std::optional<workspace::Tab> tab;
  size_t lines_seen = 0;
};

TEST_F(DiskChangesTest, AGitSwitchTellsTheServerWhatItRewroteCreatedAndRemoved) {
  box.git(repo, {"switch", "-q", "-c", "other"});
  box.write(repo / "util.go", "package main\n\nfunc Helper() { Extra() }\n");
  box.write(repo / "extra.go", "package main\n\nfunc Extra() {}\n");
  fs::remove(repo / "old.go");
  box.write(repo / "README.md", "Helper and Extra\n");
  box.commit_all(repo, "second");
  box.git(repo, {"switch", "-q", "main"});
  // The switches made here, behind the program's back, are not its own.
  act([](auto& o, auto&, auto& cx) { workspace::reload_editors_from_disk(o, cx); });
  wait_told();
  told();

  git::Branch other;
  other.name = "other";
  act([&](auto& o, auto&, auto& cx) {
    workspace::git_panel::run_git_op(o, workspace::git_panel::GitOp::Switch{other}, cx);
  });
  EXPECT_EQ(wait_told(), (std::vector<std::string>{"1 extra.go", "3 old.go", "2 util.go"}));
}

TEST_F(DiskChangesTest, AReplaceAndTheAgentsWritesTellTheServerOfTheClosedFilesTheyChanged) {
  act([&](auto& o, auto& w, auto& cx) {
    workspace::project_search::apply_replacement(
        o, "Helper", "Assist", {repo / "main.go", repo / "util.go", repo / "README.md"}, w, cx);
  });
  // The open main.go changed in its editor, README.md isn't watched.
  EXPECT_EQ(wait_told(), std::vector<std::string>{"2 util.go"});

  auto link = workspace::agent_host::workspace_link(app->app(), root.downgrade());
  struct Case {
    const char* file;
    std::string told;
  };
  const Case cases[] = {{"gen/gen.go", "1 gen/gen.go"}, {"old.go", "2 old.go"}};
  for (const Case& c : cases) {
    auto written = link->write_for_agent(repo / c.file, "package main\n");
    ASSERT_TRUE(written && written->ok()) << c.file;
    EXPECT_EQ(wait_told(), std::vector<std::string>{c.told}) << c.file;
  }
}

}  // namespace
