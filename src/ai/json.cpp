/*
 * Converts between JSON text and values, handing parse failures back as Result errors instead of
 * exceptions. Parsing runs through parse_json_watched, which checks the raw text before the reader
 * sees it; parse_json_strict plugs in a callback that spots repeated keys. The member lookups copy
 * nothing, so what they return must not outlive the value passed in.
 */
#include "ai/json.h"

#include <unordered_set>
#include <vector>

#include "core/json_depth.h"

namespace ai {
namespace {

// Deeper text is refused before parsing: an object that grows copies its members, and a
// copy recurses once per level of what a member holds.

std::string reader_message(const std::exception& e) {
  // "[json.exception.parse_error.101] parse error at ..." reads better without the tag.
  std::string_view text = e.what();
  // The search stops at the first "] ", so brackets further on in the message survive.
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find("] ");
    if (close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  return std::string(text);
}

// The reader would skip a byte-order mark; JSON text must not start with one.
bool starts_with_bom(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF");
}

}  // namespace

std::string to_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

Result<Json> parse_json_watched(std::string_view text, const Json::parser_callback_t& watch) {
  if (starts_with_bom(text)) return err("the text starts with a byte-order mark");
  if (!core::json_depth_within(text, core::kMaxJsonDepth))
    return err("arrays and objects nest more than " + std::to_string(core::kMaxJsonDepth) +
               " levels deep");
  try {
    Json value = Json::parse(text, watch);
    if (value.is_discarded()) return err("the value was dropped");
    return value;
  } catch (const Json::exception& e) {
    return err(reader_message(e));
  }
}

Result<Json> parse_json(std::string_view text) {
  return parse_json_watched(text, nullptr);
}

Result<Json> parse_json_strict(std::string_view text) {
  // One key set per object still open, innermost last. In {"a":{"a":1}} the two keys land in
  // different sets, so that is no repeat.
  std::vector<std::unordered_set<std::string>> open_objects;
  bool repeated = false;
  Result<Json> value = parse_json_watched(text, [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::key:
        // The repeat is only noted and the reader carries on, so a syntax error further on is what
        // gets reported.
        if (!open_objects.back().insert(parsed.get<std::string>()).second) repeated = true;
        break;
      case Json::parse_event_t::object_end:
        open_objects.pop_back();
        break;
      default:
        break;
    }
    return true;
  });
  if (value.ok() && repeated) return err("an object names the same key twice");
  return value;
}

bool is_non_negative_integer(const Json& value) {
  // An integer set from a signed C++ value is stored as signed, hence the second test. Large
  // unsigned values never reach the int64_t conversion.
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
}

const Json& member(const Json& value, std::string_view key) {
  // Static, so the reference handed out for a missing member stays valid after the return.
  static const Json null_value;
  if (!value.is_object()) return null_value;
  auto it = value.find(key);
  return it == value.end() ? null_value : *it;
}

const std::string* string_member(const Json& value, std::string_view key) {
  const Json& m = member(value, key);
  return m.is_string() ? &m.get_ref<const std::string&>() : nullptr;
}

}  // namespace ai
