/*
 * Checks how a language name leads to a server, which root folder that server gets for a file, and
 * how the busy dot fades and redraws. The language lookup gives a ServerSpec, and server_root
 * combines that spec with a file and a project folder. The Rust cases write real manifests into a
 * temporary folder, because the root depends on their contents. The dot's redraw test runs on a
 * manual clock, so each redraw is tied to an exact millisecond.
 */
#include "workspace/servers/lsp_host.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace host = workspace::servers;
using test_support::TempDir;
using test_support::write_all;

TEST(LspHost, LanguagesMapToTheirServers) {
  struct Case {
    const char* language;
    const char* id;
    const char* first_command;
  };
  const Case cases[] = {
      {"C", "clangd", "clangd"},
      {"C++", "clangd", "clangd"},
      {"Go", "gopls", "gopls"},
      {"Lua", "lua-language-server", "lua-language-server"},
      {"Luau", "luau-lsp", "luau-lsp"},
      {"Rust", "rust-analyzer", "rust-analyzer"},
      {"Swift", "sourcekit", "sourcekit-lsp"},
      {"Shell", "bash", "bash-language-server"},
      {"Python", "python", "pyright-langserver"},
      {"TypeScript", "typescript", "typescript-language-server"},
      {"JavaScript", "typescript", "typescript-language-server"},
  };
  for (const Case& c : cases) {
    const lsp::ServerSpec* descriptor = host::server_for_language(c.language);
    ASSERT_NE(descriptor, nullptr) << c.language;
    EXPECT_EQ(descriptor->id, c.id);
    EXPECT_EQ(descriptor->commands.front().command, c.first_command);
    EXPECT_TRUE(host::editor_uses_server(c.language, c.id));
  }
  // Names match by exact case: "c++" and "python" find nothing, although "C++" and "Python" do.
  for (const char* none :
       {"CSS", "HTML", "Java", "JSON", "TOML", "YAML", "Markdown", "Plain Text", "c++", "python"}) {
    EXPECT_EQ(host::server_for_language(none), nullptr) << none;
    EXPECT_FALSE(host::editor_uses_server(none, "clangd"));
  }
  // Compares addresses: both languages must give the same spec object, not two equal ones.
  EXPECT_EQ(host::server_for_language("C"), host::server_for_language("C++"));
  const lsp::ServerSpec* python = host::server_for_language("Python");
  // Asserted rather than expected, since the next check indexes the third command.
  ASSERT_EQ(python->commands.size(), 3u);
  EXPECT_EQ(python->commands[2], (lsp::ServerCommand{"pylsp", {}}));
  EXPECT_EQ(host::server_for_language("C++")->commands[0].args,
            std::vector<std::string>{"--background-index"});
  for (const char* no_install : {"C", "Lua", "Swift"})
    EXPECT_FALSE(host::server_for_language(no_install)->install_command) << no_install;
  EXPECT_EQ(host::server_for_language("Shell")->install_command,
            "npm install -g bash-language-server");
}

class RustRoots : public testing::Test {
 protected:
  // Paths are relative to the temporary folder, not to the project, so a test can also put a
  // manifest above the project.
  fs::path make(const std::string& relative, const std::string& text = "") {
    fs::path p = dir / relative;
    fs::create_directories(p.parent_path());
    write_all(p, text);
    return p;
  }
  fs::path root_of(const fs::path& file) {
    return host::server_root(*host::server_for_language("Rust"), file, project);
  }
  // Must stay declared before project, which is built from it during initialisation.
  TempDir dir;
  fs::path project = dir / "proj";
};

TEST_F(RustRoots, TheOutermostWorkspaceInsideTheProjectWins) {
  make("proj/Cargo.toml", "[package]\n");
  // The spaces and the carriage return around the header must not stop it from counting.
  make("proj/ws/Cargo.toml", "  [workspace]  \r\nmembers = [\"a\"]\n");
  make("proj/ws/inner/Cargo.toml", "[workspace]\n");
  make("proj/ws/inner/a/Cargo.toml", "[package]\n");
  fs::path file = make("proj/ws/inner/a/src/main.rs");
  // Going up from the file, inner and ws both hold a workspace, and ws is the outer one. The
  // manifest in proj is further out but has only a package, so it doesn't win.
  EXPECT_EQ(root_of(file), dir / "proj/ws");
}

TEST_F(RustRoots, AManifestAboveTheProjectIsNeverRead) {
  make("Cargo.toml", "[workspace]\n");
  make("proj/crate/Cargo.toml", "[package]\n");
  EXPECT_EQ(root_of(make("proj/crate/src/lib.rs")), dir / "proj/crate");
  // With no manifest between the file and the project, the project folder itself is the root.
  EXPECT_EQ(root_of(make("proj/loose/x.rs")), project);
  // Written only now, because it changes the answer for the same crate from proj/crate to proj.
  make("proj/Cargo.toml", "[workspace]\n");
  EXPECT_EQ(root_of(make("proj/crate/src/lib.rs")), project);
}

