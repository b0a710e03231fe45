/*
 * Turns the lines in view into the rectangles and shaped text that make up a frame of the text
 * area. `build_line_layers` has to run first: it shapes each line and records it in the pass,
 * together with the part of the line that was shaped. `build_cursor_layers` then reads those
 * records to place the selection, matches, brackets and caret. Columns are byte offsets in the
 * buffer's line, while shaped text shows a tab as four characters and may contain a suggestion, so
 * `LayoutPass::display_index` translates between the two. Lines from a size limit on are shaped
 * only where they are in view.
 */
#include "editor/layers.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "editor/columns.h"
#include "editor/inline_edit.h"
#include "editor/text_area.h"
#include "gui/transition.h"
#include "syntax/styled_runs.h"
#include "syntax/tokenizer.h"
#include "text/unicode.h"
#include "ui/theme.h"

namespace editor {

namespace {

using gui::Bounds;
using gui::Hsla;
using gui::rgb;

constexpr std::size_t kMessageChars = 120;
// A longer selection is not searched for in the other lines.
constexpr std::size_t kOccurrenceMaxBytes = 200;
// How many lines a blank line searches upwards, and below that downwards, for a line with text to
// take its indentation from.
constexpr std::size_t kGuideLookUp = 100;
constexpr std::size_t kGuideLookDown = 99;
constexpr gui::Duration kCaretSlide = gui::milliseconds(90);

// Callers add three for each tab counted here, because a tab is one byte in the buffer and four in
// the shaped text. A column past the end counts the whole line's tabs.
std::size_t tabs_before(std::string_view text, std::size_t column) {
  column = std::min(column, text.size());
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + column, '\t'));
}

// Two colours are enough, since `line_mark` hands out neither hints nor information.
std::uint32_t severity_color(std::uint8_t severity) {
  return severity == kSeverityError ? ui::theme::diagnostic_error : ui::theme::diagnostic_warning;
}

gui::TextRun to_text_run(const syntax::StyledRun& r, const gui::Font& font) {
  gui::TextRun run;
  run.len = r.length;
  run.font = font;
  run.color = rgb(r.color).with_alpha(r.alpha);
  if (r.underline)
    run.underline =
        gui::UnderlineStyle{rgb(r.underline->color), r.underline->thickness, r.underline->wavy};
  return run;
}

// Styles a whole label with one run, so `len` has to be the label's size in bytes.
gui::TextRun plain_run(std::size_t len, const gui::Font& font, Hsla color) {
  gui::TextRun run;
  run.len = len;
  run.font = font;
  run.color = color;
  return run;
}

// The diagnostics' stretches of line `i`, in list order, empty ones dropped.
std::vector<syntax::DiagnosticMark> line_marks(const Editor& e, std::size_t i,
                                               std::size_t line_len) {
  std::vector<syntax::DiagnosticMark> marks;
  for (const auto& d : e.diagnostics) {
    if (d.start.line > i || d.end.line < i) continue;
    std::size_t start = d.start.line == i ? d.start.column : 0;
    std::size_t end = d.end.line == i ? d.end.column : line_len;
    if (start < end) marks.push_back({start, end, d.severity, d.unnecessary});
  }
  return marks;
}

// The diagnostic that marks line `i` in the gutter: the most severe of those touching
// it (hints aside), the earliest among equals; none for information only.
const EditorDiagnostic* line_mark(const Editor& e, std::size_t i) {
  const EditorDiagnostic* best = nullptr;
  for (const auto& d : e.diagnostics) {
    if (d.start.line > i || d.end.line < i || d.severity == kSeverityHint) continue;
    // A lower number is more severe, and the start position breaks ties.
    if (!best || d.severity < best->severity ||
        (d.severity == best->severity && d.start < best->start))
      best = &d;
  }
  // Information can be the best only when no error or warning touches the line.
  if (best && best->severity == kSeverityInformation) return nullptr;
  return best;
}

// The first line of a message, without a carriage return, cut to 120 characters.
std::string message_text(std::string_view message) {
  // Without a line break `find` returns npos, and the whole message is taken.
  std::string_view first = message.substr(0, message.find('\n'));
  if (first.ends_with('\r')) first.remove_suffix(1);
  // Advances by whole decoded characters, so the cut never falls inside a multi-byte one.
  std::size_t bytes = 0;
  for (std::size_t n = 0; n < kMessageChars && bytes < first.size(); ++n)
    bytes += text::decode_at(first, bytes).length;
  // The spaces are padding inside the tinted box, which is as wide as the shaped label.
  return "  " + std::string(first.substr(0, bytes)) + "  ";
}

