// The explorer driven through the window on a temporary project: entries created and
// renamed in the inline name row (with its errors), duplicated, moved by a drag and by
// "Move to…", copied and pasted with the explorer's clipboard, sent to the Trash after
// the question with their tabs closed, and the context menu fading with its last rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "editor/facts.h"
#include "editor/notice.h"
#include "editor/operations.h"
#include "workspace/explorer/explorer_harness.h"
#include "workspace/explorer/root.h"
#include "workspace/explorer/state.h"
#include "workspace/opening.h"
#include "workspace/tabs/root.h"

namespace {

using namespace workspace_test;

TEST_F(ExplorerWindowTest, CreatesAndRenamesInTheNameRowWithItsErrors) {
  write("proj/kept.txt", "k");
  open_project();
  click("explorer-new-file");
  ASSERT_TRUE(workspace::explorer::state(ws()).naming);
  // An empty name, then a taken one: the row stays with the sentence under it.
  click("name-save");
  EXPECT_EQ(naming_error(), "Enter a name.");
  EXPECT_NE(texts_in("explorer-naming").find("Enter a name."), std::string::npos);
  type_name("kept.txt");
  window->simulate_keystrokes("enter");
  frame();
  EXPECT_EQ(naming_error(), "\u201ckept.txt\u201d already exists.");
  type_name("  src/notes.txt ");
  window->simulate_keystrokes("enter");
  frame();
  EXPECT_FALSE(workspace::explorer::state(ws()).naming);
  EXPECT_TRUE(fs::is_regular_file(proj() / "src/notes.txt"));
  EXPECT_EQ(tab_path(0), proj() / "src/notes.txt");
  EXPECT_EQ(workspace::explorer::state(ws()).selection, proj() / "src/notes.txt");
  EXPECT_TRUE(window->bounds_of(row(proj() / "src/notes.txt")));

  // Rename from the menu; the open tab follows the file.
  right_click(row(proj() / "src/notes.txt"));
  menu("Rename\u2026");
  ASSERT_TRUE(workspace::explorer::state(ws()).naming);
  const auto selection =
      workspace::explorer::state(ws()).naming->input.read(app->app()).selection();
  EXPECT_EQ(selection.end - selection.start, 5u);  // "notes", not its extension
  type_name("a/b");
  click("name-save");
  EXPECT_EQ(naming_error(), "\u201ca/b\u201d isn't a valid name.");
  type_name("todo.md");
  click("name-save");
  EXPECT_FALSE(fs::exists(proj() / "src/notes.txt"));
  EXPECT_TRUE(fs::exists(proj() / "src/todo.md"));
  EXPECT_EQ(tab_path(0), proj() / "src/todo.md");
  // Escape in the input closes the row and leaves the explorer focused.
  window->simulate_keystrokes("secondary-shift-n");
  frame();
  ASSERT_TRUE(workspace::explorer::state(ws()).naming);
  window->simulate_keystrokes("escape");
  frame();
  EXPECT_FALSE(workspace::explorer::state(ws()).naming);
  EXPECT_TRUE(workspace::explorer::state(ws()).focus.is_focused(window->window()));
}

TEST_F(ExplorerWindowTest, DuplicatesMovesCopiesAndPastes) {
  write("proj/a.txt", "a");
  fs::create_directories(dir / "proj/dest");
  fs::create_directories(dir / "proj/far");
  open_project();
  right_click(row(proj() / "a.txt"));
  menu("Duplicate");
  EXPECT_EQ(read(proj() / "a copy.txt"), "a");

  // A drag onto a folder moves the entry there; its tab follows.
  ASSERT_TRUE(window->click_element(row(proj() / "a.txt")));
  frame();
  EXPECT_EQ(tab_path(0), proj() / "a.txt");
  drag(row(proj() / "a.txt"), row(proj() / "dest"));
  EXPECT_TRUE(fs::exists(proj() / "dest/a.txt"));
  EXPECT_FALSE(fs::exists(proj() / "a.txt"));
  EXPECT_EQ(tab_path(0), proj() / "dest/a.txt");
  EXPECT_TRUE(active(ws())->expanded.contains(proj() / "dest"));

  // "Move to…" with the folder picker.
  right_click(row(proj() / "a copy.txt"));
  menu("Move to\u2026");
  ASSERT_EQ(platform().path_prompts.size(), 1u);
  EXPECT_EQ(platform().path_prompt_options.back().prompt, "Move Here");
  platform().path_prompts.front().send({proj() / "far"});
  platform().path_prompts.pop_front();
  frame();
  EXPECT_TRUE(fs::exists(proj() / "far/a copy.txt"));

  // Copy and paste twice into the same folder: two " copy" names; the clipboard stays.
  right_click(row(proj() / "dest/a.txt"));
  window->simulate_keystrokes("escape secondary-c");
  frame();
  ASSERT_TRUE(workspace::explorer::state(ws()).clipboard);
  EXPECT_EQ(workspace::explorer::state(ws()).clipboard->path, proj() / "dest/a.txt");
  right_click(row(proj() / "far"));
  EXPECT_EQ(workspace::explorer::state(ws()).selection, proj() / "far");
  window->simulate_keystrokes("escape secondary-v secondary-v");
  frame();
  // "a copy.txt" came here by "Move to…", so the second paste takes the next name.
  EXPECT_EQ(read(proj() / "far/a.txt"), "a");
  EXPECT_EQ(read(proj() / "far/a copy 2.txt"), "a");
  EXPECT_TRUE(workspace::explorer::state(ws()).clipboard);

  // A cut folder pasted into itself is refused with the dialog; the clipboard stays.
  right_click(row(proj() / "far"));
  window->simulate_keystrokes("escape secondary-x");
  frame();
  window->simulate_keystrokes("secondary-v");
  frame();
  auto refused = answer(0);
  EXPECT_EQ(refused.message, "Can't move this item");
  EXPECT_EQ(refused.detail, "A folder can't be moved into itself.");
  EXPECT_EQ(refused.buttons, std::vector<std::string>{"OK"});
  EXPECT_TRUE(workspace::explorer::state(ws()).clipboard);
  // Pasted into another folder: moved once, the clipboard empties.
  right_click(row(proj() / "dest"));
  window->simulate_keystrokes("escape secondary-v");
  frame();
  EXPECT_TRUE(fs::is_directory(proj() / "dest/far"));
  EXPECT_FALSE(workspace::explorer::state(ws()).clipboard);
}

TEST_F(ExplorerWindowTest, TrashAsksFirstAndClosesTheTabsInside) {
  env.set("XDG_DATA_HOME", (dir / "data").string());
  write("proj/lib/one.txt", "1");
  write("proj/lib/two.txt", "2");
  open_project();
  auto one = open(proj() / "lib/one.txt");
  auto two = open(proj() / "lib/two.txt");
  type_into(*one, "x");
  type_into(*two, "y");
  frame();
  right_click(row(proj() / "lib"));
  menu("Delete");
  auto question = answer(1);  // Cancel
  EXPECT_EQ(question.message, "Move \u201clib\u201d to the Trash?");
  EXPECT_EQ(question.detail,
            "2 open file(s) have unsaved changes that will be lost. You can recover the saved "
            "files from the Trash.");
  EXPECT_EQ(question.buttons, (std::vector<std::string>{"Move to Trash", "Cancel"}));
  EXPECT_TRUE(fs::exists(proj() / "lib"));
  EXPECT_EQ(active(ws())->tabs.size(), 2u);

  right_click(row(proj() / "lib"));
  window->simulate_keystrokes("escape delete");
  frame();
  answer(0);
  frame();
  EXPECT_FALSE(fs::exists(proj() / "lib"));
  EXPECT_TRUE(active(ws())->tabs.empty());
  EXPECT_EQ(workspace::explorer::state(ws()).selection, proj());
  // The Trash holds it; nothing was deleted for good.
  EXPECT_TRUE(fs::exists(dir / "data/Trash/files/lib/one.txt"));
}

TEST_F(ExplorerWindowTest, TheMenuFadesWithItsLastRows) {
  write("proj/a.txt", "a");
  open_project();
  // The root's menu holds only what applies to the root.
  right_click("explorer-root");
  EXPECT_EQ(menu_labels(),
            (std::vector<std::string>{"New File\u2026", "New Folder\u2026", "Copy Path"}));
  window->simulate_keystrokes("escape");
  settle();
  right_click(row(proj() / "a.txt"));
  const auto rows = menu_labels();
  EXPECT_EQ(rows.size(), 10u);
  // A press outside closes it; it stays drawn, fading, and takes no clicks.
  window->simulate_mouse_down({1100, 700});
  window->simulate_mouse_up({1100, 700});
  frame();
  EXPECT_FALSE(workspace::explorer::state(ws()).menu);
  EXPECT_EQ(menu_labels(), rows);
  app->advance_clock(gui::milliseconds(65));
  frame();
  EXPECT_EQ(menu_labels(), rows);
  click("explorer-menu-item-6");  // "Duplicate" while fading: nothing happens
  EXPECT_FALSE(fs::exists(proj() / "a copy.txt"));
  app->advance_clock(gui::milliseconds(70));
  frame();
  EXPECT_TRUE(menu_labels().empty());
}

}  // namespace

