// Language servers as a user meets them when one is missing or breaks: opening another
// file of the language after the program was put on the PATH starts the server anew and
// the open editors follow it; the install toast names the missing program, or quotes a
// found one that ends at once, and stays away for the rest of the run once declined; a
// server killed while it runs comes back by itself, with one status item all along.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include "editor/facts.h"
#include "editor/language.h"
#include "editor/notice.h"
#include "editor/painted_texts.h"
#include "support/own_search_path.h"
#include "workspace/orvane.h"
#include "workspace/orvane_projects.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/servers/lsp_install.h"
#include "workspace/servers/root.h"
#include "workspace/servers/state.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;

const fs::path kFake = fs::path(ORVANE_TEST_HELPERS_DIR) / "fake_lsp_server";

class ServerRetryTest : public WorkspaceTest {
 protected:
  fs::path bin() const { return dir / "bin"; }
  // The servers are the programs each test puts in bin(), never the machine's.
  test_support::OwnSearchPath search_path{bin()};
  // A program on the PATH that serves as a language server.
  void install(const std::string& name) {
    const fs::path p = bin() / name;
    std::ofstream(p) << "#!/bin/sh\nexec '" << kFake.string() << "'\n";
    ::chmod(p.c_str(), 0755);
  }
  // A program on the PATH that runs the fake server with `args` (shell words), noting
  // each start.
  void install_fake(const std::string& name, const std::string& args) {
    const fs::path p = bin() / name;
    std::ofstream(p) << "#!/bin/sh\necho started >> '" << (dir / "starts.log").string()
                     << "'\nexec '" << kFake.string() << "' " << args << "\n";
    ::chmod(p.c_str(), 0755);
  }
  size_t starts() {
    std::ifstream in(dir / "starts.log");
    size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  // Every text drawn in the window.
  std::vector<std::string> drawn_texts() {
    window->draw();
    std::vector<std::string> out;
    for (const auto& t : view_test::painted_texts(window->window())) out.push_back(t.text);
    return out;
  }
  std::optional<gui::Entity<lsp::LanguageServer>> server(const fs::path& root,
                                                         const std::string& id) {
    return workspace::servers::registry(ws()).find({root, id});
  }
  const std::optional<workspace::servers::InstallToast>& toast() {
    return workspace::servers::state(ws()).installs.read(app->app()).install_toast;
  }
  // A toast on screen: one that is not closing.
  bool toast_shown() { return toast() && !toast()->closing_since; }
};

// How many drawn texts name the server.
size_t mentions(const std::vector<std::string>& texts, const std::string& name) {
  return static_cast<size_t>(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) {
    return t.find(name) != std::string::npos;
  }));
}

TEST_F(ServerRetryTest, OpeningAFileAfterAFailedStartStartsTheServerAgain) {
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
    ASSERT_TRUE(editor::lsp_document_of(tab.read(app->app())));
    EXPECT_EQ(editor::lsp_document_of(tab.read(app->app()))->server, *started);
  }
  // A running server is shared, not started again.
  open(p / "c.py");
  EXPECT_EQ(*server(p, "python"), *started);
}

TEST_F(ServerRetryTest, TheInstallToastNamesTheProgramAndStaysDeclinedAcrossProjects) {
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
    workspace::activate_project(o, w, cx);
  });
  open(dir / "q" / "b.py");
  window->draw();
  EXPECT_FALSE(toast_shown());
  act([](auto& o, auto& w, auto& cx) {
    o.active_project = 0;
    workspace::activate_project(o, w, cx);
  });
  window->draw();
  EXPECT_FALSE(toast_shown());
}

