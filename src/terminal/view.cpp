/*
 * Turns a terminal's cells into background quads, shaped text and a caret, and routes keys, mouse,
 * clipboard and input-method events back to the Terminal. On a frame, GridElement::prepaint takes
 * the metrics and calls Terminal::prepare_grid, which resizes the grid, lays out again the rows
 * whose cached key no longer matches and returns a GridFrame for paint to draw. Laying out a row
 * splits it into runs of one style, then joins neighbouring ASCII runs before shaping. The row
 * cache hangs on the Terminal because render builds a new GridElement on every call. The
 * input-method handler shares marked_text, marked_selection and layout with prepare_grid, which
 * must have run once before a composition can be placed.
 */
#include "terminal/view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actions/terminal_ai_commands.h"
#include "actions/terminal_commands.h"
#include "settings/fonts.h"
#include "settings/settings.h"
#include "terminal/ai/ask.h"
#include "text/unicode.h"

namespace terminal {
namespace {

// Added per channel by dimmed() after halving. The largest sum is 0x7f + 0x0b = 0x8a, so no
// channel carries into the one above.
constexpr uint32_t kDimAddend = 0x0a0b0a;
// In unscaled pixels and applied on both sides: at scale 1 the grid is 20 px narrower and lower
// than its surface.
constexpr float kInset = 10;
constexpr float kLineFactor = 1.52f;

// Indexes 0 to 15 come from this table; indexed_color computes the other 240.
constexpr uint32_t kAnsi[16] = {0x202220, 0xcd6f76, 0x8bb988, 0xd5bd83, 0x7da5cf, 0xb295cc,
                                0x7fbdc3, 0xd6d6d4, 0x666964, 0xef9297, 0xb0d6a6, 0xefdab2,
                                0xa4c9ed, 0xd0b6e9, 0xa2dce1, 0xf5f5f1};

// The meaning of Default depends on whether a foreground or a background is asked for, so the
// caller passes it as the fallback.
uint32_t color_value(const CellColor& c, uint32_t fallback) {
  switch (c.kind) {
    case CellColor::Kind::Indexed:
      return indexed_color(c.index);
    case CellColor::Kind::Rgb:
      return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    case CellColor::Kind::Default:
      break;
  }
  return fallback;
}

// Halves each channel and lifts it by kDimAddend. Shifting one bit further than the channel's
// place does the halving, and the 0x7f mask drops the bit that slides in from the channel above.
// 0xd6d6d4 becomes 0x757674: 0xd6 / 2 = 0x6b, plus 0x0a is 0x75.
uint32_t dimmed(uint32_t c) {
  uint32_t r = (c >> 17 & 0x7f) + (kDimAddend >> 16 & 0xff);
  uint32_t g = (c >> 9 & 0x7f) + (kDimAddend >> 8 & 0xff);
  uint32_t b = (c >> 1 & 0x7f) + (kDimAddend & 0xff);
  return r << 16 | g << 8 | b;
}

// Half away from zero, as the line height is specified.
float round_half_away(float v) {
  // Negative values are mirrored, since floor(v + 0.5) alone would turn -2.5 into -2 instead of
  // -3.
  return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f);
}

// What a row's look depends on besides its cells: the selected columns and the width.
struct RowKey {
  // A copy of what was laid out, to compare with the screen on the next frame. A row the screen
  // does not have is kept as an empty list.
  std::vector<PackedCell> cells;
  std::vector<std::pair<uint16_t, std::u32string>> marks;
  // Half-open column range; 0, 0 means that nothing in the row is selected.
  uint16_t sel_from = 0, sel_to = 0;
  uint16_t cols = 0;