namespace {

TEST_F(ExplorerWindowTest, BuildsOnlyTheRowsNearTheViewInALongTree) {
  for (int n : {299, 300}) {
    SCOPED_TRACE(n);
    fs::remove_all(dir / "proj");
    for (int i = 0; i < n; ++i) write("proj/f" + std::to_string(1000 + i), "");
    open_project();
    frame();  // the second frame windows the rows from the first one's layout
    const fs::path last = proj() / ("f" + std::to_string(1000 + n - 1));
    EXPECT_TRUE(window->bounds_of(row(proj() / "f1000")));
    EXPECT_EQ(window->bounds_of(row(last)).has_value(), n == 299);
    if (n == 300) {
      // Scrolling to the end still reaches the last row.
      for (int i = 0; i < 20; ++i) {
        window->simulate_scroll(at("explorer"),
                                gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, -800}});
        frame();
      }
      EXPECT_TRUE(window->bounds_of(row(last)));
      EXPECT_FALSE(window->bounds_of(row(proj() / "f1000")));
    }
  }
}

// While a folder of a long tree opens or closes, and while a name is typed in it, the tree
// builds the rows near the view: every row the view shows is built, with no gap, and the
// list grows and shrinks with the folder's rows, not at once.
TEST_F(ExplorerWindowTest, ALongTreeBuildsTheRowsNearTheViewWhileAFolderMovesOrANameIsTyped) {
  for (int i = 0; i < 300; ++i) write("proj/big/f" + std::to_string(100 + i), "");
  for (int i = 0; i < 600; ++i) write("proj/f" + std::to_string(1000 + i), "");
  open_project();
  frame();
  // The rows in their order with "big" open.
  std::vector<fs::path> rows{proj() / "big"};
  for (int i = 0; i < 300; ++i) rows.push_back(proj() / "big" / ("f" + std::to_string(100 + i)));
  for (int i = 0; i < 600; ++i) rows.push_back(proj() / ("f" + std::to_string(1000 + i)));
  const auto content = [&] {
    return workspace::explorer::state(ws()).scroll.content_size().height;
  };
  const auto check = [&](const std::string& step) {
    const auto view = window->bounds_of("explorer");
    ASSERT_TRUE(view) << step;
    size_t built = 0;
    std::optional<size_t> first, last;
    for (size_t k = 0; k < rows.size(); ++k) {
      const auto b = window->bounds_of(row(rows[k]));
      if (!b) continue;
      ++built;
      if (b->bottom() <= view->top() || b->top() >= view->bottom()) continue;
      if (!first) first = k;
      last = k;
    }
    EXPECT_LT(built, rows.size() / 2) << step;
    ASSERT_TRUE(first && last) << step << ": no row in view";
    for (size_t k = *first; k <= *last; ++k)
      EXPECT_TRUE(window->bounds_of(row(rows[k]))) << step << ": row " << k << " is not built";
    if (*last + 1 < rows.size())
      EXPECT_GE(window->bounds_of(row(rows[*last]))->bottom(), view->bottom() - 0.5f)
          << step << ": the rows end before the view does";
  };
  const float closed = content();
  click(row(proj() / "big"));
  app->advance_clock(gui::milliseconds(100));
  frame();
  check("opening");
  const float opening = content();
  EXPECT_GT(opening, closed + 24) << "the open rows take part of their height";
  EXPECT_LT(opening, closed + 300 * 24 - 24) << "and not yet all of it";
  settle();
  EXPECT_NEAR(content(), closed + 300 * 24, 0.5f);

  // Scrolled into the folder's rows, it closes: they shrink together.
  window->simulate_scroll(at("explorer"), gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, -3000}});
  frame();
  check("open, scrolled into it");
  act([&](auto& o, auto& w, auto& cx) {
    workspace::explorer::activate_explorer_entry(o, proj() / "big", true, w, cx);
  });
  app->advance_clock(gui::milliseconds(40));
  frame();
  check("closing");
  EXPECT_GT(content(), closed + 24);
  EXPECT_LT(content(), closed + 300 * 24 - 24);
  settle();
  EXPECT_NEAR(content(), closed, 0.5f);

  // A new name typed for the folder's first file, at the top of the tree.
  act([&](auto& o, auto& w, auto& cx) {
    workspace::explorer::activate_explorer_entry(o, proj() / "big", true, w, cx);
  });
  settle();
  window->simulate_scroll(at("explorer"), gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, 100000}});
  frame();
  act([&](auto& o, auto& w, auto& cx) {
    workspace::explorer::state(o).selection = proj() / "big" / "f100";
    workspace::explorer::rename_selected_entry(o, w, cx);
  });
  settle();
  ASSERT_TRUE(workspace::explorer::state(ws()).naming);
  window->simulate_input("renamed");
  frame();
  EXPECT_TRUE(window->bounds_of("explorer-naming"));
  rows.erase(rows.begin() + 1);  // the named row shows the input instead
  check("naming");
  // Scrolled far from it, the row being named is still built: it holds the keys.
  window->simulate_scroll(at("explorer"), gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, -6000}});
  frame();
  EXPECT_TRUE(window->bounds_of("explorer-naming"));
}

