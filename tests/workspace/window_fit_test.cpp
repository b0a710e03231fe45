// The window at the sizes a user gives it: the program's minimum of 900 × 560 with the
// terminal docked on the right, 1280 × 720 with the sidebar, the assistant and the
// terminal open, and 200 % zoom. The status bar and the panel headers keep every text on
// one line inside its box, none over another; the palette, the settings modal's footer
// and the explorer's name field stay inside their boxes.
#include <gtest/gtest.h>

#include "editor/painted_texts.h"
#include "support/element_host.h"
#include "support/git_sandbox.h"
#include "support/text_fit.h"
#include "terminal/terminal_window.h"
#include "ui/theme.h"
#include "workspace/assistant/root.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/explorer/root.h"
#include "workspace/explorer/state.h"
#include "workspace/facts.h"
#include "workspace/orvane_overlays.h"
#include "workspace/orvane_refresh.h"
#include "workspace/palette/root.h"
#include "workspace/project.h"
#include "workspace/terminal_panel/root.h"
#include "workspace/terminal_panel/state.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;

class WindowFitTest : public WorkspaceTest {
 protected:
  WindowFitTest() {
    // The sandbox's HOME and git configuration; the workspace keeps its own settings.
    box.env().set("XDG_CONFIG_HOME", (dir / "config").string());
    box.env().set("OPENROUTER_API_KEY", std::nullopt);
  }
  // A project "proj" (a git repository on a long branch name, with a C file open) in a
  // window of `size`.
  void open_sized(gui::Size size, const std::string& layout = {}) {
    repo = box.make_repo("proj");
    box.write(repo / "main.c", "int main(void) { return 0; }\n");
    box.commit_all(repo, "Start");
    box.git(repo, {"checkout", "-q", "-b", "feature/status-bar-that-survives-a-right-dock"});
    write_projects("* " + repo.string() + "\n");
    if (!layout.empty()) std::ofstream(config() / "sidebar-layout.txt") << layout;
    window_size = size;
    start();
    act([](auto& o, auto&, auto&) {
      workspace::terminal_panel::state(o).terminal_shell = [](const fs::path& p) {
        return terminal_test::quiet_bash(p);
      };
    });
    open(repo / "main.c");
    settle();
  }
  void settle() {
    app->run_until_parked();
    app->advance_clock(gui::milliseconds(400));
    window->draw();
  }
  void open_terminal() {
    act([](auto& o, auto& w, auto& cx) { workspace::terminal_panel::toggle_terminal(o, w, cx); });
    // The shell runs: the bar may leave "Ask AI" out when it has no room for it whole.
    ASSERT_TRUE(terminal_test::pump_until(
        *app,
        [&] {
          return !workspace::terminal_panel::current_terminals(const_cast<workspace::Orvane&>(ws()))
                      .empty();
        },
        [&] { window->draw(); }));
    app->advance_clock(gui::milliseconds(500));
    settle();
  }

  testing_git::GitSandbox box;
  fs::path repo;
  void zoom(int percent) {
    act([percent](auto& o, auto& w, auto&) { workspace::set_zoom(o, percent, w); });
    settle();
  }
  gui::Bounds bounds(const std::string& id) {
    const auto b = window->bounds_of(id);
    EXPECT_TRUE(b) << id;
    return b.value_or(gui::Bounds{});
  }
  // Every fault of the texts inside the element `id`.
  void expect_fits(const std::string& id) {
    for (const std::string& fault : test_support::text_faults(window->window(), bounds(id)))
      ADD_FAILURE() << id << ": " << fault;
  }
  // The tabs of the bottom bar and the buttons after them keep apart; a button the bar
  // has no room for is left out whole.
  void expect_tabs_clear_of(const std::string& button) {
    const auto shown = window->bounds_of(button);
    if (!shown) return;
    expect_fits(button);
    const gui::Bounds b = *shown;
    for (const char* tab : {"bottom-tab-terminal", "problems-tab-0", "problems-tab-1",
                            "problems-tab-2", "problems-tab-3"}) {
      const gui::Bounds t = bounds(tab);
      EXPECT_LE(t.right(), b.left() + 0.5f) << tab << " runs under " << button;
    }
  }
};

