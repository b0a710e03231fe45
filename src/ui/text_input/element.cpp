/*
 * Draws a text input in three phases and answers the platform's text calls about it. Layout
 * captures the inherited style, prepaint shapes the text and settles the scroll and the caret or
 * selection rectangles, and paint draws these and writes the frame's geometry back to the input.
 * The phases must run in this order, as each uses members the one before has set. The scroll
 * offset goes round: prepaint starts from the value stored on the input and paint stores the
 * adjusted one. Paint also registers a handler that reaches the input through a weak handle.
 */
#include "ui/text_input/element.h"
#include "ui/theme.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ui::text_input {
namespace {

// Keeps a selected row visible in a text area when the selection starts almost at the right edge:
// from x 199 in a box 200 wide the rectangle would be 1 wide, and is drawn 4 wide.
constexpr float kMinSelectionWidth = 4;

// The caret's width and the distance its left edge keeps left of the boundary.
float caret_width(float rem) {
  // Scales with the rem size: 1.5 at a rem of 16, 2.25 at 24.
  return rem / 16 * 1.5f;
}
float caret_offset(float rem) {
  return rem / 16;
}
float caret_height(float font_size) {
  return 1.3f * font_size;
}

void fill(gui::PaintContext& cx, gui::Bounds bounds, gui::Hsla color) {
  cx.paint_quad(gui::Quad{bounds, {}, color, {}, gui::transparent_black()});
}

// The caret of a focused input, in either phase of its blink, which shows and hides it
// without a frame drawn anew.
void paint_caret(gui::PaintContext& cx, gui::Bounds bounds, gui::EntityId input, bool shown) {
  cx.paint_caret(gui::Quad{bounds, {}, gui::rgb(ui::theme::text), {}, gui::transparent_black()},
                 input, shown);
}

// What an element shows: the text (asterisks for a masked single line) or the
// placeholder, with its runs.
struct Shown {
  std::string text;
  std::vector<gui::TextRun> runs;
};

// The length is in bytes of the shown string, and the runs of one string have to add up to its
// size.
gui::TextRun run_of(std::size_t len, const gui::TextStyle& style, gui::Hsla color) {
  gui::TextRun run;
  run.len = len;
  run.font = gui::Font{style.font_family, style.font_weight, style.font_style};
  run.color = color;
  return run;
}

// `underline_marked`: split the runs around the composition (a text area does so only
// while the composition lies within the text).
Shown shown_text(const TextInput& input, const gui::TextStyle& style, float rem,
                 bool underline_marked) {
  Shown shown;
  // The placeholder's run is measured on the placeholder itself, because the input's own length is
  // 0 here. Masking and composition do not apply to it.
  if (input.text().empty_text()) {
    shown.text = input.placeholder().str();
    shown.runs.push_back(run_of(shown.text.size(), style, gui::rgb(ui::theme::placeholder)));
    return shown;
  }
  const std::size_t length = input.text().size();
  // One asterisk stands for each byte, not each character, so the input's byte offsets index the
  // shown string without conversion. A two-byte letter therefore shows as two asterisks.
  shown.text =
      input.masked() && !input.is_multi_line() ? std::string(length, '*') : input.text().str();
  const auto marked = input.marked_range();
  if (!marked || !underline_marked) {
    shown.runs.push_back(run_of(length, style, style.color));
    return shown;
  }
  struct Piece {
    std::size_t from, to;
    bool underline;
  };
  // Before, inside and after the composition: with 10 bytes and a composition at 3 to 5 the runs
  // are 3, 2 and 5 long, the middle one underlined.
  for (const Piece& piece :
       {Piece{0, marked->start, false}, Piece{marked->start, marked->end, true},
        Piece{marked->end, length, false}}) {
    // A composition at the start or end of the text leaves an empty piece, which gets no run. The
    // test also comes before the unsigned subtraction below, which would wrap for a reversed
    // piece.
    if (piece.to <= piece.from) continue;
    gui::TextRun run = run_of(piece.to - piece.from, style, style.color);
    if (piece.underline) run.underline = gui::UnderlineStyle{style.color, rem / 16, false};
    shown.runs.push_back(run);
  }
  return shown;
}

}  // namespace

FrameStyle FrameStyle::of(const gui::PaintContext& cx) {
  FrameStyle style;
  style.text = cx.text_style();
  style.rem = cx.rem_size();
  style.font_size = style.text.font_size_px(style.rem);
  style.row_height = cx.line_height();
  return style;
}

// ---- single line ----

