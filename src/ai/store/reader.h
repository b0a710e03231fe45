// The strict reading scheme of chat files. A chat file is parsed whole into a document
// tree first; records are then read out of it, taking their texts from the tree. A
// record is an object read by member names or an array read by position, an enum is a
// bare name or a one-member object, and the first value that does not fit ends the whole
// read with one sentence ("missing field `title`", "invalid type: integer `5`, expected
// a string"). Also the readers of the conversation records a chat keeps: Message,
// ToolCall, Usage and the plan's Todo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ai/agent/steps.h"
#include "ai/client/messages.h"
#include "ai/json.h"
#include "core/result.h"
#include "gui/shared_string.h"

namespace ai::store {

// How a refused value is named: "null", "boolean `true`", "integer `-1`",
// "floating point `10.0`", "string \"a\"", "sequence", "map".
std::string describe(const Json& value);

// The five message templates of a refusal.
Error invalid_type(std::string_view found, std::string_view expected);
Error invalid_value(std::string_view found, std::string_view expected);
Error invalid_length(size_t count, std::string_view expected);
Error missing_field(std::string_view name);
Error unknown_variant(std::string_view name, std::span<const std::string_view> names);

// The words a refusal uses for the number types.
inline constexpr std::string_view kCountType = "u64";
inline constexpr std::string_view kSizeType = "usize";
inline constexpr std::string_view kAmountType = "f64";

// Member kinds. Texts are moved out of the tree.
Result<std::string> read_text(Json& value);
Result<uint64_t> read_count(const Json& value);
Result<size_t> read_size(const Json& value);
Result<std::optional<double>> read_amount(const Json& value);
Result<bool> read_yes_no(const Json& value);
Result<std::filesystem::path> read_path(Json& value);
// A string of exactly one code point.
Result<std::string> read_character(Json& value);
Result<gui::SharedString> read_image(Json& value);

// The value type of a member reader F (a callable Json& -> Result<T>).
template <class R>
struct ResultValue;
template <class T>
struct ResultValue<Result<T>> {
  using type = T;
};
template <class F>
using ReadValue = typename ResultValue<std::invoke_result_t<F&, Json&>>::type;

// Absent or null gives none; anything else is read by `read`.
template <class F>
Result<std::optional<ReadValue<F>>> read_optional(Json& value, F read) {
  using T = ReadValue<F>;
  if (value.is_null()) return std::optional<T>();
  auto v = read(value);
  if (!v.ok()) return v.error();
  return std::optional<T>(std::move(*v));
}

// One member of a record: its name, what its absence means, and how its value is read
// into the record under construction.
struct Field {
  enum class Absent : uint8_t {
    Required,
    // The record already holds the default.
    Default,
    // None when absent from an object; the array form must still hold it.
    NoneInObject,
  };
  std::string_view name;
  Absent absent = Absent::Required;
  std::function<Result<void>(Json&)> read;
};

// The names a record has in refusals: "struct Usage", "struct Usage with 3 elements".
struct RecordNames {
  std::string_view text;
  std::string_view array_text;
};

// Reads a record in its object form, or in its array form when `array_form` allows it.
Result<void> read_record(Json& value, const RecordNames& names, std::span<Field> fields,
                         bool array_form = true);

// The content of a variant with named members: an object read by member names.
Result<void> read_struct_variant(std::optional<Json>& content, std::span<Field> fields);
// A variant without data: no content or null.
Result<void> read_unit_variant(const std::optional<Json>& content);
// A variant holding one value, read by `read`.
template <class F>
auto read_newtype_variant(std::optional<Json>& content, F read) -> decltype(read(*content)) {
  if (!content) return invalid_type("unit variant", "newtype variant");
  return read(*content);
}

// An enum value's variant (index into `names`) and content (none for the bare name).
struct Variant {
  size_t index = 0;
  std::optional<Json> content;
};
Result<Variant> read_variant(Json& value, std::span<const std::string_view> names);

namespace saved_chat {

// A list member, elements read in file order by `read`; the first refusal wins.
template <class F>
Result<std::vector<ReadValue<F>>> deserialize_list(Json& value, F read) {
  using T = ReadValue<F>;
  if (!value.is_array()) return invalid_type(describe(value), "a sequence");
  std::vector<T> out;
  out.reserve(value.size());
  for (Json& element : value) {
    auto item = read(element);
    if (!item.ok()) return item.error();
    out.push_back(std::move(*item));
  }
  return out;
}

// A pair member: an array of exactly two elements, read by `first` and `second`.
template <class F, class S>
Result<std::pair<ReadValue<F>, ReadValue<S>>> deserialize_pair(Json& value, F first, S second) {
  constexpr std::string_view kTuple = "a tuple of size 2";
  if (!value.is_array()) return invalid_type(describe(value), kTuple);
  if (value.empty()) return invalid_length(0, kTuple);
  auto a = first(value[0]);
  if (!a.ok()) return a.error();
  if (value.size() < 2) return invalid_length(1, kTuple);
  auto b = second(value[1]);
  if (!b.ok()) return b.error();
  if (value.size() > 2) return invalid_length(value.size(), "fewer elements in array");
  return std::pair{std::move(*a), std::move(*b)};
}

}  // namespace saved_chat

// A member read by `read` and moved into `target`.
template <class T, class F>
Field value_field(std::string_view name, T& target, F read,
                  Field::Absent absent = Field::Absent::Required) {
  return {name, absent, [&target, read](Json& v) -> Result<void> {
            auto r = read(v);
            if (!r.ok()) return r.error();
            target = std::move(*r);
            return {};
          }};
}

// A list member, elements read by `read`.
template <class T, class F>
Field list_field(std::string_view name, std::vector<T>& target, F read,
                 Field::Absent absent = Field::Absent::Required) {
  return value_field(
      name, target, [read](Json& v) { return saved_chat::deserialize_list(v, read); }, absent);
}

// A required text member.
Field text_field(std::string_view name, std::string& target);

// The conversation records of a chat file.
Result<client::Message> message_from_value(Json& value);
Result<client::ToolCall> tool_call_from_value(Json& value);
Result<client::Usage> usage_from_value(Json& value);
Result<agent::Todo> todo_from_value(Json& value);
Result<agent::TodoStatus> todo_status_from_value(Json& value);

}  // namespace ai::store
