/*
 * Reads JSON values without throwing on an unexpected type: a mismatch gives null or none.
 */
#include "lsp/json.h"

namespace lsp {

const Json& member(const Json& value, const char* key) {
  // One shared null outlives every call, so the returned reference stays valid; a found member
  // lives only as long as `value` holds it.
  static const Json null_value;
  if (!value.is_object()) return null_value;
  auto it = value.find(key);
  return it == value.end() ? null_value : *it;
}

std::optional<std::string> string_of(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<uint64_t> unsigned_of(const Json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    if (v >= 0) return static_cast<uint64_t>(v);
  }
  return std::nullopt;
}

std::optional<int64_t> signed_of(const Json& value) {
  // Unsigned is tested first because is_number_integer is true for it too, and values above
  // INT64_MAX must give none.
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    if (v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

}  // namespace lsp
