// The workspace's project search, project-wide replace and edits across files on
// temporary projects: the 140 ms debounce and the cancelling of superseded searches on
// the manual clock, opening a result, the confirmation and the replace in open tabs
// (undoable) and on disk (mode and line ends kept, nothing outside the roots), and a
// language server's rename landing in open and unopened files.
#include <sys/stat.h>

#include <chrono>

#include <gtest/gtest.h>

#include "editor/facts.h"
#include "editor/notice.h"
#include "editor/operations.h"
#include "editor/painted_texts.h"
#include "lsp/server.h"
#include "workspace/orvane.h"
#include "workspace/orvane_overlays.h"
#include "workspace/orvane_projects.h"
#include "workspace/palette/root.h"
#include "workspace/project_search/replace.h"
#include "workspace/project_search/root.h"
#include "workspace/project_search/state.h"
#include "workspace/side_panel.h"
#include "workspace/side_view.h"
#include "workspace/workspace_edit.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using namespace std::chrono_literals;
using workspace::project_search::ReplaceCounts;
using EditorCx = gui::Context<editor::Editor>;

// Tests change an input, let the app settle, move the manual clock past the debounce and then read
// the search state. search() refers to the live state, so what it shows depends on how far the
// clock has been moved before the call.
class SearchTest : public WorkspaceTest {
 protected:
  // The "* " marks the first project as the active one. The list is written before start, and it
  // may be empty.
  void start_in(const std::vector<std::string>& projects) {
    std::string list;
    for (size_t i = 0; i < projects.size(); ++i)
      list += (i == 0 ? "* " : "") + (dir / projects[i]).string() + "\n";
    write_projects(list);
    start();
  }
  const workspace::project_search::SearchState& search() const {
    return workspace::project_search::state(ws());
  }
  // Running until parked delivers the change but does not move the clock, so a new query is still
  // waiting for its debounce when this returns.
  void type_query(const std::string& text) {
    search().input.update(app->app(), [&](auto& input, auto& cx) { input.set_text(text, cx); });
    app->run_until_parked();
  }
  void set_replacement(const std::string& text) {
    search().replace_input.update(app->app(),
                                  [&](auto& input, auto& cx) { input.set_text(text, cx); });
    app->run_until_parked();
  }
  std::vector<std::string> result_labels() const {
    std::vector<std::string> out;
    for (const auto& m : search().results) out.push_back(m.label.str());
    return out;
  }
  void advance(gui::Duration d) { app->advance_clock(d); }
  std::string text_of(const workspace::Tab& tab) {
    return editor::buffer_of(tab.read(app->app())).text();
  }
  std::optional<editor::Notice> notice_of(const workspace::Tab& tab) {
    return editor::notice_of(tab.read(app->app()));
  }
  // Only brings up the confirmation; files and tabs change once a test answers it with button 0.
  void replace_all() {
    act([](auto& o, auto& w, auto& cx) { workspace::project_search::replace_all(o, w, cx); });
  }
};

TEST_F(SearchTest, OnlyTheLastQueryOfABurstIsSearchedAndBlanksClearAtOnce) {
  write("p/alpha.txt", "alpha\n");
  write("p/beta.txt", "beta\n");
  start_in({"p"});
  // Each text comes 100 ms after the one before, inside the 140 ms, so each starts the wait again.
  // The last one has waited 100 ms when the loop ends, and the 40 ms that follow complete it.
  for (const char* q : {"a", "al", "alp", "alph"}) {
    type_query(q);
    advance(100ms);
    EXPECT_TRUE(search().searching) << q;
    EXPECT_TRUE(search().results.empty()) << q;  // no walk of an earlier text came back
  }
  advance(40ms);
  EXPECT_FALSE(search().searching);
  EXPECT_EQ(result_labels(), std::vector<std::string>{"alpha.txt"});
  EXPECT_EQ(search().query, "alph");

  // Spaces at the ends change nothing; only blanks clear at once and cancel.
  type_query("  alph ");
  // Trimmed, the text is still "alph", so no new wait starts and the results stand.
  EXPECT_FALSE(search().searching);
  type_query("beta");
  type_query("   ");
  EXPECT_EQ(search().query, "");
  EXPECT_FALSE(search().searching);
  EXPECT_TRUE(search().results.empty());
  // The blanks arrived while "beta" was waiting. Its task is dropped, and 500 ms later no result
  // of it has appeared.
  EXPECT_FALSE(search().task.is_pending());
  advance(500ms);
  EXPECT_TRUE(search().results.empty());
}

