/*
 * Grows each changed line into a window and folds it into the last excerpt, so one forward pass
 * yields sorted, separate ranges.
 */
#include "workspace/assistant/context_ranges.h"

#include <algorithm>

namespace workspace::assistant {

std::vector<Excerpt> context_ranges(std::span<const text::DiffLine> lines, size_t n) {
  std::vector<Excerpt> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == text::DiffLine::Kind::Same) continue;
    Excerpt range{i > n ? i - n : 0, std::min(i + n + 1, lines.size())};
    // With n = 1, changes at 2 and 5 give [1, 4) and [4, 7), joined as [1, 7).
    if (!out.empty() && out.back().end >= range.start) {
      out.back().end = std::max(out.back().end, range.end);
    } else {
      out.push_back(range);
    }
  }
  return out;
}

}  // namespace workspace::assistant