  // A null row matches a key without cells and marks. A fresh key has cols 0, so a row new to the
  // cache fails the width test and gets laid out.
  bool same(const Row* row, uint16_t from, uint16_t to, uint16_t width) const {
    if (sel_from != from || sel_to != to || cols != width) return false;
    size_t n = row ? row->cells.size() : 0;
    if (n != cells.size()) return false;
    // The sizes are equal by now, so the comparison stays inside both vectors, and the test of n
    // keeps the null data of empty vectors out of memcmp.
    if (n && std::memcmp(cells.data(), row->cells.data(), n * sizeof(PackedCell)) != 0)
      return false;
    return row ? row->marks == marks : marks.empty();
  }
};

// One laid-out row, in columns: where its backgrounds and runs start.
struct RowLayout {
  struct Background {
    // Columns rather than pixels, so a cached layout stays valid when the grid moves; prepare_grid
    // multiplies by the cell width.
    uint16_t col, width;
    uint32_t color;
  };
  struct Run {
    uint16_t col;
    // Shared, because the frame being painted and the cache hold the same shaped line.
    std::shared_ptr<const gui::ShapedLine> line;
  };
  std::vector<Background> backgrounds;
  std::vector<Run> runs;
};

// The columns of `row` inside the selection [start, end).
std::pair<uint16_t, uint16_t> selected_span(const std::optional<TerminalSelection>& sel,
                                            uint16_t row, uint16_t cols) {
  if (!sel) return {0, 0};
  // A selection dragged backwards has its head before its anchor, so the two are ordered first.
  // This relies on GridPos comparing rows before columns.
  GridPos start = std::min(sel->anchor, sel->head), end = std::max(sel->anchor, sel->head);
  if (row < start.row || row > end.row) return {0, 0};
  // Rows between the first and the last are selected in full. With 80 columns, a selection from
  // row 2, column 5 to row 4, column 3 gives 5..80, 0..80 and 0..3.
  uint16_t from = row == start.row ? start.col : 0;
  uint16_t to = row == end.row ? std::min(end.col, cols) : cols;
  // An empty span, for example when the start lies at or past the last column, becomes 0, 0, so
  // that RowKey sees a single form of "nothing selected".
  return from < to ? std::pair{from, to} : std::pair<uint16_t, uint16_t>{0, 0};
}

// The look after inverse, dim and selection are applied, so cells stored differently can still
// compare equal and share a run.
struct RunStyle {
  uint32_t fg, bg;
  bool bold, italic, underline;
  bool operator==(const RunStyle&) const = default;
};

RunStyle style_of(const Cell& c, bool selected) {
  auto [fg, bg] = cell_colors(c, selected);
  return {fg, bg, c.bold, c.italic, c.underline};
}

gui::TextRun text_run(size_t len, const RunStyle& style, bool blank, const GridMetrics& m) {
  gui::TextRun run;
  // Counted in UTF-8 bytes, not columns; the lengths of a line's runs must add up to the size of
  // its text.
  run.len = len;
  run.font = m.font;
  run.font.weight = style.bold ? 700 : 400;
  run.font.style = style.italic ? gui::FontStyle::Italic : gui::FontStyle::Normal;
  run.color = gui::rgb(style.fg);
  // Blank stretches draw no text, so no underline either.
  if (style.underline && !blank)
    run.underline = gui::UnderlineStyle{gui::rgb(style.fg), m.scale, false};
  return run;
}

// Shapes one string in one style. It passes blank as false, so an underlined style keeps its
// underline even over spaces.
std::shared_ptr<const gui::ShapedLine> shape_run(const std::string& text, const RunStyle& style,
                                                 const GridMetrics& m, gui::TextSystem& ts) {
  return ts.shape_line(text, m.font_size, {text_run(text.size(), style, false, m)});
}

// One stretch of cells of one style.
struct StyledRun {
  // Half-open range of columns; a wide character takes two of them.
  uint16_t col, end;
  RunStyle style;
  std::string text;
  // Concerns the text only: a blank run still paints its background when that is not kBackground.
  bool blank;
  // Plain ASCII of single-width cells: its glyphs keep to the cell grid, so neighbours
  // like it are shaped together as one line with several styles.
  bool joinable;
};

// True for empty text too. The cast matters where char is signed: a byte from 0x80 up would be
// negative there and pass the test.
bool ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether two cells share colours and looks as stored, which makes their styles equal
// without working the colours out.
bool same_look(const PackedCell& a, const PackedCell& b) {
  // Only the flags that change the style. The character and the wide and continuation flags share
  // the same word, and the mask keeps them from splitting runs.
  constexpr uint32_t kLook = PackedCell::kBold | PackedCell::kDim | PackedCell::kItalic |
                             PackedCell::kUnderline | PackedCell::kInverse;
  return a.fg == b.fg && a.bg == b.bg && ((a.ch_flags ^ b.ch_flags) & kLook) == 0;
}

// A cell's contribution to its run's text: its characters, a space when empty, nothing
// for the second half of a wide character.
void append_cell_text(const Row& r, uint16_t col, const PackedCell& p, std::string& text) {
  if (p.has(PackedCell::kContinuation)) return;
  // One mark anywhere in the row sends all its cells through the unpacked Cell, which can append
  // more than one character; other rows take the cheaper path below.
  if (!r.marks.empty()) {
    Cell cell = r.cell(col);
    if (cell.empty())
      text += ' ';
    else
      cell.append_text(text);
    return;
  }
  const char32_t ch = p.ch();
  if (ch == 0)
    text += ' ';
  else if (ch < 0x80)
    text += char(ch);
  else
    text::append_utf8(text, ch);
}

// Cuts columns 0 to cols into runs without gaps. A wide character ends its own run and also the
// run before it, so it stands alone: "ab", a wide character and "c" give 0..2, 2..4 and 4..5.
std::vector<StyledRun> style_runs(const Row& r, uint16_t cols, std::pair<uint16_t, uint16_t> sel) {
  // Stands in for columns past the row's stored cells. It is static because the lambda returns a
  // reference to it.
  static const PackedCell kEmpty{};
  auto packed = [&](uint16_t c) -> const PackedCell& {
    return c < r.cells.size() ? r.cells[c] : kEmpty;
  };
  auto selected = [&](uint16_t c) { return c >= sel.first && c < sel.second; };
  std::vector<StyledRun> runs;
  uint16_t c = 0;
  while (c < cols) {
    const uint16_t s = c;
    const RunStyle style = style_of(r.cell(c), selected(c));
    std::string text;
    bool wide = false;
    for (;;) {
      const PackedCell& cur = packed(c);
      append_cell_text(r, c, cur, text);
      if (cur.has(PackedCell::kWide)) {
        wide = true;
        // A wide character in the last column would step past the edge; the minimum keeps the
        // run's end within cols.
        c = uint16_t(std::min<int>(c + 2, cols));
        break;
      }
      ++c;
      if (c >= cols) break;
      const PackedCell& next = packed(c);
      if (next.has(PackedCell::kWide)) break;
      // The styles are worked out only when the selection edge is crossed or the stored look
      // changes, and the run still goes on if they come out equal. Comparing with the previous
      // cell is enough, because the cells taken so far have the run's style.
      if ((selected(c) != selected(c - 1) || !same_look(cur, next)) &&
          !(style_of(r.cell(c), selected(c)) == style))
        break;
    }
    // Worked out before the text is moved into the run below.
    bool blank = text::is_blank(text);
    // One byte per column is what lets glyphs sit on the grid. The size differs when a column gave
    // no character or several.
    bool joinable = !wide && ascii(text) && text.size() == size_t(c - s);
    runs.push_back({s, c, style, std::move(text), blank, joinable});
  }
  return runs;
}

// Backgrounds and text of one row. Joinable runs next to each other become one shaped
// line (blank ones inside it keep the place of their cells); blank runs at the ends of
// such a line, and blank runs alone, paint no text.
RowLayout layout_row(const Row* row, uint16_t cols, std::pair<uint16_t, uint16_t> sel,
                     const GridMetrics& m, gui::TextSystem& ts) {
  // A row the screen does not have is laid out as empty cells in the default style.
  static const Row kBlank;
  std::vector<StyledRun> runs = style_runs(row ? *row : kBlank, cols, sel);
  RowLayout out;
  // The default background is left to the surface, which fills it itself or, in the transparent
  // theme, lets what is behind show through.
  for (const StyledRun& r : runs)
    if (r.style.bg != kBackground)
      out.backgrounds.push_back({r.col, uint16_t(r.end - r.col), r.style.bg});
  for (size_t i = 0; i < runs.size();) {
    if (runs[i].blank) {
      ++i;
      continue;
    }
    // Shaped alone and placed at its own column, so a glyph whose width is not a multiple of the
    // cell cannot push the text after it off the grid.
    if (!runs[i].joinable) {
      out.runs.push_back({runs[i].col, shape_run(runs[i].text, runs[i].style, m, ts)});
      ++i;
      continue;
    }
    // The last run with visible text among the joinable neighbours. For "ls", a blank, "-l" and a
    // blank in four styles, the first three are joined and the final blank is left for the outer
    // loop to skip.
    size_t last = i;
    for (size_t j = i + 1; j < runs.size() && runs[j].joinable; ++j)
      if (!runs[j].blank) last = j;
    std::string text;
    std::vector<gui::TextRun> styles;
    for (size_t j = i; j <= last; ++j) {
      text += runs[j].text;
      styles.push_back(text_run(runs[j].text.size(), runs[j].style, runs[j].blank, m));
    }
    // Trailing blanks draw nothing unless underlined: they are not shaped.
    if (!styles.back().underline) {
      // The last run is not blank, so the cut falls inside it and its length cannot drop below
      // zero. A single run "ls   " shrinks from 5 bytes to 2.
      size_t kept = text.find_last_not_of(' ') + 1;
      styles.back().len -= text.size() - kept;
      text.resize(kept);
    }
    // Set on the cells directly: a redrawn screen reshapes every row of it.
    auto line = ts.shape_cells(text, m.font_size, styles, m.cell_width);
    // A null line from shape_cells falls back to ordinary shaping, which is not given the cell
    // width.
    if (!line) line = ts.shape_line(text, m.font_size, styles);
    out.runs.push_back({runs[i].col, std::move(line)});
    i = last + 1;
  }
  return out;
}

gui::Quad fill(gui::Bounds b, uint32_t color) {
  gui::Quad q;
  q.bounds = b;
  q.background = gui::rgb(color);
  return q;
}

// UTF-16 units of UTF-8 text, counted from its bytes.
size_t utf16_length(std::string_view s) {
  // Continuation bytes, 0x80 to 0xBF, add nothing. Leads of one- to three-byte characters add one
  // unit and those of four-byte characters two, for the surrogate pair. On valid text this equals
  // the length of to_utf16's result.
  size_t n = 0;
  for (unsigned char c : s) {
    if (c < 0x80 || (c >= 0xC0 && c <= 0xEF))
      n += 1;
    else if (c >= 0xF0)
      n += 2;
  }
  return n;
}

// The UTF-16 units of UTF-8 text; malformed bytes become U+FFFD.
std::u16string to_utf16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    auto d = text::decode_at(s, i);
    // A decoded length of 0 would otherwise repeat the same byte forever.
    i += std::max<size_t>(d.length, 1);
    char32_t c = d.code_point;
    if (c >= 0x10000) {
      // Splits the value into two ten-bit halves: U+1F600 leaves 0xF600, which gives 0xD83D and
      // 0xDE00.
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3ff));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

