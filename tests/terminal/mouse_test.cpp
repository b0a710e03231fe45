#include <gtest/gtest.h>

#include "terminal/terminal.h"
#include "terminal_window.h"

using namespace terminal;

namespace {

constexpr float kCell = 10, kLine = 20;

// A shell-less terminal of 24 × 80 laid out with 10 × 20 px cells from (0, 0); input
// collects in `pending_input` while no shell runs.
struct MouseTerminal {
  Terminal t{"/tmp"};
  MouseTerminal() { t.layout = TerminalLayout{{0, 0}, {800, 480}, kCell, kLine}; }
  gui::Point at(int row, int col) const { return {col * kCell + 5, row * kLine + 5}; }
  MouseInput press(int row, int col, gui::Modifiers m = {}, int clicks = 1,
                   gui::MouseButton b = gui::MouseButton::Left) const {
    return MouseInput{at(row, col), b, m, clicks};
  }
  std::string typed() { return t.pending_input(); }
};

gui::Modifiers ctrl() {
  gui::Modifiers m;
  m.control = true;
  return m;
}
gui::Modifiers shift() {
  gui::Modifiers m;
  m.shift = true;
  return m;
}

}  // namespace

TEST(TerminalMouse, ReportsInTheProgramsEncoding) {
  struct Case {
    std::string modes;
    int row, col;
    gui::Modifiers mods;
    std::string press, release;
  } cases[] = {
      {"\x1b[?1000h\x1b[?1006h", 3, 10, ctrl(), "\x1b[<16;11;4M", "\x1b[<16;11;4m"},
      {"\x1b[?1000h", 0, 0, {}, "\x1b[M !!", "\x1b[M#!!"},
      {"\x1b[?1000h\x1b[?1005h", 1, 300, {}, "\x1b[M \xc5\x8d\"", "\x1b[M#\xc5\x8d\""},
      // The default encoding cannot write a column past 222: nothing is sent.
      {"\x1b[?1000h", 0, 230, {}, "", ""},
      // Press-only tracking sends no release.
      {"\x1b[?9h\x1b[?1006h", 2, 4, {}, "\x1b[<0;5;3M", ""},
  };
  for (const Case& c : cases) {
    MouseTerminal m;
    m.t.layout->size = {4000, 480};
    m.t.resize_grid(24, 400);
    m.t.feed_output(c.modes);
    m.t.mouse_down(m.press(c.row, c.col, c.mods));
    EXPECT_EQ(m.typed(), c.press) << c.modes;
    m.t.mouse_up(m.press(c.row, c.col, c.mods));
    EXPECT_EQ(m.typed(), c.press + c.release) << c.modes;
    EXPECT_FALSE(m.t.selection) << "a reported press selects nothing";
  }
}

TEST(TerminalMouse, AnyMotionReportsEachNewCellOnly) {
  MouseTerminal m;
  m.t.feed_output("\x1b[?1003h\x1b[?1006h");
  m.t.mouse_move({m.at(1, 1), std::nullopt, {}, 1});
  m.t.mouse_move({{m.at(1, 1).x + 3, m.at(1, 1).y + 2}, std::nullopt, {}, 1});
  m.t.mouse_move({m.at(1, 2), gui::MouseButton::Left, {}, 1});
  EXPECT_EQ(m.typed(), "\x1b[<35;2;2M\x1b[<32;3;2M");
}

TEST(TerminalMouse, WheelReportsScrollsOrTypesArrows) {
  // 250 lines in a program that tracks the mouse: at most 100 reports.
  MouseTerminal tracked;
  tracked.t.feed_output("\x1b[?1000h\x1b[?1006h");
  tracked.t.scroll_wheel(tracked.press(0, 0), 250 * kLine, kLine);
  std::string one = "\x1b[<64;1;1M";
  EXPECT_EQ(tracked.typed().size(), 100 * one.size());
  EXPECT_EQ(tracked.typed().substr(0, one.size()), one);

  // Shift overrides tracking; on the alternate screen the wheel types arrows.
  MouseTerminal pager;
  pager.t.feed_output("\x1b[?1049h\x1b[?1000h");
  pager.t.scroll_wheel(pager.press(0, 0, shift()), -2 * kLine, kLine);
  EXPECT_EQ(pager.typed(), "\x1b[B\x1b[B");

  // Half a line twice moves the scrollback one line, on the second event, and clears
  // the selection.
  MouseTerminal plain;
  for (int i = 0; i < 30; ++i) plain.t.feed_output("line\r\n");
  plain.t.select_all();
  EXPECT_TRUE(plain.t.scroll_wheel(plain.press(0, 0), kLine / 2, kLine));
  EXPECT_EQ(plain.t.screen().scrollback_offset(), 0u);
  EXPECT_FALSE(plain.t.selection);
  plain.t.scroll_wheel(plain.press(0, 0), kLine / 2, kLine);
  EXPECT_EQ(plain.t.screen().scrollback_offset(), 1u);
  EXPECT_EQ(plain.typed(), "");
}

