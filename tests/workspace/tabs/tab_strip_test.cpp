// The tab strip and the stack bar as a user meets them with many files open: the active
// tab is brought into the strip's view by every way of activating it and kept there as
// the strip narrows or widens, tabs narrow to fit a strip short of room, the rows of a
// stack show their titles and draw anew only when what they show changes, and an editor
// that gets wider drops the sideways scroll it no longer needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>

#include "editor/editor.h"
#include "editor/painted_texts.h"
#include "workspace/extensions_page/root.h"
#include "workspace/facts.h"
#include "workspace/init.h"
#include "workspace/opening.h"
#include "workspace/orvane_overlays.h"
#include "workspace/overlays.h"
#include "workspace/project.h"
#include "workspace/side_panel.h"
#include "workspace/tabs/root.h"
#include "workspace/tabs/state.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using view_test::texts_inside;

class TabStripTest : public WorkspaceTest {
 protected:
  // A project "p" of `count` files with names long enough to need the tab's width.
  std::vector<fs::path> start_with_files(size_t count) {
    std::vector<fs::path> files;
    for (size_t i = 0; i < count; ++i)
      files.push_back(write("p/module_" + std::to_string(i) + "_handlers.txt", "text\n"));
    write_projects("* " + (dir / "p").string() + "\n");
    start();
    window->draw();
    return files;
  }
  void draw() { window->draw(); }
  // Opens two files and stacks the second with the first, as a drop on a tab does.
  std::optional<std::pair<workspace::Tab, workspace::Tab>> open_stacked(const fs::path& first,
                                                                        const fs::path& second) {
    auto a = open(first);
    auto b = open(second);
    if (!a || !b) return std::nullopt;
    act([&](auto& o, auto&, auto& cx) {
      active(o)->stack_tab_with(*b, *a);
      cx.notify();
    });
    return std::pair{*a, *b};
  }
  std::string tab_id(const workspace::Tab& tab) { return "tab-" + std::to_string(tab.id()); }
  // Whether the active tab lies wholly inside the strip's visible width.
  ::testing::AssertionResult active_tab_in_view() {
    draw();
    const auto tab = active_editor(ws());
    if (!tab) return ::testing::AssertionFailure() << "no active tab";
    const auto strip = window->bounds_of("tabs");
    const auto shown = window->bounds_of(tab_id(*tab));
    if (!strip || !shown) return ::testing::AssertionFailure() << "not drawn";
    if (shown->left() >= strip->left() - 0.5f && shown->right() <= strip->right() + 0.5f)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "tab at " << shown->left() << ".." << shown->right()
                                         << ", strip " << strip->left() << ".." << strip->right();
  }
};

TEST_F(TabStripTest, EveryWayOfActivatingATabBringsItIntoTheStrip) {
  const auto files = start_with_files(14);
  // Opening each file in turn: the new tab is the last one, past the strip's edge.
  for (const auto& f : files) {
    open(f);
    EXPECT_TRUE(active_tab_in_view()) << f.filename();
  }
  const gui::ScrollHandle& scroll = workspace::tabs::state(ws()).tab_strips.at(std::nullopt).scroll;
  ASSERT_FALSE(scroll.child_bounds().empty());
  EXPECT_LT(scroll.child_bounds().front().right(), scroll.offset().x)
      << "the strip overflows, scrolled to its end";

  struct Step {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Step> steps = {
      // The palette and go to definition open a file that has a tab already.
      {"open an open file", [&] { open(files[0]); }},
      {"next tab",
       [&] { act([](auto& o, auto& w, auto& cx) { workspace::tabs::cycle_tab(o, -1, w, cx); }); }},
      {"next tab wraps",
       [&] { act([](auto& o, auto& w, auto& cx) { workspace::tabs::cycle_tab(o, 1, w, cx); }); }},
      {"close the active tab",
       [&] {
         act([](auto& o, auto& w, auto& cx) {
           workspace::tabs::activate_tab(o, 2, w, cx);
           workspace::tabs::close_tab(o, *active_editor(o), w, cx);
         });
       }},
  };
  for (const Step& s : steps) {
    s.run();
    EXPECT_TRUE(active_tab_in_view()) << s.name;
  }

  // A session that ends on the last tab starts with it in view.
  open(files.back());
  window->window().request_close();
  app->run_until_parked();
  start();
  window->draw();
  ASSERT_EQ(workspace::active(ws())->tabs.size(), files.size() - 1);
  EXPECT_TRUE(active_tab_in_view()) << "after the session is restored";
}

TEST_F(TabStripTest, ScrollingTheStripByHandStaysUntilAnotherTabIsActivated) {
  const auto files = start_with_files(14);
  for (const auto& f : files) open(f);
  ASSERT_TRUE(active_tab_in_view());
  // The wheel moves the strip back to its start; a redraw does not undo it.
  const gui::Point over = window->center_of("tabs");
  window->simulate_scroll(over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, 20000}});
  draw();
  act([](auto&, auto&, auto& cx) { cx.notify(); });
  EXPECT_FALSE(active_tab_in_view());
  act([](auto& o, auto& w, auto& cx) { workspace::tabs::cycle_tab(o, -1, w, cx); });
  EXPECT_TRUE(active_tab_in_view());
}

