// The window's text-input handler: the focused text element registers one while it
// paints, and typed text, input-method compositions and the platform's range queries
// reach it. Offsets at this boundary are UTF-16 code units.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "gui/geometry.h"

namespace gui {

// A range of UTF-16 code units.
struct Utf16Range {
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
  size_t length() const { return end - start; }
};

// The selection as the platform sees it.
struct Utf16Selection {
  Utf16Range range;
  bool reversed = false;
};

class InputHandler {
 public:
  virtual ~InputHandler() = default;
  virtual std::optional<Utf16Selection> selected_text_range() = 0;
  virtual std::optional<Utf16Range> marked_text_range() = 0;
  // The text of `range` and the range actually used.
  virtual std::optional<std::string> text_for_range(Utf16Range range, Utf16Range* adjusted) = 0;
  // Committed text; without a range it replaces the marked text, else the selection.
  virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) = 0;
  // A composition still in progress; `selected` counts within the new text.
  virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range,
                                              std::string_view text,
                                              std::optional<Utf16Range> selected) = 0;
  virtual void unmark_text() = 0;
  virtual std::optional<Bounds> bounds_for_range(Utf16Range range) = 0;
  virtual std::optional<size_t> character_index_for_point(Point point) = 0;
  // A masked input hides its text from the input method.
  virtual bool masked() { return false; }
};

}  // namespace gui
