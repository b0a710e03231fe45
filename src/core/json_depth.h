// A guard for JSON text read from a peer: how deep its arrays and objects nest, checked
// on the text itself before any parser sees it.
#pragma once

#include <cstddef>
#include <string_view>

namespace core {

// How deep JSON from outside (a peer, a download, a page, a file as it comes) may nest.
inline constexpr size_t kMaxJsonDepth = 512;

// True when the arrays and objects of the JSON text `text` nest at most `limit` deep
// (brackets inside strings do not count). Deeper values are refused before parsing:
// copying or writing one would recurse once per level.
bool json_depth_within(std::string_view text, size_t limit);

}  // namespace core
