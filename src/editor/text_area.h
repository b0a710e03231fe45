// The editor's text area: a custom element that, once per frame, settles the scroll
// position, shapes only the visible lines, builds every layer it paints (current line,
// gutter, guides, highlights, selection, brackets, text, diagnostics, composition,
// caret, minimap and scrollbar) and leaves a `TextAreaLayout` on the editor for hit
// testing and the overlays; its paint registers the editor's text-input handler and
// the strip's pointer listeners.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "editor/columns.h"
#include "editor/forward.h"
#include "gui/element.h"
#include "gui/entity.h"
#include "gui/focus.h"
#include "gui/scene.h"
#include "gui/text.h"
#include "text/buffer.h"

namespace syntax {
struct HighlightSpan;
}

namespace editor::pairs {
struct CodeText;
}

namespace editor {

// A shaped line and the window position of its top-left corner.
struct PlacedLine {
  std::shared_ptr<const gui::ShapedLine> line;
  gui::Point origin;
  // The height the line is centred in; 0 for the text area's line height.
  float line_height = 0;
};

// The minimap and scrollbar strip of one frame.
struct StripLayer {
  std::vector<gui::Quad> minimap;
  // Viewport box, separator, markers and thumb, in that order.
  std::vector<gui::Quad> overlay;
  // The minimap area, while the minimap is shown.
  std::optional<gui::Bounds> clip;
  gui::Bounds bounds;
  bool animating = false;
  gui::HitboxId hitbox = 0;
};

// Everything one frame of the text area paints, built by the layout and consumed by
// the paint of the same frame.
struct TextAreaFrame {
  std::optional<gui::Quad> current_line;
  std::vector<gui::Quad> line_backgrounds;
  std::vector<gui::Quad> diagnostic_dots;
  std::vector<gui::Quad> indent_guides;
  std::vector<gui::Quad> highlights;
  std::vector<gui::Quad> selections;
  std::vector<gui::Quad> bracket_boxes;
  std::vector<gui::Quad> annotation_boxes;
  std::vector<PlacedLine> line_numbers;
  std::vector<PlacedLine> lines;
  std::vector<PlacedLine> ghost_rows;
  std::vector<PlacedLine> annotations;
  std::optional<gui::Quad> composition_underline;
  std::optional<gui::Quad> caret;              // the caret, while it shows
  std::optional<gui::Quad> caret_place;        // where it stands while focused, in either phase
  std::optional<gui::CaretSlide> caret_slide;  // how it slides there, while it does
  StripLayer strip;
  gui::FocusHandle focus_handle;
  gui::Bounds text_clip;
  float line_height = 0;
  bool needs_frame = false;
};

// The frame's measures: zoom, font, line height and the width of one character.
struct TextMetrics {
  float s = 1;
  gui::Font font;
  float font_size = 12.5f;
  float line_height = 20;
  float char_width = 7;

  // From the window's rem size, the font-size setting and the code font.
  static TextMetrics measure(float rem_size, float editor_font_size, gui::SharedString family,
                             gui::TextSystem& text_system);
  // Gutter width: room for the line count's digits (at least 3) and its margins.
  float gutter_width(std::size_t line_count) const;
  // The strip's width for a minimap visibility `reveal` (0 to 1).
  float strip_width(float reveal) const { return (96 * reveal + 12) * s; }
};

// The line height of the text area for a font size and zoom: the size × 1.6 rounded to
// whole pixels before the zoom applies.
float text_line_height(float editor_font_size, float s);

// The x offset of a byte column within a laid-out line whose text has tabs widened.
float column_x(const gui::ShapedLine& shaped, std::string_view text, std::size_t column);
// The same x counted from the line's `start_x`, exact however far into the line.
float column_offset(const gui::ShapedLine& shaped, std::string_view text, std::size_t column);
// The window x that a laid-out line's offsets count from, with column 0 of the text at
// `text_origin_x` and the view scrolled by `scroll_x`: taken in double, so that a long
// line's characters keep their spacing tens of millions of pixels in.
float line_left(const gui::ShapedLine& shaped, float text_origin_x, float scroll_x);

// Builds the frame of the text area and updates the editor's scroll state and layout.
TextAreaFrame layout_text_area(Editor& editor, const TextMetrics& metrics, gui::Bounds bounds,
                               bool focused, gui::TextSystem& text_system, gui::Instant now);

// Paints a built frame into the cx, layer by layer.
// The caret blinks as a caret of `owner`, the editor.
void paint_text_area(TextAreaFrame& frame, gui::Bounds bounds, gui::EntityId owner,
                     gui::PaintContext& cx);

// ---- the line states and columns a frame reads: text_area.cpp ----
// Display columns before `pos` on its line, found from the nearest checkpoint on a
// long line.
DisplayColumn display_column_at(Editor& e, text::BufferPos pos);
void ensure_line_states(Editor& e, std::size_t line);
// The states of the lines a frame shows, [first, last]: guessed when they are far past
// those known; false then.
bool show_line_states(Editor& e, std::size_t first, std::size_t last);
// Starts the scan that replaces a guess of the line states, when one stands and none
// runs (text_area.cpp).
void scan_line_states(Editor& e, gui::Context<Editor>& cx);
// The spans of a line that `ensure_line_states` covered, at least those ending after
// `from` and starting before `to`.
std::vector<syntax::HighlightSpan> line_spans(Editor& e, std::size_t line, std::size_t from,
                                              std::size_t to);
pairs::CodeText code(Editor& e);

// The text area element of one editor; it fills the space its parent gives it.
class EditorElement : public gui::Element {
 public:
  explicit EditorElement(gui::Entity<Editor> editor) : editor_(std::move(editor)) {}
  gui::LayoutId request_layout(gui::PaintContext& cx, gui::App& app) override;
  void prepaint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) override;
  void paint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) override;

 private:
  gui::Entity<Editor> editor_;
  TextAreaFrame frame_;
};

}  // namespace editor
