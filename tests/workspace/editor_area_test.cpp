// The window below the title bar as a user sees it: the empty states of the editor
// surface, the active tab's reveal, the status bar following the active editor and its
// language server, the problem counts of a project, the side panel's rail, tabs and
// Search view, the project buttons with their tooltips, the sizes at two zooms and the
// backgrounds of the transparent theme.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/editor.h"
#include "editor/painted_texts.h"
#include "editor/scrollbar.h"
#include "lsp/json.h"
#include "settings/settings.h"
#include "settings/update.h"
#include "workspace/editor_area.h"
#include "workspace/extensions_page/state.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/orvane.h"
#include "workspace/orvane_overlays.h"
#include "workspace/orvane_projects.h"
#include "workspace/project_button.h"
#include "workspace/project_search/state.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/side_view.h"
#include "workspace/status_bar.h"
#include "workspace/tabs/root.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using view_test::painted_texts;
using view_test::texts_inside;

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class EditorAreaTest : public WorkspaceTest {
 protected:
  EditorAreaTest() : saved_settings(settings::current()) {}
  ~EditorAreaTest() override { settings::replace_current(saved_settings); }

  gui::Window& win() { return window->window(); }
  void draw() { window->draw(); }
  bool has(const std::string& id) { return window->bounds_of(id).has_value(); }
  gui::Bounds bounds(const std::string& id) {
    auto b = window->bounds_of(id);
    EXPECT_TRUE(b) << id;
    return b.value_or(gui::Bounds{});
  }
  std::vector<std::string> texts_of(const std::string& id) {
    draw();
    return texts_inside(win(), bounds(id));
  }
  // The texts inside an element run together, so that wrapped rows read as one text.
  std::string joined_texts_of(const std::string& id) {
    std::string out;
    for (const auto& t : texts_of(id)) out += t;
    return out;
  }
  std::vector<std::string> all_texts() {
    draw();
    std::vector<std::string> out;
    for (const auto& t : painted_texts(win())) out.push_back(t.text);
    return out;
  }
  // The background painted exactly over an element.
  std::optional<gui::Hsla> background_of(const std::string& id) {
    const gui::Bounds b = bounds(id);
    for (const auto& p : win().scene().primitives)
      if (const auto* q = std::get_if<gui::Quad>(&p.kind); q && q->bounds == b && q->background)
        return q->background;
    return std::nullopt;
  }
  // One project folder "a" (not a git repository), started with it active.
  void start_with_project() {
    fs::create_directories(dir / "a");
    write_projects("* " + (dir / "a").string() + "\n");
    start();
  }
  void start_with(bool project) {
    if (project) {
      start_with_project();
    } else {
      start();
    }
  }
  void edit(const workspace::Tab& tab,
            const std::function<void(editor::Editor&, gui::Context<editor::Editor>&)>& fn) {
    tab.update(app->app(), fn);
    app->run_until_parked();
  }
  void hover(const std::string& id) {
    draw();
    window->simulate_mouse_move(window->center_of(id));
    draw();
    app->advance_clock(gui::milliseconds(600));
    draw();
  }

  // The box around all that the fading layers of the last frame hold.
  gui::Bounds faded_content() {
    const gui::Scene& scene = win().scene();
    gui::Bounds box;
    for (const gui::Primitive& p : scene.primitives) {
      if (p.layer < 0 || !scene.layers[p.layer].fade) continue;
      const gui::Bounds b = gui::painted_bounds(scene, p);
      if (box.empty()) box = b;
      box = gui::Bounds::from_corners(
          {std::min(box.left(), b.left()), std::min(box.top(), b.top())},
          {std::max(box.right(), b.right()), std::max(box.bottom(), b.bottom())});
    }
    return box;
  }
  // Where the faded `content` reaches as it slides 14 px into place, within its pane: the
  // status bar under the pane is not repainted by the presents (a whole rendering of it may
  // differ by a pixel's rounding from the frame's repaint of it).
  gui::Bounds slide_reach(const gui::Bounds& content) {
    const gui::Bounds reach = content.inset(-16);
    const std::optional<gui::Bounds> bar = window->bounds_of("status-bar");
    if (!bar) return reach;
    return gui::Bounds::from_corners({reach.left(), reach.top()},
                                     {reach.right(), std::min(reach.bottom(), bar->top())});
  }

  settings::Settings saved_settings;
};

// ---- the editor surface ----

