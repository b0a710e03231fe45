// Expansion of completion snippets ("name(${1:a}, ${2:b})$0") into the plain text to
// insert and the range to select in it afterwards. Variables are never resolved; only
// their default text is kept. Never fails: every input gives a text and a selection.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lsp::snippet {

// The plain text and the selection in it, as byte offsets on character boundaries.
struct Expansion {
  std::string text;
  size_t selection_start = 0;
  size_t selection_end = 0;
  bool operator==(const Expansion&) const = default;
};

// The selection is the lowest-numbered tab stop other than $0 (the first of equals),
// else the first $0, else the empty range at the end of the text.
Expansion parse(std::string_view snippet);

}  // namespace lsp::snippet