TEST_F(RustRoots, OnlyAnExactWorkspaceLineCounts) {
  fs::path folder = dir / "m";
  fs::create_directories(folder);
  // The best folder found so far: has_workspace_table hands it back unchanged when the folder's
  // manifest doesn't count.
  const std::optional<fs::path> best = fs::path("/best");
  struct Case {
    std::string manifest;
    bool counts;
  };
  // The last case does hold an exact line, but the byte before it is not valid UTF-8, and that
  // rules out the whole manifest.
  const Case cases[] = {{"[workspace]", true},          {"\t[workspace] \r\n", true},
                        {"[workspace.package]", false}, {"[workspace] # all", false},
                        {"[ workspace ]", false},       {"\xFF\n[workspace]\n", false}};
  for (const Case& c : cases) {
    write_all(folder / "Cargo.toml", c.manifest);
    EXPECT_EQ(host::has_workspace_table(best, folder), c.counts ? folder : *best) << c.manifest;
  }
  EXPECT_EQ(host::has_workspace_table(std::nullopt, dir / "missing"), std::nullopt);
}

TEST(LspHost, OtherServersUseTheProjectRoot) {
  const fs::path file = "/p/sub/Cargo.toml/../x.cpp";
  EXPECT_EQ(host::server_root(*host::server_for_language("C++"), file, "/p"), fs::path("/p"));
  EXPECT_TRUE(host::is_inside("/p/a/b", "/p"));
  EXPECT_TRUE(host::is_inside("/p", "/p/"));
  // Containment goes by whole path components, so the shared leading characters of "/pa" and "/p"
  // don't count.
  EXPECT_FALSE(host::is_inside("/pa/b", "/p"));
  EXPECT_FALSE(host::is_inside("/p", "/p/a"));
}

// One pulse takes 1.1 seconds. It starts midway, (0.35 + 1.0) / 2 = 0.675, peaks after a quarter
// and is dimmest after three quarters.
TEST(LspHost, TheBusyDotPulsesBetweenItsBounds) {
  EXPECT_NEAR(host::busy_dot_opacity(0), 0.675, 1e-9);
  EXPECT_NEAR(host::busy_dot_opacity(1.1 / 4), 1.0, 1e-9);
  EXPECT_NEAR(host::busy_dot_opacity(3 * 1.1 / 4), 0.35, 1e-9);
  EXPECT_NEAR(host::busy_dot_opacity(1.1 * 7 + 1.1 / 4), 1.0, 1e-6);
}

}  // namespace

namespace {

TEST(BusyDot, RedrawsEveryFrameOnlyAfterItWasShown) {
  gui::App app;
  app.use_manual_clock();
  auto dot = app.create<host::BusyDot>(
      [](gui::Context<host::BusyDot>& cx) { return host::BusyDot::create(cx); });
  int redraws = 0;
  auto observer = app.observe(dot, [&](gui::Entity<host::BusyDot>, gui::App&) { ++redraws; });
  app.run_until_parked();
  app.advance_clock(std::chrono::milliseconds(33 * 5));
  EXPECT_EQ(redraws, 0);

  // Being shown is what earns a redraw, due one 33 ms frame later: none after 32 ms, one after 33.
  dot.update(app, [](host::BusyDot& d, gui::Context<host::BusyDot>& cx) { d.note_shown(cx); });
  app.advance_clock(std::chrono::milliseconds(32));
  EXPECT_EQ(redraws, 0);
  app.advance_clock(std::chrono::milliseconds(1));
  EXPECT_EQ(redraws, 1);
  EXPECT_FALSE(dot.read(app).shown());
  // The redraw cleared the shown flag, so three more frames pass without another until note_shown
  // is called again.
  app.advance_clock(std::chrono::milliseconds(33 * 3));
  EXPECT_EQ(redraws, 1);

  // The clock has moved 165 + 32 + 1 + 99 = 297 ms, which is 33 * 9, so this is the moment the dot
  // was created.
  const gui::Instant start = app.now() - std::chrono::milliseconds(33 * 9);
  EXPECT_NEAR(dot.read(app).opacity(start + std::chrono::milliseconds(275)), 1.0, 1e-9);
  EXPECT_NEAR(dot.read(app).opacity(start + std::chrono::milliseconds(825)), 0.35, 1e-9);
  observer = gui::Subscription();
  dot = gui::Entity<host::BusyDot>();
  // Lets time pass with the observer and the handle released; a timer still pending must cope with
  // that.
  app.advance_clock(std::chrono::milliseconds(100));
}

}  // namespace
