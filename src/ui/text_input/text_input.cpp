/*
 * Keeps the text, selection, composition and caret state of an editable field, and turns key
 * actions, mouse events and platform text calls into changes of that state. Caret moves go through
 * `move_to` and `select_to`; edits by actions and the platform end in `replace_bytes`, which swaps
 * in a newly built string, after which the caller sets selection and mark. Vertical moves, mouse
 * hits and range rectangles read the geometry stored at the last paint, so they give a fallback or
 * decline until the input has been painted. A coroutine tied weakly to the entity blinks the
 * caret. The key table at the end binds keys to the actions.
 */
#include "ui/text_input/text_input.h"

#include <algorithm>
#include <cmath>

#include "actions/text_input_commands.h"
#include "settings/settings.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ui::text_input {
namespace {

// Walks whole code points, not bytes, so that white space beyond ASCII counts too. An empty text
// is blank.
bool is_blank(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto d = text::decode_at(text, at);
    if (!text::is_white_space(d.code_point)) return false;
    at += d.length;
  }
  return true;
}

// `from` must not be empty: an empty pattern would match at the same place for ever. Matches do
// not overlap, and inserted text is not searched again.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t hit = text.find(from, at);
    // Without a further hit, `hit - at` is a huge count that `substr` cuts to the rest of the
    // text, so the tail is copied before the return.
    out += text.substr(at, hit - at);
    if (hit == std::string_view::npos) return out;
    out += to;
    at = hit + from.size();
  }
}

}  // namespace

TextInput::TextInput(gui::SharedString placeholder, TextInputOptions options)
    : text_(std::move(options.text)),
      placeholder_(std::move(placeholder)),
      max_lines_(options.max_lines),
      masked_(options.masked),
      allow_empty_submit_(options.allow_empty_submit) {
  // The length is read from `text_`, since `options.text` has been moved from by now.
  const std::size_t length = text_.size();
  selection_ = options.select_text ? ByteRange{0, length} : ByteRange{length, length};
}

gui::Entity<TextInput> TextInput::create(gui::App& app, gui::SharedString placeholder,
                                         TextInputOptions options) {
  return app.create<TextInput>([&](Cx& cx) {
    TextInput input(std::move(placeholder), std::move(options));
    // The input owns the task of its own loop, and the loop gets only a weak handle, so the two do
    // not keep each other alive.
    input.blink_task_ = cx.spawn(&TextInput::blink_loop);
    return input;
  });
}

gui::Task<> TextInput::blink_loop(gui::WeakEntity<TextInput> input, gui::App& app) {
  for (;;) {
    // An input that was not focused at its last paint shows no caret: its loop ends, and
    // the paint that finds it focused again starts it anew. A dozen hidden inputs would
    // otherwise each take a timer and a step at every blink of the editor's caret.
    const auto shown =
        input.update(app, [](TextInput& self, Cx&) { return self.focused_at_paint_; });
    // An empty result means that the input is gone; a false one, that it was not focused at its
    // last paint.
    if (!shown || !*shown) co_return;
    co_await app.timer(kBlinkInterval);
    // The input may have been released during the wait, so the handle is tried again before the
    // next round.
    if (!input.update(app, [](TextInput& self, Cx& cx) { self.blink(cx); })) co_return;
  }
}

void TextInput::blink(Cx& cx) {
  // A hidden caret always comes back, and a visible one hides only while blinking is switched on.
  // Switching the setting off thus cannot leave the caret hidden for longer than one tick.
  caret_visible_ = caret_visible_ ? !settings::current().cursor_blink : true;
  // Only the caret changes: the windows show or hide it without drawing the input.
  if (focused_at_paint_) cx.app().show_caret(cx.entity_id(), caret_visible_);
}

// ---- the owner's changes ----

void TextInput::set_text(std::string_view text, Cx& cx) {
  text_ = gui::SharedString(text);
  selection_ = {text_.size(), text_.size()};
  reversed_ = false;
  marked_range_.reset();
  cx.notify();
}

// Setting an equal text would throw the caret to the end and drop a composition; skipping it
// leaves both alone.
void TextInput::set_text_if_changed(std::string_view text, Cx& cx) {
  if (text != text_.view()) set_text(text, cx);
}

void TextInput::clear(Cx& cx) {
  set_text("", cx);
}

// ---- selection primitives ----