// UTF-16 units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string from_utf16(std::u16string_view u) {
  std::string out;
  for (size_t i = 0; i < u.size(); ++i) {
    char32_t c = u[i];
    // The bounds test comes before u[i + 1] is read. A range asked for by the input method can cut
    // a pair in two, which leaves a lone half for the branch below.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
        u[i + 1] <= 0xDFFF) {
      // The increment inside the expression consumes the low half, so the loop does not see it
      // again: 0xD83D and 0xDE00 give U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    text::append_utf8(out, c);
  }
  return out;
}

// The input method's view of a terminal: a composition at the cursor and nothing else.
class TerminalInputHandler : public gui::InputHandler {
 public:
  TerminalInputHandler(gui::App& app, gui::WeakEntity<Terminal> t) : app_(app), t_(std::move(t)) {}

  // No value means that the terminal is gone. After a commit or an unmark the answer is the empty
  // range at 0.
  std::optional<gui::Utf16Selection> selected_text_range() override {
    auto sel = read([](const Terminal& t) { return t.marked_selection; });
    if (!sel) return std::nullopt;
    return gui::Utf16Selection{*sel, false};
  }
  // An empty composition is reported as no marked range, not as a range of length 0.
  std::optional<gui::Utf16Range> marked_text_range() override {
    auto len = read([](const Terminal& t) { return utf16_length(t.marked_text); });
    if (!len || *len == 0) return std::nullopt;
    return gui::Utf16Range{0, *len};
  }
  // Offsets are UTF-16 units into the composition alone. Both ends are clamped and the range
  // really used goes to `adjusted`: asking for 2..10 of three units returns 2..3.
  std::optional<std::string> text_for_range(gui::Utf16Range range,
                                            gui::Utf16Range* adjusted) override {
    auto marked = read([](const Terminal& t) { return t.marked_text; });
    if (!marked) return std::nullopt;
    std::u16string units = to_utf16(*marked);
    size_t end = std::min(range.end, units.size());
    size_t start = std::min(range.start, end);
    if (adjusted) *adjusted = {start, end};
    return from_utf16(std::u16string_view(units).substr(start, end - start));
  }
  // The range is ignored: the text goes out as typed input through commit_text, which also ends
  // the composition.
  void replace_text_in_range(std::optional<gui::Utf16Range>, std::string_view text) override {
    t_.update(app_, [&](Terminal& t, gui::Context<Terminal>& cx) {
      t.commit_text(text);
      cx.notify();
    });
  }
  void replace_and_mark_text_in_range(std::optional<gui::Utf16Range>, std::string_view text,
                                      std::optional<gui::Utf16Range> selected) override {
    // Only the view's state changes here; nothing is written as input until the text is committed.
    // Without a given selection the caret goes to the end of the composition, measured in UTF-16
    // units.
    t_.update(app_, [&](Terminal& t, gui::Context<Terminal>& cx) {
      t.marked_text = std::string(text);
      size_t len = utf16_length(text);
      t.marked_selection = selected.value_or(gui::Utf16Range{len, len});
      cx.notify();
    });
  }
  void unmark_text() override {
    t_.update(app_, [&](Terminal& t, gui::Context<Terminal>& cx) {
      t.marked_text.clear();
      t.marked_selection = {};
      cx.notify();
    });
  }
  // Answers with the cursor's cell whatever range is asked for, and with nothing until
  // prepare_grid has stored a layout.
  std::optional<gui::Bounds> bounds_for_range(gui::Utf16Range) override {
    auto b = read([](const Terminal& t) -> std::optional<gui::Bounds> {
      if (!t.layout) return std::nullopt;
      GridPos c = t.screen().cursor();
      const TerminalLayout& l = *t.layout;
      return gui::Bounds{{l.origin.x + c.col * l.cell_width, l.origin.y + c.row * l.line_height},
                         {l.cell_width, l.line_height}};
    });
    // The outer optional is empty when the terminal is gone, the inner one when there is no
    // layout; callers see the two as one.
    return b ? *b : std::nullopt;
  }
  std::optional<size_t> character_index_for_point(gui::Point) override { return std::nullopt; }

