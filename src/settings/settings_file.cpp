#include "settings/settings_file.h"

#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "text/utf8.h"

namespace settings {
namespace {

using nlohmann::json;

// A key the record does not know: its value is skipped.
constexpr int kUnknownField = -1;
// An element past the last field of the array form.
constexpr int kNoField = -2;

constexpr int kFieldCount = static_cast<int>(kRecordCount);

// The known keys, in the order of the file.
constexpr auto kKeys =
    std::apply([](const auto&... record) { return std::array{record.key...}; }, kRecords);

// Calls `fn` with the record at `index`; its result, or false past the last.
template <class F>
bool with_record(int index, F&& fn) {
  bool out = false;
  int i = 0;
  for_each_record([&](const auto& record) {
    if (i++ == index) out = fn(record);
  });
  return out;
}

constexpr std::string_view theme_name(Theme theme) {
  return theme == Theme::Dark ? "dark" : "transparent";
}

std::optional<Theme> theme_named(std::string_view name) {
  if (name == "dark") return Theme::Dark;
  if (name == "transparent") return Theme::Transparent;
  return std::nullopt;
}

// One scalar JSON value, keeping apart integers written without fraction or exponent.
struct Null {};
struct Unsigned {
  uint64_t value;
};
struct Negative {
  int64_t value;
};
struct Fractional {
  double value;
};
using Scalar = std::variant<Null, bool, Unsigned, Negative, Fractional, std::string>;

std::optional<double> as_number(const Scalar& v) {
  if (auto* u = std::get_if<Unsigned>(&v)) return static_cast<double>(u->value);
  if (auto* n = std::get_if<Negative>(&v)) return static_cast<double>(n->value);
  // The parser itself refuses a number too large for a double.
  if (auto* f = std::get_if<Fractional>(&v)) return f->value;
  return std::nullopt;
}

std::optional<uint8_t> as_byte(const Scalar& v) {
  if (auto* u = std::get_if<Unsigned>(&v)) {
    if (u->value <= 255) return static_cast<uint8_t>(u->value);
  }
  if (auto* n = std::get_if<Negative>(&v)) {
    if (n->value >= 0 && n->value <= 255) return static_cast<uint8_t>(n->value);
  }
  return std::nullopt;
}

std::string render_size(float size) {
  if (!std::isfinite(size)) return "null";
  char digits[64];
  // Fixed notation in the fewest digits that read back to the same float.
  const auto end = std::to_chars(digits, digits + sizeof(digits), size, std::chars_format::fixed);
  std::string text(digits, end.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// How settings.json spells a value of each type of field: `read` stores a scalar into the
// field, false when the scalar is not a value of that type; `write` gives the value's
// text. A field of a new type needs its own.
template <class T>
struct Codec;

template <>
struct Codec<Theme> {
  static bool read(Theme& slot, const Scalar& v) {
    const auto* name = std::get_if<std::string>(&v);
    const auto theme = name ? theme_named(*name) : std::nullopt;
    if (theme) slot = *theme;
    return theme.has_value();
  }
  static std::string write(Theme theme) { return "\"" + std::string(theme_name(theme)) + "\""; }
};

// A whole number, written without fraction or exponent.
template <>
struct Codec<uint8_t> {
  static bool read(uint8_t& slot, const Scalar& v) {
    const auto byte = as_byte(v);
    if (byte) slot = *byte;
    return byte.has_value();
  }
  static std::string write(uint8_t value) { return std::to_string(value); }
};

template <>
struct Codec<float> {
  static bool read(float& slot, const Scalar& v) {
    const auto number = as_number(v);
    if (number) slot = static_cast<float>(*number);
    return number.has_value();
  }
  static std::string write(float value) { return render_size(value); }
};

template <>
struct Codec<bool> {
  static bool read(bool& slot, const Scalar& v) {
    const auto* flag = std::get_if<bool>(&v);
    if (flag) slot = *flag;
    return flag != nullptr;
  }
  static std::string write(bool value) { return value ? "true" : "false"; }
};

// A text, or null for none.
template <>
struct Codec<std::optional<gui::SharedString>> {
  static bool read(std::optional<gui::SharedString>& slot, Scalar& v) {
    if (std::holds_alternative<Null>(v)) {
      slot = std::nullopt;
      return true;
    }
    auto* text = std::get_if<std::string>(&v);
    if (text) slot = gui::SharedString(std::move(*text));
    return text != nullptr;
  }
  static std::string write(const std::optional<gui::SharedString>& text) {
    if (!text) return "null";
    return json(text->str()).dump(-1, ' ', false, json::error_handler_t::replace);
  }
};

template <class T>
bool read_value(T& slot, Scalar& v) {
  return Codec<T>::read(slot, v);
}

template <class T>
std::string write_value(const T& value) {
  return Codec<T>::write(value);
}

template <class R>
constexpr bool kIsTheme = std::is_same_v<std::remove_cvref_t<R>, Record<Theme>>;

// Stores a scalar into a field; false when the field does not take that value.
bool assign(Settings& s, int field, Scalar& v) {
  return with_record(field, [&](const auto& record) { return read_value(s.*record.field, v); });
}

// True for a field that also takes the one-key object form of the theme.
bool is_theme(int field) {
  return with_record(field, [](const auto& record) { return kIsTheme<decltype(record)>; });
}

// Stores the theme of the object form into its field.
void assign_theme_object(Settings& s, int field, Theme theme) {
  with_record(field, [&](const auto& record) {
    if constexpr (kIsTheme<decltype(record)>) s.*record.field = theme;
    return true;
  });
}

// Builds a Settings from the parser's events, refusing at the first fault.
class Reader {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  bool null() { return scalar(Null{}); }
  bool boolean(bool v) { return scalar(v); }
  bool number_integer(number_integer_t v) { return scalar(Negative{v}); }
  bool number_unsigned(number_unsigned_t v) { return scalar(Unsigned{v}); }
  bool number_float(number_float_t v, const string_t&) { return scalar(Fractional{v}); }
  bool string(string_t& v) { return scalar(std::move(v)); }
  bool binary(binary_t&) { return false; }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  bool start_object(size_t) { return open(true); }
  bool start_array(size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    if (skipping_ > 0) return true;
    if (in_theme_object_) {
      // The one-key object form of the theme: {"dark": null}.
      if (theme_key_) return false;
      theme_key_ = theme_named(k);
      return theme_key_.has_value();
    }
    field_ = kUnknownField;
    for (int i = 0; i < kFieldCount; ++i) {
      if (kKeys[i] != k) continue;
      if (seen_[i]) return false;
      seen_[i] = true;
      field_ = i;
    }
    return true;
  }

  const Settings& settings() const { return settings_; }

 private:
  // The field the next value at the top level goes to.
  int take_field() {
    if (is_object_) return field_;
    return next_element_ < kFieldCount ? next_element_++ : kNoField;
  }

  bool scalar(Scalar v) {
    if (depth_ == 0) return false;  // the top-level value must be an object or an array
    if (skipping_ > 0) return true;
    if (in_theme_object_) {
      if (!theme_key_ || theme_value_seen_ || !std::holds_alternative<Null>(v)) return false;
      theme_value_seen_ = true;
      return true;
    }
    const int field = take_field();
    if (field == kUnknownField) return true;
    return field != kNoField && assign(settings_, field, v);
  }

  bool open(bool object) {
    if (depth_ == 0) {
      is_object_ = object;
      depth_ = 1;
      return true;
    }
    if (in_theme_object_) return false;
    ++depth_;
    if (skipping_ > 0) {
      ++skipping_;
      return true;
    }
    const int field = take_field();
    if (field == kUnknownField) {
      skipping_ = 1;
      return true;
    }
    if (!object || !is_theme(field)) return false;
    in_theme_object_ = true;
    theme_field_ = field;
    return true;
  }

  bool close() {
    --depth_;
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    if (in_theme_object_) {
      in_theme_object_ = false;
      if (!theme_key_ || !theme_value_seen_) return false;
      assign_theme_object(settings_, theme_field_, *theme_key_);
    }
    return true;
  }

  Settings settings_;
  bool is_object_ = false;
  int depth_ = 0;
  int field_ = kUnknownField;
  std::bitset<kRecordCount> seen_;
  int next_element_ = 0;
  int skipping_ = 0;  // containers open inside an unknown key's value
  bool in_theme_object_ = false;
  int theme_field_ = kUnknownField;
  std::optional<Theme> theme_key_;
  bool theme_value_seen_ = false;
};

// A member of the top-level object that the record does not own, as the file spells
// it, and the index of the owned key it followed (none: it came first).
struct ForeignMember {
  std::optional<int> after;
  std::string_view text;
};

// Walks valid JSON text; each step passes one token or value.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void take() { ++at_; }
  size_t at() const { return at_; }

  // Passes a string starting at the quote.
  void pass_string() {
    for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_)
      if (text_[at_] == '\\') ++at_;
    ++at_;
  }

  // Passes a value of any depth without recursion.
  void pass_value() {
    size_t depth = 0;
    for (;;) {
      const char c = peek();
      if (c == '"') {
        pass_string();
      } else if (c == '{' || c == '[') {
        ++depth;
        take();
      } else if (c == '}' || c == ']') {
        --depth;
        take();
      } else if (depth > 0) {
        take();  // a separator or a scalar's character inside the value
      } else {
        while (at_ < text_.size() &&
               std::string_view(",} \t\n\r").find(peek()) == std::string_view::npos)
          take();
      }
      if (depth == 0 || at_ >= text_.size()) return;
    }
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

std::optional<int> field_of(std::string_view quoted_key) {
  const std::string key = json::parse(quoted_key).get<std::string>();
  for (int i = 0; i < kFieldCount; ++i)
    if (kKeys[i] == key) return i;
  return std::nullopt;
}

// The members of the valid object text `text` that the record does not own, in order.
std::vector<ForeignMember> foreign_members(std::string_view text) {
  std::vector<ForeignMember> out;
  Scanner scan(text);
  scan.skip_space();
  if (scan.peek() != '{') return out;  // the array form holds owned values only
  scan.take();
  std::optional<int> last_owned;
  for (;;) {
    scan.skip_space();
    if (scan.peek() != '"') return out;
    const size_t start = scan.at();
    scan.pass_string();
    const std::optional<int> field = field_of(text.substr(start, scan.at() - start));
    scan.skip_space();
    scan.take();  // the colon
    scan.skip_space();
    scan.pass_value();
    if (field) {
      last_owned = field;
    } else {
      out.push_back({last_owned, text.substr(start, scan.at() - start)});
    }
    scan.skip_space();
    if (scan.peek() != ',') return out;
    scan.take();
  }
}

}  // namespace

std::optional<Settings> parse_settings(std::string_view text) {
  // The parser would skip a byte-order mark; the file format does not allow one.
  if (text.starts_with("\xEF\xBB\xBF") || !text::is_valid_utf8(text)) return std::nullopt;
  Reader reader;
  if (!json::sax_parse(text, &reader, json::input_format_t::json, true, false)) {
    return std::nullopt;
  }
  return reader.settings();
}

std::string render_settings(const Settings& s, std::string_view previous) {
  const std::vector<ForeignMember> foreign =
      parse_settings(previous) ? foreign_members(previous) : std::vector<ForeignMember>{};
  std::vector<std::string> members;
  const auto keep_foreign_after = [&](std::optional<int> field) {
    for (const ForeignMember& m : foreign)
      if (m.after == field) members.emplace_back(m.text);
  };
  keep_foreign_after(std::nullopt);
  int field = 0;
  for_each_record([&](const auto& record) {
    members.push_back("\"" + std::string(record.key) + "\": " + write_value(s.*record.field));
    keep_foreign_after(field++);
  });
  std::string out = "{\n";
  for (size_t i = 0; i < members.size(); ++i)
    out += "  " + members[i] + (i + 1 < members.size() ? ",\n" : "\n");
  out += "}";
  return out;
}

}  // namespace settings