void TextInput::move_to(std::size_t offset, Cx& cx) {
  // Both ends meet at the caret, which also becomes the anchor for a later `select_to`. `offset`
  // must lie on a character boundary.
  selection_ = {offset, offset};
  reversed_ = false;
  caret_visible_ = true;
  // A horizontal move or a click ends a run of vertical moves, so the next one starts from the
  // caret's own x.
  goal_x_.reset();
  cx.notify();
}

// Moves the caret end and leaves the other end, the anchor, in place. When the caret crosses the
// anchor, the ends swap and the direction flips, which keeps start <= end. With {3, 7} not
// reversed, going to 1 first gives {3, 1}, then {1, 3} reversed: the anchor is still 3 and
// `cursor()` is 1.
void TextInput::select_to(std::size_t offset, Cx& cx) {
  if (reversed_) {
    selection_.start = offset;
  } else {
    selection_.end = offset;
  }
  if (selection_.start > selection_.end) {
    std::swap(selection_.start, selection_.end);
    reversed_ = !reversed_;
  }
  cx.notify();
}

void TextInput::delete_selection(Cx& cx) {
  replace_range(std::nullopt, "", cx);
}

std::size_t TextInput::line_start(std::size_t offset) const {
  // At offset 0, `offset - 1` would wrap round and make `rfind` search the whole text.
  if (!is_multi_line() || offset == 0) return 0;
  // The search starts one byte before the caret, because a line feed at the caret ends this line
  // rather than the one before. In "ab\ncd", offset 2 gives 0, while 3 and 4 give 3.
  const std::size_t newline = text_.view().rfind('\n', offset - 1);
  return newline == std::string_view::npos ? 0 : newline + 1;
}

std::size_t TextInput::line_end(std::size_t offset) const {
  if (!is_multi_line()) return text_.size();
  // A line feed right at `offset` counts, so a caret already at the end of its line stays there.
  const std::size_t newline = text_.view().find('\n', offset);
  return newline == std::string_view::npos ? text_.size() : newline;
}

// ---- actions ----

void TextInput::backspace(Cx& cx) {
  // With nothing selected, the character before the caret is selected first, so one deletion path
  // serves both cases.
  if (selection_.empty()) select_to(previous_boundary(text_, cursor()), cx);
  delete_selection(cx);
}

void TextInput::delete_forward(Cx& cx) {
  if (selection_.empty()) select_to(next_boundary(text_, cursor()), cx);
  delete_selection(cx);
}

void TextInput::left(Cx& cx) {
  // A selection collapses to its left edge without going a character further; `right` does the
  // same at the other edge.
  move_to(selection_.empty() ? previous_boundary(text_, cursor()) : selection_.start, cx);
}

void TextInput::right(Cx& cx) {
  move_to(selection_.empty() ? next_boundary(text_, selection_.end) : selection_.end, cx);
}

void TextInput::select_left(Cx& cx) {
  select_to(previous_boundary(text_, cursor()), cx);
}

void TextInput::select_right(Cx& cx) {
  select_to(next_boundary(text_, cursor()), cx);
}

void TextInput::select_all(Cx& cx) {
  // This puts the anchor at 0 and clears the direction. Without it, a reversed selection would
  // have its start moved by the next call instead of its end.
  move_to(0, cx);
  select_to(text_.size(), cx);
}

void TextInput::home(Cx& cx) {
  move_to(line_start(cursor()), cx);
}

void TextInput::end(Cx& cx) {
  move_to(line_end(cursor()), cx);
}

void TextInput::word_left(Cx& cx) {
  // Unlike `left`, this starts from the caret even when text is selected.
  move_to(word_boundary(text_, cursor(), Direction::Backward), cx);
}

void TextInput::word_right(Cx& cx) {
  move_to(word_boundary(text_, cursor(), Direction::Forward), cx);
}

void TextInput::select_word_left(Cx& cx) {
  select_to(word_boundary(text_, cursor(), Direction::Backward), cx);
}

void TextInput::select_word_right(Cx& cx) {
  select_to(word_boundary(text_, cursor(), Direction::Forward), cx);
}

void TextInput::delete_word_left(Cx& cx) {
  if (selection_.empty()) select_to(word_boundary(text_, cursor(), Direction::Backward), cx);
  delete_selection(cx);
}

void TextInput::doc_start(Cx& cx) {
  move_to(0, cx);
}

void TextInput::doc_end(Cx& cx) {
  move_to(text_.size(), cx);
}

