// The captions of a tool call in the user's words, from the tool's name and its
// arguments: present tense while it runs ("Reading src/a.rs (lines 5–9)"), past tense
// once it is done ("Read src/a.rs (lines 5–9)") and, on a card that waits for approval,
// what it asks to do ("Read src/a.rs (lines 5–9)", "Run make"). Pure functions; arguments
// that are not an object read as an object without members.
#pragma once

#include <string>
#include <string_view>

#include "ai/json.h"

namespace ai::agent {

std::string tool_label(std::string_view name, const Json& arguments);
std::string tool_done_label(std::string_view name, const Json& arguments);
std::string tool_ask_label(std::string_view name, const Json& arguments);

// `text` between the curly quotes “ and ”, as tool texts name paths and arguments.
std::string curly(std::string_view text);
// The member `key` when it is a string, else the empty text.
std::string tool_arg_str(const Json& arguments, std::string_view key);
// At most 48 characters; a longer text loses its tail and trailing blanks, then "…".
std::string shorten_label(std::string_view text);
// An address without its scheme and its trailing slashes.
std::string short_url(std::string_view url);
// Trimmed, the first character lowered unless the second is upper-case too.
std::string lowercase_start(std::string_view text);

}  // namespace ai::agent
