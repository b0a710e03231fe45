#include <gtest/gtest.h>

#include "terminal/view.h"
#include "terminal_window.h"

using namespace terminal;

namespace {

Cell cell_with(CellColor fg, CellColor bg, bool inverse = false, bool dim = false) {
  Cell c;
  c.fg = fg;
  c.bg = bg;
  c.inverse = inverse;
  c.dim = dim;
  return c;
}

GridMetrics fixed_metrics() {
  GridMetrics m;
  m.scale = 1;
  m.line_height = 20;
  m.cell_width = 10;
  m.font_size = 12.5f;
  return m;
}

// A painted grid described as text: each run as "row:col text", each background as
// "row:col+width".
struct Painted {
  std::vector<std::string> runs;
  std::vector<std::string> backgrounds;
  bool operator==(const Painted&) const = default;
};

Painted describe(const GridFrame& f, gui::Point origin, const GridMetrics& m) {
  Painted p;
  auto cell = [&](gui::Point at) {
    return std::to_string(int((at.y - origin.y) / m.line_height + 0.5f)) + ":" +
           std::to_string(int((at.x - origin.x) / m.cell_width + 0.5f));
  };
  for (const auto& r : f.runs) p.runs.push_back(cell(r.origin) + " " + r.line->text);
  for (const auto& q : f.backgrounds)
    p.backgrounds.push_back(cell(q.bounds.origin) + "+" +
                            std::to_string(int(q.bounds.size.width / m.cell_width + 0.5f)));
  return p;
}

// The grid area starts 10 px in from the surface's corner.
const gui::Bounds kSurface{{0, 0}, {820, 260}};
const gui::Point kOrigin{10, 10};

struct GridTest : ::testing::Test {
  gui::test::TestApp app;
  gui::TextSystem& ts() { return app.app().text_system(); }
  GridFrame prepare(Terminal& t, bool focused = true) {
    return t.prepare_grid(kSurface, fixed_metrics(), focused, ts());
  }
};

}  // namespace

TEST(TerminalColors, CellColorsFollowTheTable) {
  using K = CellColor;
  struct Case {
    Cell cell;
    bool selected;
    uint32_t fg, bg;
  } cases[] = {
      {cell_with({}, {}), false, 0xd6d6d4, 0x151615},
      {cell_with(K::indexed(1), K::indexed(8)), false, 0xcd6f76, 0x666964},
      {cell_with(K::indexed(196), K::indexed(16)), false, 0xff0000, 0x000000},
      {cell_with(K::indexed(110), {}), false, 0x87afd7, 0x151615},
      {cell_with(K::indexed(244), K::indexed(255)), false, 0x808080, 0xeeeeee},
      {cell_with(K::rgb(1, 2, 3), {}), false, 0x010203, 0x151615},
      {cell_with({}, {}, true), false, 0x151615, 0xd6d6d4},
      {cell_with({}, {}, false, true), false, 0x757674, 0x151615},
      {cell_with({}, {}, true), true, 0x151615, 0x38495b},
      {cell_with(K::indexed(2), K::indexed(1)), true, 0x8bb988, 0x38495b},
  };
  for (const Case& c : cases) {
    auto [fg, bg] = cell_colors(c.cell, c.selected);
    EXPECT_EQ(fg, c.fg) << std::hex << c.fg;
    EXPECT_EQ(bg, c.bg) << std::hex << c.bg;
  }
}

TEST(TerminalColors, GridSizeStaysWithinItsLimits) {
  GridMetrics m = fixed_metrics();
  struct Case {
    gui::Size area;
    uint16_t rows, cols;
  } cases[] = {
      {{800, 400}, 20, 80},
      {{25, 10}, 1, 2},  // narrower than three cells, shorter than a line
      {{35, 45}, 2, 3},
      {{20000, 20000}, 500, 1000},
  };
  for (const Case& c : cases) {
    auto [rows, cols] = grid_size_for(c.area, m);
    EXPECT_EQ(rows, c.rows) << c.area.width << "x" << c.area.height;
    EXPECT_EQ(cols, c.cols) << c.area.width << "x" << c.area.height;
  }
}

TEST_F(GridTest, RowsBecomeRunsOfOneStyle) {
  Terminal t("/tmp");
  t.feed_output("\x1b[31mred\x1b[0m plain \x1b[1mbold\x1b[0m\r\n");
  t.feed_output("\r\n");  // a blank row paints nothing
  t.feed_output(
      "a\xe4\xb8\xad"
      "b\x1b[44m  \x1b[0m");
  GridFrame f = prepare(t);
  EXPECT_EQ(t.screen().rows(), 12);
  EXPECT_EQ(t.screen().cols(), 80);
  Painted p = describe(f, kOrigin, fixed_metrics());
  // Plain text of several styles is shaped as one line; a wide character stands alone
  // and advances two columns; trailing blanks paint no text.
  std::vector<std::string> runs = {"0:0 red plain bold", "2:0 a", "2:1 \xe4\xb8\xad", "2:3 b"};
  EXPECT_EQ(p.runs, runs);
  EXPECT_EQ(p.backgrounds, std::vector<std::string>{"2:4+2"});
  EXPECT_EQ(*f.backgrounds[0].background, gui::rgb(0x7da5cf));
  ASSERT_TRUE(f.cursor);
  EXPECT_EQ(f.cursor->bounds.origin.x, kOrigin.x + 6 * 10);
  EXPECT_EQ(f.cursor->bounds.size.width, 2);
}

