// `TextInput`: the one text field of the program, single-line or multi-line. It holds
// its UTF-8 text with a selection, an optional input-method composition, a placeholder
// and a blinking caret; edits itself through the `text_input` actions, the platform's
// text-input operations and the mouse; and tells its owner only about Enter
// (`SubmitEvent`), Escape (`CancelEvent`) and pasted images (`PasteImageEvent`). Every
// other change notifies the entity. Positions are byte offsets into the text, always on
// character boundaries; UTF-16 offsets appear only at the platform boundary.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/geometry.h"
#include "gui/input_handler.h"
#include "gui/platform.h"
#include "gui/shared_string.h"
#include "gui/text.h"
#include "ui/text_block.h"
#include "ui/text_input/boundaries.h"

namespace ui::text_input {

// Enter was pressed (and the text is not blank, unless empty submits are allowed).
struct SubmitEvent {};

// Escape was pressed.
struct CancelEvent {};

// One image entry of the clipboard at a paste: format, encoded bytes and id.
struct PasteImageEvent {
  gui::ClipboardEntry image;
};

// How an input is made; fixed for its life. Built as
// `TextInputOptions().multi_line(6).with_text("draft")`.
struct TextInputOptions {
  // None: single-line. A value: multi-line, growing to at most this many rows.
  std::optional<std::size_t> max_lines;
  // Shows asterisks; Copy and Cut do nothing; the input method sees no text.
  bool masked = false;
  bool allow_empty_submit = false;
  std::string text;
  // The initial text starts wholly selected instead of with the caret at its end.
  bool select_text = false;