TEST(TerminalMouse, ClicksSelectCellsWordsAndRows) {
  struct Case {
    int col, clicks;
    std::string copied;
  } cases[] = {
      {3, 2, "foo bar"},  // the space between two words joins them
      {1, 2, "foo"},      // inside a word
      {8, 2, "?x_y"},     // the clicked cell counts whatever it holds
      {5, 3, "foo bar ?x_y"},
  };
  for (const Case& c : cases) {
    MouseTerminal m;
    m.t.feed_output("foo bar ?x_y");
    m.t.mouse_down(m.press(0, c.col, {}, c.clicks));
    m.t.mouse_up(m.press(0, c.col));
    EXPECT_EQ(m.t.copy_selection().value_or("<none>"), c.copied) << c.col << "/" << c.clicks;
  }
  // A triple click covers the whole row, blank cells included.
  MouseTerminal row;
  row.t.mouse_down(row.press(2, 0, {}, 3));
  EXPECT_EQ(row.t.selection->head, (GridPos{2, 80}));
}

TEST(TerminalMouse, DraggingSelectsAndShiftOverridesTracking) {
  MouseTerminal m;
  m.t.feed_output("hello world\x1b[?1000h\x1b[?1006h");
  m.t.mouse_down(m.press(0, 1, shift()));
  EXPECT_TRUE(m.t.selecting);
  m.t.mouse_move({m.at(0, 4), gui::MouseButton::Left, shift(), 1});
  EXPECT_EQ(m.t.copy_selection(), "ello");
  // Backwards from the anchor the anchor's own cell is left out.
  m.t.mouse_move({m.at(0, 0), gui::MouseButton::Left, shift(), 1});
  EXPECT_EQ(m.t.copy_selection(), "h");
  m.t.mouse_up(m.press(0, 0, shift()));
  EXPECT_FALSE(m.t.selecting);
  EXPECT_EQ(m.typed(), "") << "nothing reported while selecting";
}

TEST(TerminalMouse, CopyOrInterrupt) {
  MouseTerminal m;
  m.t.feed_output("abc");
  m.t.mouse_down(m.press(0, 1));  // a plain click: an empty selection
  EXPECT_EQ(m.t.copy_or_interrupt(), std::nullopt);
  EXPECT_EQ(m.typed(), "\x03");
  EXPECT_FALSE(m.t.selection);
  m.t.select_all();
  EXPECT_EQ(m.t.copy_or_interrupt(), "abc" + std::string(23, '\n'));
  EXPECT_FALSE(m.t.selection);
  EXPECT_EQ(m.typed(), "\x03");
  // A selection of blanks copies nothing.
  m.t.selection = TerminalSelection{{5, 0}, {5, 10}};
  EXPECT_EQ(m.t.copy_selection(), std::nullopt);
}

TEST(TerminalMouse, PositionsOutsideTheGridMapToItsEdges) {
  MouseTerminal m;
  EXPECT_EQ(m.t.cell_at({-50, -50}), (GridPos{0, 0}));
  EXPECT_EQ(m.t.cell_at({5000, 5000}), (GridPos{23, 79}));
  Terminal unpainted("/tmp");
  EXPECT_EQ(unpainted.cell_at({300, 300}), (GridPos{0, 0}));
}

namespace {
using terminal_test::TerminalWindowTest;
}

// less, full screen with mouse support, scrolls by the wheel reports it asks for; a
// program reading the raw terminal sees a click in SGR form.
TEST_F(TerminalWindowTest, FullScreenProgramsGetTheWheelAndClicks) {
  wait_for_prompt();
  win->simulate_input("seq 1 200 > /tmp/orvane-less-$$; less --mouse /tmp/orvane-less-$$\r");
  ASSERT_TRUE(run_until([&] { return t().screen().alternate_screen() && shows("10"); }))
      << t().screen().contents();
  ASSERT_NE(t().screen().mouse_mode(), MouseMode::Off);
  EXPECT_EQ(t().screen().row_text(0), "1");
  win->simulate_scroll(cell_center(3, 3), gui::ScrollDelta{gui::ScrollDelta::Lines, {0, -5}});
  ASSERT_TRUE(run_until([&] { return t().screen().row_text(0) != "1"; }))
      << t().screen().contents();
  EXPECT_NE(t().screen().row_text(0), "1") << "less scrolled down";
  win->simulate_input("q");
  ASSERT_TRUE(run_until([&] { return !t().screen().alternate_screen(); }));

  win->simulate_input(
      "stty raw -echo; printf '\\e[?1000h\\e[?1006h'; head -c 18 | od -An -c | tr -d ' \\n'; "
      "stty sane; printf '\\e[?1000l\\n'\r");
  ASSERT_TRUE(run_until([&] { return t().screen().mouse_mode() != MouseMode::Off; }));
  win->simulate_mouse_down(cell_center(4, 6));
  win->simulate_mouse_up(cell_center(4, 6));
  ASSERT_TRUE(run_until([&] { return shows("033[<0;7;5M033[<0;7;5m"); }))
      << t().screen().contents();
}
