/*
 * Accepts text when the bracket walk ends without meeting a depth above the limit.
 */
#include "core/json_depth.h"

namespace core {

bool json_depth_within(std::string_view text, size_t limit) {
  return walk_json_brackets(text, 0, [limit](size_t depth) { return depth <= limit; }) ==
         std::string_view::npos;
}

}  // namespace core