  TextInputOptions multi_line(std::size_t rows) const {
    TextInputOptions o = *this;
    o.max_lines = rows;
    return o;
  }
  TextInputOptions mask() const {
    TextInputOptions o = *this;
    o.masked = true;
    return o;
  }
  TextInputOptions allow_empty() const {
    TextInputOptions o = *this;
    o.allow_empty_submit = true;
    return o;
  }
  TextInputOptions with_text(std::string initial, bool selected = false) const {
    TextInputOptions o = *this;
    o.text = std::move(initial);
    o.select_text = selected;
    return o;
  }
};

// The text of a range asked for by the platform, and the range actually used.
struct TextInRange {
  std::string text;
  gui::Utf16Range range;
};

// The text field entity.
class TextInput : public gui::EventEmitter<SubmitEvent>,
                  public gui::EventEmitter<CancelEvent>,
                  public gui::EventEmitter<PasteImageEvent> {
 public:
  using Cx = gui::Context<TextInput>;

  static constexpr gui::Duration kBlinkInterval = gui::milliseconds(530);

  // A new input with its own focus handle; its caret-blink loop runs while it lives.
  static gui::Entity<TextInput> create(gui::App& app, gui::SharedString placeholder,
                                       TextInputOptions options = {});

  const gui::SharedString& text() const { return text_; }
  const gui::SharedString& placeholder() const { return placeholder_; }
  const gui::FocusHandle& focus_handle() const { return focus_handle_; }
  ByteRange selection() const { return selection_; }
  bool reversed() const { return reversed_; }
  std::optional<ByteRange> marked_range() const { return marked_range_; }
  // The caret: the selection's start when reversed, else its end.
  std::size_t cursor() const { return reversed_ ? selection_.start : selection_.end; }
  bool is_multi_line() const { return max_lines_.has_value(); }
  std::optional<std::size_t> max_lines() const { return max_lines_; }
  bool masked() const { return masked_; }
  bool caret_visible() const { return caret_visible_; }
  bool selecting() const { return selecting_; }
  std::optional<float> goal_x() const { return goal_x_; }

  // The owner's changes: the caret goes to the end, any composition ends.
  void set_text(std::string_view text, Cx& cx);
  // The same, only when `text` differs from the current text.
  void set_text_if_changed(std::string_view text, Cx& cx);
  void clear(Cx& cx);

  // The input's view: the key context "TextInput", one listener per action, the mouse
  // listeners and the text element.
  gui::AnyElement render(gui::Window& window, Cx& cx);

  // The actions.
  void backspace(Cx& cx);
  void delete_forward(Cx& cx);
  void left(Cx& cx);
  void right(Cx& cx);
  void select_left(Cx& cx);
  void select_right(Cx& cx);
  void select_all(Cx& cx);
  void home(Cx& cx);
  void end(Cx& cx);
  void word_left(Cx& cx);
  void word_right(Cx& cx);
  void select_word_left(Cx& cx);
  void select_word_right(Cx& cx);
  void delete_word_left(Cx& cx);
  void doc_start(Cx& cx);
  void doc_end(Cx& cx);
  // Inserts a line feed in a multi-line input; false (declined) in a single-line one.
  bool new_line(Cx& cx);
  void submit(Cx& cx);
  void cancel(Cx& cx);
  void copy(Cx& cx);
  void cut(Cx& cx);
  void paste(Cx& cx);
  // One row up (-1) or down (+1) in a multi-line input; false (declined) when the caret
  // cannot move or the input is single-line or not laid out yet.
  bool move_vertically(int direction, bool select, Cx& cx);

  // The mouse.
  void on_mouse_down(gui::Point position, bool shift, Cx& cx);
  void on_mouse_move(gui::Point position, Cx& cx);
  void on_mouse_up() { selecting_ = false; }

  // The platform's text-input operations (UTF-16 offsets).
  // None for a masked input, whose text the input method must not see.
  std::optional<TextInRange> text_in_range(gui::Utf16Range range) const;
  gui::Utf16Selection selected_range_utf16() const;
  std::optional<gui::Utf16Range> marked_range_utf16() const;
  void unmark() { marked_range_.reset(); }
  // The edit primitive: replaces the given range, else the composition, else the
  // selection, and puts the caret after the new text.
  void replace_range(std::optional<gui::Utf16Range> range, std::string_view text, Cx& cx);
  // The composition primitive: as above, but the new text becomes the marked range and
  // `selected` (counted within the new text) the selection.
  void replace_and_mark_range(std::optional<gui::Utf16Range> range, std::string_view text,
                              std::optional<gui::Utf16Range> selected, Cx& cx);
  // The on-screen rectangle of a range, from the last painted layout.
  std::optional<gui::Bounds> range_bounds(gui::Utf16Range range, gui::Bounds element) const;
  // The UTF-16 offset of the character at a window point, or none outside the text.
  std::optional<std::size_t> index_at_point(gui::Point point) const;

  // Multi-line geometry in content coordinates (before scrolling): the caret's x and
  // the top of its row for a byte offset; none before the input is laid out.
  std::optional<gui::Point> caret_position(std::size_t offset) const;
  // The single line shaped at the last paint (asterisks for a masked input).
  const gui::ShapedLine* last_layout() const { return last_layout_.get(); }
  // The lines of a multi-line input shaped at the last paint; empty for an empty text.
  const ui::TextBlock& line_layouts() const { return block_; }
  float scroll_y() const { return scroll_y_; }
  // How far a single line longer than its box was slid left at the last paint.
  float scroll_x() const { return scroll_x_; }
  std::optional<gui::Bounds> last_bounds() const { return last_bounds_; }

 private:
  friend class TextInputElement;
  friend class TextAreaElement;

  TextInput(gui::SharedString placeholder, TextInputOptions options);

  void move_to(std::size_t offset, Cx& cx);
  void select_to(std::size_t offset, Cx& cx);
  void delete_selection(Cx& cx);
  void replace_bytes(ByteRange range, std::string_view text);
  ByteRange edit_target(std::optional<gui::Utf16Range> range) const;
  std::size_t line_start(std::size_t offset) const;
  std::size_t line_end(std::size_t offset) const;
  void blink(Cx& cx);
  std::size_t index_for_point(gui::Point content) const;
  std::size_t index_for_mouse(gui::Point position) const;
  // A position taken from the shown line (asterisks for a masked input) as an offset on
  // a character boundary of the text.
  std::size_t to_text_offset(std::size_t shown) const;
  static gui::Task<> blink_loop(gui::WeakEntity<TextInput> input, gui::App& app);

  gui::SharedString text_;
  gui::SharedString placeholder_;
  gui::FocusHandle focus_handle_ = gui::FocusHandle::create();
  ByteRange selection_;
  bool reversed_ = false;
  std::optional<ByteRange> marked_range_;
  std::optional<std::size_t> max_lines_;
  std::optional<float> goal_x_;
  bool selecting_ = false;
  bool caret_visible_ = true;
  bool focused_at_paint_ = false;
  bool masked_ = false;
  bool allow_empty_submit_ = false;
  // Geometry of the last painted frame, written only by the elements.
  std::shared_ptr<const gui::ShapedLine> last_layout_;
  ui::TextBlock block_;
  std::optional<gui::Bounds> last_bounds_;
  float scroll_y_ = 0;
  float scroll_x_ = 0;
  gui::Task<> blink_task_;
};

// Registers the default key bindings of the context "TextInput".
void key_bindings(gui::App& app);

}  // namespace ui::text_input