bool TextInput::new_line(Cx& cx) {
  if (!is_multi_line()) return false;
  replace_range(std::nullopt, "\n", cx);
  return true;
}

void TextInput::submit(Cx& cx) {
  // The text stays in the field after a submit; emptying it is up to the owner.
  if (allow_empty_submit_ || !is_blank(text_)) cx.emit(SubmitEvent{});
}

void TextInput::cancel(Cx& cx) {
  cx.emit(CancelEvent{});
}

void TextInput::copy(Cx& cx) {
  if (selection_.empty() || masked_) return;
  const std::string selected(text_.view().substr(selection_.start, selection_.length()));
  cx.app().platform().write_to_clipboard(gui::ClipboardItem::of_text(selected));
}

void TextInput::cut(Cx& cx) {
  // `copy` declines a masked input silently, so without the same test here the text would be
  // deleted without having reached the clipboard.
  if (selection_.empty() || masked_) return;
  copy(cx);
  delete_selection(cx);
}

void TextInput::paste(Cx& cx) {
  const std::optional<gui::ClipboardItem> item = cx.app().platform().read_from_clipboard();
  if (!item) return;
  // Each image goes out as its own event, before any text is inserted; an item without text ends
  // there.
  for (const gui::ClipboardEntry& entry : item->entries) {
    if (entry.kind == gui::ClipboardEntry::Image) cx.emit(PasteImageEvent{entry});
  }
  const std::optional<std::string> text = item->text();
  if (!text) return;
  replace_range(std::nullopt,
                is_multi_line() ? replace_all(*text, "\r\n", "\n") : replace_all(*text, "\n", " "),
                cx);
}

// Finds the target by geometry: the wanted x, and a y in the middle of the neighbouring row. Up
// from the first row goes to the start of the text, and down from the last row to its end.
bool TextInput::move_vertically(int direction, bool select, Cx& cx) {
  if (!is_multi_line() || block_.empty()) return false;
  const std::optional<gui::Point> caret = caret_position(cursor());
  if (!caret) return false;
  const float row = block_.row_height();
  // The x of the first vertical move is kept through a run of them, so passing a short row does
  // not pull the caret left for good.
  const float x = goal_x_.value_or(caret->x);
  // The half row avoids the edge between two rows. With rows 20 high and the caret's row at 40, up
  // aims at 30 and down at 70; if the block is 60 high, 70 lies past it and means the end of the
  // text.
  const float y = caret->y + static_cast<float>(direction) * row + 0.5f * row;
  std::size_t target;
  if (y < 0 || std::signbit(y)) {
    target = 0;
  } else if (y >= block_.height()) {
    target = text_.size();
  } else {
    target = index_for_point({x, y});
  }
  // Only a plain move that changes nothing is declined; an extending one counts as handled even at
  // the edge.
  if (target == cursor() && !select) return false;
  if (select) {
    select_to(target, cx);
  } else {
    move_to(target, cx);
  }
  // Must come after the move, since `move_to` clears it.
  goal_x_ = x;
  return true;
}

// ---- geometry of the last frame ----

std::optional<gui::Point> TextInput::caret_position(std::size_t offset) const {
  return block_.position_for_index(offset);
}

std::size_t TextInput::index_for_point(gui::Point content) const {
  if (block_.empty()) return text_.size();
  // The layout is that of the last paint and the text may have become shorter since, so the index
  // is capped.
  return std::min(block_.closest_index(content), text_.size());
}

std::size_t TextInput::to_text_offset(std::size_t shown) const {
  // An index inside a multi-byte character falls back to its start: 1 within a leading two-byte
  // "é" becomes 0.
  return text::floor_char_boundary(text_, std::min(shown, text_.size()));
}

std::size_t TextInput::index_for_mouse(gui::Point position) const {
  if (text_.empty_text() || !last_bounds_) return 0;
  const gui::Bounds& b = *last_bounds_;
  if (is_multi_line()) {
    // Window coordinates become content coordinates by taking off the box's origin and adding what
    // is scrolled away.
    return index_for_point({position.x - b.left(), position.y - b.top() + scroll_y_});
  }
  // For a single line, a point above the box means the start of the text and one below it the end,
  // so dragging up or down selects to that end.
  if (!last_layout_ || position.y < b.top()) return 0;
  if (position.y > b.bottom()) return text_.size();
  return to_text_offset(last_layout_->closest_index_for_x(position.x - b.left() + scroll_x_));
}

