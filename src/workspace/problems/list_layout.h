// The Problems tab's lines (file headers and rows) with the place each begins, kept
// between frames so that a frame lays out only the lines in and near its view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "gui/entity.h"
#include "text/buffer.h"

namespace workspace::problems {

// Where a file's source lines come from: an open editor of the file (its unsaved text),
// else the file on disk through the line cache.
struct LineSource {
  const text::Buffer* text = nullptr;
  std::shared_ptr<const std::vector<std::string>> lines;

  std::optional<std::string_view> line(size_t index) const {
    if (text) {
      if (index >= text->line_count()) return std::nullopt;
      return text->line(index);
    }
    if (!lines || index >= lines->size()) return std::nullopt;
    return (*lines)[index];
  }
};

// One line of the list: a file's header, or one of its rows.
struct ListLine {
  uint32_t group = 0;
  uint32_t row = 0;
  bool header = false;
};

// The lines [first, end) of a list whose lines begin at `tops` (one more entry than
// lines, the last the list's height) that lie in or within `beyond` px of a view
// `viewport` px high scrolled to `offset`; `above` and `below` are the heights of the
// lines left out on either side.
struct LineSpan {
  size_t first = 0;
  size_t end = 0;
  float above = 0;
  float below = 0;
  bool operator==(const LineSpan&) const = default;
};
LineSpan span_of_tops(const std::vector<float>& tops, float offset, float viewport, float beyond);
// The same for lines of the given heights.
LineSpan visible_span(const std::vector<float>& heights, float offset, float viewport,
                      float beyond);

// A file's measured lines and what they were measured for: the build of its problems,
// its fold, the text its snippets come from and the zoom.
struct MeasuredSection {
  uint64_t revision = 0;
  bool folded = false;
  float rem = 0;
  LineSource source;
  std::vector<float> heights;  // the header's, then each row's
};

// The open editors as the list last looked them up: each tab's entity, text revision
// and path. While they stay the same, so does every file's line source.
using EditorsSeen =
    std::vector<std::tuple<gui::EntityId, uint64_t, std::optional<std::filesystem::path>>>;

// The list's lines of the last frame: a section per file in the list's order, and all
// lines with their tops, laid anew only when a section was measured anew or moved.
struct ProblemListLayout {
  std::vector<MeasuredSection> sections;
  EditorsSeen editors;
  std::vector<ListLine> lines;
  std::vector<float> tops;
};

}  // namespace workspace::problems
