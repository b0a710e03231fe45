// The JSON value every language-server message is read into and built from. Objects
// keep their keys in insertion order: messages are written in the order the protocol
// code builds them, and replies are read in the order the server sent them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "core/result.h"

namespace lsp {

using core::Json;

// What a request gets back: the reply's "result", or the text of its error.
using ReplyResult = Result<Json>;

// The member `key` of an object, or null when `value` is not an object or lacks it.
const Json& member(const Json& value, const char* key);

// The value as a string when it is one.
std::optional<std::string> string_of(const Json& value);

// The value as a non-negative integer that fits in 64 bits, when it is one (a float,
// even 1.0, is not).
std::optional<uint64_t> unsigned_of(const Json& value);

// The value as an integer in the signed 64-bit range, when it is one.
std::optional<int64_t> signed_of(const Json& value);

}  // namespace lsp
