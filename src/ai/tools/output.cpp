/*
 * Cuts long text at character boundaries and joins the two ends around a byte count.
 */
#include "ai/tools/output.h"

#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::tools {

std::string elide_middle(std::string_view text, size_t budget) {
  if (text.size() <= budget) return std::string(::text::trim_end(text));
  // With a budget of 10 and 30 ASCII bytes, the first 6 and the last 4 stay and 20 are omitted;
  // the marker comes on top of the budget.
  const size_t head_share = 2 * budget / 3;
  const size_t tail_share = budget - head_share;
  const size_t head_end = ::text::floor_char_boundary(text, head_share);
  const size_t tail_start = ::text::ceil_char_boundary(text, text.size() - tail_share);
  return join_ends(text.substr(0, head_end), tail_start - head_end, text.substr(tail_start));
}

std::string join_ends(std::string_view head, size_t omitted, std::string_view tail) {
  std::string out(head);
  out += "\n… ";
  out += std::to_string(omitted);
  out += " bytes omitted …\n";
  out += ::text::trim_end(tail);
  return out;
}

}  // namespace ai::tools