TEST_F(GridTest, CellsStoredApartButLookingAlikeShareARun) {
  Terminal t("/tmp");
  // Palette blue and the same blue as a true colour; then the default foreground and
  // palette 7, which is the same colour.
  t.feed_output("\x1b[44mab\x1b[48;2;125;165;207mcd\x1b[0m \x1b[37mef\x1b[1mgh\x1b[0m");
  Painted p = describe(prepare(t), kOrigin, fixed_metrics());
  EXPECT_EQ(p.backgrounds, std::vector<std::string>{"0:0+4"});
  EXPECT_EQ(p.runs, std::vector<std::string>{"0:0 abcd efgh"});
}

TEST_F(GridTest, UnchangedRowsKeepTheirRunsAndChangedOnesMatchAFreshLayout) {
  Terminal t("/tmp");
  std::string first = "one\r\n\x1b[32mtwo\x1b[0m\r\nthree";
  std::string then = "\x1b[2;1Hzwei\x1b[5;1H\x1b[7mfive";
  t.feed_output(first);
  GridFrame a = prepare(t);
  t.feed_output(then);
  t.selection = TerminalSelection{{0, 1}, {0, 3}};
  GridFrame b = prepare(t);
  auto run_of = [](const GridFrame& f, std::string_view text) {
    for (const auto& r : f.runs)
      if (r.line->text == text) return r.line;
    return std::shared_ptr<const gui::ShapedLine>();
  };
  ASSERT_TRUE(run_of(a, "three"));
  EXPECT_EQ(run_of(a, "three"), run_of(b, "three")) << "an unchanged row keeps its run";
  Terminal fresh("/tmp");
  fresh.feed_output(first + then);
  prepare(fresh);  // sized first: a resize clears the selection
  fresh.selection = t.selection;
  Painted cached = describe(b, kOrigin, fixed_metrics());
  Painted anew = describe(prepare(fresh), kOrigin, fixed_metrics());
  EXPECT_EQ(cached.runs, anew.runs);
  EXPECT_EQ(cached.backgrounds, anew.backgrounds);
  // Scrolling back shows other lines in every row: all of them are laid out again.
  t.feed_output("\x1b[0m");
  for (int i = 0; i < 20; ++i) t.feed_output("\r\nline " + std::to_string(i));
  prepare(t);
  t.screen().set_scrollback_offset(3);
  Painted scrolled = describe(prepare(t), kOrigin, fixed_metrics());
  ASSERT_FALSE(scrolled.runs.empty());
  EXPECT_EQ(scrolled.runs.back(), "11:0 line 16");
}

TEST_F(GridTest, TheCursorShowsOnlyWhenItShould) {
  struct Case {
    const char* what;
    std::string output;
    bool focused;
    bool blink_off;
    size_t scrolled;
    bool exited;
    bool shown;
  } cases[] = {
      {"plain", "", true, false, 0, false, true},
      {"unfocused", "", false, false, 0, false, false},
      {"hidden by the program", "\x1b[?25l", true, false, 0, false, false},
      {"blink phase off", "", true, true, 0, false, false},
      {"scrolled back", "", true, false, 1, false, false},
      {"shell exited", "", true, false, 0, true, false},
  };
  for (const Case& c : cases) {
    Terminal t("/tmp");
    for (int i = 0; i < 30; ++i) t.feed_output("x\r\n");
    t.feed_output(c.output);
    prepare(t);
    if (c.blink_off) t.blink(true);
    t.screen().set_scrollback_offset(c.scrolled);
    if (c.exited) t.apply_events({TerminalEvent{TerminalEvent::Exit{"Success"}}});
    EXPECT_EQ(prepare(t, c.focused).cursor.has_value(), c.shown) << c.what;
  }
  // A column reported past the last one is drawn on the last one.
  Terminal wide("/tmp");
  prepare(wide);
  wide.feed_output(std::string(80, 'w'));
  GridFrame f = prepare(wide);
  ASSERT_TRUE(f.cursor);
  EXPECT_EQ(f.cursor->bounds.origin.x, kOrigin.x + 79 * 10);
}

