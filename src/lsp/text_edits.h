// Applying a server's text edits. Edits are ordered by where they start (stably, so
// inserts at one position keep the server's order) and applied from the last to the
// first, so that each one's range still means the text the server saw.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lsp/completion.h"

namespace lsp {

// The edits ordered by start position; equal starts keep their order.
std::vector<TextEdit> sorted_edits(std::vector<TextEdit> edits);

// `text` with the edits applied. Lines end at "\n" (a "\r" before it is not a column);
// positions past a line's end or past the last line are clamped; an edit that overlaps
// the one before it starts where that one ended.
std::string apply_edits(std::string_view text, std::vector<TextEdit> edits);

}  // namespace lsp