TEST_F(WindowFitTest, AtTheMinimumSizeARightDockedTerminalLeavesTheStatusBarOnOneLine) {
  open_sized({900, 560},
             "workspace left 304 320\nimage right 380 320\nassistant right 400 320\n"
             "terminal right 360 280\n");
  open_terminal();
  expect_fits("status-bar");
  expect_fits("bottom-bar");
  expect_tabs_clear_of("terminal-ask-ai");
}

TEST_F(WindowFitTest, ThreePanelsAtThe1280By720WindowAndAt200PercentZoom) {
  open_sized({1280, 720});
  act([](auto& o, auto&, auto& cx) { workspace::assistant::toggle_assistant(o, cx); });
  open_terminal();
  for (int percent : {100, 200}) {
    SCOPED_TRACE(percent);
    zoom(percent);
    expect_fits("status-bar");
    expect_fits("bottom-bar");
    expect_fits("workspace-sidebar");
    expect_tabs_clear_of("terminal-ask-ai");
  }
}

// Short of room, the shortcut hints give way before what the user reads to work: the
// cursor position, the indentation, the language and the panels' names.
TEST_F(WindowFitTest, HintsGiveWayBeforeTheTextsTheUserReads) {
  open_sized({1280, 720});
  act([](auto& o, auto&, auto& cx) { workspace::assistant::toggle_assistant(o, cx); });
  open_terminal();
  struct Case {
    const char* name;
    gui::Size size;
    int zoom;
    bool problems = false;
  };
  for (const Case& c : {Case{"900 x 560", {900, 560}, 100}, Case{"1280 x 720", {1280, 720}, 100},
                        Case{"200 %", {1280, 720}, 200},
                        Case{"200 %, the problems in front", {1280, 720}, 200, true}}) {
    SCOPED_TRACE(c.name);
    window->platform().size_ = c.size;
    if (c.problems)
      act([](auto& o, auto& w, auto& cx) {
        workspace::bottom_panel::select_bottom_tab(o, workspace::bottom_panel::BottomTab::Problems,
                                                   w, cx);
      });
    zoom(c.zoom);
    const auto texts = [&](const std::string& id) {
      return view_test::texts_inside(window->window(), bounds(id));
    };
    const auto whole = [&](const std::string& id, const std::string& text) {
      const auto found = texts(id);
      return std::find(found.begin(), found.end(), text) != found.end();
    };
    const bool hints = whole("status-bar", "Ctrl+J") || whole("status-bar", "Ctrl+Shift+M");
    for (const char* read : {"Ln 1, Col 1", "Spaces: 4", "C"})
      EXPECT_TRUE(!hints || whole("status-bar", read)) << read << " is cut beside a hint";
    EXPECT_TRUE(whole("status-bar", "Ln 1, Col 1"))
        << testing::PrintToString(texts("status-bar")) << bounds("status-bar").size.width;
    // A hint counts even cut to "Ctrl+…": its room is a tab name's.
    const auto bar_texts = texts("bottom-bar");
    const bool bar_hint = std::any_of(bar_texts.begin(), bar_texts.end(),
                                      [](const std::string& t) { return t.starts_with("Ctrl"); });
    size_t names = 0;
    for (const char* tab :
         {"bottom-tab-terminal", "problems-tab-0", "problems-tab-1", "problems-tab-2"}) {
      const auto found = texts(tab);
      const bool named = !found.empty() && !found.front().ends_with("\u2026");
      names += named;
      EXPECT_TRUE(!bar_hint || named) << tab << " is cut beside a hint";
    }
    EXPECT_GT(names, 0u) << "some bottom tab keeps its name: "
                         << testing::PrintToString(texts("bottom-bar"));
  }
}

