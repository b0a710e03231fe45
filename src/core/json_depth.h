// JSON text read as text, before any parser sees it: the walk over its brackets, and the
// guard for text from a peer, how deep its arrays and objects nest.
#pragma once

#include <cstddef>
#include <string_view>

namespace core {

// How deep JSON from outside (a peer, a download, a page, a file as it comes) may nest.
inline constexpr size_t kMaxJsonDepth = 512;

// Walks the brackets of the JSON text `text` from byte `from` on, brackets inside strings
// passed over: `step(depth)` hears each bracket that opens or closes an array or an
// object, with the depth it leaves (a closing bracket with nothing open is passed over).
// The walk stops at the first bracket `step` answers false to and gives its offset; npos
// when the text ends first.
template <class Step>
size_t walk_json_brackets(std::string_view text, size_t from, Step step) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (!step(++depth)) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      if (!step(--depth)) return i;
    }
  }
  return std::string_view::npos;
}

// True when the arrays and objects of the JSON text `text` nest at most `limit` deep
// (brackets inside strings do not count). Deeper values are refused before parsing:
// copying or writing one would recurse once per level.
bool json_depth_within(std::string_view text, size_t limit);

}  // namespace core