// A tab switch draws the tree again only when a row in view is the file left or the file
// shown; a change to the tree made with the switch, or a scroll to the rows out of view,
// still draws it, for the file then active.
TEST_F(ExplorerWindowTest, ATabSwitchDrawsTheTreeAgainOnlyForTheRowsInView) {
  for (int i = 0; i < 100; ++i) write("proj/f" + std::to_string(1000 + i), "");
  open_project();
  for (const char* name : {"f1098", "f1099", "f1000"}) {
    act([&](auto& o, auto& w, auto& cx) { workspace::open_path(o, proj() / name, w, cx); });
    settle();
  }
  const gui::EntityId tree = workspace::explorer::state(ws()).view.id();
  const auto switch_to = [&](size_t tab) {
    const uint64_t before = window->window().renders_of(tree);
    act([&](auto& o, auto& w, auto& cx) { workspace::tabs::activate_tab(o, tab, w, cx); });
    settle();
    return window->window().renders_of(tree) > before;
  };
  EXPECT_TRUE(switch_to(1));   // from f1000, in view, to f1099
  EXPECT_FALSE(switch_to(0));  // to f1098: neither is in view
  EXPECT_TRUE(switch_to(2));   // to f1000
  EXPECT_EQ(workspace::explorer::state(ws()).drawn_active_file,
            std::optional<fs::path>(proj() / "f1000"));
  EXPECT_TRUE(switch_to(1));
  // A selection made in the same update as the switch is drawn.
  const uint64_t before = window->window().renders_of(tree);
  act([&](auto& o, auto& w, auto& cx) {
    workspace::explorer::state(o).selection = proj() / "f1001";
    cx.notify();
    workspace::tabs::activate_tab(o, 0, w, cx);
  });
  settle();
  EXPECT_GT(window->window().renders_of(tree), before);
  EXPECT_FALSE(switch_to(1));
  // Scrolled to the end, the tree is drawn for the file now active.
  for (int i = 0; i < 10; ++i) {
    window->simulate_scroll(at("explorer"), gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, -800}});
    frame();
  }
  EXPECT_EQ(workspace::explorer::state(ws()).drawn_active_file,
            std::optional<fs::path>(proj() / "f1099"));
  EXPECT_TRUE(switch_to(0));  // both in view now
}