gui::LayoutId TextInputElement::request_layout(gui::PaintContext& cx, gui::App&) {
  // The height is one row whatever the text holds, so nothing is shaped until prepaint.
  style_ = FrameStyle::of(cx);
  gui::LayoutStyle layout;
  layout.width = gui::relative(1);
  layout.height = gui::px(style_.row_height);
  return cx.layout_engine().add(layout);
}

// Leaves either a caret or a selection rectangle, not both. Their coordinates already include the
// sideways scroll, so paint uses them as they are and shifts only the text.
void TextInputElement::prepaint(gui::Bounds bounds, gui::PaintContext&, gui::App& app) {
  const TextInput& input = input_.read(app);
  const float rem = style_.rem;
  const float font_size = style_.font_size;
  const Shown shown = shown_text(input, style_.text, rem, true);
  line_ = app.text_system().shape_line(shown.text, font_size, shown.runs);
  selection_.reset();
  caret_.reset();
  // A text longer than the box slides sideways so that the caret stays in view.
  const float caret_x = line_->x_for_index(input.cursor());
  // The caret's width is held back from the box so that a caret at the end of the text still fits.
  const float room = bounds.size.width - caret_width(rem);
  scroll_x_ = input.scroll_x();
  // Starting from the last frame's scroll moves the text only when the caret would leave the box.
  // With room 100, scroll 0 and the caret at 130 the scroll becomes 30; moving the caret back to
  // 20 then makes it 20.
  if (caret_x - scroll_x_ > room) scroll_x_ = caret_x - room;
  if (caret_x < scroll_x_) scroll_x_ = caret_x;
  // After a deletion the old scroll may exceed what the shorter line needs; this pulls the text
  // back to the right edge, or to 0 when the whole line fits.
  scroll_x_ = std::clamp(scroll_x_, 0.0f, std::max(0.0f, line_->width - room));
  const float left_x = bounds.left() - scroll_x_;
  const ByteRange selection = input.selection();
  if (selection.empty()) {
    const float height = caret_height(font_size);
    caret_ = gui::Bounds{
        {left_x + caret_x - caret_offset(rem), bounds.top() + (bounds.size.height - height) / 2},
        {caret_width(rem), height}};
  } else {
    const float left = left_x + line_->x_for_index(selection.start);
    const float right = left_x + line_->x_for_index(selection.end);
    selection_ = gui::Bounds{{left, bounds.top()}, {right - left, bounds.size.height}};
  }
}

void TextInputElement::paint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) {
  const TextInput& input = input_.read(app);
  const gui::FocusHandle focus = input.focus_handle();
  // Registered again at each paint, because the handler carries the bounds of this frame.
  cx.window().handle_input(focus,
                           std::make_shared<TextInputHandler>(input_.downgrade(), app, bounds));
  // The text stays inside the box, the caret included at either end.
  const float edge = caret_width(style_.rem);
  // The clip is wider than the box by a caret width on both sides: at offset 0 the caret's left
  // edge lies rem / 16 left of the box and would otherwise be cut.
  cx.push_clip(
      {{bounds.left() - edge, bounds.top()}, {bounds.size.width + 2 * edge, bounds.size.height}},
      {});
  // The selection goes below the text, so it has to be painted first.
  if (selection_) fill(cx, *selection_, ui::theme::selection);
  cx.paint_text(
      gui::TextPrim{line_, nullptr, {bounds.left() - scroll_x_, bounds.top()}, style_.row_height});
  const bool focused = focus.is_focused(cx.window());
  if (caret_ && focused) paint_caret(cx, *caret_, input_.id(), input.caret_visible());
  cx.pop_clip();
  // Written last, once the drawing no longer needs the reference read above. The stored scroll is
  // where the next prepaint starts.
  input_.update(app, [&](TextInput& t, TextInput::Cx& icx) {
    t.focused_at_paint_ = focused;
    // A focused input's caret blinks: its loop ended when it was last painted unfocused.
    if (focused && !t.blink_task_.is_pending()) t.blink_task_ = icx.spawn(&TextInput::blink_loop);
    t.last_layout_ = line_;
    t.last_bounds_ = bounds;
    t.scroll_x_ = scroll_x_;
  });
}

// ---- text area ----