// The highlight of the bottom bar's tab in front lies under that tab, however the strip
// is squeezed: beside the history's branch chip, with the assistant open, at the least size.
TEST_F(WindowFitTest, TheFrontTabsHighlightLiesUnderItsTab) {
  using workspace::bottom_panel::BottomTab;
  open_sized({1280, 720});
  act([](auto& o, auto&, auto& cx) { workspace::assistant::toggle_assistant(o, cx); });
  struct Case {
    gui::Size size;
    BottomTab tab;
    const char* id;
  };
  for (const Case& c : {Case{{1280, 720}, BottomTab::History, "problems-tab-3"},
                        Case{{1280, 720}, BottomTab::Problems, "problems-tab-0"},
                        Case{{900, 560}, BottomTab::History, "problems-tab-3"},
                        Case{{900, 560}, BottomTab::Changes, "problems-tab-1"}}) {
    SCOPED_TRACE(std::string(c.id) + " at " + std::to_string(int(c.size.width)));
    window->platform().size_ = c.size;
    act([&](auto& o, auto& w, auto& cx) {
      workspace::bottom_panel::select_bottom_tab(o, c.tab, w, cx);
    });
    settle();
    const gui::Bounds bar = bounds("bottom-bar"), tab = bounds(c.id);
    std::vector<gui::Bounds> pills;
    for (const auto& q : test_support::painted<gui::Quad>(window->window()))
      if (q.background == gui::rgb(ui::theme::control) && bar.contains(q.bounds.center()))
        pills.push_back(q.bounds);
    ASSERT_EQ(pills.size(), 1u);
    EXPECT_NEAR(pills[0].left(), tab.left(), 0.5);
    EXPECT_NEAR(pills[0].right(), tab.right(), 0.5);
  }
}

// The side panel's Changes tab keeps its name beside the counts.
TEST_F(WindowFitTest, TheChangesTabKeepsItsNameBesideItsCounts) {
  open_sized({1280, 720});
  box.write(repo / "main.c", "int main(void) { return 1; }\nint two;\n");
  act([](auto& o, auto&, auto& cx) { workspace::refresh_projects(o, cx); });
  ASSERT_TRUE(run_until([&] {
    window->draw();
    return active(ws()) && active(ws())->change_totals && active(ws())->change_totals->added > 0;
  }));
  act([](auto&, auto&, auto& cx) { cx.notify(); });
  settle();
  const auto texts = view_test::texts_inside(window->window(), bounds("Changes"));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Changes"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "+2"), texts.end())
      << testing::PrintToString(texts);
}

TEST_F(WindowFitTest, TheAssistantsEmptyStateStaysBelowItsHeaderAtTheMinimumSizeAndZoomed) {
  box.env().set("OPENROUTER_API_KEY", "test-key");  // set up: the empty chat shows
  open_sized({900, 560});
  act([](auto& o, auto&, auto& cx) { workspace::assistant::toggle_assistant(o, cx); });
  settle();
  for (int percent : {100, 150, 200}) {
    SCOPED_TRACE(percent);
    zoom(percent);
    const gui::Bounds empty = bounds("assistant-empty-state");
    const gui::Bounds grown{{empty.left() - 0.5f, empty.top() - 0.5f},
                            {empty.size.width + 1, empty.size.height + 1}};
    int names = 0;
    for (const auto& t : test_support::placed_texts(window->window())) {
      if (t.text != "proj" && t.text.find("edit inline") == std::string::npos) continue;
      if (t.full.left() < empty.left() - 0.5f || t.full.right() > empty.right() + 0.5f)
        continue;  // the explorer's and the title's
      names += t.text == "proj";
      // What the empty state draws stays inside its box, never over the header above it.
      EXPECT_TRUE(grown.contains(t.visible.origin) &&
                  grown.contains({t.visible.right(), t.visible.bottom()}))
          << "\"" << t.text << "\" drawn outside the empty state";
    }
    if (percent == 100) EXPECT_EQ(names, 1);
    for (const std::string& fault : test_support::text_faults(window->window(), empty))
      ADD_FAILURE() << fault;
  }
}