// The first frame has no layout to window the rows from: a huge folder still builds only
// the rows a window can show and the margin, with the spacer keeping the full height.
TEST_F(ExplorerWindowTest, TheFirstFrameOfAHugeFolderBuildsAScreenfulOfRows) {
  constexpr int kFiles = 3000;
  for (int i = 0; i < kFiles; ++i) write("proj/f" + std::to_string(10000 + i), "");
  app = std::make_unique<gui::test::TestApp>();
  app->app().set_asset_source(ui::asset_source());
  gui::WindowOptions options;
  options.bounds = gui::Bounds{{0, 0}, {1200, 800}};
  auto opened = app->app().open_window(options, [&](gui::Window& w, gui::App& a) {
    root = a.create<workspace::Orvane>([&](Cx& cx) { return workspace::Orvane(proj(), w, cx); });
    return gui::AnyView(root);
  });
  ASSERT_TRUE(opened.ok());
  gui::Window& first = **opened;
  first.draw();  // that frame alone, without the ones its entrances ask for
  EXPECT_TRUE(first.element_bounds(row(proj() / "f10000")));
  EXPECT_TRUE(first.element_bounds(row(proj() / "f10040")));
  EXPECT_FALSE(first.element_bounds(row(proj() / "f10200")));
  EXPECT_FALSE(first.element_bounds(row(proj() / ("f" + std::to_string(10000 + kFiles - 1)))));
  EXPECT_GE(workspace::explorer::state(ws()).scroll.content_size().height, kFiles * 24.0f);
}