gui::LayoutId TextAreaElement::request_layout(gui::PaintContext& cx, gui::App& app) {
  // The height depends on how the text wraps, which depends on a width not known yet, so the
  // layout engine gets a measuring function instead of a fixed height.
  style_ = FrameStyle::of(cx);
  const TextInput& input = input_.read(app);
  const float line_height = style_.row_height;
  // An input without a row limit, or with a limit of 0, is held to one row.
  const std::size_t max_rows = std::max<std::size_t>(input.max_lines().value_or(1), 1);
  // A composition reaching past the text would give runs longer than the text: 4 bytes with a mark
  // at 2 to 6 would get runs of 2 and 4. Without a composition the end counts as 0 and the test
  // passes.
  const bool marked_inside = input.text().size() >= input.marked_range().value_or(ByteRange{}).end;
  Shown shown = shown_text(input, style_.text, style_.rem, marked_inside);
  shaper_ = std::make_shared<ui::BlockShaper>(app.text_system(), std::move(shown.text),
                                              std::move(shown.runs), style_.font_size, line_height);
  gui::LayoutStyle layout;
  layout.width = gui::relative(1);
  // The function holds its own reference to the shaper, so the blocks it lays out while measuring
  // are the ones prepaint can take again.
  return cx.layout_engine().add_measured(
      layout, [shaper = shaper_, max_rows, line_height](
                  std::optional<float> known_width, std::optional<float>,
                  std::optional<float> available_width, std::optional<float>) {
        // A width already fixed wins over the space on offer; with neither, the text is not
        // wrapped and the reported width is 0.
        const std::optional<float> wrap = known_width ? known_width : available_width;
        std::size_t rows = shaper->at(wrap)->row_count();
        // At least one row and at most the limit: 7 rows with a limit of 5 and a row height of 20
        // measure 100.
        rows = std::clamp<std::size_t>(rows, 1, max_rows);
        return gui::Measured{{wrap.value_or(0), static_cast<float>(rows) * line_height}};
      });
}

void TextAreaElement::prepaint(gui::Bounds bounds, gui::PaintContext&, gui::App& app) {
  const float rem = style_.rem;
  const float font_size = style_.font_size;
  const float row_height = style_.row_height;
  selection_.clear();
  caret_.reset();
  input_.update(app, [&](TextInput& t, TextInput::Cx&) {
    const bool empty = t.text().empty_text();
    // The copy is cheap, as the lines of a block share their layouts through pointers.
    block_ = *shaper_->at(bounds.size.width);
    // The input gets its block before it is asked for caret positions below. For an empty text
    // that block is empty, while the member keeps the placeholder's layout for paint, so the
    // placeholder's offsets are not taken for positions in the text.
    t.block_ = empty ? ui::TextBlock() : block_;
    const float content = empty ? row_height : t.block_.height();
    const std::optional<gui::Point> caret =
        empty ? std::optional<gui::Point>(gui::Point{0, 0}) : t.caret_position(t.cursor());
    // Scrolls by the least that shows the caret's whole row. In a box 100 high with rows of 20, a
    // caret row at 140 ends at 160, so a scroll of 0 becomes 60.
    scroll_ = t.scroll_y();
    if (caret && caret->y < scroll_) scroll_ = caret->y;
    if (caret && caret->y + row_height > scroll_ + bounds.size.height) {
      scroll_ = caret->y + row_height - bounds.size.height;
    }
    // Limits the scroll to the content, so that removed rows do not leave a gap at the bottom;
    // content shorter than the box gives 0.
    scroll_ = std::clamp(scroll_, 0.0f, std::max(0.0f, content - bounds.size.height));

    const float top = bounds.top() - scroll_;
    const float height = caret_height(font_size);
    const ByteRange selection = t.selection();
    if (selection.empty()) {
      if (caret) {
        caret_ = gui::Bounds{{bounds.left() + caret->x - caret_offset(rem),
                              top + caret->y + (row_height - height) / 2},
                             {caret_width(rem), height}};
      }
      // Ends only the update's function; the scroll and caret are already set.
      return;
    }
    const auto s = t.caret_position(selection.start);
    const auto e = t.caret_position(selection.end);
    if (!s || !e) return;
    // Both tops are multiples of the row height, and rounding absorbs the float error. Tops of 20
    // and 60 with rows of 20 give 2, and the loop then covers three rows.
    const int rows = static_cast<int>(std::lround((e->y - s->y) / row_height));
    for (int row = 0; row <= rows; ++row) {
      const bool first = row == 0;
      const bool last = row == rows;
      // The first row runs from the selection's start to the right edge, rows between take the
      // full width, and the last ends at the selection's end. Within a single row both limits
      // apply.
      const float left = first ? s->x : 0;
      const float right = last ? e->x : bounds.size.width;
      // A selection ending at the very start of a row, as after a line feed, draws nothing there;
      // without this the minimum width would show a sliver.
      if (last && right <= left) continue;
      selection_.push_back(
          gui::Bounds{{bounds.left() + left, top + s->y + static_cast<float>(row) * row_height},
                      {std::max(right - left, kMinSelectionWidth), row_height}});
    }
  });
}

