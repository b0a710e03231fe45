/*
 * Reads typed records out of a parsed JSON tree and stops at the first value that does not fit. A
 * record reader makes an empty record, lists its members as Field objects holding references into
 * that record, and hands them to read_record or read_struct_variant, which drive the reads. Enum
 * values go through read_variant first: its index picks the case and its content goes on to the
 * matching reader. Strings are moved out of the tree as they are read, so a tree can be read only
 * once, and a refused read may leave it partly emptied.
 */
#include "ai/store/reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "text/utf8.h"

namespace ai::store {
namespace {

using client::Message;
using client::ToolCall;
using client::Usage;

// JSON-style quoting for a refused string: quotes, backslashes and control characters
// escaped, everything else as it is.
std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// Drops the "+" and leading zeros of an exponent: "1.5e-07" → "1.5e-7", "1e+16" → "1e16".
std::string tidy_exponent(std::string text) {
  size_t e = text.find('e');
  if (e == std::string::npos) return text;
  std::string mantissa = text.substr(0, e);
  // A view into text, so text must stay unchanged until the result is built.
  std::string_view exp = std::string_view(text).substr(e + 1);
  bool negative = !exp.empty() && exp.front() == '-';
  // The sign is dropped here and only a minus is put back. The loop below leaves at least one
  // digit, so "e+00" becomes "e0" and not a bare "e".
  if (!exp.empty() && (exp.front() == '-' || exp.front() == '+')) exp.remove_prefix(1);
  while (exp.size() > 1 && exp.front() == '0') exp.remove_prefix(1);
  return mantissa + "e" + (negative ? "-" : "") + std::string(exp);
}

// The fewest digits that read back as `x`: plain from 1e-5 up to below 1e16 (a whole
// value ends in ".0"), exponent notation otherwise.
std::string float_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  char buf[64];
  double magnitude = std::fabs(x);
  // Zero is tested separately because it lies below 1e-5 yet takes the plain form, giving "0.0".
  if (magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e16)) {
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    std::string text(buf, r.ptr);
    // to_chars writes 10.0 as "10"; the suffix keeps it apart from the integer 10 in a refusal.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  return tidy_exponent(std::string(buf, r.ptr));
}

// The name list of an unknown-variant refusal.
std::string name_list(std::span<const std::string_view> names) {
  auto ticked = [](std::string_view n) { return "`" + std::string(n) + "`"; };
  if (names.empty()) return "no variants";
  if (names.size() == 1) return ticked(names[0]);
  if (names.size() == 2) return ticked(names[0]) + " or " + ticked(names[1]);
  std::string out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += ticked(names[i]);
  }
  return out;
}

// Walks the members in the object's own order and matches each against the fields by name; a
// member that matches no field is skipped. A refused value ends the read at once, so it is
// reported ahead of a missing member.
Result<void> read_object(Json& object, std::span<Field> fields) {
  std::vector<bool> seen(fields.size(), false);
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& key = it.key();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name != key) continue;
      ORV_TRY(fields[i].read(it.value()));
      seen[i] = true;
      break;
    }
  }
  // Absence is judged only after the whole object has been walked, and the first missing required
  // field in the order of the list is the one named. Default and NoneInObject fields keep what the
  // record was built with.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && fields[i].absent == Field::Absent::Required) {
      return missing_field(fields[i].name);
    }
  }
  return {};
}

// Position i of the array belongs to fields[i], so the order of a field list is part of the file
// format.
Result<void> read_array(Json& array, const RecordNames& names, std::span<Field> fields) {
  size_t present = std::min(array.size(), fields.size());
  for (size_t i = 0; i < present; ++i) ORV_TRY(fields[i].read(array[i]));
  for (size_t i = present; i < fields.size(); ++i) {
    // Only Default fields may be left off the end. Usage read from two elements stops at its cost
    // field with "invalid length 2, expected struct Usage with 3 elements".
    if (fields[i].absent != Field::Absent::Default) return invalid_length(i, names.array_text);
  }
  // Surplus elements are refused only after the known ones were read, so a bad value among those
  // is reported first.
  if (array.size() > fields.size()) return invalid_length(array.size(), "fewer elements in array");
  return {};
}

Result<Json> any_value(Json& value) {
  return std::move(value);
}