// A wheel step under a still pointer is one frame, and in it the row that moved under the
// pointer shows its hover.
TEST_F(ExplorerWindowTest, AWheelStepIsOneFrameWithTheHoverOfTheRowNowUnderThePointer) {
  for (int i = 0; i < 100; ++i) write("proj/f" + std::to_string(1000 + i), "");
  open_project();
  frame();
  const gui::Bounds first = *window->bounds_of(row(proj() / "f1010"));
  const gui::Point pointer{first.right() - 6, first.center().y};
  window->simulate_mouse_move(pointer);
  frame();
  ASSERT_EQ(window->pixel(pointer) & 0xffffff, 0x232323u);
  const int presented = window->platform().presented;
  window->simulate_scroll(pointer,
                          gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, -first.size.height * 3}});
  EXPECT_EQ(window->platform().presented, presented + 1);
  const auto now = window->bounds_of(row(proj() / "f1013"));
  ASSERT_TRUE(now);
  EXPECT_TRUE(now->contains(pointer));
  EXPECT_EQ(window->pixel(pointer) & 0xffffff, 0x232323u);
  const gui::Bounds left = *window->bounds_of(row(proj() / "f1010"));
  EXPECT_NE(window->pixel({left.right() - 6, left.center().y}) & 0xffffff, 0x232323u);
}