void TextAreaElement::paint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) {
  const TextInput& input = input_.read(app);
  const gui::FocusHandle focus = input.focus_handle();
  const bool visible = input.caret_visible();
  cx.window().handle_input(focus,
                           std::make_shared<TextInputHandler>(input_.downgrade(), app, bounds));
  cx.push_clip(bounds, {});
  for (const gui::Bounds& rect : selection_) fill(cx, rect, ui::theme::selection);
  // Moved up by the scroll; the clip hides the rows outside the box.
  block_.paint(cx, {bounds.left(), bounds.top() - scroll_});
  const bool focused = focus.is_focused(cx.window());
  if (caret_ && focused) paint_caret(cx, *caret_, input_.id(), visible);
  cx.pop_clip();
  // The block was handed over in prepaint, so only the focus, blink, bounds and scroll remain to
  // be stored.
  input_.update(app, [&](TextInput& t, TextInput::Cx& icx) {
    t.focused_at_paint_ = focused;
    // A focused input's caret blinks: its loop ended when it was last painted unfocused.
    if (focused && !t.blink_task_.is_pending()) t.blink_task_ = icx.spawn(&TextInput::blink_loop);
    t.last_bounds_ = bounds;
    t.scroll_y_ = scroll_;
  });
}

// ---- the window's text-input handler ----

namespace {

// Runs f on the input, or gives `none` when the input is gone. Callers name R explicitly, which
// lets them pass std::nullopt for an optional result.
template <class R, class F>
R reading(const gui::WeakEntity<TextInput>& weak, gui::App& app, R none, F f) {
  const auto input = weak.upgrade();
  return input ? f(input->read(app)) : none;
}

}  // namespace

std::optional<gui::Utf16Selection> TextInputHandler::selected_text_range() {
  return reading<std::optional<gui::Utf16Selection>>(
      input_, app_, std::nullopt, [](const TextInput& t) { return t.selected_range_utf16(); });
}

std::optional<gui::Utf16Range> TextInputHandler::marked_text_range() {
  return reading<std::optional<gui::Utf16Range>>(
      input_, app_, std::nullopt, [](const TextInput& t) { return t.marked_range_utf16(); });
}

std::optional<std::string> TextInputHandler::text_for_range(gui::Utf16Range range,
                                                            gui::Utf16Range* adjusted) {
  const auto part = reading<std::optional<TextInRange>>(
      input_, app_, std::nullopt, [&](const TextInput& t) { return t.text_in_range(range); });
  if (!part) return std::nullopt;
  // The range the text really covers can differ from the one asked for. It is reported only with
  // an answer, and only to a caller that passed a place for it.
  if (adjusted) *adjusted = part->range;
  return part->text;
}

void TextInputHandler::replace_text_in_range(std::optional<gui::Utf16Range> range,
                                             std::string_view text) {
  input_.update(app_, [&](TextInput& t, TextInput::Cx& cx) { t.replace_range(range, text, cx); });
}

void TextInputHandler::replace_and_mark_text_in_range(std::optional<gui::Utf16Range> range,
                                                      std::string_view text,
                                                      std::optional<gui::Utf16Range> selected) {
  input_.update(app_, [&](TextInput& t, TextInput::Cx& cx) {
    t.replace_and_mark_range(range, text, selected, cx);
  });
}

void TextInputHandler::unmark_text() {
  input_.update(app_, [](TextInput& t, TextInput::Cx&) { t.unmark(); });
}

std::optional<gui::Bounds> TextInputHandler::bounds_for_range(gui::Utf16Range range) {
  return reading<std::optional<gui::Bounds>>(input_, app_, std::nullopt, [&](const TextInput& t) {
    // Uses the bounds of the paint that registered this handler.
    return t.range_bounds(range, bounds_);
  });
}

std::optional<size_t> TextInputHandler::character_index_for_point(gui::Point point) {
  return reading<std::optional<size_t>>(
      input_, app_, std::nullopt, [&](const TextInput& t) { return t.index_at_point(point); });
}

bool TextInputHandler::masked() {
  return reading<bool>(input_, app_, false, [](const TextInput& t) { return t.masked(); });
}

}  // namespace ui::text_input