TEST_F(ServerRetryTest, AFoundProgramThatEndsAtOnceSaysWhyAndIsOfferedAndTriedOncePerOpening) {
  // A tool manager's proxy that lacks the component, as rustup's does.
  const std::string why =
      "error: Unknown binary 'rust-analyzer' in official toolchain "
      "'stable-x86_64-unknown-linux-gnu'.";
  install_fake("rust-analyzer", "--exit-at-start --say \"" + why + "\"");
  const fs::path p = dir / "p";
  write("p/Cargo.toml", "[package]\nname = \"p\"\nversion = \"0.1.0\"\n");
  write("p/src/main.rs", "fn main() {}\n");
  write("p/src/lib.rs", "pub fn f() {}\n");
  write_projects("* " + p.string() + "\n");
  // Each start first asks whether Cargo may build and run the project's code in it; the
  // question waits on a worker, so it is answered as it comes.
  app = std::make_unique<gui::test::TestApp>();
  platform().answer_at_once = [](const gui::PromptRequest&) { return size_t{1}; };
  open_root(std::nullopt);
  auto main = open(p / "src" / "main.rs");
  ASSERT_TRUE(main);
  auto failed = server(p, "rust-analyzer");
  ASSERT_TRUE(failed);
  ASSERT_TRUE(run_until([&] {
    const lsp::LanguageServer& s = failed->read(app->app());
    return !s.launching() && s.status().kind == lsp::ServerStatus::Kind::Failed && toast();
  })) << failed->read(app->app()).status().text;
  // Its own words, also once the initialize request has failed behind them.
  EXPECT_EQ(failed->read(app->app()).status(), lsp::ServerStatus::failed(why));
  ASSERT_TRUE(toast_shown());
  auto [title, body, confirm] = workspace::servers::install_prompt_text(toast()->offer);
  EXPECT_EQ(title, "rust-analyzer couldn't start");
  EXPECT_EQ(body, why + "\nInstall it for completions and error checking?");
  EXPECT_EQ(toast()->offer.command(), "rustup component add rust-analyzer");
  const auto texts = drawn_texts();
  EXPECT_EQ(mentions(texts, "rust-analyzer unavailable"), 1u);

  // Edits don't start it again: a program that fails to start is tried once per opening.
  for (int i = 0; i < 3; ++i) {
    type_into(*main, "x");
    app->advance_clock(std::chrono::seconds(1));
    app->run_until_parked();
  }
  EXPECT_EQ(*server(p, "rust-analyzer"), *failed);
  EXPECT_EQ(starts(), 1u);
  open(p / "src" / "lib.rs");
  EXPECT_TRUE(run_until([&] { return starts() == 2; }));
  EXPECT_NE(*server(p, "rust-analyzer"), *failed);
  // Asked once: the no holds for the next start.
  ASSERT_EQ(platform().answered.size(), 1u);
  EXPECT_EQ(platform().answered[0].message, "Let \u201cp\u201d run its own code in rust-analyzer?");
}

TEST_F(ServerRetryTest, AKilledServerStartsAgainAtOnceWithOneStatusItem) {
  install_fake("gopls", "");
  const fs::path p = dir / "p";
  write("p/go.mod", "module example.com/p\n");
  write("p/main.go", "package main\n\nfunc main() {}\n");
  write_projects("* " + p.string() + "\n");
  start();
  auto tab = open(p / "main.go");
  ASSERT_TRUE(tab);
  auto linked = [&] { return editor::lsp_document_of(tab->read(app->app()))->server; };
  const auto first = linked();
  ASSERT_TRUE(run_until([&] { return first.read(app->app()).status().is_ready(); }));
  ASSERT_EQ(::kill(first.read(app->app()).transport()->child()->pid(), SIGKILL), 0);

  // No key is pressed: the editor is linked to a new, ready server.
  ASSERT_TRUE(run_until([&] {
    return first.read(app->app()).process_ended() && linked() != first &&
           linked().read(app->app()).status().is_ready();
  }));
  EXPECT_EQ(starts(), 2u);
  EXPECT_EQ(*server(p, "gopls"), linked());
  // The status bar's item was the one word about it, and it reads ready again.
  EXPECT_FALSE(editor::notice_of(tab->read(app->app())));
  const auto texts = drawn_texts();
  EXPECT_EQ(mentions(texts, "gopls"), 1u);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "gopls"), texts.end());
}

}  // namespace