TEST_F(TabStripTest, TheRowsOfAStackShowTheirTitles) {
  const auto files = start_with_files(3);
  const auto stack = open_stacked(files[0], files[1]);
  ASSERT_TRUE(stack);
  const auto& [a, b] = *stack;
  draw();
  ASSERT_TRUE(window->bounds_of("tab-stack-bar"));
  for (const auto& [tab, name] : {std::pair{a, files[0]}, std::pair{b, files[1]}}) {
    const auto row = window->bounds_of("tab-stack-" + std::to_string(tab.id()));
    ASSERT_TRUE(row) << name.filename();
    const auto texts = texts_inside(window->window(), *row);
    EXPECT_NE(std::find(texts.begin(), texts.end(), name.filename().string()), texts.end())
        << name.filename() << " is drawn whole in its row";
  }
}

// Typing in a stacked editor leaves the window's content to replay, as it does for an
// editor alone; a change a row of the stack bar shows (the modified mark, at the first
// key) draws it anew, and the row then shows the mark.
TEST_F(TabStripTest, TypingInAStackedEditorRedrawsTheStackBarOnlyForWhatItsRowsShow) {
  const auto files = start_with_files(2);
  const auto stack = open_stacked(files[0], files[1]);
  ASSERT_TRUE(stack);
  const workspace::Tab b = stack->second;
  // The tab's entrance ends.
  app->advance_clock(gui::milliseconds(1000));
  draw();
  draw();
  const gui::Window& w = window->window();
  const gui::EntityId content = workspace::overlay_state(ws()).content.id();
  const std::string row = "tab-stack-" + std::to_string(b.id());
  // The modified mark: a small round dot in the row.
  const auto marks = [&] {
    const auto bounds = window->bounds_of(row);
    const float dot = 0.3125f * w.rem_size();
    size_t found = 0;
    for (const auto& p : w.scene().primitives) {
      const auto* q = std::get_if<gui::Quad>(&p.kind);
      if (q && q->background && bounds && bounds->contains(q->bounds.center()) &&
          std::abs(q->bounds.size.width - dot) < 0.5f &&
          std::abs(q->bounds.size.height - dot) < 0.5f)
        ++found;
    }
    return found;
  };
  ASSERT_TRUE(window->bounds_of(row));
  ASSERT_EQ(marks(), 0u);

  uint64_t renders = w.renders_of(content);
  type_into(b, "x");
  draw();
  EXPECT_GT(w.renders_of(content), renders) << "the row shows the editor became modified";
  EXPECT_EQ(marks(), 1u);
  for (const char* key : {"y", "z"}) {
    renders = w.renders_of(content);
    type_into(b, key);
    draw();
    EXPECT_EQ(w.renders_of(content), renders) << "typing " << key << " changes nothing a row shows";
  }
  EXPECT_EQ(marks(), 1u);
}