 private:
  // Runs f while the terminal is held alive. The result must not refer into the terminal, as the
  // hold ends on return; the lambdas above return copies.
  template <class F>
  auto read(F f) -> std::optional<decltype(f(std::declval<const Terminal&>()))> {
    auto strong = t_.upgrade();
    if (!strong) return std::nullopt;
    return f(strong->read(app_));
  }
  gui::App& app_;
  // Weak, so a handler still registered with the window does not keep a closed terminal alive.
  gui::WeakEntity<Terminal> t_;
};

}  // namespace

// The laid-out rows of the last frame and the metrics they were made with.
class GridCache {
 public:
  // keys[r] tells what rows[r] was laid out from, so the two keep the same length and are updated
  // together.
  std::vector<RowKey> keys;
  std::vector<RowLayout> rows;
  float font_size = 0, cell_width = 0, scale = 0;
  gui::SharedString family;

  // Drops all rows when the font metrics change, since shaped lines depend on them. Line height is
  // not compared because it only enters when rows are placed. A change in row count alone keeps
  // the surviving rows and adds default keys for new ones.
  void reset_if_changed(const GridMetrics& m, size_t row_count) {
    if (m.font_size != font_size || m.cell_width != cell_width || m.scale != scale ||
        !(m.font.family == family)) {
      keys.clear();
      rows.clear();
      font_size = m.font_size;
      cell_width = m.cell_width;
      scale = m.scale;
      family = m.font.family;
    }
    keys.resize(row_count);
    rows.resize(row_count);
  }
};