// Indentation levels of a line with text: its leading white space in columns ÷ 4.
std::optional<std::size_t> text_levels(std::string_view line) {
  std::size_t lead = leading_whitespace_len(line);
  // A blank line has no level of its own, which is different from level 0; `guide_levels` then
  // asks its neighbours. For a line with text the division rounds down: six columns give level 1
  // and eight give level 2.
  if (lead == line.size()) return std::nullopt;
  return display_column(line, lead).value / 4;
}

// A blank line takes the smaller level of the nearest lines with text above and below, so guides
// run through gaps in a block but not past its end. With level 3 above and level 1 below it gets
// 1. If either side has no text within reach the result is 0.
std::size_t guide_levels(const Editor& e, std::size_t i) {
  if (auto own = text_levels(line_text(e, i))) return *own;
  std::size_t above = 0;
  for (std::size_t k = 1; k <= kGuideLookUp && k <= i; ++k) {
    if (auto l = text_levels(line_text(e, i - k))) {
      above = *l;
      break;
    }
  }
  std::size_t count = e.buffer.line_count();
  for (std::size_t k = 1; k <= kGuideLookDown && i + k < count; ++k) {
    if (auto l = text_levels(line_text(e, i + k))) return std::min(above, *l);
  }
  return 0;
}

void add_caret(LayoutPass& p, TextAreaFrame& frame) {
  Editor& e = p.editor;
  float lh = p.m.line_height;
  // In the document's coordinates, without the scroll offset, so scrolling alone does not look
  // like a caret movement and starts no slide.
  gui::Point target{p.column_x(e.cursor.line, e.cursor.column),
                    static_cast<float>(e.cursor.line) * lh};
  auto& a = e.caret_animation;
  // The slide is an offset from the target that begins at `from - to`; adding its value at a given
  // time to `to` gives where the caret appears then.
  auto slide = [&] { return gui::CaretSlide{{}, a.from - a.to, *a.start, kCaretSlide}; };
  // The first caret is put in place without a slide.
  if (!a.start) {
    a.from = a.to = target;
    a.start = p.now;
  } else if (target != a.to) {
    // When the caret moves again in the middle of a slide, the new slide starts from the place it
    // has reached, not from the old target, so it does not jump.
    gui::Point at = a.to + slide().at(p.now);
    a.from = std::abs(at.y - target.y) > 4 * lh ? target : at;
    a.to = target;
    a.start = p.now;
  }
  const bool sliding = a.from != a.to && !slide().is_done(p.now);
  // The animation state is brought up to date before this test, so a caret moved without focus
  // does not slide from an old place when the focus returns.
  if (!p.focused) return;
  float s = p.m.s;
  // The caret's place; the window slides it there from where it stood without drawing
  // the editor again.
  frame.caret_place = fill_rect(
      {{p.window_x(e.cursor.line, e.cursor.column) - s, target.y + p.bounds.top() - e.scroll_y + s},
       {2 * s, lh - 2 * s}},
      rgb(ui::theme::text));
  if (sliding) frame.caret_slide = slide();
  // A sliding caret is drawn even in the dark half of its blink.
  if (sliding || e.cursor_visible) frame.caret = frame.caret_place;
}

void add_selection(LayoutPass& p, TextAreaFrame& frame) {
  const Editor& e = p.editor;
  if (!has_selection(e)) return;
  BufferPos start = selection_start(e);
  BufferPos end = selection_end(e);
  Hsla color = p.focused ? ui::theme::selection : ui::theme::selection_unfocused;
  // Cut to the lines in view. The loop dereferences `shaped_line`, which has lines only for that
  // range.
  std::size_t from = std::max(start.line, p.first);
  std::size_t to = std::min(end.line + 1, p.end);
  for (std::size_t j = from; j < to; ++j) {
    float xa = j == start.line ? p.window_x(j, start.column) : p.x0();
    // A line whose break is selected reaches 0.6 of a character past its text, so an empty line
    // inside the selection still shows.
    float xb = j == end.line ? p.window_x(j, end.column)
                             : p.x0() + p.shaped_line(j)->width + 0.6f * p.m.char_width;
    // A selection that ends at column 0 has no width on its last line and adds no rectangle there.
    if (xa < xb)
      frame.selections.push_back(fill_rect({{xa, p.line_y(j)}, {xb - xa, p.m.line_height}}, color));
  }
}

