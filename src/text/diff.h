// Line diff: the comparison of two texts line by line as a sequence of kept, added and
// removed lines with their counts, and the excerpts around the changes that the change
// views show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// One line of a comparison and where it is: in both texts, only the new, only the old.
struct DiffLine {
  enum class Kind : std::uint8_t { Same = 0, Added = 1, Removed = 2 };
  Kind kind = Kind::Same;
  // The line without its line ending.
  std::string text;
  bool operator==(const DiffLine&) const = default;
};

// A whole comparison in display order, with the number of added and removed lines.
struct LineDiff {
  std::vector<DiffLine> lines;
  std::size_t added = 0;
  std::size_t removed = 0;
};

// Compares two texts by lines (CR LF and LF alike). On a tie a removal is shown before
// the addition that replaces it.
LineDiff diff_lines(std::string_view old_text, std::string_view new_text);

// The stretches of `lines` around each change with `context` unchanged lines on either
// side, stretches that touch or overlap merged; none when nothing changed.
std::vector<std::span<const DiffLine>> hunks(std::span<const DiffLine> lines, std::size_t context);

}  // namespace text