TEST_F(TabStripTest, JoiningPanesDropsTheSidewaysScrollNoLongerNeeded) {
  write_projects("* " + (dir / "p").string() + "\n");
  const fs::path wide = write("p/wide.txt", std::string(60, 'x') + "\nshort\n");
  const fs::path other = write("p/other.txt", "other\n");
  start();
  open(other);
  auto tab = open(wide);
  ASSERT_TRUE(tab);
  // Split, the pane is too narrow for the line: the cursor at its end scrolls it.
  act([](auto& o, auto& w, auto& cx) {
    workspace::tabs::split_active(o, workspace::SplitDirection::Right, w, cx);
  });
  draw();
  tab->update(app->app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    move_cursor(e, {0, 60}, false, cx);
  });
  app->run_until_parked();
  draw();
  draw();
  ASSERT_GT(tab->read(app->app()).scroll_x, 0) << "narrow panes scroll to the line's end";
  act([](auto& o, auto& w, auto& cx) { workspace::tabs::join_panes(o, w, cx); });
  draw();
  draw();
  EXPECT_EQ(tab->read(app->app()).scroll_x, 0) << "the whole line fits the joined pane";
}

// Whatever makes the editor wider (a zoom back, a larger window, the side panel closing),
// once its line fits it shows from column 0, even with the cursor near the right edge.
TEST_F(TabStripTest, AnEditorWithRoomForItsLinesKeepsNoSidewaysScroll) {
  write_projects("* " + (dir / "p").string() + "\n");
  const fs::path file = write("p/wide.txt", "x\n");
  using Step = std::function<void()>;
  const auto zoom = [&](int by) {
    act([&](auto& o, auto& w, auto& cx) {
      for (int i = 0; i < 3; ++i) workspace::change_zoom(o, by, false, w, cx);
    });
  };
  const auto size = [&](float width) { window->platform().size_ = {width, 800}; };
  const auto side_panel = [&] {
    act([](auto& o, auto&, auto& cx) { workspace::toggle_workspace(o, cx); });
    app->advance_clock(std::chrono::milliseconds(400));
  };
  struct Case {
    const char* name;
    Step wide, narrow, widen;
  };
  const Case cases[] = {
      {"zoom", [] {}, [&] { zoom(10); }, [&] { zoom(-10); }},
      {"window", [] {}, [&] { size(900); }, [&] { size(1200); }},
      {"side panel", side_panel, side_panel, side_panel},
  };
  for (const Case& c : cases) {
    start();
    auto tab = open(file);
    ASSERT_TRUE(tab);
    c.wide();
    draw();
    draw();
    // A line three columns shorter than the view, the cursor at its end.
    const editor::TextAreaLayout& l = *tab->read(app->app()).layout;
    const float s = window->window().rem_size() / 16;
    const auto fit =
        static_cast<size_t>((l.bounds.right() - l.text_origin_x - 12 * s) / l.char_width);
    tab->update(app->app(), [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
      replace_all_text(e, std::string(fit - 3, 'x') + "\n", cx);
      move_cursor(e, {0, fit - 3}, false, cx);
    });
    draw();
    ASSERT_EQ(tab->read(app->app()).scroll_x, 0) << c.name;
    c.narrow();
    draw();
    // The cursor put at the line's end again scrolls the narrower view to it.
    tab->update(app->app(), [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
      move_cursor(e, {0, 0}, false, cx);
      move_cursor(e, {0, fit - 3}, false, cx);
    });
    draw();
    draw();
    ASSERT_GT(tab->read(app->app()).scroll_x, 0) << c.name << ": narrower, the line scrolls";
    c.widen();
    draw();
    draw();
    EXPECT_EQ(tab->read(app->app()).scroll_x, 0) << c.name << ": the line fits again";
  }
}

}  // namespace

