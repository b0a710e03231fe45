// The pieces of markdown drawing that need no window: a block's spans flattened into
// one text with style segments and link ranges, the ids and texts of a document's
// selectable paragraphs, and the language a code fence's tag names for colouring.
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

// The id of block number `block` (counted from 1 in document order) of a document whose
// ids start with `prefix`, drawn as `kind` ("text", "code", ...).
std::string block_id(std::string_view prefix, std::string_view kind, std::size_t block);

// The selectable paragraphs of `blocks` (ids and texts), in the order the drawn document
// registers them.
std::vector<ui::selectable::ParagraphText> paragraph_texts(const std::vector<Block>& blocks,
                                                           std::string_view prefix);

// The language a fence tag ("rust", " Python ", "c++") names; "Plain Text" for others.
const syntax::Language& code_language(std::string_view tag);

}  // namespace ui::markdown