uint32_t indexed_color(uint8_t i) {
  if (i < 16) return kAnsi[i];
  if (i < 232) {
    // Indexes 16 to 231 form a 6 by 6 by 6 cube, with v as a three-digit number in base 6. For
    // 208, v is 192 with digits 5, 2, 0, which gives levels 255, 135, 0 and the colour 0xff8700.
    int v = i - 16;
    auto level = [](int d) { return uint32_t(d == 0 ? 0 : 55 + 40 * d); };
    return level(v / 36) << 16 | level(v / 6 % 6) << 8 | level(v % 6);
  }
  // The last 24 indexes are greys in steps of 10, from 8 at 232 to 238 at 255.
  uint32_t g = 8 + 10 * uint32_t(i - 232);
  return g << 16 | g << 8 | g;
}

// The order matters. Swapping first makes dim act on the colour the text is really drawn in, and
// selection comes last so that it replaces the background of inverse cells too.
std::pair<uint32_t, uint32_t> cell_colors(const Cell& cell, bool selected) {
  uint32_t fg = color_value(cell.fg, kForeground);
  uint32_t bg = color_value(cell.bg, kBackground);
  if (cell.inverse) std::swap(fg, bg);
  if (cell.dim) fg = dimmed(fg);
  if (selected) bg = kSelectionBackground;
  return {fg, bg};
}