TEST_F(SearchTest, AnOlderListStaysUntilTheNewQueryIsSearchedAndProjectsSwitchTheSearch) {
  write("p/alpha.txt", "alpha\n");
  write("p/beta.txt", "beta\n");
  write("q/other.txt", "beta in q\n");
  start_in({"p", "q"});
  type_query("alpha");
  advance(140ms);
  EXPECT_EQ(result_labels(), std::vector<std::string>{"alpha.txt"});
  type_query("beta");
  // One millisecond short of the debounce: the new query is pending and the old list still shows.
  // The next millisecond replaces it.
  advance(139ms);
  EXPECT_TRUE(search().searching);
  EXPECT_EQ(result_labels(), std::vector<std::string>{"alpha.txt"});
  advance(1ms);
  EXPECT_EQ(result_labels(), std::vector<std::string>{"beta.txt"});

  act([](auto& o, auto& w, auto& cx) {
    o.active_project = 1;
    workspace::activate_project(o, w, cx);
  });
  // The query "beta" carries over to the other project, but is searched there only after a
  // debounce of its own.
  EXPECT_TRUE(search().searching);
  advance(140ms);
  EXPECT_EQ(result_labels(), std::vector<std::string>{"other.txt"});
}

TEST_F(SearchTest, ConfirmingTheSearchOpensTheFirstResultWithTheMatchSelected) {
  write("p/a.txt", "one\n  two Needle three\n");
  start_in({"p"});
  search().input.update(app->app(), [](auto&, auto& cx) {
    cx.emit(ui::text_input::SubmitEvent{});  // nothing found yet: nothing opens
  });
  app->run_until_parked();
  EXPECT_FALSE(active_editor(ws()));
  type_query("needle");
  advance(140ms);
  search().input.update(app->app(),
                        [](auto&, auto& cx) { cx.emit(ui::text_input::SubmitEvent{}); });
  app->run_until_parked();
  auto tab = active_editor(ws());
  ASSERT_TRUE(tab);
  const editor::Editor& e = tab->read(app->app());
  // "Needle" starts after two spaces, "two" and a space, at column 6, and ends at 12. The anchor
  // takes the start and the cursor the end.
  EXPECT_EQ(editor::anchor_of(e), (text::BufferPos{1, 6}));
  EXPECT_EQ(editor::cursor_of(e), (text::BufferPos{1, 12}));
}

