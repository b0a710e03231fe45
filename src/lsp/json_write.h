// Writing a JSON value in its compact form (what nlohmann's dump() gives) onto the end of
// a string the caller keeps, so a whole document sent on every change costs one pass over
// its text and no fresh buffer. Strings that are not well-formed UTF-8 go out with U+FFFD
// in place of each invalid sequence instead of failing the message.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "text/buffer.h"

namespace lsp {

// Appends `value`, compact, to `out`.
void append_compact_json(std::string& out, const core::Json& value);

// The same, with the value at `slot` (one node inside `value`) written as the string
// `text` holds, escaped piece by piece from its lines: the bytes are those of writing
// the message with text.text() in that place.
void append_compact_json(std::string& out, const core::Json& value, const core::Json& slot,
                         const text::Buffer& text);

// The same with nothing between the slot's quotes; gives the offset in `out` between
// them, where the escaped text goes. A big document is then sent without a copy of it
// all: the message around it, then its text piece by piece.
size_t append_compact_json_around(std::string& out, const core::Json& value,
                                  const core::Json& slot);

// The byte count of `text` escaped as the slot's string is.
size_t escaped_size(const text::Buffer& text, bool keep = true);
// Gives `text` escaped, in order, in pieces of about `window` bytes or one line chunk
// each, until `piece` returns false (the result then). The pieces are those that
// `escaped_size` counts, as long as no other text is escaped meanwhile on this thread.
// Unless `keep`, the escaped chunks are not kept for the document's next write (the
// first write of a document that may never change), and both calls take the same flag.
bool each_escaped_piece(const text::Buffer& text, size_t window,
                        const std::function<bool(std::string_view)>& piece, bool keep = true);

}  // namespace lsp