void add_guides(LayoutPass& p, TextAreaFrame& frame) {
  Hsla color = ui::theme::indent_guide;
  // Never thinner than one unit, whatever the scale.
  float width = std::max(p.m.s, 1.f);
  for (std::size_t i = p.first; i < p.end; ++i) {
    std::size_t levels = guide_levels(p.editor, i);
    for (std::size_t k = 0; k < levels; ++k) {
      // Guide `k` stands at column 4k, so a line of level 2 has guides at columns 0 and 4.
      float x = p.x0() + static_cast<float>(4 * k) * p.m.char_width;
      frame.indent_guides.push_back(fill_rect({{x, p.line_y(i)}, {width, p.m.line_height}}, color));
    }
  }
}

// The result tells whether the find bar has matches at all, not whether one is in view. The caller
// then leaves out the occurrences of the selection, so the two kinds of highlight do not mix.
bool add_find_matches(LayoutPass& p, TextAreaFrame& frame) {
  const Editor& e = p.editor;
  if (!e.find || !e.find->is_open() || e.find->matches.empty()) return false;
  const auto& matches = e.find->matches;
  float radius = 2 * p.m.s;
  for (std::size_t line = p.first; line < p.end; ++line) {
    // On a long line only the matches that reach into the shaped part; matches do not
    // overlap, so their ends are in order too.
    const LinePart& part = p.part(line);
    // Skips the matches on earlier lines and those that end at or before the shaped part. With a
    // part that begins at 5000, [4990, 5000) is skipped and [4995, 5003) is kept. The test for a
    // column above 0 keeps an empty match at the start of a line.
    auto it = std::lower_bound(
        matches.begin(), matches.end(), BufferPos{line, part.begin},
        [](const TextRange& m, BufferPos at) {
          return m.start.line < at.line ||
                 (m.start.line == at.line && m.end.column <= at.column && at.column > 0);
        });
    for (; it != matches.end() && it->start.line == line && it->start.column <= part.end; ++it) {
      // `current` is an index into the full list of matches, so it is compared with the distance
      // from the list's start, not with a count of those drawn.
      bool current =
          e.find->current && static_cast<std::size_t>(it - matches.begin()) == *e.find->current;
      Bounds r = p.range_rect(it->start.line, it->start.column, it->end.column);
      frame.highlights.push_back(
          current ? framed_rect(r, rgb(ui::theme::accent).with_alpha(0.2f),
                                rgb(ui::theme::accent).with_alpha(0.55f), radius)
                  : framed_rect(r, ui::theme::wash, ui::theme::wash_vivid, radius));
    }
  }
  return true;
}

void add_occurrences(LayoutPass& p, TextAreaFrame& frame) {
  const Editor& e = p.editor;
  BufferPos start = selection_start(e);
  BufferPos end = selection_end(e);
  // Only a non-empty selection within one line is searched for, and the blank test below leaves
  // out selections of mere white space.
  if (start == end || start.line != end.line || end.column - start.column > kOccurrenceMaxBytes)
    return;
  std::string_view needle =
      line_text(e, start.line).substr(start.column, end.column - start.column);
  if (is_blank(needle)) return;
  for (std::size_t i = p.first; i < p.end; ++i) {
    // On a long line, only the shaped part and what straddles its edges.
    const LinePart& part = p.part(i);
    // The cut lets a match start on the last shaped byte and no later. With the part [100, 200)
    // and a needle of 5 bytes the text ends at 204 and the search begins at 96, so a match at [96,
    // 101) is still found. A line shaped whole is searched from 0.
    std::string_view text = line_text(e, i).substr(0, part.end + needle.size() - 1);
    std::size_t from = part.begin >= needle.size() ? part.begin - needle.size() + 1 : 0;
    // Continues behind the match, so occurrences do not overlap: "aa" is found twice in "aaaa".
    for (std::size_t at = text.find(needle, from); at != std::string_view::npos;
         at = text.find(needle, at + needle.size())) {
      // The selection itself has its own background and needs no frame.
      if (i == start.line && at == start.column) continue;
      frame.highlights.push_back(framed_rect(p.range_rect(i, at, at + needle.size()),
                                             ui::theme::occurrence, ui::theme::occurrence_border,
                                             2 * p.m.s));
    }
  }
}

