// JSON as the AI client writes and reads it: objects keep their keys in insertion order,
// text is written compactly (requests) or pretty-printed (ai.json), and files that users
// edit by hand are read strictly, so a key given twice is an error rather than a guess.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "core/result.h"

namespace ai {

using core::Json;

// One line, no spaces; invalid UTF-8 inside strings becomes U+FFFD instead of throwing.
std::string to_compact(const Json& value);

// Two-space indentation, no line break after the closing brace.
std::string to_pretty(const Json& value);

// Parses one JSON value followed by nothing but whitespace. Repeated keys in an object
// keep the last value; text nesting more than 512 levels deep is refused. The error is
// the reader's description.
Result<Json> parse_json(std::string_view text);

// Like parse_json, but an object that names a key twice fails the whole parse.
Result<Json> parse_json_strict(std::string_view text);

// Like parse_json, with the reader's callback watching (and possibly dropping) values.
Result<Json> parse_json_watched(std::string_view text, const Json::parser_callback_t& watch);

// True for an integer that is not negative (the reader stores those as unsigned).
bool is_non_negative_integer(const Json& value);

// The member `key` of an object, or null when `value` is not an object or lacks it.
const Json& member(const Json& value, std::string_view key);

// The member `key` when it is a string, else nullptr.
const std::string* string_member(const Json& value, std::string_view key);

}  // namespace ai