TEST_F(EditorAreaTest, TheEmptySurfaceSaysWhatToDoNext) {
  struct Case {
    const char* name;
    bool project;
    bool tab_past_end;
    const char* message;
    const char* hint;
    const char* label;
  };
  const Case cases[] = {
      {"no project", false, false, "Open a folder to get started", "Ctrl+O", "open folder"},
      {"no tab", true, false, "Open a file from the Explorer", "Ctrl+N", "new file"},
      {"index past the tabs", true, true, "Open a file from the Explorer", "Ctrl+N", "new file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_with(c.project);
    if (c.tab_past_end) act([](auto& o, auto&, auto&) { o.projects[0].active_tab = 3; });
    const auto texts = texts_of("editor-area");
    EXPECT_TRUE(contains(texts, c.message));
    EXPECT_TRUE(contains(texts, c.hint));
    EXPECT_TRUE(contains(texts, c.label));
  }
}

TEST_F(EditorAreaTest, AnOpenedFileRisesIntoPlaceAndEachNewMarkReplaysIt) {
  start_with_project();
  const fs::path a = write("a/one.txt", "first file\n");
  const fs::path b = write("a/two.txt", "second file\n");
  auto line_top = [&](const std::string& text) {
    draw();
    for (const auto& t : painted_texts(win()))
      if (t.text == text) return t.origin.y;
    ADD_FAILURE() << text << " not drawn";
    return 0.0f;
  };
  open(a);
  const float rising = line_top("first file");
  app->advance_clock(gui::milliseconds(300));
  const float settled = line_top("first file");
  EXPECT_NEAR(rising - settled, 14, 0.5);
  EXPECT_NEAR(line_top("first file"), settled, 0.01);  // it stays once in place

  open(b);
  app->advance_clock(gui::milliseconds(300));
  line_top("second file");
  act([](auto& o, auto& w, auto& cx) { workspace::tabs::activate_tab(o, 0, w, cx); });
  EXPECT_NEAR(line_top("first file") - settled, 14, 0.5);
}

TEST_F(EditorAreaTest, ATabSwitchDrawsWhatEntersOnceThenOnlyFadesAndMovesItsLayer) {
  start_with_project();
  std::string text;
  for (int i = 0; i < 60; ++i)
    text += "int value_" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
  open(write("a/one.txt", text));
  open(write("a/two.txt", "the other file\n" + text));
  app->advance_clock(gui::milliseconds(400));  // past the second file's reveal
  draw();
  gui::test::PresentRecorder recorder(*window);
  const uint64_t frames = win().frames_drawn();
  act([](auto& o, auto& w, auto& cx) { workspace::tabs::activate_tab(o, 0, w, cx); });
  EXPECT_EQ(win().frames_drawn(), frames + 1);
  for (int ms = 16; ms <= 320; ms += 16) app->advance_clock(gui::milliseconds(16));
  // One frame drew the tab's content into its layer; the presents after it only faded
  // and moved the layer, painting none of what it holds again (but where its caret
  // blinked).
  EXPECT_EQ(win().frames_drawn(), frames + 1);
  const auto& costs = recorder.costs();
  ASSERT_GE(costs.size(), 6u);
  EXPECT_TRUE(costs.front().drawn);
  EXPECT_GT(costs.front().faded_primitives, 0u);
  size_t from_pictures = 0;
  for (size_t i = 1; i < costs.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "present " << i);
    EXPECT_FALSE(costs[i].drawn);
    EXPECT_EQ(costs[i].faded_primitives, 0u);
    from_pictures += costs[i].pictures;
  }
  EXPECT_GE(from_pictures, 4u);
  // It ends in place, as a whole repaint shows it.
  const gui::Bounds content = faded_content();
  ASSERT_FALSE(content.empty());
  EXPECT_EQ(recorder.differing_pixels(content), 0);
}

// A tab switch notifies the view of the tab it shows, not those of the tabs it leaves
// hidden: with a few hundred open, their notifies were most of a switch. A change of the
// window's own state still reaches every tab.
TEST_F(EditorAreaTest, ATabSwitchNotifiesTheTabItShowsAndNotTheHiddenOnes) {
  start_with_project();
  open(write("a/one.txt", "one\n"));
  open(write("a/two.txt", "two\n"));
  open(write("a/three.txt", "three\n"));
  app->advance_clock(gui::milliseconds(400));
  draw();
  const auto tabs = active(ws())->tabs;
  ASSERT_EQ(tabs.size(), 3u);
  std::vector<int> notified(3, 0);
  std::vector<gui::Subscription> watching;
  for (size_t i = 0; i < 3; ++i)
    watching.push_back(
        app->app().observe(tabs[i], [&notified, i](auto, gui::App&) { ++notified[i]; }));
  // From the third to the second: the first stays hidden.
  act([](auto& o, auto& w, auto& cx) { workspace::tabs::activate_tab(o, 1, w, cx); });
  EXPECT_EQ(notified[0], 0);
  EXPECT_GT(notified[1], 0);
  act([](auto&, auto&, auto& cx) { cx.notify(); });
  EXPECT_GT(notified[0], 0);
  EXPECT_GT(notified[2], 0);
}