void add_brackets(LayoutPass& p, TextAreaFrame& frame, const pairs::BracketPair& pair) {
  for (BufferPos pos : {pair.bracket, pair.partner}) {
    // The two brackets are handled apart, so one in view is framed even when its partner is
    // scrolled away.
    if (!p.visible(pos.line)) continue;
    std::string_view text = line_text(p.editor, pos.line);
    // At the end of the line there is no character to decode, and a length of one stands in.
    std::size_t len = pos.column < text.size() ? text::decode_at(text, pos.column).length : 1;
    frame.bracket_boxes.push_back(framed_rect(p.range_rect(pos.line, pos.column, pos.column + len),
                                              ui::theme::wash, ui::theme::ink_faint, 0));
  }
}

// The ground of a line of the inline edit's region: a pulse while the model writes, then
// the lines it changed stand out from the rest.
gui::Hsla inline_edit_ground(const InlineEdit& edit, std::size_t line, gui::Instant now) {
  using Kind = InlineStatus::Kind;
  if (edit.status.is(Kind::Writing)) {
    // The sine's absolute value swings between 0 and 1 about once a second, which adds up to 0.04
    // to the colour's own alpha.
    const float t = std::chrono::duration<float>(now - edit.started_at).count();
    return ui::theme::inline_edit_writing.with_alpha(std::abs(std::sin(3 * t)) * 0.04f +
                                                     ui::theme::inline_edit_writing.a);
  }
  const bool changed =
      edit.status.is(Kind::Review) &&
      std::binary_search(edit.changed_lines.begin(), edit.changed_lines.end(), line);
  return changed ? ui::theme::inline_edit_changed : ui::theme::inline_edit_region;
}

// Each line of the inline edit's region in view: its ground across the whole width and
// its bar in the gutter. Only a writing edit in view asks for the pulse's next frame.
void add_inline_edit_lines(LayoutPass& p, TextAreaFrame& frame) {
  // The editor holds a pointer-like wrapper around an optional: the first dereference gives the
  // optional, which may itself be empty. An edit that is set aside or still being prompted for
  // marks no lines.
  const std::optional<InlineEdit>& edit = *p.editor.inline_edit;
  if (!edit || edit->detached || edit->status.is(InlineStatus::Kind::Prompting)) return;
  const std::size_t first = std::max(edit->region_start.line, p.first);
  // The region's last line belongs to it, hence the one added before the cut to the lines in view.
  const std::size_t end = std::min(edit->region_end.line + 1, p.end);
  const float s = p.m.s;
  for (std::size_t line = first; line < end; ++line) {
    const float y = p.line_y(line);
    frame.line_backgrounds.push_back(
        fill_rect({{p.bounds.left(), y}, {p.bounds.size.width, p.m.line_height}},
                  inline_edit_ground(*edit, line, p.now)));
    frame.line_backgrounds.push_back(
        fill_rect({{p.bounds.left() + p.gutter - 3 * s, y}, {2 * s, p.m.line_height}},
                  ui::theme::inline_edit_bar));
  }
  if (first < end && edit->status.is(InlineStatus::Kind::Writing)) frame.needs_frame = true;
}

}  // namespace

gui::Quad fill_rect(gui::Bounds b, gui::Hsla color, float radius) {
  return gui::Quad{b, gui::Corners<float>::all(radius), color, {}, gui::transparent_black()};
}

gui::Quad framed_rect(gui::Bounds b, gui::Hsla background, gui::Hsla border, float radius) {
  return gui::Quad{b, gui::Corners<float>::all(radius), background, gui::Edges<float>::all(1),
                   border};
}

// Tabs before the column add three each, because the shaped text shows them as four characters:
// column 6 behind two tabs is index 12. For lines whose shaped text starts at the line's
// beginning.
float column_x(const gui::ShapedLine& shaped, std::string_view text, std::size_t column) {
  column = std::min(column, text.size());
  return shaped.x_for_index(column + 3 * tabs_before(text, column));
}

// Takes the same index as `column_x` but asks for the offset within the shaped text, to be added
// to `line_left`, which already includes the part's start.
float column_offset(const gui::ShapedLine& shaped, std::string_view text, std::size_t column) {
  column = std::min(column, text.size());
  return shaped.offset_for_index(column + 3 * tabs_before(text, column));
}

// Far into a long line the scroll offset and the part's start are both large and nearly cancel
// out. A float has 24 bits of precision and would lose fractions of a pixel there, so the sum is
// formed in double and narrowed only at the end.
float line_left(const gui::ShapedLine& shaped, float text_origin_x, float scroll_x) {
  return static_cast<float>(double{text_origin_x} - double{scroll_x} + shaped.start_x);
}