GridMetrics grid_metrics(float rem_size, gui::TextSystem& ts) {
  GridMetrics m;
  const float size = settings::current().terminal_font_size;
  // A rem size of 16 is zoom 1. The line height is rounded before zooming: size 13 gives 19.76,
  // rounded to 20, and 25 at scale 1.25.
  m.scale = rem_size / 16;
  m.line_height = m.scale * round_half_away(size * kLineFactor);
  m.font = gui::Font{settings::code_font(), 400, gui::FontStyle::Normal};
  m.font_size = size * m.scale;
  // The advance of "M" stands for the width of a cell. The minimum of 1 keeps grid_size_for from
  // dividing by zero.
  m.cell_width = std::max(1.f, ts.advance("M", m.font, m.font_size));
  return m;
}

GridMetrics grid_metrics(gui::Window& window) {
  return grid_metrics(window.rem_size(), window.app().text_system());
}

// A surface smaller than both insets still yields a size of at least 1 by 1.
gui::Bounds grid_area(gui::Bounds b, float scale) {
  float inset = kInset * scale;
  return {{b.origin.x + inset, b.origin.y + inset},
          {std::max(b.size.width - 2 * inset, 1.f), std::max(b.size.height - 2 * inset, 1.f)}};
}

std::pair<uint16_t, uint16_t> grid_size_for(gui::Size area, const GridMetrics& m) {
  // Clamped while still a float, since converting a float beyond int's range is undefined.
  auto fit = [](float v) { return int(std::clamp(std::floor(v), 0.f, 65535.f)); };
  int rows = fit(area.height / m.line_height);
  int cols = fit(area.width / m.cell_width);
  rows = std::clamp(rows, 1, int(kMaxRows));
  // Widths that fit fewer than three columns give 2, so a wide character still has room. An area
  // of 805 by 410 with cells of 8 by 20 gives 100 columns and 20 rows.
  cols = cols < 3 ? 2 : std::min(cols, int(kMaxCols));
  return {uint16_t(rows), uint16_t(cols)};
}

// The composition is dropped before the text is sent, so the next frame does not draw the same
// text underlined at the cursor.
void Terminal::commit_text(std::string_view text) {
  marked_text.clear();
  marked_selection = {};
  prepare_for_input();
  note_typed(text);
  write_input(std::string(text));
}