// message_from_value switches on positions in this list, so a reordered name would select another
// case.
constexpr std::array<std::string_view, 5> kMessageNames = {"System", "User", "UserImages",
                                                           "Assistant", "Tool"};
constexpr std::array<std::string_view, 3> kTodoStatusNames = {"pending", "in_progress",
                                                              "completed"};

}  // namespace

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<int64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + quote_text(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "a value";
  }
}

Error invalid_type(std::string_view found, std::string_view expected) {
  return err("invalid type: " + std::string(found) + ", expected " + std::string(expected));
}

Error invalid_value(std::string_view found, std::string_view expected) {
  return err("invalid value: " + std::string(found) + ", expected " + std::string(expected));
}

Error invalid_length(size_t count, std::string_view expected) {
  return err("invalid length " + std::to_string(count) + ", expected " + std::string(expected));
}

Error missing_field(std::string_view name) {
  return err("missing field `" + std::string(name) + "`");
}

Error unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  return err("unknown variant `" + std::string(name) + "`, expected " + name_list(names));
}

// A refusal is described while the value is still intact; on success the string is moved out and
// the tree keeps only an emptied one.
Result<std::string> read_text(Json& value) {
  if (!value.is_string()) return invalid_type(describe(value), "a string");
  return std::move(value.get_ref<std::string&>());
}

Result<uint64_t> read_count(const Json& value) {
  // The unsigned test must come first, since is_number_integer is also true for unsigned numbers.
  // What reaches the next line is a negative integer: the right kind but out of range, so -1 is an
  // invalid value while 5.0 is an invalid type.
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer()) return invalid_value(describe(value), kCountType);
  return invalid_type(describe(value), kCountType);
}

Result<size_t> read_size(const Json& value) {
  if (value.is_number_unsigned()) return static_cast<size_t>(value.get<uint64_t>());
  if (value.is_number_integer()) return invalid_value(describe(value), kSizeType);
  return invalid_type(describe(value), kSizeType);
}

Result<std::optional<double>> read_amount(const Json& value) {
  if (value.is_null()) return std::optional<double>();
  // Integers are accepted too and converted, so 3 reads as 3.0.
  if (value.is_number()) return std::optional<double>(value.get<double>());
  return invalid_type(describe(value), kAmountType);
}

Result<bool> read_yes_no(const Json& value) {
  if (!value.is_boolean()) return invalid_type(describe(value), "a boolean");
  return value.get<bool>();
}

Result<std::filesystem::path> read_path(Json& value) {
  if (!value.is_string()) return invalid_type(describe(value), "path string");
  return std::filesystem::path(std::move(value.get_ref<std::string&>()));
}

Result<std::string> read_character(Json& value) {
  if (!value.is_string()) return invalid_type(describe(value), "a character");
  std::string& text = value.get_ref<std::string&>();
  // Both "" and "ab" are refused here as an invalid value, whereas a number was already refused as
  // an invalid type.
  if (::text::char_count(text) != 1) return invalid_value(describe(value), "a character");
  return std::move(text);
}

Result<gui::SharedString> read_image(Json& value) {
  if (!value.is_string()) return invalid_type(describe(value), "a string");
  return gui::SharedString(std::move(value.get_ref<std::string&>()));
}

Result<void> read_record(Json& value, const RecordNames& names, std::span<Field> fields,
                         bool array_form) {
  if (value.is_object()) return read_object(value, fields);
  if (array_form && value.is_array()) return read_array(value, names, fields);
  return invalid_type(describe(value), names.text);
}

// Content is missing when the variant was written as a bare name. Unlike read_record there is no
// array form, so an array is refused even if its elements would fit.
Result<void> read_struct_variant(std::optional<Json>& content, std::span<Field> fields) {
  if (!content) return invalid_type("unit variant", "struct variant");
  if (!content->is_object()) return invalid_type(describe(*content), "struct variant");
  return read_object(*content, fields);
}

Result<void> read_unit_variant(const std::optional<Json>& content) {
  // {"Done": null} is therefore read the same as "Done".
  if (content && !content->is_null()) return invalid_type(describe(*content), "unit");
  return {};
}