float LayoutPass::line_y(std::size_t i) const {
  float y = static_cast<float>(i) * m.line_height + bounds.top() - editor.scroll_y;
  // Lines below a suggestion make room for its extra rows; the line that holds it stays where it
  // is.
  if (ghost && ghost->line < i) y += ghost->block_height;
  return y;
}

// Maps a byte column to an index in the shaped line's text. Take a part [100, 200) with index 130,
// that is ten tabs before it, and one tab inside before column 150: column 150 gives 130 + 50 + 3
// = 183. Column 260 gives 130 + 100 + 3 + 1 = 234, one past the part's end. Columns left of the
// part give 130.
std::size_t LayoutPass::display_index(std::size_t line, std::string_view text,
                                      std::size_t column) const {
  column = std::min(column, text.size());
  std::size_t index = 0;
  if (const gui::ShapedLine* shaped = shaped_line(line); shaped && shaped->part) {
    // Columns outside the shaped part only need to land beyond its edges.
    const LinePart& p = part(line);
    if (column < p.begin) return p.index;
    std::size_t to = std::min(column, p.end);
    std::string_view inside = text.substr(p.begin, to - p.begin);
    index = p.index + inside.size() + 3 * tabs_before(inside, inside.size()) + (column > to);
  } else {
    index = column + 3 * tabs_before(text, column);
  }
  // The suggestion's text sits at its column, so only columns behind it move. The comparison is
  // strict to keep a caret at that very column in front of the suggestion.
  if (ghost && ghost->line == line && ghost->column < column) index += ghost->inline_len;
  return index;
}

// Measured from the start of the line, without scrolling; a line that is not shaped gives 0.
float LayoutPass::column_x(std::size_t line, std::size_t column) const {
  const gui::ShapedLine* shaped = shaped_line(line);
  if (!shaped) return 0;
  return shaped->x_for_index(display_index(line, line_text(editor, line), column));
}

// In window coordinates, as the part's left edge plus the offset inside it. A line that is not
// shaped falls back to the left edge of the text.
float LayoutPass::window_x(std::size_t line, std::size_t column) const {
  const gui::ShapedLine* shaped = shaped_line(line);
  if (!shaped) return x0();
  return line_left(*shaped, text_origin_x, editor.scroll_x) +
         shaped->offset_for_index(display_index(line, line_text(editor, line), column));
}

// Both columns belong to the same line, with `start` not after `end`, or the width turns negative.
// The rectangle is inset by one scale unit at top and bottom.
gui::Bounds LayoutPass::range_rect(std::size_t line, std::size_t start, std::size_t end) const {
  float a = window_x(line, start);
  float b = window_x(line, end);
  float s = m.s;
  return {{a, line_y(line) + s}, {b - a, m.line_height - 2 * s}};
}