// A project of 20,002 files, one of them over 2 MB with the query in it: the Search view
// says that the walk stopped at its file limit and passed over the large file, with
// results and without, so that a list cut short never reads as complete.
TEST_F(SearchTest, TheSearchViewSaysWhatTheWalkLeftUnsearched) {
  // Full of matches, so that reading this file would show at once in the number of results.
  std::string big;
  while (big.size() <= workspace::project_search::kMaxSearchedFileBytes) big += "needle here\n";
  write("p/big.js", big);
  write("p/small.txt", "a needle\n");
  fs::create_directories(dir / "p/many");
  // Numbers from 100000 up all have six digits. The root's own files are walked before this
  // folder, so small.txt is found, and the limit falls in here before z-unsearched.txt, whose name
  // sorts last. That leaves exactly one result for "needle".
  for (size_t i = 0; i < workspace::project_search::kMaxWalkedFiles; ++i)
    std::ofstream(dir / "p/many" / ("f" + std::to_string(100'000 + i)));
  write("p/many/z-unsearched.txt", "needle\n");
  start_in({"p"});
  act([](auto& o, auto&, auto& cx) {
    workspace::set_side_view(o, workspace::SideView::Search, cx);
  });
  // Draws first, because the texts are read from what was painted. Each text ends in a line break,
  // so a phrase searched for cannot match across two neighbouring texts. The sidebar has to be
  // showing, since its bounds are used unchecked.
  const auto sidebar = [&] {
    window->draw();
    std::string out;
    for (const auto& t :
         view_test::texts_inside(window->window(), *window->bounds_of("workspace-sidebar")))
      out += t + "\n";
    return out;
  };
  struct Case {
    const char* query;
    const char* first_line;
  };
  for (const Case& c :
       {Case{"needle", "1 result"}, Case{"absent", "No results for \u201cabsent\u201d"}}) {
    SCOPED_TRACE(c.query);
    type_query(c.query);
    advance(140ms);
    const std::string texts = sidebar();
    EXPECT_NE(texts.find(c.first_line), std::string::npos) << texts;
    EXPECT_NE(texts.find("Searched the first 20,000 files"), std::string::npos) << texts;
    EXPECT_NE(texts.find("1 file over 2 MB was not searched"), std::string::npos) << texts;
  }
  // A walk that saw every file and read each one says nothing more.
  fs::remove_all(dir / "p/many");
  fs::remove(dir / "p/big.js");
  // A text that differs from the last query, so that a new walk runs; it still matches the
  // "needle" in small.txt.
  type_query("needl");
  advance(140ms);
  const std::string texts = sidebar();
  EXPECT_NE(texts.find("1 result"), std::string::npos) << texts;
  EXPECT_EQ(texts.find("Searched"), std::string::npos) << texts;
  EXPECT_EQ(texts.find("not searched"), std::string::npos) << texts;
}

// Enter typed right after a new query, through the window's keys: it waits for the new
// query's results rather than opening a row of the old ones, and hands the keyboard to
// an editor only while the query still has it.
TEST_F(SearchTest, EnterRightAfterANewQueryWaitsForItsResultsAndNeverOpensAnOldRow) {
  std::string old_text;
  // Five matching lines give five old rows that an early Enter could open by mistake.
  for (int i = 0; i < 5; ++i) old_text += "alpha line " + std::to_string(i) + "\n";
  const fs::path old_file = write("p/a-old.txt", old_text);
  const fs::path new_file = write("p/b-new.txt", "first\n  the beta here\n");
  start_in({"p"});
  // The test works through real keystrokes, so the input's key bindings have to be registered
  // first.
  ui::text_input::key_bindings(app->app());
  act([](auto& o, auto& w, auto& cx) { workspace::project_search::focus_search(o, w, cx); });
  const auto query_has_keys = [&] {
    return search().input.read(app->app()).focus_handle().is_focused(window->window());
  };
  window->simulate_input("alpha");
  advance(140ms);
  ASSERT_EQ(search().results.size(), 5u);

  window->draw();
  // Selects the whole query, so that "beta" replaces "alpha" instead of being added to it.
  window->simulate_keystrokes("secondary-a");
  window->simulate_input("beta");
  window->simulate_keystrokes("enter");
  app->run_until_parked();
  EXPECT_FALSE(active_editor(ws())) << "a row of the old results opened";
  EXPECT_TRUE(query_has_keys());
  // Enter came while the results of "alpha" were still listed. It is held until the debounce ends
  // and then opens the first match of "beta".
  advance(140ms);
  auto tab = active_editor(ws());
  ASSERT_TRUE(tab) << "the Enter is not kept for the new results";
  const editor::Editor& e = tab->read(app->app());
  EXPECT_EQ(editor::path_of(e), new_file);
  // "beta" follows two spaces, "the" and a space, so it spans columns 6 to 10.
  EXPECT_EQ(editor::anchor_of(e), (text::BufferPos{1, 6}));
  EXPECT_EQ(editor::cursor_of(e), (text::BufferPos{1, 10}));
  EXPECT_EQ(text_of(*tab), read(new_file));

  // An Enter followed by more typing is for a query that is gone: nothing opens, the
  // keys stay in the query and no file's text changes.
  act([](auto& o, auto& w, auto& cx) { workspace::project_search::focus_search(o, w, cx); });
  window->simulate_keystrokes("secondary-a");
  window->simulate_input("alph");
  window->simulate_keystrokes("enter");
  // This letter turns "alph" into "alpha" after the Enter, which cancels the held Enter: the five
  // results arrive, but the active tab stays on the file opened before.
  window->simulate_input("a");
  advance(140ms);
  EXPECT_EQ(search().query, "alpha");
  EXPECT_EQ(search().results.size(), 5u);
  EXPECT_EQ(editor::path_of(active_editor(ws())->read(app->app())), new_file);
  EXPECT_TRUE(query_has_keys());
  // If the focus had slipped into an editor, these letters would land in its text, which the two
  // checks below would show.
  window->simulate_input("xyz");
  app->run_until_parked();
  EXPECT_EQ(read(old_file), old_text);
  EXPECT_EQ(text_of(*tab), read(new_file));
}

// 480 matches in 60 files: only the rows near the view are built; a row lights up under
// the pointer, the wheel scrolls to the last one and a click opens its file.
TEST_F(SearchTest, TheResultsListBuildsOnlyTheRowsInViewWhichHoverScrollAndOpen) {
  std::string text;
  for (int i = 0; i < 8; ++i) text += "needle " + std::to_string(i) + "\n";
  // Adding 100 gives every name three digits, so the files sort in the order written: f100.txt to
  // f159.txt, with 8 matches each.
  for (int f = 0; f < 60; ++f) write("p/f" + std::to_string(100 + f) + ".txt", text);
  start_in({"p"});
  act([](auto& o, auto&, auto& cx) {
    workspace::set_side_view(o, workspace::SideView::Search, cx);
  });
  type_query("needle");
  advance(1000ms);
  window->draw();
  ASSERT_EQ(search().results.size(), 480u);
  // Finds the filled rectangle with exactly the bounds of the element. Nothing comes back when the
  // element was not built or has no background of its own, which is how a row that is not lit
  // shows.
  const auto background_of = [&](const std::string& id) -> std::optional<gui::Hsla> {
    const auto b = window->bounds_of(id);
    for (const auto& p : window->window().scene().primitives)
      if (const auto* q = std::get_if<gui::Quad>(&p.kind); b && q && q->bounds == *b)
        return q->background;
    return std::nullopt;
  };
  // Row 0 is built and row 200 is not, though all 480 matches are in the results.
  EXPECT_TRUE(window->bounds_of("hit-0"));
  EXPECT_FALSE(window->bounds_of("hit-200"));
  EXPECT_FALSE(background_of("hit-1"));
  window->simulate_mouse_move(window->center_of("hit-1"));
  window->draw();
  EXPECT_EQ(background_of("hit-1"), gui::rgb(0x232323));

  // The wheel alone, the pointer still: the list draws anew at each step.
  const gui::Point over = window->center_of("search-results");
  window->simulate_mouse_move(over);
  // 60 steps of 500 px make 30,000 px, over 60 px for each of the 480 rows, to bring the list to
  // its end. Drawing after each step lets the next one start from the new position.
  for (int i = 0; i < 60; ++i) {
    window->window().dispatch_mouse(
        gui::ScrollWheelEvent{over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, -500}}, {}});
    window->draw();
  }
  const auto last = window->bounds_of("hit-479");
  const auto list = window->bounds_of("search-results");
  ASSERT_TRUE(last && list);
  EXPECT_FALSE(window->bounds_of("hit-0"));
  // At the end of the list, half a rem of space is left below the last row.
  EXPECT_NEAR(last->bottom(), list->bottom() - 0.5f * window->window().rem_size(), 1.0);

  ASSERT_TRUE(window->click_element("hit-479"));
  app->run_until_parked();
  const auto tab = active_editor(ws());
  ASSERT_TRUE(tab);
  EXPECT_EQ(editor::path_of(tab->read(app->app())), search().results[479].path);
  EXPECT_EQ(editor::cursor_of(tab->read(app->app())).line, 7u);
}

TEST_F(SearchTest, ANewSetOfResultsStartsAtItsTopAfterAShortOne) {
  write("p/few.txt", "rare one\nrare two\n");
  std::string many;
  for (int i = 0; i < 80; ++i) many += "common " + std::to_string(i) + "\n";
  write("p/many.txt", many);
  start_in({"p"});
  act([](auto& o, auto&, auto& cx) {
    workspace::set_side_view(o, workspace::SideView::Search, cx);
  });
  type_query("rare");
  advance(1000ms);
  window->draw();
  // Two rows, a far shorter list than the 80 that follow.
  ASSERT_EQ(search().results.size(), 2u);
  type_query("common");
  advance(1000ms);
  window->draw();
  ASSERT_EQ(search().results.size(), 80u);
  const auto list = window->bounds_of("search-results");
  const auto first = window->bounds_of("hit-0");
  ASSERT_TRUE(list);
  ASSERT_TRUE(first) << "the first result is in view";
  // The top of the first row has to lie less than four rem below the top of the list.
  EXPECT_LT(first->top(), list->top() + 4 * window->window().rem_size());
  // The last row is not built, so the list is at its start and is not simply showing all 80 rows.
  EXPECT_FALSE(window->bounds_of("hit-79"));
}

TEST_F(SearchTest, ReplaceAllAsksFirstThenChangesTabsInPlaceAndOtherFilesOnDisk) {
  const fs::path open_here = write("p/open.txt", "Foo and foo\n");
  // The "\r\n" line ends and the "$1\" after the second match have to survive the replace
  // unchanged.
  const fs::path closed = write("p/closed.txt", "x FOO\r\ny\r\nfoo$1\\\r\n");
  ::chmod(closed.c_str(), 0640);
  const fs::path open_elsewhere = write("p/shared.txt", "foo\n");
  write("q/q.txt", "unrelated\n");
  start_in({"q", "p"});
  // Opened while q is active, so its tab belongs to a project other than the one searched later.
  auto shared_tab = open(open_elsewhere);  // a tab of project q showing a file of p
  act([](auto& o, auto& w, auto& cx) {
    o.active_project = 1;
    workspace::activate_project(o, w, cx);
  });
  auto tab = open(open_here);
  ASSERT_TRUE(tab && shared_tab);
  type_query("foo");
  advance(140ms);
  // "$1" and "\r" are plain characters here; the results below contain them as typed, with no
  // group filled in and no line end made.
  set_replacement("b$1\\r");

  replace_all();
  gui::PromptRequest asked = answer(1);  // "Cancel" changes nothing
  // Counts lines, not matches: one in open.txt, two in closed.txt and one in shared.txt. The "Foo
  // and foo" line counts once, although the notice after the replace speaks of 5 matches.
  EXPECT_EQ(asked.message,
            "Replace \u201cfoo\u201d with \u201cb$1\\r\u201d on 4 lines in 3 files?");
  // Only closed.txt has no tab. shared.txt counts as open although its tab is in the other
  // project.
  EXPECT_EQ(asked.detail,
            "1 file that aren't open will be changed on disk and can't be undone here.");
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Replace All", "Cancel"}));
  EXPECT_EQ(text_of(*tab), "Foo and foo\n");
  EXPECT_EQ(read(closed), "x FOO\r\ny\r\nfoo$1\\\r\n");

  replace_all();
  answer(0);
  EXPECT_EQ(text_of(*tab), "b$1\\r and b$1\\r\n");
  EXPECT_TRUE(editor::is_modified(tab->read(app->app())));
  EXPECT_EQ(read(open_here), "Foo and foo\n");  // the open file waits for its save
  // A file with a tab in any project is changed there and not on disk; otherwise the tab and the
  // file would no longer agree.
  EXPECT_EQ(text_of(*shared_tab), "b$1\\r\n");  // changed in its editor, not behind it
  EXPECT_EQ(read(open_elsewhere), "foo\n");
  EXPECT_EQ(read(closed), "x b$1\\r\r\ny\r\nb$1\\r$1\\\r\n");
  struct stat st;
  ASSERT_EQ(::stat(closed.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions, which are those set before the
  // replace.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_TRUE(notice_of(*tab));
  EXPECT_EQ(notice_of(*tab)->text, "Replaced 5 matches in 3 files");
  EXPECT_FALSE(notice_of(*tab)->is_error);

  // One undo takes back both replacements in the tab, since the whole replace is a single step
  // there.
  tab->update(app->app(), [](editor::Editor& e, EditorCx& cx) { editor::undo(e, cx); });
  EXPECT_EQ(text_of(*tab), "Foo and foo\n");
}

TEST_F(SearchTest, AReplaceCountsFilesItCouldNotWriteAndNeverWritesOutsideTheRoots) {
  const fs::path mine = write("p/mine.txt", "foo\n");
  const fs::path outside = write("elsewhere/x.txt", "foo\n");
  const fs::path read_only = write("p/ro.txt", "foo\n");
  ::chmod(read_only.c_str(), 0444);
  // The link itself lies in the project but leads out of it, so a check of the path's text alone
  // would let the write through.
  fs::create_symlink(outside, dir / "p" / "link.txt");
  start_in({"p"});
  // The tab shows a file the replace does not touch; it is there to receive the notice.
  auto tab = open(write("p/other.txt", "nothing\n"));
  ReplaceCounts counts;
  act([&](auto& o, auto& w, auto& cx) {
    // Called directly, without a search or a confirmation, so that the list can name files a walk
    // would not have returned.
    counts = workspace::project_search::apply_replacement(
        o, "foo", "bar", {mine, outside, dir / "p" / "link.txt", read_only, dir / "p" / "none.txt"},
        w, cx);
  });
  // The counts are matches, files and failures. The four failures are the file outside, the link
  // to it, the read-only file and none.txt, which does not exist; none of them keeps mine.txt from
  // being changed.
  EXPECT_EQ(counts, (ReplaceCounts{1, 1, 4}));
  EXPECT_EQ(read(mine), "bar\n");
  EXPECT_EQ(read(outside), "foo\n");
  EXPECT_EQ(read(read_only), "foo\n");
  ASSERT_TRUE(notice_of(*tab));
  EXPECT_EQ(notice_of(*tab)->text, "Replaced 1 match in 1 file, 4 couldn't be written");
  EXPECT_TRUE(notice_of(*tab)->is_error);
}

TEST_F(SearchTest, ReplaceTextsFollowTheirCounts) {
  using workspace::project_search::confirmation;
  using workspace::project_search::replace_notice;
  struct Case {
    ReplaceCounts counts;
    const char* notice;
  };
  for (const Case& c :
       std::vector<Case>{{{1, 1, 0}, "Replaced 1 match in 1 file"},
                         {{3, 2, 0}, "Replaced 3 matches in 2 files"},
                         {{0, 0, 2}, "Replaced 0 matches in 0 files, 2 couldn't be written"}})
    EXPECT_EQ(replace_notice(c.counts), c.notice);
  // After the two texts come the number of lines, whether that number was cut short, the number of
  // files and how many of those are open.
  EXPECT_EQ(confirmation("a", "", 1, false, 1, 1).message,
            "Replace \u201ca\u201d with \u201c\u201d on 1 line in 1 file?");
  EXPECT_EQ(confirmation("a", "", 1, false, 1, 1).detail,
            "All of them are open, so each can be undone in its tab.");
  // The cut-short count shows as "100000+". With 3 files and 1 of them open, the detail speaks of
  // the 2 that are changed on disk.
  EXPECT_EQ(confirmation("a", "b", 100000, true, 3, 1).message,
            "Replace \u201ca\u201d with \u201cb\u201d on 100000+ lines in 3 files?");
  EXPECT_EQ(confirmation("a", "b", 100000, true, 3, 1).detail,
            "2 files that aren't open will be changed on disk and can't be undone here.");
}

TEST_F(SearchTest, ToggledTwiceTheReplaceRowIsClosedWithTheFocusInTheSearchInput) {
  start_in({});
  act([](auto& o, auto& w, auto& cx) { workspace::project_search::toggle_replace_row(o, w, cx); });
  EXPECT_TRUE(search().replace_open);
  EXPECT_TRUE(search().replace_input.read(app->app()).focus_handle().is_focused(window->window()));
  act([](auto& o, auto& w, auto& cx) { workspace::project_search::toggle_replace_row(o, w, cx); });
  // Closing the row hands the focus back to the search input, so the keyboard is not left in a
  // field that is no longer shown.
  EXPECT_FALSE(search().replace_open);
  EXPECT_TRUE(search().input.read(app->app()).focus_handle().is_focused(window->window()));
}

}  // namespace

namespace {

using namespace workspace_test;

TEST(PaletteWheel, MovesWholeRowsWithinTheLastPage) {
  using gui::ScrollDelta;
  struct Case {
    size_t first;
    ScrollDelta delta;
    size_t rows;
    float rem;
    size_t expected;
  };
  // A row is 1.875 rem high: 30 px at a rem of 16 and 37.5 px at 20, so 36 px there is 0.96 of a
  // row and rounds to 1. The first row stays between 0 and the row count less 12. Sizes are
  // unsigned, so 5 − 12 would wrap round; a list shorter than a page has to stay at 0.
  const std::vector<Case> cases = {
      {0, {ScrollDelta::Pixels, {0, -90}}, 5, 16, 0},    // five rows never scroll
      {0, {ScrollDelta::Pixels, {0, -90}}, 40, 16, 3},   // three rows of 30 px down
      {20, {ScrollDelta::Lines, {0, -50}}, 40, 16, 28},  // stops at 40 − 12
      {2, {ScrollDelta::Lines, {0, 5}}, 40, 16, 0},      // up, stops at the top
      {4, {ScrollDelta::Pixels, {0, -14}}, 40, 16, 4},   // less than half a row
      {4, {ScrollDelta::Pixels, {0, -15}}, 40, 16, 5},   // half a row rounds away from zero
      {4, {ScrollDelta::Pixels, {0, -36}}, 40, 20, 5},   // rows of 37.5 px at zoom 125
  };
  // A negative delta moves towards later rows, a positive one back to the top.
  for (const Case& c : cases)
    EXPECT_EQ(workspace::palette::palette_first_row(c.first, c.delta, c.rows, c.rem), c.expected)
        << c.first << " " << c.delta.value.y;
}

TEST_F(WorkspaceTest, TheZoomSliderTruncatesAndClamps) {
  start();
  struct Case {
    double value;
    int32_t zoom;
    float rem;
  };
  // The rem is 16 px at 100 percent, so 125 gives 20. The fraction is cut off, not rounded: 125.9
  // becomes 125. Values under 50 are raised to 50, and so is NaN, which compares false with every
  // bound and needs care before it is turned into an integer.
  for (const Case& c :
       std::vector<Case>{{125.9, 125, 20}, {200, 200, 32}, {12, 50, 8}, {std::nan(""), 50, 8}}) {
    act([&](auto& o, auto& w, auto& cx) { workspace::zoom_slider_changed(o, c.value, w, cx); });
    EXPECT_EQ(ws().zoom_percent, c.zoom) << c.value;
    EXPECT_EQ(window->window().rem_size(), c.rem) << c.value;
  }
}

}  // namespace