GridFrame Terminal::prepare_grid(gui::Bounds bounds, const GridMetrics& m, bool focused,
                                 gui::TextSystem& ts) {
  gui::Bounds area = grid_area(bounds, m.scale);
  auto [rows, cols] = grid_size_for(area.size, m);
  // Comes before the screen is read, so this frame is already drawn at the new size.
  resize_grid(rows, cols);
  // Kept for use between frames: bounds_for_range finds the cursor's cell from it.
  layout = TerminalLayout{area.origin, area.size, m.cell_width, m.line_height};
  focused_ = focused;
  if (!grid_cache_) grid_cache_ = std::make_shared<GridCache>();
  GridCache& cache = *grid_cache_;
  const Screen& s = *screen_;
  // From here on the screen's own size counts, whatever became of the requested one, because its
  // rows are what the loop and the cache index.
  rows = s.rows();
  cols = s.cols();
  cache.reset_if_changed(m, rows);

  GridFrame frame;
  frame.line_height = m.line_height;
  const gui::Point o = area.origin;
  for (uint16_t r = 0; r < rows; ++r) {
    const Row* row = s.visible_row(r);
    auto sel = selected_span(selection, r, cols);
    RowKey& key = cache.keys[r];
    // Layout and key are replaced together; a new key with the old layout would keep a stale row
    // on screen.
    if (!key.same(row, sel.first, sel.second, cols)) {
      cache.rows[r] = layout_row(row, cols, sel, m, ts);
      key.cells = row ? row->cells : std::vector<PackedCell>{};
      key.marks = row ? row->marks : decltype(key.marks){};
      key.sel_from = sel.first;
      key.sel_to = sel.second;
      key.cols = cols;
    }
    const float y = o.y + r * m.line_height;
    for (const auto& b : cache.rows[r].backgrounds)
      frame.backgrounds.push_back(fill(
          {{o.x + b.col * m.cell_width, y}, {b.width * m.cell_width, m.line_height}}, b.color));
    for (const auto& run : cache.rows[r].runs)
      frame.runs.push_back({run.line, {o.x + run.col * m.cell_width, y}});
  }

  GridPos cursor = s.cursor();
  // A cursor column at or past the right edge is shown on the last column.
  const gui::Point at{o.x + std::min<int>(cols - 1, cursor.col) * m.cell_width,
                      o.y + cursor.row * m.line_height};
  // While scrolled back, the cursor's row would fall on unrelated text, so no caret is shown.
  if (!s.hide_cursor() && focused_ && s.scrollback_offset() == 0 && !exited_) {
    // The place is set in both blink phases, the cursor only in the visible one; paint reports the
    // difference to paint_caret.
    frame.cursor_place = fill({at, {2 * m.scale, m.line_height}}, kForeground);
    if (blink_visible_) frame.cursor = frame.cursor_place;
  }
  // Added after the rows, so it is painted over the cells' text. It is shaped anew on each frame,
  // and its background colour is not painted.
  if (!marked_text.empty()) {
    RunStyle ime{kForeground, kBackground, false, false, true};
    frame.runs.push_back({shape_run(marked_text, ime, m, ts), at});
  }
  return frame;
}

gui::LayoutId GridElement::request_layout(gui::PaintContext& cx, gui::App&) {
  gui::LayoutStyle style;
  style.width = gui::relative(1);
  style.height = gui::relative(1);
  return cx.layout_engine().add(style);
}

// The grid is resized here because this is where the element's bounds are known. If the terminal
// is gone, the frame is empty and paint draws no cells.
void GridElement::prepaint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) {
  GridMetrics m = grid_metrics(cx.window());
  auto frame = terminal_.update(app, [&](Terminal& t, gui::Context<Terminal>&) {
    bool focused = cx.window().is_focused(t.focus_handle.id());
    return t.prepare_grid(bounds, m, focused, app.text_system());
  });
  frame_ = frame ? std::move(*frame) : GridFrame{};
}

void GridElement::paint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) {
  if (auto t = terminal_.upgrade())
    cx.window().handle_input(t->read(app).focus_handle,
                             std::make_shared<TerminalInputHandler>(app, terminal_));
  // Backgrounds go first, then text, then the caret, so that none is hidden by the one before it.
  // The clip must be popped again at the end.
  cx.push_clip(bounds, {});
  for (const auto& q : frame_.backgrounds) cx.paint_quad(q);
  for (const auto& run : frame_.runs)
    cx.paint_text(gui::TextPrim{run.line, nullptr, run.origin, frame_.line_height});
  if (frame_.cursor_place)
    cx.paint_caret(*frame_.cursor_place, terminal_.id(), frame_.cursor.has_value());
  cx.pop_clip();
}

namespace {

MouseInput mouse_input(gui::Point p, std::optional<gui::MouseButton> b, gui::Modifiers m,
                       int clicks = 1) {
  return MouseInput{p, b, m, clicks};
}

KeyPress key_press(const gui::Keystroke& k) {
  return KeyPress{k.key,           k.key_char,        k.modifiers.control,
                  k.modifiers.alt, k.modifiers.shift, k.modifiers.platform};
}

using Cx = gui::Context<Terminal>;

// Without a text the clipboard keeps what it has, so copying with nothing selected does not empty
// it.
void put_on_clipboard(gui::App& app, std::optional<std::string> text) {
  if (text) app.write_to_clipboard(gui::ClipboardItem::of_text(std::move(*text)));
}

}  // namespace

