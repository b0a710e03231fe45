/*
 * Turns raw text into trimmed views, checked numbers, capitalised words and plain names. The two
 * number parsers strip the sign themselves and share one digit loop under different limits. No
 * function keeps state between calls.
 */
#include "git/text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <limits>

#include "text/unicode.h"

namespace git {

// The result points into the caller's characters and must not outlive them; blanks alone give an
// empty view.
std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\f\r";
  size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

namespace {

std::optional<uint64_t> parse_digits(std::string_view digits, uint64_t limit) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(ch - '0');
    if (value > limit) return std::nullopt;
  }
  return value;
}

}  // namespace

// One "+" is dropped at most, so "+" alone and "++1" give none. 4294967295 passes, 4294967296 does
// not.
std::optional<uint32_t> parse_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  auto value = parse_digits(text, std::numeric_limits<uint32_t>::max());
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

std::optional<int64_t> parse_i64(std::string_view text) {
  bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  auto value = parse_digits(text, negative ? kMax + 1 : kMax);
  if (!value) return std::nullopt;
  if (!negative) return static_cast<int64_t>(*value);
  // The magnitude of the lowest value, 9223372036854775808, does not fit in int64_t, so it cannot
  // be cast and then negated.
  return *value == kMax + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(*value);
}

std::string upper_first(std::string_view text) {
  if (text.empty()) return {};
  size_t len = text::decode_at(text, 0).length;
  icu::UnicodeString first =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(len)));
  std::string result;
  // Upper case can be longer: "ß" becomes "SS". The root locale keeps the result the same for
  // every user; Turkish rules would turn "i" into a dotted capital.
  first.toUpper(icu::Locale::getRoot()).toUTF8String(result);
  result.append(text.substr(len));
  return result;
}

std::string unquote_c_name(std::string_view name) {
  if (name.size() < 2 || !name.starts_with('"') || !name.ends_with('"')) return std::string(name);
  name = name.substr(1, name.size() - 2);
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    char ch = name[i];
    if (ch != '\\' || i + 1 == name.size()) {
      out += ch;
      continue;
    }
    char esc = name[++i];
    if (esc >= '0' && esc <= '7') {
      int value = 0, digits = 0;
      // Up to three octal digits make one byte, not one character: "\303" is 3*64 + 0*8 + 3 = 195,
      // the first byte of "é".
      while (digits < 3 && i < name.size() && name[i] >= '0' && name[i] <= '7') {
        value = value * 8 + (name[i++] - '0');
        ++digits;
      }
      // The digit loop ends one past the last digit and the for loop steps again; without this the
      // next character would be lost.
      --i;
      out += static_cast<char>(value);
      continue;
    }
    switch (esc) {
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'v':
        out += '\v';
        break;
      default:
        out += esc;
        break;  // "\\" and "\"" stand for themselves
    }
  }
  return out;
}

}  // namespace git
