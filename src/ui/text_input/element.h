// The elements that draw a `TextInput` and connect it to the window: the single-line
// `TextInputElement`, the multi-line `TextAreaElement` (which grows with its text up to
// its row limit, then scrolls to keep the caret in view), and the text-input handler
// their paint registers so that typed text and input-method compositions reach the
// input. The elements write the input's geometry of the frame (layouts, bounds, scroll,
// whether it was focused) without notifying it.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "gui/element.h"
#include "gui/input_handler.h"
#include "ui/text_block.h"
#include "ui/text_input/text_input.h"

namespace ui::text_input {

// The inherited text style, the rem size and the row height, taken at layout: the later
// phases run outside the ancestors' text styles.
struct FrameStyle {
  gui::TextStyle text;
  float rem = 16;
  float font_size = 16;
  float row_height = 20;
  static FrameStyle of(const gui::PaintContext& cx);
};

// Draws a single-line input.
class TextInputElement : public gui::Element {
 public:
  explicit TextInputElement(gui::Entity<TextInput> input) : input_(std::move(input)) {}
  gui::LayoutId request_layout(gui::PaintContext& cx, gui::App& app) override;
  void prepaint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) override;
  void paint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) override;

 private:
  gui::Entity<TextInput> input_;
  FrameStyle style_;
  std::shared_ptr<const gui::ShapedLine> line_;
  std::optional<gui::Bounds> selection_;
  std::optional<gui::Bounds> caret_;
  float scroll_x_ = 0;
};

// Draws a multi-line input.
class TextAreaElement : public gui::Element {
 public:
  explicit TextAreaElement(gui::Entity<TextInput> input) : input_(std::move(input)) {}
  gui::LayoutId request_layout(gui::PaintContext& cx, gui::App& app) override;
  void prepaint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) override;
  void paint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) override;

 private:
  gui::Entity<TextInput> input_;
  FrameStyle style_;
  // What the layout measured the text with, which prepaint takes again where it fits.
  std::shared_ptr<ui::BlockShaper> shaper_;
  ui::TextBlock block_;
  std::vector<gui::Bounds> selection_;
  std::optional<gui::Bounds> caret_;
  float scroll_ = 0;
};

// The window's text-input handler for one input: the platform's calls go to the input's
// operations. It does not keep the input alive.
class TextInputHandler : public gui::InputHandler {
 public:
  TextInputHandler(gui::WeakEntity<TextInput> input, gui::App& app, gui::Bounds bounds)
      : input_(std::move(input)), app_(app), bounds_(bounds) {}

  std::optional<gui::Utf16Selection> selected_text_range() override;
  std::optional<gui::Utf16Range> marked_text_range() override;
  std::optional<std::string> text_for_range(gui::Utf16Range range,
                                            gui::Utf16Range* adjusted) override;
  void replace_text_in_range(std::optional<gui::Utf16Range> range, std::string_view text) override;
  void replace_and_mark_text_in_range(std::optional<gui::Utf16Range> range, std::string_view text,
                                      std::optional<gui::Utf16Range> selected) override;
  void unmark_text() override;
  std::optional<gui::Bounds> bounds_for_range(gui::Utf16Range range) override;
  std::optional<size_t> character_index_for_point(gui::Point point) override;
  bool masked() override;

 private:
  gui::WeakEntity<TextInput> input_;
  gui::App& app_;
  gui::Bounds bounds_;
};

}  // namespace ui::text_input