// A tab switched back to a moment after it was shown fades in from the picture its last
// switch drew: switching to the next tab and back again paints none of the tab's text,
// every present leaves the window as a whole repaint shows it, and each shows what the
// same present of the first switch, whose picture was drawn anew, showed.
TEST_F(EditorAreaTest, ATabSwitchedBackToFadesInFromThePictureItsLastSwitchDrew) {
  // A caret that does not blink shows alike at the same present of each switch.
  settings::Settings s = settings::current();
  s.cursor_blink = false;
  settings::replace_current(s);
  std::string text;
  for (int i = 0; i < 60; ++i)
    text += "int value_" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
  // There before the start, so that the explorer lists them at once, not in a frame of the
  // switches.
  const fs::path one = write("a/one.txt", text);
  const fs::path two = write("a/two.txt", "the other file\n" + text);
  start_with_project();
  open(one);
  open(two);
  app->advance_clock(gui::milliseconds(400));  // past the second file's reveal
  draw();
  gui::test::PresentRecorder recorder(*window);
  // The faded primitives painted by each switch, to the first tab and back.
  std::vector<size_t> painted;
  std::vector<std::vector<uint32_t>> shown[2];  // per tab, at each present of the first round
  for (int round = 0; round < 2; ++round) {
    for (size_t tab : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", to tab " << tab);
      const size_t from = recorder.costs().size();
      act([tab](auto& o, auto& w, auto& cx) { workspace::tabs::activate_tab(o, tab, w, cx); });
      // What the layer holds, and where it reaches as it slides into place.
      const gui::Bounds content = faded_content();
      const gui::Bounds reach = slide_reach(content);
      recorder.differing_pixels();
      for (int ms = 16; ms <= 320; ms += 16) {
        app->advance_clock(gui::milliseconds(16));
        ASSERT_EQ(recorder.differing_pixels(reach), 0) << ms << " ms in";
        if (round == 0) {
          shown[tab].push_back(window->pixels(content));
        } else {
          ASSERT_TRUE(window->pixels(content) == shown[tab][size_t(ms / 16 - 1)]) << ms << " ms in";
        }
      }
      size_t faded = 0;
      for (size_t i = from; i < recorder.costs().size(); ++i)
        faded += recorder.costs()[i].faded_primitives;
      painted.push_back(faded);
    }
  }
  ASSERT_EQ(painted.size(), 4u);
  EXPECT_GT(painted[0], 0u);
  EXPECT_GT(painted[1], 0u);
  EXPECT_EQ(painted[2], 0u);
  EXPECT_EQ(painted[3], 0u);
}

// Most of an editor's layer is clear (its text is narrow, its background is under the
// layer): a present of the switch repaints where the layer's text was and is, far less
// than the box around all it holds, and leaves the window as a whole repaint shows it.
TEST_F(EditorAreaTest, ATabSwitchsPresentsRepaintWhereItsTextIsAndShowWhatAWholeRepaintShows) {
  start_with_project();
  std::string text;
  for (int i = 0; i < 60; ++i)
    text += std::string(i % 4 == 0 ? "\n" : "    ") + "int value_" + std::to_string(i) +
            " = compute(" + std::to_string(i) + ");\n";
  open(write("a/one.txt", text));
  open(write("a/two.txt", "the other file\n" + text));
  app->advance_clock(gui::milliseconds(400));  // past the second file's reveal
  draw();
  gui::test::PresentRecorder recorder(*window);
  act([](auto& o, auto& w, auto& cx) { workspace::tabs::activate_tab(o, 0, w, cx); });
  // Where it starts.
  const gui::Bounds box = faded_content();
  ASSERT_FALSE(box.empty());
  // Where the layer reaches as it slides 14 px into place.
  const gui::Bounds reach = slide_reach(box);
  // A whole rendering rasterises the lines that a repaint of a part of them draws straight,
  // a pixel's rounding apart: one now, so that the presents blit the same rasters as the
  // renderings they are held to.
  recorder.differing_pixels();
  for (int ms = 16; ms <= 320; ms += 16) {
    SCOPED_TRACE(testing::Message() << ms << " ms in");
    app->advance_clock(gui::milliseconds(16));
    ASSERT_EQ(recorder.differing_pixels(reach), 0);
  }
  const auto& costs = recorder.costs();
  ASSERT_GE(costs.size(), 6u);
  for (size_t i = 1; i < costs.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "present " << i);
    EXPECT_FALSE(costs[i].drawn);
    EXPECT_LT(costs[i].repainted, 0.5f * box.size.width * box.size.height);
  }
}