TEST_F(GridTest, ACompositionShowsAtTheCursorAndCommitsAsBytes) {
  Terminal t("/tmp");
  t.feed_output("$ ");
  t.marked_text = "\xe3\x81\x8b";
  GridFrame f = prepare(t);
  ASSERT_FALSE(f.runs.empty());
  EXPECT_EQ(f.runs.back().line->text, "\xe3\x81\x8b");
  EXPECT_EQ(f.runs.back().origin.x, kOrigin.x + 2 * 10);
  t.commit_text("\xe3\x81\x8b");
  EXPECT_TRUE(t.marked_text.empty());
  EXPECT_EQ(t.pending_input(), "\xe3\x81\x8b");
}

namespace {
using terminal_test::TerminalWindowTest;

// How many pixels of the cells [col, col + n) of `row` look like `like` (dominant in the
// same channel by a margin), rendered afresh.
int pixels_like(TerminalWindowTest& test, gui::test::TestWindow& win, const Terminal& t,
                uint16_t row, uint16_t col, uint16_t n, int channel) {
  (void)test;
  const auto& l = *t.layout;
  gui::Bounds cells{{l.origin.x + col * l.cell_width, l.origin.y + row * l.line_height},
                    {n * l.cell_width, l.line_height}};
  int count = 0;
  for (uint32_t px : win.pixels(cells)) {
    int c[3] = {int(px >> 16 & 0xff), int(px >> 8 & 0xff), int(px & 0xff)};
    int other = std::max(c[(channel + 1) % 3], c[(channel + 2) % 3]);
    if (c[channel] > other + 25) ++count;
  }
  return count;
}

// The row where `text` shows on the screen.
std::optional<uint16_t> row_of(const Terminal& t, std::string_view text) {
  for (uint16_t r = 0; r < t.screen().rows(); ++r)
    if (t.screen().row_text(r).find(text) == 0) return r;
  return std::nullopt;
}

}  // namespace

TEST_F(TerminalWindowTest, TypedCommandsOutputIsDrawnInItsColours) {
  wait_for_prompt();
  win->simulate_input("printf '\\e[32mgreen\\e[0m \\e[41mred-bg\\e[0m\\n'");
  win->simulate_keystrokes("enter");
  ASSERT_TRUE(run_until([&] { return row_of(t(), "green red-bg").has_value(); }))
      << t().screen().contents();
  win->draw();
  uint16_t row = *row_of(t(), "green red-bg");
  EXPECT_GT(pixels_like(*this, *win, t(), row, 0, 5, 1), 5) << "green text";
  EXPECT_EQ(pixels_like(*this, *win, t(), row, 0, 5, 0), 0) << "no red in the green word";
  // The red background fills its cells.
  int red = pixels_like(*this, *win, t(), row, 6, 6, 0);
  EXPECT_GT(red, int(6 * t().layout->cell_width * t().layout->line_height) / 2);
}

TEST_F(TerminalWindowTest, ADraggedSelectionIsCopiedAsPlainText) {
  wait_for_prompt();
  win->simulate_input("echo alpha beta\r");
  ASSERT_TRUE(run_until([&] { return row_of(t(), "alpha beta").has_value(); }));
  uint16_t row = *row_of(t(), "alpha beta");
  win->simulate_mouse_down(cell_center(row, 0));
  win->simulate_mouse_move(cell_center(row, 3), gui::MouseButton::Left);
  win->simulate_mouse_move(cell_center(row, 7), gui::MouseButton::Left);
  win->simulate_mouse_up(cell_center(row, 7));
  win->simulate_keystrokes("ctrl-shift-c");
  ASSERT_TRUE(test.platform().clipboard);
  EXPECT_EQ(test.platform().clipboard->text(), "alpha be");
  // ctrl-c with the selection copies and clears it; the next one interrupts.
  win->simulate_keystrokes("ctrl-c");
  EXPECT_FALSE(t().selection);
  win->simulate_input("sleep 30");
  win->simulate_keystrokes("enter");
  // An interrupt that lands before the shell has started the command is lost, so it is
  // sent again until the shell shows it.
  auto resend = std::chrono::steady_clock::now();
  ASSERT_TRUE(run_until([&] {
    if (shows("^C")) return true;
    if (std::chrono::steady_clock::now() >= resend) {
      win->simulate_keystrokes("ctrl-c");
      resend += std::chrono::milliseconds(300);
    }
    return false;
  })) << t().screen().contents();
}

TEST_F(TerminalWindowTest, PasteIsBracketedWhenTheShellAsks) {
  wait_for_prompt();
  // Bash turns bracketed paste on at its prompt: a pasted line break does not run.
  test.platform().clipboard = gui::ClipboardItem::of_text("echo one\necho two");
  win->simulate_keystrokes("ctrl-shift-v");
  ASSERT_TRUE(run_until([&] { return shows("echo two"); })) << t().screen().contents();
  EXPECT_FALSE(shows("\none")) << "nothing ran before Enter";
}
