#include "ai/tools/output.h"

#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::tools {

std::string elide_middle(std::string_view text, size_t budget) {
  if (text.size() <= budget) return std::string(::text::trim_end(text));
  const size_t head_share = 2 * budget / 3;
  const size_t tail_share = budget - head_share;
  const size_t head_end = ::text::floor_char_boundary(text, head_share);
  const size_t tail_start = ::text::ceil_char_boundary(text, text.size() - tail_share);
  std::string out(text.substr(0, head_end));
  out += "\n… ";
  out += std::to_string(tail_start - head_end);
  out += " bytes omitted …\n";
  out += ::text::trim_end(text.substr(tail_start));
  return out;
}

}  // namespace ai::tools