// With a hundred tabs the strip lays out the tabs near its view, and whatever moves the
// view (opening, the wheel, a zoom, a wider window, a switch far along, closing many)
// finds every tab it shows laid out and its title drawn in the one frame the step draws:
// a tab switch draws one frame and then only presents its fade.
TEST_F(TabStripTest, AStripOfManyTabsLaysOutThoseInViewAndDrawsEveryOneItShows) {
  const auto files = start_with_files(100);
  act([&](auto& o, auto& w, auto& cx) {
    for (const auto& f : files) workspace::open_path(o, f, w, cx);
  });
  const auto laid_out = [&] {
    size_t n = 0;
    for (const auto& t : workspace::active(ws())->tabs)
      n += window->bounds_of(tab_id(t)).has_value();
    return n;
  };
  // Every tab whose place in the strip meets the strip's view is laid out and titled.
  const auto every_shown_tab_drawn = [&](const char* step) {
    const auto strip = window->bounds_of("tabs");
    ASSERT_TRUE(strip) << step;
    const auto& tabs = workspace::active(ws())->tabs;
    const auto at = std::find(tabs.begin(), tabs.end(), *active_editor(ws()));
    ASSERT_NE(at, tabs.end()) << step;
    ASSERT_TRUE(window->bounds_of(tab_id(*at))) << step << ": the active tab is laid out";
    // The tabs stand a stride apart, as two neighbours laid out show; the places of those
    // not built follow from it.
    size_t a = 0;
    while (a + 1 < tabs.size() &&
           !(window->bounds_of(tab_id(tabs[a])) && window->bounds_of(tab_id(tabs[a + 1]))))
      ++a;
    ASSERT_LT(a + 1, tabs.size()) << step << ": two neighbours are laid out";
    const size_t b = a + 1;
    const auto here = window->bounds_of(tab_id(tabs[a]));
    const auto there = window->bounds_of(tab_id(tabs[b]));
    const float stride = (there->left() - here->left()) / (float(b) - float(a));
    size_t shown = 0;
    for (size_t i = 0; i < tabs.size(); ++i) {
      const float left = here->left() + stride * (float(i) - float(a));
      if (left >= strip->right() || left + here->size.width <= strip->left()) continue;
      const auto bounds = window->bounds_of(tab_id(tabs[i]));
      ASSERT_TRUE(bounds) << step << ": tab " << i << " is in view but not laid out";
      EXPECT_NEAR(bounds->left(), left, 0.5f) << step << ": tab " << i;
      if (bounds->left() < strip->left() || bounds->right() > strip->right()) continue;
      ++shown;
      const std::string name = tabs[i].read(app->app()).path->filename().string();
      const auto texts = texts_inside(window->window(), bounds->intersect(*strip));
      // So many tabs narrow to their minimum: the title shows its start, cut with "…".
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                              [&](const std::string& t) {
                                return t.size() > 3 && t.ends_with("\u2026") &&
                                       name.starts_with(t.substr(0, t.size() - 3));
                              }))
          << step << ": the title of tab " << i << " (" << name << ") is drawn";
    }
    EXPECT_GE(shown, 3u) << step;
  };
  // A step and the one frame it draws.
  const auto once = [&](const std::function<void(workspace::Orvane&, gui::Window&, Cx&)>& fn) {
    root.update(app->app(), [&](workspace::Orvane& o, Cx& cx) { fn(o, window->window(), cx); });
    window->window().draw();
  };
  every_shown_tab_drawn("the last tab opened");
  EXPECT_LT(laid_out(), files.size() / 2) << "tabs far from the view are not laid out";
  EXPECT_LT(workspace::tabs::state(ws()).tab_strips.at(std::nullopt).scroll.child_bounds().size(),
            files.size() / 2)
      << "nothing is built of the tabs far from the view, not even their places";

  const gui::Point over = window->center_of("tabs");
  window->simulate_scroll(over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, 100000}});
  window->window().draw();
  every_shown_tab_drawn("scrolled to the start");
  window->simulate_scroll(over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, -9000}});
  window->window().draw();
  every_shown_tab_drawn("scrolled into the middle");
  once([](auto& o, auto& w, auto& cx) { workspace::change_zoom(o, 10, false, w, cx); });
  every_shown_tab_drawn("zoomed in");
  once([](auto& o, auto& w, auto& cx) { workspace::change_zoom(o, -10, false, w, cx); });
  every_shown_tab_drawn("zoomed back");
  window->platform().size_ = {2400, 800};
  window->window().draw();
  every_shown_tab_drawn("a wider window");
  once([](auto& o, auto& w, auto& cx) { workspace::tabs::cycle_tab(o, 1, w, cx); });
  every_shown_tab_drawn("the next tab, wrapping to the first");
  once([](auto& o, auto& w, auto& cx) { workspace::tabs::cycle_tab(o, -1, w, cx); });
  every_shown_tab_drawn("the previous tab, wrapping to the last");
  // With the first tab active and the strip wheeled to its end, the far end closes: the
  // strip shortens under its view.
  once([](auto& o, auto& w, auto& cx) { workspace::tabs::cycle_tab(o, 1, w, cx); });
  window->simulate_scroll(over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, -100000}});
  window->window().draw();
  every_shown_tab_drawn("scrolled to the end");
  once([](auto& o, auto& w, auto& cx) {
    for (int i = 0; i < 40; ++i) workspace::tabs::close_tab(o, active(o)->tabs.back(), w, cx);
  });
  every_shown_tab_drawn("forty tabs closed at the end");
  // From the start of the strip, the extensions page's tab, after the file tabs, is shown.
  window->simulate_scroll(over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, 100000}});
  window->window().draw();
  once([](auto& o, auto& w, auto& cx) {
    workspace::extensions_page::open_extensions_page(o, w, cx);
  });
  every_shown_tab_drawn("the extensions page shown");
}