TEST_F(EditorAreaTest, TheEditorIsNotRenderedAgainWhenTheStatusBarIsHovered) {
  start_with_project();
  auto tab = open(write("a/one.txt", "text\n"));
  ASSERT_TRUE(tab);
  draw();
  app->advance_clock(gui::milliseconds(300));
  draw();
  const auto drawn = tab->read(app->app()).layout;
  ASSERT_TRUE(drawn);
  // The editor's layout record is rewritten whenever the editor renders.
  tab->update(app->app(), [](editor::Editor& e, auto&) { e.layout.reset(); });
  window->simulate_mouse_move(window->center_of("terminal"));
  draw();
  EXPECT_FALSE(tab->read(app->app()).layout);
}

// ---- the status bar ----

TEST_F(EditorAreaTest, TheStatusBarFollowsTheActiveEditor) {
  start_with_project();
  auto py = open(write("a/tool.py", "def f():\n    return 1\n"));
  ASSERT_TRUE(py);
  auto bar = texts_of("status-bar");
  EXPECT_TRUE(contains(bar, "Ln 1, Col 1"));
  EXPECT_TRUE(contains(bar, "Python"));
  EXPECT_TRUE(contains(bar, "Spaces: 4"));
  EXPECT_TRUE(contains(bar, "No repository"));

  edit(*py, [](editor::Editor& e, auto& cx) { select_in_line(e, 1, 4, 6, cx); });
  EXPECT_TRUE(contains(texts_of("status-bar"), "Ln 2, Col 11 (6 selected)"));

  // The indentation shows the editor's own unit.
  const std::pair<const char*, const char*> units[] = {
      {"\t", "Tabs"}, {"  ", "Spaces: 2"}, {" ", "Spaces: 1"}, {"\t\t", "Spaces: 8"}};
  for (const auto& [unit, label] : units) {
    edit(*py, [unit = unit](editor::Editor& e, auto& cx) {
      e.indent_unit = unit;
      cx.notify();
    });
    EXPECT_TRUE(contains(texts_of("status-bar"), label)) << label;
  }

  // Another tab: its own position and language.
  auto md = open(write("a/notes.md", "# Notes\n"));
  ASSERT_TRUE(md);
  bar = texts_of("status-bar");
  EXPECT_TRUE(contains(bar, "Markdown"));
  EXPECT_FALSE(contains(bar, "Python"));

  // A page in front: the right group empties.
  act([](auto& o, auto&, auto& cx) {
    workspace::extensions_page::state(o).shown = true;
    cx.notify();
  });
  bar = texts_of("status-bar");
  EXPECT_FALSE(contains(bar, "Markdown"));
  EXPECT_FALSE(contains(bar, "Ln 1, Col 1"));
}

TEST_F(EditorAreaTest, ACursorMoveShapesOnlyTheNewPositionsLabelOnce) {
  start_with_project();
  auto txt = open(write("a/notes.txt", "one two three\nfour\n"));
  ASSERT_TRUE(txt);
  draw();
  auto& ts = app->app().text_system();
  for (std::size_t column = 1; column <= 3; ++column) {
    const std::size_t before = ts.shaped_count();
    edit(*txt, [column](editor::Editor& e, auto& cx) { select_in_line(e, 0, column, 0, cx); });
    draw();
    EXPECT_TRUE(contains(texts_of("status-bar"), "Ln 1, Col " + std::to_string(column + 1)));
    // Measured for the bar's fit and then drawn: one shape, not one for each.
    EXPECT_EQ(ts.shaped_count() - before, 1u) << column;
  }
}

// The bar draws what it shows of the editor: a scroll, which changes none of it, leaves the
// bar's last frame in place; a cursor move draws it anew.
TEST_F(EditorAreaTest, TheStatusBarIsDrawnAgainOnlyWhenWhatItShowsOfTheEditorChanges) {
  start_with_project();
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
  auto tab = open(write("a/long.txt", text));
  ASSERT_TRUE(tab);
  draw();
  app->advance_clock(gui::milliseconds(1000));
  draw();
  const gui::Window& w = window->window();
  const gui::EntityId bar = ws().status_view.id();
  const uint64_t renders = w.renders_of(bar);
  const float scrolled = tab->read(app->app()).scroll_y;
  edit(*tab, [](editor::Editor& e, auto& cx) {
    scroll_wheel(e, {gui::ScrollDelta::Lines, {0, -3}}, 16, cx);
  });
  draw();
  ASSERT_GT(tab->read(app->app()).scroll_y, scrolled);
  EXPECT_EQ(w.renders_of(bar), renders);
  edit(*tab, [](editor::Editor& e, auto& cx) { select_in_line(e, 0, 2, 0, cx); });
  draw();
  EXPECT_GT(w.renders_of(bar), renders);
  EXPECT_TRUE(contains(texts_of("status-bar"), "Ln 1, Col 3"));
}

