// A real gopls behind the root view, in a Go module of two packages: main.go (open)
// calls a function of geom/geom.go (not open). What the program writes on disk behind
// the server's back must reach it, or its view of the closed file goes stale.
#include <gtest/gtest.h>

#include "editor/editor.h"
#include "editor/navigate.h"
#include "platform/tool_lookup.h"
#include "workspace/project.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using EditorCx = gui::Context<editor::Editor>;

const std::string kGeom =
    "package geom\n\n// SumArea adds two areas.\nfunc SumArea(a, b int) int { return a + b }\n";
const std::string kMain =
    "package main\n\nimport (\n\t\"fmt\"\n\n\t\"example.com/shapes/geom\"\n)\n\n"
    "func main() {\n\tfmt.Println(geom.SumArea(1, 2))\n}\n";

class GoplsTest : public WorkspaceTest {
 protected:
  void SetUp() override {
    if (!platform::find_executable("gopls") || !platform::find_executable("go"))
      GTEST_SKIP() << "gopls or the go tool isn't installed (Debian: gopls, golang-go)";
    // The go tool keeps its caches under the test's home; nothing is fetched.
    env.set("GOPROXY", "off");
    env.set("GOFLAGS", "-mod=mod");
    env.set("GOPATH", (dir / "home" / "go").string());
    env.set("GOCACHE", (dir / "home" / "go-cache").string());
    write("p/go.mod", "module example.com/shapes\n\ngo 1.19\n");
    geom = write("p/geom/geom.go", kGeom);
    main = write("p/main.go", kMain);
    write_projects("* " + (dir / "p").string() + "\n");
    start();
    tab = open(main);
    ASSERT_TRUE(tab);
    ASSERT_TRUE(tab->read(app->app()).lsp_document);
    server = tab->read(app->app()).lsp_document->server;
    ASSERT_TRUE(run_until([&] {
      const lsp::LanguageServer& s = server->read(app->app());
      return s.status().is_ready() && s.capabilities().rename;
    })) << server->read(app->app()).status().text;
  }
  // Waits on the real server, letting the editor's sync delay pass on the manual clock.
  bool settle(const std::function<bool()>& done) {
    return run_until([&] {
      app->advance_clock(std::chrono::milliseconds(100));
      return done();
    });
  }
  const std::vector<editor::EditorDiagnostic>& main_diagnostics() {
    return tab->read(app->app()).diagnostics;
  }
  std::string messages() {
    std::string text;
    for (const auto& d : main_diagnostics()) text += d.message + "\n";
    return text;
  }

  // How often the server has published on main.go, what it had said before included.
  size_t main_publishes() {
    size_t n = 0;
    for (const auto& [path, count] : server->read(app->app()).publishes())
      if (editor::same_file_path(path, main)) n += count;
    return n;
  }

  fs::path geom, main;
  std::optional<workspace::Tab> tab;
  std::optional<gui::Entity<lsp::LanguageServer>> server;
};

TEST_F(GoplsTest, ARenameThatRewritesAClosedFileLeavesNoFalseErrorInTheOpenOne) {
  // gopls has looked at main.go once, and found nothing wrong.
  ASSERT_TRUE(settle([&] { return main_publishes() > 0; }));
  ASSERT_TRUE(main_diagnostics().empty()) << messages();

  // Rename the call's name from the open file, through the rename card.
  tab->update(app->app(), [&](editor::Editor& e, EditorCx& cx) {
    e.cursor = e.anchor = text::BufferPos{9, 20};
    start_rename(e, window->window(), cx);
  });
  ASSERT_TRUE(tab->read(app->app()).rename);
  tab->read(app->app())
      .rename->input.update(app->app(), [](ui::text_input::TextInput& input, auto& icx) {
        input.set_text("SumAreas", icx);
      });
  // Counted before the rename is sent: the server may look at main.go again while the card
  // is still closing, and that look is the one waited for below.
  const size_t before = main_publishes();
  tab->update(app->app(), [&](editor::Editor& e, EditorCx& cx) { confirm_rename(e, cx); });
  ASSERT_TRUE(settle([&] { return !tab->read(app->app()).rename; }));
  ASSERT_EQ(read(geom),
            "package geom\n\n// SumAreas adds two areas.\n"
            "func SumAreas(a, b int) int { return a + b }\n");
  EXPECT_NE(tab->read(app->app()).buffer.text().find("geom.SumAreas(1, 2)"), std::string::npos);

  // The closed file changed on disk; the open one's text now uses the new name. Once the
  // server has looked at main.go again, it finds the name declared.
  EXPECT_TRUE(settle([&] { return main_publishes() > before && main_diagnostics().empty(); }))
      << messages();
}

}  // namespace
