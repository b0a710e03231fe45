// The excerpts of a line diff worth showing: every changed line with `n` lines of
// context on each side, excerpts that touch or overlap merged into one. The diff view
// of a tool block shows them, and a stored chat keeps only their lines.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "text/diff.h"

namespace workspace::assistant {

// Lines [start, end) of a diff.
struct Excerpt {
  size_t start = 0;
  size_t end = 0;
  bool operator==(const Excerpt&) const = default;
};

std::vector<Excerpt> context_ranges(std::span<const text::DiffLine> lines, size_t n);

}  // namespace workspace::assistant