TEST_F(EditorAreaTest, TheBranchShowsOnlyItsNonZeroCountsAgainstTheUpstream) {
  start_with_project();
  struct Case {
    bool branch;
    uint32_t ahead, behind;
    std::string shown;  // the branch item's texts run together
  };
  const Case cases[] = {
      {true, 2, 3, "main↑2↓3"}, {true, 0, 3, "main↓3"},         {true, 4, 0, "main↑4"},
      {true, 0, 0, "main"},     {false, 2, 3, "No repository"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    act([&](auto& o, auto&, auto& cx) {
      o.projects[0].branch =
          c.branch ? std::optional<std::string>("main") : std::optional<std::string>();
      workspace::git_panel::state(o).repo.status = git::BranchStatus{
          std::string("main"), std::string("origin/main"), c.ahead, c.behind, true};
      cx.notify();
    });
    EXPECT_EQ(joined_texts_of("status-branch"), c.shown);
  }
  // Before the refresh has read the counts, the name alone.
  act([](auto& o, auto&, auto& cx) {
    o.projects[0].branch = "main";
    workspace::git_panel::state(o).repo.status.reset();
    cx.notify();
  });
  EXPECT_EQ(joined_texts_of("status-branch"), "main");
}

TEST_F(EditorAreaTest, WithoutAFolderOnlyTheTerminalButtonShows) {
  start();
  const auto bar = texts_of("status-bar");
  EXPECT_TRUE(contains(bar, "No folder open"));
  EXPECT_TRUE(contains(bar, "Terminal"));
  EXPECT_TRUE(contains(bar, "Ctrl+J"));
  EXPECT_FALSE(has("problems-button"));
  EXPECT_TRUE(has("terminal"));
  EXPECT_FALSE(contains(bar, "Problems"));
}

TEST_F(EditorAreaTest, ANoticeShowsForAtMostThreePointTwoSeconds) {
  start_with_project();
  auto tab = open(write("a/one.txt", "text\n"));
  edit(*tab, [](editor::Editor& e, auto& cx) { show_notice(e, "Saved", false, cx); });
  draw();
  EXPECT_TRUE(has("editor-notice"));
  app->advance_clock(gui::milliseconds(3100));
  draw();
  EXPECT_TRUE(has("editor-notice"));
  app->advance_clock(gui::milliseconds(150));
  draw();
  EXPECT_FALSE(has("editor-notice"));
}

// A language server for tests: never started, its state set by hand.
gui::Entity<lsp::LanguageServer> fake_server(gui::App& app, const fs::path& root,
                                             lsp::ServerStatus status) {
  const lsp::ServerSpec* python = workspace::servers::server_for_language("Python");
  return app.create<lsp::LanguageServer>([&](gui::Context<lsp::LanguageServer>&) {
    return lsp::LanguageServer(*python, root, std::move(status), std::nullopt);
  });
}

void notify_server(gui::App& app, const gui::Entity<lsp::LanguageServer>& server,
                   const std::string& method, lsp::Json params) {
  server.update(app, [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& cx) {
    lsp::Json message = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
    s.handle_message(lsp::transport::Incoming{std::move(message)});
    cx.notify();
  });
}

TEST_F(EditorAreaTest, TheLanguageServerItemTellsItsState) {
  start_with_project();
  auto tab = open(write("a/tool.py", "x = 1\n"));
  ASSERT_TRUE(tab);
  const std::string name = workspace::servers::server_for_language("Python")->name;
  struct Case {
    const char* state;
    lsp::ServerStatus status;
    std::function<void(gui::App&, const gui::Entity<lsp::LanguageServer>&)> then;
    std::string text;
    bool busy_dot;
    std::optional<std::string> detail;  // the dialog's, when a click opens one
  };
  const std::string hint = workspace::servers::server_for_language("Python")->install_hint;
  const Case cases[] = {
      {"starting", lsp::ServerStatus::starting(), nullptr, name + " starting…", true, std::nullopt},
      {"ready", lsp::ServerStatus::ready(), nullptr, name, false, std::nullopt},
      {"busy", lsp::ServerStatus::ready(),
       [](gui::App& app, const auto& s) {
         notify_server(app, s, "$/progress",
                       {{"token", "t"}, {"value", {{"kind", "begin"}, {"title", "Indexing"}}}});
       },
       name + " · Indexing", true, std::nullopt},
      {"failed", lsp::ServerStatus::failed("No program found."), nullptr, name + " unavailable",
       false,
       "No program found.\n\n" + hint +
           "\nThen reopen the file to get completions and error checking."},
      {"not loaded", lsp::ServerStatus::ready(),
       [](gui::App& app, const auto& s) {
         notify_server(app, s, "experimental/serverStatus",
                       {{"health", "warning"}, {"quiescent", true}, {"message", "No project."}});
       },
       name + " · project not loaded", false, "No project.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    auto server = fake_server(app->app(), dir / "a", c.status);
    if (c.then) c.then(app->app(), server);
    edit(*tab, [&](editor::Editor& e, auto& cx) {
      e.lsp_document = editor::LspDocument{dir / "a/tool.py", server, {}};
      cx.notify();
    });
    EXPECT_TRUE(contains(texts_of("lsp-status"), c.text));
    EXPECT_EQ(has("busy-dot"), c.busy_dot);
    platform().prompts.clear();
    ASSERT_TRUE(window->click_element("lsp-status"));
    app->run_until_parked();
    if (!c.detail) {
      EXPECT_TRUE(platform().prompts.empty());
      continue;
    }
    ASSERT_EQ(platform().prompts.size(), 1u);
    const gui::PromptRequest& asked = platform().prompts.front().request;
    EXPECT_EQ(asked.message, name + " isn't working");
    EXPECT_EQ(asked.detail, c.detail);
    EXPECT_EQ(asked.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(asked.level, gui::PromptLevel::Info);
  }
  edit(*tab, [](editor::Editor& e, auto& cx) {
    e.lsp_document.reset();
    cx.notify();
  });
  draw();
  EXPECT_FALSE(has("lsp-status"));
}

TEST(ProblemCounts, OnlyDocumentsAndServersUnderTheRootCount) {
  gui::App app;
  test_support::TempDir dir;
  namespace host = workspace::servers;
  host::ServerRegistry registry{
      [](const gui::Entity<lsp::LanguageServer>&, gui::App&) { return gui::Subscription(); }};
  // Roots that don't exist: the servers fail to start and stay registered all the same.
  const std::vector<fs::path> roots = {dir / "p", dir / "p/inner", dir / "q"};
  auto server = [&](const fs::path& file) {
    auto attached = registry.ensure(file, "C", roots, app);
    EXPECT_EQ(attached.kind, host::Attachment::Kind::Link);
    return *attached.server;
  };
  auto publish = [&](const gui::Entity<lsp::LanguageServer>& s, const fs::path& file,
                     std::vector<int> severities) {
    lsp::Json diagnostics = lsp::Json::array();
    for (int severity : severities)
      diagnostics.push_back(
          {{"range",
            {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 1}}}}},
           {"severity", severity},
           {"message", "m"}});
    notify_server(app, s, "textDocument/publishDiagnostics",
                  {{"uri", "file://" + file.string()}, {"diagnostics", diagnostics}});
  };
  auto outer = server(dir / "p/a.c");
  auto inner = server(dir / "p/inner/b.c");
  auto other = server(dir / "q/c.c");
  publish(outer, dir / "p/a.c", {1, 1, 2, 3, 4});  // two errors, a warning, info, hint
  publish(outer, dir / "elsewhere/x.c", {1, 2});   // a file outside the project
  publish(inner, dir / "p/inner/b.c", {2, 2});     // a server inside the project
  publish(other, dir / "p/a.c", {1, 1, 1});        // a server rooted outside it
  const auto p = workspace::count_under_path(registry, dir / "p", app);
  EXPECT_EQ(p.errors, 2u);
  EXPECT_EQ(p.warnings, 3u);
  const auto in = workspace::count_under_path(registry, dir / "p/inner", app);
  EXPECT_EQ(in.errors, 0u);
  EXPECT_EQ(in.warnings, 2u);
  const auto none = workspace::count_under_path(registry, dir / "r", app);
  EXPECT_EQ(none.errors + none.warnings, 0u);
}