void TextInput::on_mouse_down(gui::Point position, bool shift, Cx& cx) {
  // Stays set until `on_mouse_up`; moves extend the selection only in between. The press sets the
  // anchor they extend from, unless shift keeps the old one.
  selecting_ = true;
  const std::size_t index = index_for_mouse(position);
  if (shift) {
    select_to(index, cx);
  } else {
    move_to(index, cx);
  }
}

void TextInput::on_mouse_move(gui::Point position, Cx& cx) {
  if (selecting_) select_to(index_for_mouse(position), cx);
}

std::optional<gui::Bounds> TextInput::range_bounds(gui::Utf16Range range,
                                                   gui::Bounds element) const {
  const std::size_t start = byte_from_utf16(text_, range.start);
  const std::size_t end = byte_from_utf16(text_, range.end);
  if (is_multi_line()) {
    const auto p1 = caret_position(start);
    const auto p2 = caret_position(end);
    if (!p1 || !p2) return std::nullopt;
    // The height runs from the top of the first position's row to the bottom of the last one's.
    return gui::Bounds{{element.left() + p1->x, element.top() + p1->y - scroll_y_},
                       {p2->x - p1->x, p2->y + block_.row_height() - p1->y}};
  }
  if (!last_layout_) return std::nullopt;
  const float x1 = last_layout_->x_for_index(start);
  const float x2 = last_layout_->x_for_index(end);
  return gui::Bounds{{element.left() + x1 - scroll_x_, element.top()},
                     {x2 - x1, element.size.height}};
}

std::optional<std::size_t> TextInput::index_at_point(gui::Point point) const {
  if (!last_bounds_) return std::nullopt;
  const gui::Bounds& b = *last_bounds_;
  // Unlike `index_for_mouse`, a point outside the box gives no answer instead of the nearest one.
  if (point.x < b.left() || point.x > b.right() || point.y < b.top() || point.y > b.bottom()) {
    return std::nullopt;
  }
  if (is_multi_line()) {
    return utf16_from_byte(text_,
                           index_for_point({point.x - b.left(), point.y - b.top() + scroll_y_}));
  }
  if (!last_layout_) return std::nullopt;
  const auto index = last_layout_->index_for_x(point.x - b.left() + scroll_x_);
  if (!index) return std::nullopt;
  return utf16_from_byte(text_, to_text_offset(*index));
}

// ---- platform text-input operations ----

std::optional<TextInRange> TextInput::text_in_range(gui::Utf16Range range) const {
  if (masked_) return std::nullopt;
  const ByteRange bytes = to_bytes(text_, range);
  // The range is converted back from the bytes, so it describes exactly the text returned.
  return TextInRange{std::string(text_.view().substr(bytes.start, bytes.length())),
                     to_utf16(text_, bytes)};
}

gui::Utf16Selection TextInput::selected_range_utf16() const {
  return {to_utf16(text_, selection_), reversed_};
}

std::optional<gui::Utf16Range> TextInput::marked_range_utf16() const {
  if (!marked_range_) return std::nullopt;
  return to_utf16(text_, *marked_range_);
}

// While a composition is marked, an edit without a range replaces it and not the selection; this
// holds for deletions and pastes too.
ByteRange TextInput::edit_target(std::optional<gui::Utf16Range> range) const {
  if (range) return to_bytes(text_, *range);
  return marked_range_.value_or(selection_);
}

// Needs start <= end <= size. Changes the text alone, so callers must then set selection and mark,
// whose old offsets may no longer fit. Replacing {1, 3} of "hello" with "a" joins "h", "a" and
// "lo" into "halo".
void TextInput::replace_bytes(ByteRange range, std::string_view text) {
  const std::string_view old = text_;
  std::string next;
  next.reserve(old.size() - range.length() + text.size());
  next.append(old.substr(0, range.start)).append(text).append(old.substr(range.end));
  // Assigned last, because `old` looks into the current text until the new one is complete.
  text_ = gui::SharedString(std::move(next));
}