gui::AnyElement Terminal::render(gui::Window&, gui::Context<Terminal>& cx) {
  const bool transparent = settings::current().theme == settings::Theme::Transparent;
  auto weak = cx.weak_self();
  auto on = [&cx](auto fn) { return cx.listener(std::move(fn)); };
  // The key context changes once the terminal has exited, so key bindings can differ between the
  // two states.
  auto surface =
      gui::div()
          .id("terminal-surface")
          .key_context(exited() ? kEndedKeyContext : kKeyContext)
          .track_focus(focus_handle)
          .flex_1()
          .w_full()
          .overflow_hidden()
          .bg(transparent ? gui::transparent_black() : gui::rgb(kBackground))
          .on_key_down(on([](Terminal& t, const gui::KeyDownEvent& e, gui::Window& w, Cx& cx) {
            // A key the terminal does not take keeps propagating to other handlers.
            if (t.key_down(key_press(e.keystroke))) {
              w.stop_propagation();
              cx.notify();
            }
          }))
          .on_action<Copy>(on([](Terminal& t, const Copy&, gui::Window&, Cx& cx) {
            put_on_clipboard(cx.app(), t.copy_selection());
          }))
          .on_action<Paste>(on([](Terminal& t, const Paste&, gui::Window&, Cx& cx) {
            auto item = cx.app().read_from_clipboard();
            t.paste(item ? item->text() : std::nullopt);
            cx.notify();
          }))
          .on_action<CopyOrInterrupt>(
              on([](Terminal& t, const CopyOrInterrupt&, gui::Window&, Cx& cx) {
                put_on_clipboard(cx.app(), t.copy_or_interrupt());
                cx.notify();
              }))
          .on_action<SelectAll>(on([](Terminal& t, const SelectAll&, gui::Window&, Cx& cx) {
            t.select_all();
            cx.notify();
          }))
          .on_action<Clear>(on([](Terminal& t, const Clear&, gui::Window&, Cx& cx) {
            t.clear();
            cx.notify();
          }))
          .on_action<terminal_ai::AskAi>(on([](Terminal& t, const terminal_ai::AskAi&,
                                               gui::Window& w, Cx& cx) { t.open_ask(w, cx); }));
  // The three buttons share the same handlers; the button itself is passed on in MouseInput.
  for (gui::MouseButton b :
       {gui::MouseButton::Left, gui::MouseButton::Right, gui::MouseButton::Middle}) {
    surface
        .on_mouse_down(
            b, on([](Terminal& t, const gui::MouseDownEvent& e, gui::Window& w, Cx& cx) {
              t.focus_handle.focus(w);
              t.mouse_down(mouse_input(e.position, e.button, e.modifiers, e.click_count));
              w.stop_propagation();
              cx.notify();
            }))
        .on_mouse_up(b, on([](Terminal& t, const gui::MouseUpEvent& e, gui::Window& w, Cx&) {
                       t.mouse_up(mouse_input(e.position, e.button, e.modifiers));
                       w.stop_propagation();
                     }));
  }
  // Ends a selection drag when the button is released outside the surface, where on_mouse_up does
  // not fire.
  surface
      .on_mouse_up_out(gui::MouseButton::Left, on([](Terminal& t, const gui::MouseUpEvent&,
                                                     gui::Window&, Cx&) { t.selecting = false; }))
      .on_mouse_move(on([](Terminal& t, const gui::MouseMoveEvent& e, gui::Window&, Cx& cx) {
        // Redraws only when mouse_move returns true, as moves arrive far more often than they
        // change anything.
        if (t.mouse_move(mouse_input(e.position, e.pressed_button, e.modifiers))) cx.notify();
      }))
      .on_scroll_wheel(on([](Terminal& t, const gui::ScrollWheelEvent& e, gui::Window& w, Cx& cx) {
        // Deltas given in lines need the line height to become pixels, and scroll_wheel takes it
        // as well.
        float line = grid_metrics(w).line_height;
        float pixels = e.delta.pixels(line).y;
        if (t.scroll_wheel(mouse_input(e.position, std::nullopt, e.modifiers), pixels, line))
          cx.notify();
        // Stopped even when nothing scrolled, so the wheel does not move a container around the
        // terminal.
        w.stop_propagation();
      }))
      .child(GridElement(weak));
  auto root = gui::div().id("terminal").size_full().flex().flex_col().child(std::move(surface));
  // The bar sits below the surface in the same column. The surface takes the space that is left,
  // so the next prepaint fits the grid to it.
  if (ask_bar) root.child(ai::render_ask_bar(*this, cx));
  return std::move(root);
}

}  // namespace terminal
