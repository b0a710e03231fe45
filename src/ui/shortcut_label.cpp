/*
 * Rewrites glyph shortcuts inside running text into words. shortcut_label scans the text one code
 * point at a time, copies whatever is not a modifier glyph, and cuts out each run of modifiers
 * with its key for modifier_label. That function gathers the modifiers as bits and hands the rest
 * to key_glyph_name. A key glyph with no modifier before it, such as a lone ↵, therefore stays as
 * it is in shortcut_label's output.
 */
#include "ui/shortcut_label.h"

#include <array>
#include <optional>
#include <utility>

#include "text/unicode.h"

namespace ui {

namespace {

// The modifier words, in label order.
enum Modifier : unsigned { kCtrl = 1, kShift = 2, kAlt = 4 };

std::optional<Modifier> modifier_of(char32_t c) {
  switch (c) {
    case U'\u2303':
    // Both glyphs set the same bit, so ⌃⌘F becomes Ctrl+F, with one Ctrl.
    case U'\u2318':
      return kCtrl;
    case U'\u21E7':
      return kShift;
    case U'\u2325':
      return kAlt;
    default:
      return std::nullopt;
  }
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kKeyNames{{
    {"\u21B5", "Enter"},
    {"\u232B", "Backspace"},
    {"\u2326", "Delete"},
    {"\u2190", "Left"},
    {"\u2192", "Right"},
    {"\u2191", "Up"},
    {"\u2193", "Down"},
    {"\u2212", "-"},
    {"\u238B", "Esc"},
}};

bool is_letter_or_digit(char32_t c) {
  return text::is_alphabetic(c) || text::is_numeric(c);
}

}  // namespace

std::string key_glyph_name(std::string_view key) {
  for (const auto& [glyph, name] : kKeyNames)
    if (key == glyph) return std::string(name);
  return std::string(key);
}

std::string modifier_label(std::string_view shortcut) {
  unsigned noted = 0;
  std::string key;
  for (size_t at = 0; at < shortcut.size();) {
    const text::Decoded d = text::decode_at(shortcut, at);
    if (auto m = modifier_of(d.code_point)) {
      noted |= *m;
    } else {
      key.append(shortcut.substr(at, d.length));
    }
    at += d.length;
  }
  std::string label;
  if (noted & kCtrl) label += "Ctrl+";
  if (noted & kShift) label += "Shift+";
  if (noted & kAlt) label += "Alt+";
  return label + key_glyph_name(key);
}

std::string shortcut_label(std::string_view text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const text::Decoded d = text::decode_at(text, at);
    if (!modifier_of(d.code_point)) {
      out.append(text.substr(at, d.length));
      at += d.length;
      continue;
    }
    // The run of modifier glyphs, then its key.
    const size_t start = at;
    while (at < text.size()) {
      const text::Decoded m = text::decode_at(text, at);
      if (!modifier_of(m.code_point)) break;
      at += m.length;
    }
    // A run at the end of the text or before white space has no key, and its label then ends in
    // "+".
    if (at < text.size()) {
      const text::Decoded k = text::decode_at(text, at);
      if (is_letter_or_digit(k.code_point)) {
        // Letters and digits are taken as one key, so ⌘F12 gives Ctrl+F12; another key is a single
        // code point.
        while (at < text.size()) {
          const text::Decoded c = text::decode_at(text, at);
          if (!is_letter_or_digit(c.code_point)) break;
          at += c.length;
        }
      } else if (!text::is_white_space(k.code_point)) {
        at += k.length;
      }
    }
    out += modifier_label(text.substr(start, at - start));
  }
  return out;
}

}  // namespace ui