// Shaped lines outlive the frame: the tree drawn again, and rows that scroll out of view
// and back, shape no text.
TEST_F(ExplorerWindowTest, DrawingTheSameTreeAgainShapesNothing) {
  for (int i = 0; i < 400; ++i) write("proj/f" + std::to_string(1000 + i), "");
  open_project();
  frame();
  auto& text = app->app().text_system();
  auto redraw = [&] {
    root.update(app->app(), [](workspace::Orvane& o, Cx& cx) {
      workspace::explorer::state(o).view.update(cx.app(), [](auto&, auto& vcx) { vcx.notify(); });
      cx.notify();
    });
    frame();
  };
  redraw();
  size_t shaped = text.shaped_count();
  redraw();
  EXPECT_EQ(text.shaped_count(), shaped);
  const gui::Point over = at("explorer");
  for (float step : {-2400.f, 2400.f}) {  // far enough that the first rows are not built
    window->simulate_scroll(over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, step}});
    frame();
    if (step < 0) {
      EXPECT_FALSE(window->bounds_of(row(proj() / "f1000")));
      shaped = text.shaped_count();
    }
  }
  EXPECT_TRUE(window->bounds_of(row(proj() / "f1000")));
  EXPECT_EQ(text.shaped_count(), shaped);
}

TEST_F(ExplorerWindowTest, ListsFoldersAgainInTheBackgroundOnlyWhenTheyChanged) {
  write("proj/a.txt", "");
  open_project();
  const auto listing = [&] { return ws().dir_cache.at(proj()); };
  const workspace::Listing before = listing();
  app->advance_clock(workspace::Orvane::kTreeRefreshInterval);
  frame();
  EXPECT_EQ(listing().get(), before.get());  // unchanged: the same listing is kept
  write("proj/b.txt", "");
  app->advance_clock(workspace::Orvane::kTreeRefreshInterval);
  frame();
  EXPECT_NE(listing().get(), before.get());
  EXPECT_TRUE(window->bounds_of(row(proj() / "b.txt")));
}

// Names that are not UTF-8 or hold control characters are rows of one line, and the
// rename and the open act on the file's real bytes.
TEST_F(ExplorerWindowTest, NamesThatAreNotPlainTextAreRowsOfOneLineThatActOnTheRealFile) {
  const fs::path bad = write("proj/bad\xff.txt", "b");
  const fs::path two = write("proj/two\nlines.txt", "t");
  open_project();
  EXPECT_EQ(texts_in(row(bad)), "bad\xef\xbf\xbd.txt");
  EXPECT_EQ(texts_in(row(two)), "two\\nlines.txt");

  // Offered as shown and saved untouched, the name stays as it was on disk.
  right_click(row(bad));
  menu("Rename\u2026");
  ASSERT_TRUE(workspace::explorer::state(ws()).naming);
  EXPECT_EQ(workspace::explorer::state(ws()).naming->input.read(app->app()).text().str(),
            "bad\xef\xbf\xbd.txt");
  click("name-save");
  EXPECT_FALSE(workspace::explorer::state(ws()).naming);
  EXPECT_EQ(read(bad), "b");
  right_click(row(bad));
  menu("Rename\u2026");
  type_name("good.txt");
  click("name-save");
  EXPECT_FALSE(fs::exists(bad));
  EXPECT_EQ(read(proj() / "good.txt"), "b");

  click(row(two));
  ASSERT_EQ(tab_path(0), two);
  EXPECT_EQ(editor::buffer_of(active(ws())->tabs[0].read(app->app())).text(), "t");
}

// A flat folder of many files shown at rest: the passes of the refresh loop look at the
// folder's stamp and read nothing, until a file comes.
TEST_F(ExplorerWindowTest, AFlatFolderAtRestIsNotListedAgainWhileItHasNotChanged) {
  fs::create_directories(proj());
  for (int i = 0; i < 2000; ++i) std::ofstream(proj() / ("f" + std::to_string(i)));
  fs::last_write_time(proj(), fs::file_time_type::clock::now() - std::chrono::hours(1));
  open_project();
  app->advance_clock(workspace::Orvane::kTreeRefreshInterval);
  frame();
  const size_t listed = workspace::folders_listed();
  for (int pass = 0; pass < 6; ++pass) {
    app->advance_clock(workspace::Orvane::kTreeRefreshInterval);
    frame();
  }
  EXPECT_EQ(workspace::folders_listed(), listed);
  write("proj/new.txt", "");
  app->advance_clock(workspace::Orvane::kTreeRefreshInterval);
  frame();
  EXPECT_GT(workspace::folders_listed(), listed);
  EXPECT_EQ(ws().dir_cache.at(proj())->size(), 2001u);
}

}  // namespace

