#include "settings/settings_file.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "text/utf8.h"

namespace settings {
namespace {

using nlohmann::json;

// The record's fields, in the order of the file.
enum Field : int {
  kTheme,
  kOpacity,
  kBlur,
  kEditorFontSize,
  kTerminalFontSize,
  kCursorBlink,
  kFileIcons,
  kFolderIcons,
  kCodeFont,
  kUiFont,
  kIconTheme,
  kFormatOnSave,
  kAiCompletions,
  kMinimap,
  kFieldCount
};
// A key the record does not know: its value is skipped.
constexpr int kUnknownField = -1;
// An element past the last field of the array form.
constexpr int kNoField = -2;

constexpr std::array<std::string_view, kFieldCount> kKeys = {
    "theme",        "opacity",        "blur",           "editor_font_size", "terminal_font_size",
    "cursor_blink", "file_icons",     "folder_icons",   "code_font",        "ui_font",
    "icon_theme",   "format_on_save", "ai_completions", "minimap"};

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

bool assign_theme(Theme& slot, const Scalar& v) {
  const auto* name = std::get_if<std::string>(&v);
  const auto theme = name ? theme_named(*name) : std::nullopt;
  if (theme) slot = *theme;
  return theme.has_value();
}

bool assign_opacity(uint8_t& slot, const Scalar& v) {
  const auto byte = as_byte(v);
  if (byte) slot = *byte;
  return byte.has_value();
}

bool assign_size(float& slot, const Scalar& v) {
  const auto number = as_number(v);
  if (number) slot = static_cast<float>(*number);
  return number.has_value();
}

bool assign_flag(bool& slot, const Scalar& v) {
  const auto* flag = std::get_if<bool>(&v);
  if (flag) slot = *flag;
  return flag != nullptr;
}

bool assign_text(std::optional<gui::SharedString>& slot, Scalar& v) {
  if (std::holds_alternative<Null>(v)) {
    slot = std::nullopt;
    return true;
  }
  auto* text = std::get_if<std::string>(&v);
  if (text) slot = gui::SharedString(std::move(*text));
  return text != nullptr;
}

// Stores a scalar into a field; false when the field does not take that value.
bool assign(Settings& s, int field, Scalar& v) {
  switch (field) {
    case kTheme:
      return assign_theme(s.theme, v);
    case kOpacity:
      return assign_opacity(s.opacity, v);
    case kBlur:
      return assign_flag(s.blur, v);
    case kEditorFontSize:
      return assign_size(s.editor_font_size, v);
    case kTerminalFontSize:
      return assign_size(s.terminal_font_size, v);
    case kCursorBlink:
      return assign_flag(s.cursor_blink, v);
    case kFileIcons:
      return assign_flag(s.file_icons, v);
    case kFolderIcons:
      return assign_flag(s.folder_icons, v);
    case kCodeFont:
      return assign_text(s.code_font, v);
    case kUiFont:
      return assign_text(s.ui_font, v);
    case kIconTheme:
      return assign_text(s.icon_theme, v);
    case kFormatOnSave:
      return assign_flag(s.format_on_save, v);
    case kAiCompletions:
      return assign_flag(s.ai_completions, v);
    case kMinimap:
      return assign_flag(s.minimap, v);
  }
  return false;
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
      if (seen_ & (1u << i)) return false;
      seen_ |= 1u << i;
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
    if (field != kTheme || !object) return false;
    in_theme_object_ = true;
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
      settings_.theme = *theme_key_;
    }
    return true;
  }

  Settings settings_;
  bool is_object_ = false;
  int depth_ = 0;
  int field_ = kUnknownField;
  uint32_t seen_ = 0;
  int next_element_ = 0;
  int skipping_ = 0;  // containers open inside an unknown key's value
  bool in_theme_object_ = false;
  std::optional<Theme> theme_key_;
  bool theme_value_seen_ = false;
};

std::string render_font_size(float size) {
  if (!std::isfinite(size)) return "null";
  char digits[64];
  // Fixed notation in the fewest digits that read back to the same float.
  const auto end = std::to_chars(digits, digits + sizeof(digits), size, std::chars_format::fixed);
  std::string text(digits, end.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string render_text(const std::optional<gui::SharedString>& text) {
  if (!text) return "null";
  return json(text->str()).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string render_flag(bool value) {
  return value ? "true" : "false";
}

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
  const std::array<std::string, kFieldCount> values = {
      "\"" + std::string(theme_name(s.theme)) + "\"",
      std::to_string(s.opacity),
      render_flag(s.blur),
      render_font_size(s.editor_font_size),
      render_font_size(s.terminal_font_size),
      render_flag(s.cursor_blink),
      render_flag(s.file_icons),
      render_flag(s.folder_icons),
      render_text(s.code_font),
      render_text(s.ui_font),
      render_text(s.icon_theme),
      render_flag(s.format_on_save),
      render_flag(s.ai_completions),
      render_flag(s.minimap)};
  const std::vector<ForeignMember> foreign =
      parse_settings(previous) ? foreign_members(previous) : std::vector<ForeignMember>{};
  std::vector<std::string> members;
  const auto keep_foreign_after = [&](std::optional<int> field) {
    for (const ForeignMember& m : foreign)
      if (m.after == field) members.emplace_back(m.text);
  };
  keep_foreign_after(std::nullopt);
  for (int i = 0; i < kFieldCount; ++i) {
    members.push_back("\"" + std::string(kKeys[i]) + "\": " + values[i]);
    keep_foreign_after(i);
  }
  std::string out = "{\n";
  for (size_t i = 0; i < members.size(); ++i)
    out += "  " + members[i] + (i + 1 < members.size() ? ",\n" : "\n");
  out += "}";
  return out;
}

}  // namespace settings