// A new tab rises 3/16 rem into place, at any zoom; a tab dragged over another gets its
// insertion marker, which moves 2/16 rem out as it comes in.
TEST_F(TabStripTest, ATabsEntranceAndTheInsertionMarkerScaleWithTheZoom) {
  const auto files = start_with_files(3);
  window->window().set_rem_size(32);
  const auto first = open(files[0]);
  ASSERT_TRUE(first);
  app->advance_clock(gui::milliseconds(1000));
  draw();
  const auto settled = window->bounds_of(tab_id(*first));
  ASSERT_TRUE(settled);
  const auto second = open(files[1]);
  ASSERT_TRUE(second);
  draw();
  const auto entering = window->bounds_of(tab_id(*second));
  ASSERT_TRUE(entering);
  EXPECT_FLOAT_EQ(entering->top(), settled->top() + 6);

  app->advance_clock(gui::milliseconds(1000));
  draw();
  const gui::Bounds target = *window->bounds_of(tab_id(*first));
  const gui::Point grip = window->bounds_of(tab_id(*second))->center();
  window->simulate_mouse_move(grip);
  window->simulate_mouse_down(grip);
  window->simulate_mouse_move({grip.x + 6, grip.y + 1}, gui::MouseButton::Left);
  window->simulate_mouse_move({target.left() + target.size.width * 0.1f, target.center().y},
                              gui::MouseButton::Left);
  draw();
  const auto coming = window->bounds_of("tab-insert-before");
  app->advance_clock(gui::milliseconds(300));
  draw();
  const auto marker = window->bounds_of("tab-insert-before");
  ASSERT_TRUE(coming && marker);
  EXPECT_FLOAT_EQ(coming->left() - marker->left(), 4);
  window->simulate_mouse_up({target.left() + target.size.width * 0.1f, target.center().y});
}

// A tab enters once, from when it first shows in the strip: scrolled out of view and back,
// built anew, it stands in its place at once, while a tab opened then rises into place.
TEST_F(TabStripTest, ATabScrolledBackIntoViewDoesNotEnterAgain) {
  const auto files = start_with_files(100);
  act([&](auto& o, auto& w, auto& cx) {
    for (const auto& f : files) workspace::open_path(o, f, w, cx);
  });
  app->advance_clock(gui::milliseconds(1000));
  draw();
  const auto settled = window->bounds_of(tab_id(*active_editor(ws())));
  ASSERT_TRUE(settled);
  const workspace::Tab middle = workspace::active(ws())->tabs[50];
  const gui::Point over = window->center_of("tabs");
  window->simulate_scroll(over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, 100000}});
  draw();
  draw();
  ASSERT_FALSE(window->bounds_of(tab_id(middle))) << "a tab far from the view is built";
  app->advance_clock(gui::milliseconds(1000));
  draw();
  // Back to where the middle tab stands, a tab and its gap for each tab before it.
  const float stride = settled->size.width + 0.125f * 16;
  window->simulate_scroll(over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, -50 * stride}});
  draw();
  draw();
  const auto back = window->bounds_of(tab_id(middle));
  ASSERT_TRUE(back) << "the tab is built back in view";
  EXPECT_NEAR(back->top(), settled->top(), 0.25f) << "it does not rise into place again";

  const auto added = open(write("p/added.txt", "text\n"));
  ASSERT_TRUE(added);
  draw();
  const auto entering = window->bounds_of(tab_id(*added));
  ASSERT_TRUE(entering);
  EXPECT_GT(entering->top(), settled->top() + 1) << "a tab opened now rises into place";
  app->advance_clock(gui::milliseconds(1000));
  draw();
  EXPECT_NEAR(window->bounds_of(tab_id(*added))->top(), settled->top(), 0.25f);
}