namespace {

TEST_F(ExplorerWindowTest, FoldersGrowInOneAfterAnotherAndShrinkTogether) {
  for (int i = 0; i < 30; ++i) write("proj/big/f" + std::to_string(10 + i), "");
  write("proj/z.txt", "");
  open_project();
  const auto below = [&] { return at(row(proj() / "z.txt")).y - at(row(proj() / "big")).y; };
  const float closed = below();
  click(row(proj() / "big"));
  EXPECT_TRUE(active(ws())->expanded.contains(proj() / "big"));
  EXPECT_NEAR(below(), closed, 0.5f);  // nothing has grown yet
  // At 140 ms the first child is nearly in, the eleventh only starts.
  app->advance_clock(gui::milliseconds(140));
  frame();
  const float middle = below();
  EXPECT_GT(middle, closed + 10 * 24 * 0.5f);
  EXPECT_LT(middle, closed + 30 * 24);
  app->advance_clock(gui::milliseconds(240));
  frame();
  EXPECT_FALSE(workspace::explorer::state(ws()).animation);
  EXPECT_NEAR(below(), closed + 30 * 24, 0.5f);
  // Closing: every row shrinks at once, and after 160 ms they are gone.
  click(row(proj() / "big"));
  EXPECT_NEAR(below(), closed + 30 * 24, 0.5f);
  app->advance_clock(gui::milliseconds(48));
  frame();
  EXPECT_LT(below(), closed + 30 * 24 * 0.3f);
  app->advance_clock(gui::milliseconds(150));
  frame();
  EXPECT_FALSE(window->bounds_of(row(proj() / "big/f10")));
  EXPECT_NEAR(below(), closed, 0.5f);
}

}  // namespace

namespace {

TEST_F(ExplorerWindowTest, SavedLinesAreFoundAgainAfterAnEditAboveAndARename) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
  write("proj/notes.txt", text);
  open_project();
  EXPECT_TRUE(window->bounds_of("saved-header"));
  auto tab = open(proj() / "notes.txt");
  ASSERT_TRUE(tab);
  tab->update(app->app(), [](editor::Editor& e, auto& cx) { editor::select_lines(e, 11, 19, cx); });
  frame();
  window->simulate_keystrokes("secondary-alt-s");
  frame();
  settle();  // the new entry's group grows in
  ASSERT_EQ(active(ws())->groups.size(), 1u);
  const auto& group = active(ws())->groups[0];
  EXPECT_EQ(group.name, "Saved");
  ASSERT_EQ(group.items.size(), 1u);
  EXPECT_EQ(group.items[0].lines, std::pair(uint64_t{11}, uint64_t{19}));
  EXPECT_EQ(editor::notice_of(tab->read(app->app()))->text,
            "Saved notes.txt:12\u201320 to \u201cSaved\u201d");
  EXPECT_TRUE(window->bounds_of("saved-item-0-0"));

  // Three lines typed above: opening the entry selects the moved lines and keeps them.
  tab->update(app->app(), [](editor::Editor& e, auto& cx) {
    editor::move_cursor(e, text::BufferPos{0, 0}, false, cx);
  });
  type_into(*tab, "a\nb\nc\n");
  frame();
  click("saved-item-0-0");
  EXPECT_EQ(editor::selected_lines(tab->read(app->app())), std::pair(size_t{14}, size_t{22}));
  EXPECT_EQ(active(ws())->groups[0].items[0].lines, std::pair(uint64_t{14}, uint64_t{22}));

  // Renamed in the explorer: the entry follows, in memory and in saved.json.
  right_click(row(proj() / "notes.txt"));
  menu("Rename\u2026");
  type_name("kept.txt");
  window->simulate_keystrokes("enter");
  frame();
  EXPECT_EQ(active(ws())->groups[0].items[0].path, "kept.txt");
  EXPECT_NE(read(config() / "saved.json").find("\"kept.txt\""), std::string::npos);
  EXPECT_EQ(tab_path(0), proj() / "kept.txt");
}

}  // namespace