// The assistant docked where a narrow, zoomed window squeezes it most.
struct Dock {
  const char* name;
  const char* layout;
};

void PrintTo(const Dock& dock, std::ostream* os) {
  *os << dock.name;
}

class ComposerFitTest : public WindowFitTest, public testing::WithParamInterface<Dock> {
 protected:
  // The chat and its composer at the minimum window size, docked as the case says.
  void open_docked() {
    box.env().set("OPENROUTER_API_KEY", "test-key");
    open_sized({900, 560}, GetParam().layout);
    act([](auto& o, auto&, auto& cx) { workspace::assistant::toggle_assistant(o, cx); });
    settle();
  }
};

TEST_P(ComposerFitTest, TheFieldShowsItsPlaceholderOnWholeWordsAndIsNoTallerThanItsRows) {
  open_docked();
  for (int percent : {150, 200}) {
    SCOPED_TRACE(percent);
    zoom(percent);
    expect_fits("assistant-sidebar");
    // All of the placeholder shows in the field, a word or more a row, and the field is
    // as tall as those rows: a squeezed field wraps it letter by letter and grows to fill
    // the panel.
    const float zoom = static_cast<float>(percent) / 100;
    const gui::Bounds input = bounds("composer-input");
    int shown = 0;
    for (const auto& t : test_support::placed_texts(window->window())) {
      if (t.text != "Ask anything…") continue;
      ++shown;
      EXPECT_LE(t.rows.size(), 2u);
      EXPECT_EQ(t.visible.size.width, t.full.size.width) << "the placeholder is cut";
      EXPECT_LE(t.full.right(), input.right() + 0.5f);
      EXPECT_LE(input.size.height, (20 * static_cast<float>(t.rows.size()) + 4) * zoom + 0.5f);
    }
    EXPECT_EQ(shown, 1);
  }
}

