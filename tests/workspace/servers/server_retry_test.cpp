// Language servers as a user meets them when one is missing: opening another file of
// the language after the program was put on the PATH starts the server anew and the
// open editors follow it, and the install toast names the missing program and stays
// away for the rest of the run once declined.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/tool_lookup.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/servers/lsp_install.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;

const fs::path kFake = fs::path(ORVANE_TEST_HELPERS_DIR) / "fake_lsp_server";

class ServerRetryTest : public WorkspaceTest {
 protected:
  ServerRetryTest() {
    fs::create_directories(bin());
    env.set("PATH", bin().string() + ":/usr/bin:/bin");
  }
  fs::path bin() const { return dir / "bin"; }
  // A program on the PATH that serves as a language server.
  void install(const std::string& name) {
    const fs::path p = bin() / name;
    std::ofstream(p) << "#!/bin/sh\nexec '" << kFake.string() << "'\n";
    ::chmod(p.c_str(), 0755);
  }
  std::optional<gui::Entity<lsp::LanguageServer>> server(const fs::path& root,
                                                         const std::string& id) {
    return ws().language_servers().find({root, id});
  }
  const std::optional<workspace::servers::InstallToast>& toast() {
    return ws().installs.read(app->app()).install_toast;
  }
  // A toast on screen: one that is not closing.
  bool toast_shown() { return toast() && !toast()->closing_since; }
};

bool python_server_found() {
  for (const char* program : {"pyright-langserver", "basedpyright-langserver", "pylsp"})
    if (platform::find_executable(program)) return true;
  return false;
}

TEST_F(ServerRetryTest, OpeningAFileAfterAFailedStartStartsTheServerAgain) {
  if (python_server_found()) GTEST_SKIP() << "a Python language server is installed here";
  const fs::path p = dir / "p";
  write("p/a.py", "a = 1\n");
  write("p/b.py", "b = 2\n");
  write("p/c.py", "c = 3\n");
  write_projects("* " + p.string() + "\n");
  start();
  auto a = open(p / "a.py");
  ASSERT_TRUE(a);
  auto failed = server(p, "python");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->read(app->app()).status(),
            lsp::ServerStatus::failed("pyright-langserver isn't installed"));

  // The user installs a server, as the status bar's advice says, and opens a file.
  install("pylsp");
  auto b = open(p / "b.py");
  ASSERT_TRUE(b);
  auto started = server(p, "python");
  ASSERT_TRUE(started);
  EXPECT_NE(*started, *failed);
  // The new server answers its handshake on its own time.
  EXPECT_TRUE(run_until([&] { return started->read(app->app()).status().is_ready(); }));
  // The editor opened before the failure is served by the new server too.
  for (const auto& tab : {*a, *b}) {
    ASSERT_TRUE(tab.read(app->app()).lsp_document);
    EXPECT_EQ(tab.read(app->app()).lsp_document->server, *started);
  }
  // A running server is shared, not started again.
  open(p / "c.py");
  EXPECT_EQ(*server(p, "python"), *started);
}

TEST_F(ServerRetryTest, TheInstallToastNamesTheProgramAndStaysDeclinedAcrossProjects) {
  if (python_server_found()) GTEST_SKIP() << "a Python language server is installed here";
  write("p/a.py", "a = 1\n");
  write("q/b.py", "b = 2\n");
  write_projects("* " + (dir / "p").string() + "\n" + (dir / "q").string() + "\n");
  start();
  open(dir / "p" / "a.py");
  ASSERT_TRUE(toast_shown());
  auto [title, body, confirm] = workspace::servers::install_prompt_text(toast()->offer);
  // python3 may well be there: what is missing is the server program.
  EXPECT_EQ(title, "pyright-langserver isn't installed");
  window->draw();
  ASSERT_TRUE(window->click_element("server-install-dismiss"));
  app->advance_clock(std::chrono::milliseconds(200));
  window->draw();
  EXPECT_FALSE(toast_shown());

  // Another project, another file of the language, back again: no toast.
  act([](auto& o, auto& w, auto& cx) {
    o.active_project = 1;
    o.activate_project(w, cx);
  });
  open(dir / "q" / "b.py");
  window->draw();
  EXPECT_FALSE(toast_shown());
  act([](auto& o, auto& w, auto& cx) {
    o.active_project = 0;
    o.activate_project(w, cx);
  });
  window->draw();
  EXPECT_FALSE(toast_shown());
}

}  // namespace
