// Running totals kept for the long lines of one editor: display columns, tabs and x at
// checkpoints every few KiB, so that a place far into a long line is found from the
// nearest checkpoint instead of from the line's start. A typed character patches the
// totals around it instead of measuring the line again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/columns.h"
#include "editor/line_part.h"

namespace editor {

// The totals of a long line before one of its checkpoints (a cluster edge).
struct LineCheckpoint {
  std::size_t byte = 0;
  std::uint64_t columns = 0;
  std::size_t tabs = 0;
  double x = 0;  // valid only while the line's measure is set
};

// The checkpoints of the long lines of a buffer, kept across edits.
class LineIndex {
 public:
  // Lines shorter than this are walked from their start.
  static constexpr std::size_t kMinBytes = 16 * 1024;

  // Display columns of the bytes of `text` (line `line`) before `column`.
  DisplayColumn display_column(std::size_t line, std::string_view text, std::size_t column);
  // Display columns of the whole line.
  DisplayColumn display_width(std::size_t line, std::string_view text) {
    return display_column(line, text, text.size());
  }
  // The checkpoints of a line of at least `kMinBytes` with their x in `measure`'s font
  // and size.
  const std::vector<LineCheckpoint>& measured(std::size_t line, std::string_view text,
                                              const LineMeasure& measure);
  // The x of byte `column` of a line in `measure`'s font and size, as the line's parts
  // are placed: from the nearest checkpoint on a line of at least `kMinBytes`.
  double x_at(std::size_t line, std::string_view text, std::size_t column,
              const LineMeasure& measure);

  // Before an edit replaces bytes [start, end) of line `line`, and nothing else, with
  // `inserted` bytes.
  void note_edit(std::size_t line, std::size_t start, std::size_t end, std::size_t inserted);
  // After an edit from line `first` on: a noted edit patches its line; every other line
  // from `first` on forgets its totals. `line_text` gives the new text of a line.
  void after_edit(std::size_t first, const std::function<std::string_view(std::size_t)>& line_text);
  void clear() { lines_.clear(), pending_.reset(); }

 private:
  struct Entry {
    std::vector<LineCheckpoint> points;
    std::optional<LineMeasure> measure;
    std::size_t length = 0;
  };
  struct Edit {
    std::size_t line, start, end, inserted;
  };

  Entry& entry(std::size_t line, std::string_view text);
  void patch(Entry& entry, const Edit& edit, std::string_view text);
  // Measures from checkpoint `from_index` to `to_byte`, adding a checkpoint at every
  // block edge before it; gives the totals at `to_byte` and the number added.
  static std::pair<LineCheckpoint, std::size_t> fill(Entry& entry, std::string_view text,
                                                     std::size_t from_index, std::size_t to_byte);

  std::map<std::size_t, Entry> lines_;
  std::optional<Edit> pending_;
};

}  // namespace editor