namespace {

// The runs of bytes [begin, end) of line `i`, cut from spans and marks of the line.
std::vector<gui::TextRun> text_runs(LayoutPass& p, std::size_t i, std::string_view text,
                                    std::size_t begin, std::size_t end,
                                    std::vector<syntax::DiagnosticMark> marks) {
  Editor& e = p.editor;
  auto spans = line_spans(e, i, begin, end);
  if (begin > 0 || end < text.size()) {
    // Drops what lies outside the part and makes the rest relative to its beginning: for the part
    // [100, 200) a span [90, 120) becomes [0, 20). A line shaped whole needs none of this.
    auto shift = [&](auto& items) {
      std::erase_if(items, [&](const auto& x) { return x.end <= begin || x.start >= end; });
      for (auto& x : items) {
        x.start = std::max(x.start, begin) - begin;
        x.end = std::min(x.end, end) - begin;
      }
    };
    shift(spans);
    shift(marks);
  }
  std::vector<gui::TextRun> runs;
  for (const auto& r :
       syntax::split_styled_runs(text.substr(begin, end - begin), spans, marks, p.m.s))
    runs.push_back(to_text_run(r, p.m.font));
  return runs;
}

// The runs with the alpha of display bytes [from, to) multiplied by `factor`.
std::vector<gui::TextRun> fade_runs(const std::vector<gui::TextRun>& runs, std::size_t from,
                                    std::size_t to, float factor) {
  std::vector<gui::TextRun> out;
  std::size_t at = 0;
  for (const gui::TextRun& run : runs) {
    const std::size_t end = at + run.len;
    // Cuts a run at both ends of the faded stretch. For a run of 10 bytes at 0 and the stretch [4,
    // 7) the pieces have 4, 3 and 3 bytes, and the middle one is faded. The clamps leave empty
    // pieces for a run that the stretch does not cross, and those are skipped, so the lengths
    // still add up.
    const std::size_t cuts[] = {at, std::clamp(from, at, end), std::clamp(to, at, end), end};
    for (int k = 0; k < 3; ++k) {
      if (cuts[k + 1] <= cuts[k]) continue;
      gui::TextRun piece = run;
      piece.len = cuts[k + 1] - cuts[k];
      if (k == 1) piece.color = piece.color.with_alpha(piece.color.a * factor);
      out.push_back(piece);
    }
    at = end;
  }
  return out;
}

// A line of code coloured from `state` on, the suggested bytes [from, to) faded.
std::shared_ptr<const gui::ShapedLine> shape_faded(LayoutPass& p, std::string_view text,
                                                   syntax::LineState& state, std::size_t from,
                                                   std::size_t to, float opacity) {
  syntax::LineHighlight h = syntax::highlight_line(*p.editor.language, text, state);
  // Hands the state at the end of this text back to the caller, so the next row of a suggestion is
  // coloured as its continuation.
  state = h.state;
  std::vector<gui::TextRun> runs;
  for (const auto& r : syntax::split_styled_runs(text, h.spans, {}, p.m.s))
    runs.push_back(to_text_run(r, p.m.font));
  const std::string shown = text::expand_tabs(text);
  // Turns a byte position into an index in the tab-expanded text, in which the runs are measured.
  const auto display = [&](std::size_t byte) {
    const std::string_view before = text.substr(0, std::min(byte, text.size()));
    return before.size() +
           3 * static_cast<std::size_t>(std::count(before.begin(), before.end(), '\t'));
  };
  return p.text_system.shape_line(shown, p.m.font_size,
                                  fade_runs(runs, display(from), display(to), 0.42f * opacity));
}

}  // namespace

// Adds exactly one entry to `parts` on each path, as `shape_ghost_line` does, and the caller then
// adds the shape. The two lists have to stay in step, because both are looked up by line.
std::shared_ptr<const gui::ShapedLine> shape_line_text(LayoutPass& p, std::size_t i,
                                                       std::string_view text) {
  const TextMetrics& m = p.m;
  if (text.size() < kPartShapingBytes) {
    p.parts.push_back({0, text.size(), 0, 0});
    Editor& e = p.editor;
    auto marks = line_marks(e, i, text.size());
    // Gathers what the shape depends on: text, language, highlighter state at the line's start,
    // marks, scale and font. A kept shape is reused only for a matching source, so a new input to
    // the look of a line has to be added here as well.
    const LineShapeSource source{text,        e.language, e.line_states.at(i), marks, m.s,
                                 m.font_size, m.font};
    if (auto kept = e.line_shapes.take(i, source)) return kept;
    auto shaped = p.text_system.shape_line(text::expand_tabs(text), m.font_size,
                                           text_runs(p, i, text, 0, text.size(), marks));
    e.line_shapes.keep(i, source, shaped);
    return shaped;
  }
  // A long line: only the part in view is coloured and shaped, placed at the measured
  // width of what comes before it.
  LineMeasure measure(p.text_system, m.font, m.font_size);
  LinePart start;
  if (text.size() >= LineIndex::kMinBytes) {
    // The walk to the view starts at the last checkpoint left of it.
    const auto& points = p.editor.long_lines.measured(i, text, measure);
    // Finds the first checkpoint to the right of the view's left edge; the one before it is the
    // last at or left of that edge. If there is none before it, the first checkpoint serves.
    auto right = std::upper_bound(points.begin(), points.end(), double{p.view_left},
                                  [](double x, const LineCheckpoint& c) { return x < c.x; });
    const LineCheckpoint& c = right == points.begin() ? points.front() : *std::prev(right);
    // An empty part at the checkpoint, from which the walk goes on. Its index counts three more
    // for each tab before it: byte 100 behind ten tabs has index 130.
    start = {c.byte, c.byte, c.byte + 3 * c.tabs, c.x};
  }
  LinePart part = measure.visible_part(text, p.view_left, p.view_right, start);
  p.parts.push_back(part);
  std::string_view bytes = text.substr(part.begin, part.end - part.begin);
  auto shaped = p.text_system.shape_line(
      text::expand_tabs(bytes), m.font_size,
      text_runs(p, i, text, part.begin, part.end, line_marks(p.editor, i, text.size())));
  // The shaped line is shared and constant, so its place within the whole line is written into a
  // copy.
  auto out = std::make_shared<gui::ShapedLine>(*shaped);
  out->part = true;
  out->start = part.index;
  out->start_x = part.x;
  // What follows the part is counted in columns: only its place off screen matters.
  auto& columns = p.editor.long_lines;
  // The columns after the part. If the part ends at column 5000 of 8000, 3000 character widths are
  // added, so the line's width covers its whole length without shaping the rest.
  std::uint64_t rest =
      columns.display_width(i, text).value - columns.display_column(i, text, part.end).value;
  out->width = static_cast<float>(part.x) + shaped->width + static_cast<float>(rest) * m.char_width;
  return out;
}