// ---- the side panel ----

TEST_F(EditorAreaTest, TheSearchViewSaysWhereTheSearchStands) {
  struct Case {
    const char* name;
    bool project;
    const char* query;
    bool searching;
    const char* line;
  };
  const Case cases[] = {
      {"no folder, whatever the query", false, "foo", false, "Open a folder to search its files"},
      {"no query", true, "", false, "Search across every file in this project"},
      {"still searching", true, "foo", true, "Searching…"},
      {"nothing found", true, "foo", false, "No results for \u201cfoo\u201d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_with(c.project);
    draw();
    ASSERT_TRUE(window->click_element("Search"));
    act([&](auto& o, auto&, auto& cx) {
      workspace::project_search::state(o).query = c.query;
      workspace::project_search::state(o).searching = c.searching;
      cx.notify();
    });
    EXPECT_EQ(ws().side_view, workspace::SideView::Search);
    EXPECT_NE(joined_texts_of("workspace-sidebar").find(c.line), std::string::npos);
  }
}

TEST_F(EditorAreaTest, TheTabHighlightSlidesOverTheMiddleTab) {
  start_with_project();
  draw();
  const float explorer = bounds("side-tab-highlight").left();
  ASSERT_TRUE(window->click_element("Changes"));
  app->run_until_parked();
  draw();
  EXPECT_NEAR(bounds("side-tab-highlight").left(), explorer, 0.5);
  const float width = bounds("side-tab-highlight").size.width;
  app->advance_clock(gui::milliseconds(100));
  draw();
  // Half way in time is seven eighths of the way with the cubic ease-out.
  EXPECT_NEAR(bounds("side-tab-highlight").left() - explorer, 2 * (width + 3) * 0.875f, 1);
  app->advance_clock(gui::milliseconds(150));
  draw();
  EXPECT_NEAR(bounds("side-tab-highlight").left() - explorer, 2 * (width + 3), 0.5);
}

TEST_F(EditorAreaTest, ReplaceAllIsInertWithoutResults) {
  start_with_project();
  draw();
  ASSERT_TRUE(window->click_element("Search"));
  act([](auto& o, auto&, auto& cx) {
    workspace::project_search::state(o).replace_open = true;
    workspace::project_search::state(o).query = "foo";
    cx.notify();
  });
  draw();
  ASSERT_TRUE(has("search-replace-all"));
  EXPECT_EQ(background_of("search-replace-all"), gui::rgb(0x333433));
  window->simulate_mouse_move(window->center_of("search-replace-all"));
  draw();
  EXPECT_EQ(background_of("search-replace-all"), gui::rgb(0x333433));
}

// ---- project buttons and tooltips ----

TEST_F(EditorAreaTest, AProjectButtonMarksTheActiveProjectAndSwitchesOnClick) {
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  write_projects("* " + (dir / "a").string() + "\n" + (dir / "b").string() + "\n");
  start();
  const std::string a = (dir / "a").string(), b = (dir / "b").string();
  draw();
  EXPECT_EQ(background_of(a), gui::rgb(0x313131));
  EXPECT_NE(background_of(b), gui::rgb(0x313131));
  EXPECT_EQ(bounds(a).size, (gui::Size{30, 30}));

  // A click on the active project rewrites nothing.
  fs::remove(config() / "projects.txt");
  ASSERT_TRUE(window->click_element(a));
  app->run_until_parked();
  EXPECT_FALSE(fs::exists(config() / "projects.txt"));

  ASSERT_TRUE(window->click_element(b));
  app->run_until_parked();
  EXPECT_EQ(ws().active_project, 1u);
  EXPECT_EQ(read(config() / "projects.txt"), a + "\n* " + b + "\n");
  draw();
  EXPECT_EQ(background_of(b), gui::rgb(0x313131));

  // The launcher's inbox in front: no project is marked.
  act([](auto& o, auto&, auto& cx) {
    o.inbox_open = true;
    cx.notify();
  });
  draw();
  EXPECT_NE(background_of(b), gui::rgb(0x313131));
}

TEST_F(EditorAreaTest, AChangedProjectCarriesADotAndItsCountsInTheTooltip) {
  start_with_project();
  const std::string a = (dir / "a").string();
  auto dot_shown = [&] {
    draw();
    const gui::Bounds button = bounds(a);
    for (const auto& p : win().scene().primitives)
      if (const auto* q = std::get_if<gui::Quad>(&p.kind))
        if (q->background == gui::rgb(0x6AA585) && q->bounds.size.width == 7 &&
            button.contains(q->bounds.origin + gui::Point{2, 2}))
          return true;
    return false;
  };
  struct Case {
    git::ChangeTotals totals;
    bool dot;
    std::vector<std::string> shown, hidden;
  };
  const Case cases[] = {
      {{1234, 0}, true, {"a", "+1,234"}, {"-0"}},
      {{0, 7}, true, {"a", "-7"}, {"+0"}},
      {{0, 0}, false, {"a"}, {"+0", "-0"}},
  };
  for (const Case& c : cases) {
    act([&](auto& o, auto&, auto& cx) {
      o.projects[0].change_totals = c.totals;
      cx.notify();
    });
    EXPECT_EQ(dot_shown(), c.dot);
    // The Changes tab keeps its name beside the counts.
    EXPECT_TRUE(contains(texts_of("Changes"), "Changes"));
    window->simulate_mouse_move({0, 0});
    hover(a);
    const auto texts = all_texts();
    for (const auto& t : c.shown) EXPECT_TRUE(contains(texts, t)) << t;
    for (const auto& t : c.hidden) EXPECT_FALSE(contains(texts, t)) << t;
  }
}

// A tab's tooltip is the rail's tip with the file's path inside the project.
TEST_F(EditorAreaTest, ATabsTooltipShowsItsPathInTheRailTip) {
  start_with_project();
  auto tab = open(write("a/sub/one.txt", "text\n"));
  ASSERT_TRUE(tab);
  hover(gui::ElementId("tab", static_cast<int64_t>(tab->id())).to_string());
  EXPECT_TRUE(window->bounds_of("rail-tip").has_value());
  EXPECT_TRUE(contains(all_texts(), "sub/one.txt"));
}

// Typing with the pointer left over a tab takes its tooltip away at the first key, and it
// stays away while the pointer rests there, however long; a move of the pointer brings
// it back.
TEST_F(EditorAreaTest, AKeyPressHidesATabsTooltipUntilThePointerMoves) {
  start_with_project();
  auto tab = open(write("a/sub/one.txt", "text\n"));
  ASSERT_TRUE(tab);
  const std::string id = gui::ElementId("tab", static_cast<int64_t>(tab->id())).to_string();
  hover(id);
  ASSERT_TRUE(window->bounds_of("rail-tip").has_value());
  window->simulate_keystrokes("x");
  app->run_until_parked();
  draw();
  EXPECT_FALSE(window->bounds_of("rail-tip").has_value());
  app->advance_clock(gui::milliseconds(60'000));
  draw();
  EXPECT_FALSE(window->bounds_of("rail-tip").has_value());
  hover(id);
  EXPECT_TRUE(window->bounds_of("rail-tip").has_value());
}

TEST_F(EditorAreaTest, TheAddButtonsTooltipFollowsTheProjectList) {
  start();
  hover("add-project");
  EXPECT_TRUE(contains(all_texts(), "Open a folder…"));
  window->simulate_mouse_move({0, 0});
  fs::create_directories(dir / "a");
  act([&](auto& o, auto& w, auto& cx) { workspace::add_project(o, dir / "a", w, cx); });
  hover("add-project");
  EXPECT_TRUE(contains(all_texts(), "Add project"));
  window->simulate_mouse_move({0, 0});
  hover("global-search");
  const auto texts = all_texts();
  EXPECT_TRUE(contains(texts, "Search"));
  EXPECT_TRUE(contains(texts, "Shift+Ctrl+F") || contains(texts, "Ctrl+Shift+F"));
}

TEST(ProjectMonogram, FirstLetterOrDigitUpperCased) {
  const std::pair<const char*, const char*> cases[] = {
      {"orvane", "O"}, {"_tools", "T"}, {"--3d", "3"}, {"ßeta", "SS"},
      {"élan", "É"},   {"...", "•"},    {"", "•"},     {"日本", "日"},
  };
  for (const auto& [name, monogram] : cases)
    EXPECT_EQ(workspace::project_monogram(name), monogram) << name;
}

// ---- sizes, zoom and theme ----

TEST_F(EditorAreaTest, RemSizesFollowTheZoom) {
  start_with_project();
  struct Size {
    const char* id;
    float width, height;  // at 100 %; 0: not checked
  };
  const Size sizes[] = {
      {"status-bar", 0, 28},   {"workspace-rail", 44, 0}, {"workspace-sidebar", 304, 0},
      {"add-project", 30, 30}, {"settings", 30, 30},
  };
  for (int zoom : {100, 150}) {
    SCOPED_TRACE(zoom);
    act([zoom](auto& o, auto& w, auto&) { workspace::set_zoom(o, zoom, w); });
    draw();
    const float k = zoom / 100.0f;
    for (const Size& s : sizes) {
      const gui::Bounds b = bounds(s.id);
      if (s.width) EXPECT_NEAR(b.size.width, s.width * k, 0.5) << s.id;
      if (s.height) EXPECT_NEAR(b.size.height, s.height * k, 0.5) << s.id;
    }
    // The status bar spans the centre column, below the editor surface.
    EXPECT_NEAR(bounds("status-bar").left(), 304 * k, 0.5);
    EXPECT_NEAR(bounds("status-bar").bottom(), 800, 0.5);
    EXPECT_NEAR(bounds("editor-area").bottom(), bounds("status-bar").top(), 0.5);
  }
}

TEST_F(EditorAreaTest, TheTransparentThemeClearsTheBackgroundsButKeepsTheBorders) {
  start_with_project();
  struct Case {
    const char* id;
    uint32_t colour;
  };
  const Case cases[] = {{"status-bar", 0x181918}, {"workspace-rail", 0x191918}};
  for (settings::Theme theme : {settings::Theme::Dark, settings::Theme::Transparent}) {
    settings::Settings s = settings::current();
    s.theme = theme;
    settings::replace_current(s);
    // As every settings change ends: the window and all its views draw anew.
    settings::WindowTarget(win()).refresh();
    draw();
    const float alpha = theme == settings::Theme::Dark ? 1 : 0;
    for (const Case& c : cases) {
      auto bg = background_of(c.id);
      ASSERT_TRUE(bg) << c.id;
      EXPECT_EQ(*bg, gui::rgb(c.colour).with_alpha(alpha)) << c.id;
    }
    // The status bar's top border stays.
    const gui::Bounds bar = bounds("status-bar");
    EXPECT_EQ(window->pixel({bar.left() + 100, bar.top()}) & 0xFFFFFF, 0x262625u);
  }
}

}  // namespace
