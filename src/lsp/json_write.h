// Writing a JSON value in its compact form (what nlohmann's dump() gives) onto the end of
// a string the caller keeps, so a whole document sent on every change costs one pass over
// its text and no fresh buffer. Strings that are not well-formed UTF-8 go out with U+FFFD
// in place of each invalid sequence instead of failing the message.
#pragma once

#include <string>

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

}  // namespace lsp