// A session of two tabs restored in a window of 400 by 300 (an 800 by 600 screen at a scale
// of 2): the active tab leads with its start while the strip is narrower than a tab, and
// with the side panel closed both tabs narrow to fit the strip whole. The strip's width
// changes after it first scrolled to the tab, the other way as well: a restore at the
// full width whose window then narrows.
TEST_F(TabStripTest, ARestoredTabStaysInViewAsTheStripNarrowsAndWidens) {
  const fs::path first = write("p/main.go", "package main\n");
  const fs::path active = write("p/backend.go", "package main\n");
  write_projects("* " + (dir / "p").string() + "\n");
  const auto file = [](const fs::path& f) {
    return R"({"path": ")" + f.string() + R"(", "row": 0, "col": 0})";
  };
  const std::string session =
      R"({"zoom": null, "panel_open": null, "assistant_open": null, "projects": [{"root": ")" +
      (dir / "p").string() + R"(", "files": [)" + file(first) + ", " + file(active) +
      R"(], "active_file": ")" + active.string() + R"(", "expanded": []}]})";
  const auto restore = [&](gui::Size size) {
    write("config/orvane-ide/session.json", session);
    window_size = size;
    start();
    app->app().bind_keys(workspace::key_bindings());
    window->platform().scale = 2;
    app->advance_clock(gui::milliseconds(1000));
    draw();
    ASSERT_EQ(workspace::active(ws())->tabs.size(), 2u);
  };
  const auto shown = [&](const workspace::Tab& tab) -> std::optional<std::pair<float, float>> {
    const auto strip = window->bounds_of("tabs");
    const auto b = window->bounds_of(tab_id(tab));
    if (!strip || !b) return std::nullopt;
    return std::pair{std::max(b->left(), strip->left()), std::min(b->right(), strip->right())};
  };
  // The active tab's start (its icon and the start of its title) lies in the strip's view.
  const auto leads_with_its_start = [&]() -> ::testing::AssertionResult {
    draw();
    const auto strip = window->bounds_of("tabs");
    const auto b = window->bounds_of(tab_id(*active_editor(ws())));
    if (!strip || !b) return ::testing::AssertionFailure() << "not drawn";
    if (b->left() >= strip->left() - 0.5f && b->left() + 40 <= strip->right())
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "tab at " << b->left() << ".." << b->right()
                                         << ", strip " << strip->left() << ".." << strip->right();
  };
  const auto ctrl_b = [&] {
    const bool was = workspace::workspace_open(ws());
    window->simulate_keystrokes("secondary-b");
    app->advance_clock(gui::milliseconds(400));
    draw();
    ASSERT_NE(workspace::workspace_open(ws()), was);
  };

  restore({400, 300});
  ASSERT_TRUE(workspace::workspace_open(ws()));
  EXPECT_TRUE(leads_with_its_start()) << "the strip is narrower than a tab";
  ctrl_b();
  EXPECT_TRUE(active_tab_in_view()) << "the side panel closed";
  for (const workspace::Tab& tab : workspace::active(ws())->tabs) {
    const auto b = window->bounds_of(tab_id(tab));
    ASSERT_TRUE(b);
    EXPECT_TRUE(active_tab_in_view());
    EXPECT_GE(b->size.width, 6.875f * 16 - 0.5f);
    EXPECT_LE(b->size.width, 12.5f * 16 + 0.5f);
    const auto seen = shown(tab);
    ASSERT_TRUE(seen);
    EXPECT_NEAR(seen->second - seen->first, b->size.width, 0.5f) << "both tabs fit whole";
  }
  ctrl_b();
  EXPECT_TRUE(leads_with_its_start()) << "the side panel open again";

  restore({1200, 800});
  ASSERT_TRUE(active_tab_in_view());
  window->platform().size_ = {400, 300};
  draw();
  EXPECT_TRUE(leads_with_its_start()) << "the window narrowed after the restore";
}
