/*
 * Shortens a view without copying, so the caller's characters must outlive the result.
 */
#include "ai/text.h"

namespace ai::text {

std::string_view trim_spaces_and_tabs_end(std::string_view s) {
  size_t end = s.find_last_not_of(" \t");
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

}  // namespace ai::text