// The " Tab " badge after the last drawn line of a complete suggestion: the ghost line
// itself (at `line_y`, `line_width` wide) or its last placed row.
void add_tab_badge(LayoutPass& p, TextAreaFrame& frame, float line_y, float line_width) {
  const GhostDisplay& g = *p.ghost_display;
  const TextMetrics& m = p.m;
  float y = line_y;
  float width = line_width;
  // Once the suggestion has rows below its line, the badge belongs behind the last of those shown.
  if (!frame.ghost_rows.empty()) {
    y = frame.ghost_rows.back().origin.y;
    width = frame.ghost_rows.back().line->width;
  }
  const float size = 0.82f * m.font_size;
  const std::string label = " Tab ";
  auto text = p.text_system.shape_line(
      label, size, {plain_run(label.size(), m.font, ui::theme::ink_faint.fade(g.opacity))});
  const gui::Bounds box{
      {p.x0() + width + 1.5f * m.char_width, y + (m.line_height - 1.45f * size) / 2},
      {text->width, 1.45f * size}};
  gui::Quad quad = fill_rect(box, ui::theme::wash_soft.fade(g.opacity), 4 * m.s);
  quad.border_widths = gui::Edges<float>::all(1);
  quad.border_color = ui::theme::wash.fade(g.opacity);
  frame.annotation_boxes.push_back(quad);
  frame.annotations.push_back(
      {text, {box.left(), y + (m.line_height - 1.2f * size) / 2}, 1.2f * size});
  // Only a badge on the suggestion's own line can collide with that line's diagnostic message,
  // which `build_line_layers` moves past this edge.
  if (frame.ghost_rows.empty()) p.badge_end = box.right();
}

std::shared_ptr<const gui::ShapedLine> shape_ghost_line(LayoutPass& p, std::size_t i,
                                                        std::string_view text,
                                                        TextAreaFrame& frame) {
  const GhostDisplay& g = *p.ghost_display;
  const std::size_t column = std::min(g.column, text.size());
  std::string composed(text.substr(0, column));
  composed += g.first_line;
  // A suggestion of one line is inserted and the rest of the line follows it: "f(x)" with "a, " at
  // column 2 reads "f(a, x)". With more rows the line ends after the first part of the suggestion,
  // and the last row carries the tail.
  if (g.rows.empty()) composed += text.substr(column);
  // Counts the buffer's own columns, without the suggestion; `display_index` adds the suggestion's
  // length itself.
  p.parts.push_back({0, text.size(), 0, 0});
  // A copy, since colouring the suggested rows advances it and the stored state of the real text
  // must not change.
  syntax::LineState state = p.editor.line_states.at(i);
  auto shaped = shape_faded(p, composed, state, column, column + g.first_line.size(), g.opacity);
  for (std::size_t k = 0; k < g.rows.size(); ++k) {
    const std::string& row = g.rows[k];
    // The tail at the end of the last row is existing text and keeps its full colour: with 20
    // bytes and a tail of 5 the first 15 are faded.
    const std::size_t suggested = k + 1 == g.rows.size() ? row.size() - g.tail_len : row.size();
    auto line = shape_faded(p, row, state, 0, suggested, g.opacity);
    const float y = p.line_y(i) + static_cast<float>(k + 1) * p.m.line_height;
    // `rows_shown` can be a fraction while the block opens: at 1.5 rows 0 and 1 are placed.
    if (static_cast<float>(k) < g.rows_shown) frame.ghost_rows.push_back({line, {p.x0(), y}});
  }
  // Comes after the loop because the badge looks at the last placed row.
  if (g.tab_hint) add_tab_badge(p, frame, p.line_y(i), shaped->width);
  return shaped;
}