// With the names Done, Failed, Skipped, Interrupted, the value {"Failed": "x"} gives index 1 and
// content "x", and "Done" gives index 0 without content. Whether content belongs to the variant is
// left to the caller, who checks it with one of the read_*_variant functions.
Result<Variant> read_variant(Json& value, std::span<const std::string_view> names) {
  std::string name;
  std::optional<Json> content;
  if (value.is_string()) {
    name = std::move(value.get_ref<std::string&>());
  } else if (value.is_object()) {
    // Neither an empty object nor one with two members can name a single variant.
    if (value.size() != 1) return invalid_value("map", "map with a single key");
    auto it = value.begin();
    name = it.key();
    content = std::move(it.value());
  } else {
    return invalid_type(describe(value), "string or map");
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return Variant{i, std::move(content)};
  }
  return unknown_variant(name, names);
}

// The Field keeps a reference to target, so the record has to outlive the field list and must not
// be moved before the read is done.
Field text_field(std::string_view name, std::string& target) {
  return value_field(name, target, read_text);
}

Result<ToolCall> tool_call_from_value(Json& value) {
  ToolCall call;
  std::array fields = {text_field("id", call.id), text_field("name", call.name),
                       text_field("arguments", call.arguments)};
  ORV_TRY(read_record(value, {"struct ToolCall", "struct ToolCall with 3 elements"}, fields));
  return call;
}

// An object may leave out cost, which then stays none; the array form has to hold it, if only as
// null.
Result<Usage> usage_from_value(Json& value) {
  Usage usage;
  auto count = [](Json& v) { return read_count(v); };
  std::array fields = {
      value_field("prompt_tokens", usage.prompt_tokens, count),
      value_field("completion_tokens", usage.completion_tokens, count),
      value_field(
          "cost", usage.cost, [](Json& v) { return read_amount(v); }, Field::Absent::NoneInObject)};
  ORV_TRY(read_record(value, {"struct Usage", "struct Usage with 3 elements"}, fields));
  return usage;
}

Result<agent::TodoStatus> todo_status_from_value(Json& value) {
  Result<Variant> variant = read_variant(value, kTodoStatusNames);
  if (!variant.ok()) return variant.error();
  ORV_TRY(read_unit_variant(variant->content));
  // Indexed by the variant's position, which read_variant guarantees to be within the list of
  // names.
  constexpr std::array kStatuses = {agent::TodoStatus::Pending, agent::TodoStatus::InProgress,
                                    agent::TodoStatus::Completed};
  return kStatuses[variant->index];
}

Result<agent::Todo> todo_from_value(Json& value) {
  agent::Todo todo;
  std::array fields = {text_field("content", todo.content),
                       value_field("status", todo.status, todo_status_from_value)};
  ORV_TRY(read_record(value, {"struct Todo", "struct Todo with 2 elements"}, fields));
  return todo;
}

// System and User hold one bare text and share a branch; the other variants are objects with named
// members. Each case fills a local record and moves it into the Message only after its fields were
// read.
Result<Message> message_from_value(Json& value) {
  Result<Variant> variant = read_variant(value, kMessageNames);
  if (!variant.ok()) return variant.error();
  std::optional<Json>& content = variant->content;
  switch (variant->index) {
    case 0:
    case 1: {
      Result<std::string> text = read_newtype_variant(content, read_text);
      if (!text.ok()) return text.error();
      return variant->index == 0 ? Message::system(std::move(*text))
                                 : Message::user(std::move(*text));
    }
    case 2: {
      Message::UserImages m;
      std::array fields = {text_field("text", m.text), list_field("images", m.images, read_image)};
      ORV_TRY(read_struct_variant(content, fields));
      return Message{std::move(m)};
    }
    case 3: {
      Message::Assistant m;
      std::array fields = {text_field("content", m.content),
                           list_field("tool_calls", m.tool_calls, tool_call_from_value),
                           list_field("reasoning_details", m.reasoning_details, any_value)};
      ORV_TRY(read_struct_variant(content, fields));
      return Message{std::move(m)};
    }
    // Index 4, "Tool", is the only one left, as unknown names were refused by read_variant.
    default: {
      Message::Tool m;
      std::array fields = {text_field("call_id", m.call_id), text_field("content", m.content)};
      ORV_TRY(read_struct_variant(content, fields));
      return Message{std::move(m)};
    }
  }
}

}  // namespace ai::store