void TextInput::replace_range(std::optional<gui::Utf16Range> range, std::string_view text, Cx& cx) {
  // Declared outside the block because `text` may point into it until the replacement is done.
  std::string flattened;
  if (!is_multi_line()) {
    // A lone line break typed into a single line means nothing; any other breaks
    // become spaces.
    if (text == "\r\n" || text == "\n" || text == "\r") return;
    flattened = std::string(text);
    std::replace_if(
        flattened.begin(), flattened.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    text = flattened;
  }
  const ByteRange target = edit_target(range);
  replace_bytes(target, text);
  // The target's start is unaffected by the edit, so the caret follows from it and the new length,
  // whatever was removed.
  const std::size_t caret = target.start + text.size();
  selection_ = {caret, caret};
  marked_range_.reset();
  caret_visible_ = true;
  goal_x_.reset();
  cx.notify();
}

void TextInput::replace_and_mark_range(std::optional<gui::Utf16Range> range, std::string_view text,
                                       std::optional<gui::Utf16Range> selected, Cx& cx) {
  // With no range given, each step of a composition replaces the marked text of the step before.
  const ByteRange target = edit_target(range);
  replace_bytes(target, text);
  const std::size_t start = target.start;
  if (text.empty()) {
    marked_range_.reset();
  } else {
    marked_range_ = ByteRange{start, start + text.size()};
  }
  if (selected) {
    // Converted against the new text, not the whole one, then shifted by `start`. With start 4,
    // text "né" (3 bytes) and UTF-16 range 1 to 2, the bytes are 1 to 3: the selection is {5, 7}
    // within the mark {4, 7}.
    const ByteRange within = to_bytes(text, *selected);
    selection_ = {start + within.start, start + within.end};
  } else {
    selection_ = {start + text.size(), start + text.size()};
  }
  cx.notify();
}

// ---- key bindings ----

void key_bindings(gui::App& app) {
  using gui::KeyBinding;
  // Must equal the key context that the input's view sets, or the bindings do not reach it.
  constexpr std::string_view kContext = "TextInput";
  // Enter submits in multi-line inputs as well, which is why line breaks have keys of their own.
  app.bind_keys({
      KeyBinding::make<::text_input::Backspace>("backspace", kContext),
      KeyBinding::make<::text_input::Delete>("delete", kContext),
      KeyBinding::make<::text_input::Left>("left", kContext),
      KeyBinding::make<::text_input::Right>("right", kContext),
      KeyBinding::make<::text_input::SelectLeft>("shift-left", kContext),
      KeyBinding::make<::text_input::SelectRight>("shift-right", kContext),
      KeyBinding::make<::text_input::SelectAll>("secondary-a", kContext),
      KeyBinding::make<::text_input::Paste>("secondary-v", kContext),
      KeyBinding::make<::text_input::Copy>("secondary-c", kContext),
      KeyBinding::make<::text_input::Cut>("secondary-x", kContext),
      KeyBinding::make<::text_input::Home>("home", kContext),
      KeyBinding::make<::text_input::End>("end", kContext),
      KeyBinding::make<::text_input::Submit>("enter", kContext),
      KeyBinding::make<::text_input::Cancel>("escape", kContext),
      KeyBinding::make<::text_input::Up>("up", kContext),
      KeyBinding::make<::text_input::Down>("down", kContext),
      KeyBinding::make<::text_input::SelectUp>("shift-up", kContext),
      KeyBinding::make<::text_input::SelectDown>("shift-down", kContext),
      KeyBinding::make<::text_input::NewLine>("shift-enter", kContext),
      KeyBinding::make<::text_input::NewLine>("alt-enter", kContext),
      KeyBinding::make<::text_input::WordLeft>("alt-left", kContext),
      KeyBinding::make<::text_input::WordRight>("alt-right", kContext),
      KeyBinding::make<::text_input::SelectWordLeft>("alt-shift-left", kContext),
      KeyBinding::make<::text_input::SelectWordRight>("alt-shift-right", kContext),
      KeyBinding::make<::text_input::DeleteWordLeft>("alt-backspace", kContext),
  });
  // The word actions get a second set of keys beside the alt ones; the moves to either end of the
  // text are bound only here.
  app.bind_keys({
      KeyBinding::make<::text_input::WordLeft>("ctrl-left", kContext),
      KeyBinding::make<::text_input::WordRight>("ctrl-right", kContext),
      KeyBinding::make<::text_input::SelectWordLeft>("ctrl-shift-left", kContext),
      KeyBinding::make<::text_input::SelectWordRight>("ctrl-shift-right", kContext),
      KeyBinding::make<::text_input::DeleteWordLeft>("ctrl-backspace", kContext),
      KeyBinding::make<::text_input::DocStart>("ctrl-home", kContext),
      KeyBinding::make<::text_input::DocEnd>("ctrl-end", kContext),
  });
}

}  // namespace ui::text_input
