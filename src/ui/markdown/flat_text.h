// The pieces of markdown drawing that need no window: a block's spans flattened into
// one text with style segments and link ranges, and the language a code fence's tag
// names for colouring.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/language.h"
#include "ui/markdown/parse.h"
#include "ui/selectable/selection.h"

namespace ui::markdown {

// The styles in effect over bytes [start, end) of a flattened text.
struct StyleSegment {
  std::size_t start = 0;
  std::size_t end = 0;
  bool bold = false;
  bool italic = false;
  bool strike = false;
  bool code = false;
  bool link = false;
  friend bool operator==(const StyleSegment&, const StyleSegment&) = default;
};

// A paragraph's or heading's spans as one text: a segment per text or code span, and
// the byte range of each link with its URL.
struct FlatText {
  std::string text;
  std::vector<StyleSegment> segments;
  std::vector<ui::selectable::TextLink> links;
};

// Appends `spans` to `out` with the flags of `inherited` (its bounds are ignored).
void flatten_spans(const std::vector<Span>& spans, const StyleSegment& inherited, FlatText& out);

// The language a fence tag ("rust", " Python ", "c++") names; "Plain Text" for others.
const syntax::Language& code_language(std::string_view tag);

}  // namespace ui::markdown