namespace {

using namespace workspace_test;

// Where ".md" starts in each painted text that is exactly `name`, as a share of the
// text's width: near 1 when the name reads in file order, near 0 when it turned around.
std::vector<float> extension_places(const gui::Window& w, const std::string& name) {
  std::vector<float> places;
  const size_t dot = name.rfind('.');
  for (const auto& p : w.scene().primitives) {
    const auto* t = std::get_if<gui::TextPrim>(&p.kind);
    if (!t || !t->wrapped || t->wrapped->text != name || t->wrapped->width <= 0) continue;
    const auto at = t->wrapped->position_for_index(dot + 1, t->line_height);
    if (at) places.push_back(at->x / t->wrapped->width);
  }
  return places;
}

TEST_F(ExplorerWindowTest, ANameInAHebrewScriptKeepsItsExtensionLastInTheTreeTabAndPalette) {
  const std::string name = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD.md";
  write("proj/" + name, "# hi\n");
  open_project();
  ASSERT_TRUE(open(proj() / name));
  settle();
  // The explorer row and the tab.
  auto places = extension_places(window->window(), name);
  ASSERT_GE(places.size(), 2u);
  for (float at : places) EXPECT_GT(at, 0.6f);
  window->simulate_keystrokes("ctrl-p");
  settle();
  places = extension_places(window->window(), name);
  ASSERT_GE(places.size(), 3u);  // and the palette's row
  for (float at : places) EXPECT_GT(at, 0.6f);
}

// The root row shows the project's own picture, not the icon its folder's name would
// give a folder in the tree: a project called "src" keeps the root's orange.
TEST_F(ExplorerWindowTest, TheRootRowShowsTheRootsIconWhateverTheFolderIsCalled) {
  fs::create_directories(dir / "src");
  window.reset();
  root = {};
  app = std::make_unique<gui::test::TestApp>();
  app->app().set_asset_source(ui::asset_source());
  workspace::init(app->app());
  open_root(dir / "src");
  frame();
  settle();
  const auto near = [](uint32_t pixel, uint32_t rgb) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > 6) return false;
    return true;
  };
  const auto count = [&](uint32_t rgb) {
    const auto pixels = window->pixels(*window->bounds_of("explorer-root"));
    return std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) { return near(p, rgb); });
  };
  EXPECT_GT(count(0xD47A5A), 20);  // the root picture's front
  EXPECT_EQ(count(0x64B5F6), 0);   // the "src" folder's blue
}

// Hiding the side panel and showing it again leaves the tree as it was: its rows show,
// and a click on one opens its file, at a small window and a large one.
TEST_F(ExplorerWindowTest, TheTreeShowsAndTakesClicksAfterTheSidePanelHidesAndShows) {
  for (const char* name : {"main.c", "util.c", "README.md"}) write(fs::path("proj") / name, "x\n");
  for (const gui::Size size : {gui::Size{400, 300}, gui::Size{1280, 800}}) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    window_size = size;
    open_project();
    const std::string file = row(proj() / "main.c");
    // Pixels of the row other than its background: its icon and its name.
    const auto inked = [&] {
      const auto b = window->bounds_of(file);
      if (!b) return 0l;
      const auto pixels = window->pixels(*b);
      return static_cast<long>(
          std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) { return p != pixels[0]; }));
    };
    const long shown = inked();
    ASSERT_GT(shown, 50);
    for (int i = 0; i < 2; ++i) {
      window->simulate_keystrokes("secondary-b");
      for (int ms = 0; ms < 400; ms += 16) {
        app->advance_clock(gui::milliseconds(16));
        frame();
      }
    }
    ASSERT_TRUE(ws().workspace_open);
    EXPECT_EQ(inked(), shown);
    click(file);
    EXPECT_EQ(tab_path(0), std::optional<fs::path>(proj() / "main.c"));
  }
}

}  // namespace