void build_line_layers(LayoutPass& p, TextAreaFrame& frame) {
  Editor& e = p.editor;
  const TextMetrics& m = p.m;
  float lh = m.line_height;
  float s = m.s;
  float x0 = p.bounds.left();
  std::size_t count = p.end - p.first;
  // Opens the shape cache's frame before the first line is taken from it or kept in it.
  e.line_shapes.begin_frame();
  p.shaped.reserve(count);
  p.parts.reserve(count);
  frame.line_numbers.reserve(count);
  for (std::size_t i = p.first; i < p.end; ++i) {
    std::string_view text = line_text(e, i);
    float y = p.line_y(i);
    // The line with the suggestion goes around the shape cache, as its text is not the buffer's.
    auto shaped = p.ghost_display && p.ghost_display->line == i
                      ? shape_ghost_line(p, i, text, frame)
                      : shape_line_text(p, i, text);
    p.shaped.push_back(shaped);

    if (const EditorDiagnostic* d = line_mark(e, i)) {
      Hsla c = rgb(severity_color(d->severity));
      // A square of six units with a radius of three, which makes a round dot, centred in the
      // line's height.
      frame.diagnostic_dots.push_back(
          fill_rect({{x0 + 8 * s, y + (lh - 6 * s) / 2}, {6 * s, 6 * s}}, c, 3 * s));
      float size = 0.92f * m.font_size;
      std::string message = message_text(d->message);
      auto label = p.text_system.shape_line(
          message, size, {plain_run(message.size(), m.font, c.with_alpha(0.9f))});
      // The badge of a suggestion on this line keeps its place; the message moves past it.
      float left = p.x0() + shaped->width + 2 * m.char_width;
      // `badge_end` was set while this same line was shaped just above, so the shaping has to come
      // before the message is placed.
      if (p.ghost_display && p.ghost_display->line == i && p.badge_end)
        left = std::max(left, *p.badge_end + m.char_width);
      Bounds box{{left, y + 2 * s}, {label->width, lh - 4 * s}};
      frame.annotation_boxes.push_back(fill_rect(box, c.with_alpha(0.11f)));
      frame.annotations.push_back({label, {box.left(), y + (lh - 1.2f * size) / 2}, 1.2f * size});
    }

    std::string number = std::to_string(i + 1);
    Hsla color = rgb(i == e.cursor.line ? ui::theme::icon : ui::theme::line_number);
    auto label =
        p.text_system.shape_line(number, m.font_size, {plain_run(number.size(), m.font, color)});
    // The label's width is subtracted, so numbers of different lengths line up at their right
    // edge, 18 units before the end of the gutter.
    frame.line_numbers.push_back({label, {x0 + p.gutter - 18 * s - label->width, y}});
  }
}

void build_cursor_layers(LayoutPass& p, TextAreaFrame& frame,
                         const std::optional<pairs::BracketPair>& brackets) {
  Editor& e = p.editor;
  add_selection(p, frame);
  add_guides(p, frame);
  // Occurrences of the selection show only while the find bar has no matches to show.
  if (!add_find_matches(p, frame)) add_occurrences(p, frame);
  if (brackets) add_brackets(p, frame, *brackets);
  // A selection over several lines has no current line to highlight. The rectangle stops before
  // the strip at the right.
  if (e.cursor.line == e.anchor.line) {
    frame.current_line =
        fill_rect({{p.bounds.left(), p.line_y(e.cursor.line)},
                   {p.bounds.size.width - p.strip_width, p.m.line_height}},
                  p.focused ? ui::theme::current_line : ui::theme::current_line_unfocused);
  }
  add_inline_edit_lines(p, frame);
  // What follows needs the shape of the cursor's line to measure columns, and that exists only for
  // lines in view.
  if (!p.visible(e.cursor.line)) return;
  add_caret(p, frame);
  // The marked range holds columns of the cursor's line; text still being composed by an input
  // method is underlined near the bottom of the line.
  if (e.marked_range) {
    float a = p.window_x(e.cursor.line, e.marked_range->start);
    float b = p.window_x(e.cursor.line, e.marked_range->end);
    float s = p.m.s;
    frame.composition_underline = fill_rect(
        {{a, p.line_y(e.cursor.line) + p.m.line_height - 3 * s}, {b - a, s}}, rgb(ui::theme::text));
  }
}

}  // namespace editor