TEST_P(ComposerFitTest, TheContextChipKeepsItsRemoveButtonInsideItClearOfTheRowsTexts) {
  open_docked();
  for (int percent : {150, 200}) {
    SCOPED_TRACE(percent);
    zoom(percent);
    const gui::Bounds chip = bounds("context-chip");
    const gui::Bounds remove = bounds("context-remove");
    EXPECT_GE(remove.left(), chip.left());
    EXPECT_LE(remove.right(), chip.right() + 0.5f);
    for (const auto& t : test_support::placed_texts(window->window())) {
      const gui::Bounds both = t.visible.intersect(remove);
      EXPECT_FALSE(both.size.width > 0.5f && both.size.height > 0.5f)
          << "\"" << t.text << "\" runs over the chip's remove button";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Docks, ComposerFitTest,
    testing::Values(Dock{"RightOfTheSidebar", ""},
                    Dock{"LeftBesideTheSidebar",
                         "workspace left 304 320\nassistant left 400 320\n"},
                    Dock{"Bottom", "workspace left 304 320\nassistant bottom 400 320\n"}),
    [](const testing::TestParamInfo<Dock>& info) { return std::string(info.param.name); });

TEST_F(WindowFitTest, ThePaletteStaysInsideANarrowZoomedWindow) {
  open_sized({900, 560});
  zoom(200);
  act([](auto& o, auto& w, auto& cx) { workspace::palette::open_palette(o, "", w, cx); });
  settle();
  const gui::Bounds palette = bounds("palette");
  EXPECT_GE(palette.left(), 0);
  EXPECT_LE(palette.right(), 900);
  expect_fits("palette");
}

TEST_F(WindowFitTest, TheSettingsFooterKeepsResetToDefaultsInsideItsButton) {
  open_sized({900, 560});
  for (int percent : {100, 200}) {
    SCOPED_TRACE(percent);
    zoom(percent);
    if (!workspace::settings_open(ws()))
      act([](auto& o, auto& w, auto& cx) { workspace::toggle_settings(o, w, cx); });
    settle();
    const gui::Bounds button = bounds("settings-reset");
    bool found = false;
    for (const auto& t : test_support::placed_texts(window->window())) {
      if (t.text != "Reset to defaults") continue;
      found = true;
      EXPECT_GE(t.visible.left(), button.left());
      EXPECT_LE(t.visible.right(), button.right() + 0.5f);
      EXPECT_EQ(t.visible.size.width, t.full.size.width);
    }
    EXPECT_TRUE(found);
  }
}

TEST_F(WindowFitTest, ALongNameInTheExplorersNameFieldStaysInsideItsBox) {
  open_sized({900, 560});
  const fs::path file = repo / "main.c";
  act([&](auto& o, auto& w, auto& cx) {
    workspace::explorer::begin_explorer_naming(o, workspace::explorer::NamingKind::Rename, file, w,
                                               cx);
  });
  window->simulate_input("_and_a_name_that_goes_on_far_longer_than_the_field_is_wide.c");
  settle();
  const gui::Bounds box = bounds("name-box");
  const gui::Bounds save = bounds("name-save");
  bool found = false;
  for (const auto& t : test_support::placed_texts(window->window())) {
    if (t.text.find("far_longer") == std::string::npos) continue;
    found = true;
    EXPECT_LE(t.visible.right(), box.right() + 2) << "runs out of its box";
    EXPECT_LE(t.visible.right(), save.left()) << "runs over the save button";
    // The end of the name, where the caret is, is what shows.
    EXPECT_GE(t.full.right(), box.right() - 20);
  }
  EXPECT_TRUE(found);
}

}  // namespace

namespace {

// At 1280 × 800 with the sidebar, the assistant and the terminal open and a change in the
// project: the Changes tab keeps its name and shows its counts whole or not at all; the
// bottom bar's tabs keep their names and the gaps between them, and "Ask AI" is whole
// with its icon inside it, or gone.
TEST_F(WindowFitTest, WhatDoesNotFitAt1280By800GivesWayWhole) {
  open_sized({1280, 800});
  box.write(repo / "main.c", "int main(void) { return 1; }\nint two;\nint three;\n");
  act([](auto& o, auto&, auto& cx) { workspace::refresh_projects(o, cx); });
  ASSERT_TRUE(run_until([&] {
    window->draw();
    return active(ws()) && active(ws())->change_totals && active(ws())->change_totals->added > 0;
  }));
  act([](auto& o, auto&, auto& cx) { workspace::assistant::toggle_assistant(o, cx); });
  open_terminal();
  act([](auto&, auto&, auto& cx) { cx.notify(); });
  settle();

  const auto texts = view_test::texts_inside(window->window(), bounds("Changes"));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Changes"), texts.end());
  for (const std::string& t : texts)
    EXPECT_TRUE(t == "Changes" || t == "+3" || t == "-1") << "\"" << t << "\" of the Changes tab";
  expect_fits("Changes");

  gui::Bounds before{};
  for (const char* tab : {"bottom-tab-terminal", "problems-tab-0", "problems-tab-1",
                          "problems-tab-2", "problems-tab-3"}) {
    SCOPED_TRACE(tab);
    const gui::Bounds b = bounds(tab);
    for (const std::string& t : view_test::texts_inside(window->window(), b))
      EXPECT_FALSE(t.ends_with("\u2026")) << t;
    if (before.size.width > 0) EXPECT_GE(b.left() - before.right(), 1.5f);
    before = b;
  }
  expect_fits("bottom-bar");
  if (const auto ask = window->bounds_of("terminal-ask-ai")) {
    const auto inside = view_test::texts_inside(window->window(), *ask);
    EXPECT_NE(std::find(inside.begin(), inside.end(), "Ask AI"), inside.end())
        << testing::PrintToString(inside) << " in " << ask->size.width << " px";
    expect_fits("terminal-ask-ai");
  }
}

}  // namespace
