/*
 * Encodes key presses and pasted text as the bytes a terminal program reads. encode_key tries the
 * named keys first, then Ctrl, then Alt, and the first step that applies settles the result, so a
 * named key never reaches the later ones. Nothing here keeps state: the caller passes in the
 * cursor-key and bracketed-paste modes.
 */
#include "terminal/keys.h"

#include <cctype>

namespace terminal {
namespace {

constexpr char ESC = 0x1b;

struct Named {
  std::string_view key;
  char final_byte;  // ESC[1;m{final} with modifiers
  char bare_lead;   // '[' or 'O' without modifiers
  bool cursor;      // follows application cursor mode
};

// Keys written ESC[{code}~, ESC[{code};{m}~ with modifiers.
struct Tilde {
  std::string_view key;
  int code;
};

constexpr Named kLettered[] = {
    {"up", 'A', '[', true},   {"down", 'B', '[', true}, {"right", 'C', '[', true},
    {"left", 'D', '[', true}, {"home", 'H', '[', true}, {"end", 'F', '[', true},
    {"f1", 'P', 'O', false},  {"f2", 'Q', 'O', false},  {"f3", 'R', 'O', false},
    {"f4", 'S', 'O', false},
};

constexpr Tilde kTilde[] = {
    {"insert", 2}, {"delete", 3}, {"pageup", 5}, {"pagedown", 6}, {"f5", 15},  {"f6", 17},
    {"f7", 18},    {"f8", 19},    {"f9", 20},    {"f10", 21},     {"f11", 23}, {"f12", 24},
};

std::string esc_if(bool alt, std::string bytes) {
  return alt ? std::string(1, ESC) + bytes : bytes;
}

std::optional<std::string> named_key(const KeyPress& p, bool application_cursor) {
  const bool modified = p.shift || p.alt || p.ctrl;
  // The modifiers travel as one number, 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl:
  // Ctrl+Shift+Up gives 1 + 1 + 4 = 6 and is sent as ESC[1;6A.
  const int m = 1 + (p.shift ? 1 : 0) + (p.alt ? 2 : 0) + (p.ctrl ? 4 : 0);
  for (const Named& n : kLettered) {
    if (p.key != n.key) continue;
    // Modifiers force the ESC[ form, even in application cursor mode and for f1 to f4, whose bare
    // form starts with ESC O.
    if (modified) return "\x1b[1;" + std::to_string(m) + n.final_byte;
    char lead = n.cursor && application_cursor ? 'O' : n.bare_lead;
    return std::string{ESC, lead, n.final_byte};
  }
  for (const Tilde& t : kTilde) {
    if (p.key != t.key) continue;
    std::string code = std::to_string(t.code);
    return modified ? "\x1b[" + code + ";" + std::to_string(m) + "~" : "\x1b[" + code + "~";
  }
  // Ctrl changes none of these four keys, and Shift changes only Tab; Alt puts an ESC in front.
  if (p.key == "enter") return esc_if(p.alt, "\r");
  if (p.key == "tab") return esc_if(p.alt, p.shift ? "\x1b[Z" : "\t");
  if (p.key == "escape") return esc_if(p.alt, "\x1b");
  if (p.key == "backspace") return esc_if(p.alt, "\x7f");
  return std::nullopt;
}

std::optional<std::string> control_key(const KeyPress& p) {
  char byte;
  if (p.key == "space" || p.key == "2" || p.key == "@") {
    byte = 0x00;
  } else if (p.key.size() != 1) {
    return std::nullopt;
  } else if (p.key == "8" || p.key == "?") {
    byte = 0x7f;
  } else {
    unsigned char c = static_cast<unsigned char>(p.key[0]);
    if (!((c >= 0x40 && c <= 0x5f) || (c >= 'a' && c <= 'z'))) return std::nullopt;
    // Keeping the low five bits gives both letter cases one byte: 'c' (0x63) and 'C' (0x43) become
    // 0x03, and '[' (0x5b) becomes 0x1b.
    byte = char(c & 0x1f);
  }
  return esc_if(p.alt, std::string(1, byte));
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::optional<std::string> alt_key(const KeyPress& p) {
  // Only one-byte names pass, so "space" and characters of several UTF-8 bytes are left to the
  // text path.
  if (p.key.size() != 1) return std::nullopt;
  // A character composed with AltGr arrives as text instead.
  if (p.key_char && !same_ignoring_ascii_case(*p.key_char, p.key)) return std::nullopt;
  char c = p.key[0];
  if (p.shift) c = char(std::toupper(static_cast<unsigned char>(c)));
  return std::string{ESC, c};
}

}  // namespace

std::optional<std::string> encode_key(const KeyPress& press, bool application_cursor) {
  if (press.platform) return std::nullopt;
  if (auto bytes = named_key(press, application_cursor)) return bytes;
  if (press.ctrl) return control_key(press);
  if (press.alt) return alt_key(press);
  return std::nullopt;
}

std::string paste_bytes(std::string_view text, bool bracketed) {
  std::string body;
  body.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Without its ESC bytes the text cannot contain the ESC[201~ that would end the bracketed
    // paste early.
    if (c == ESC) continue;
    if (c == '\r') {
      // CR LF and a lone CR both become one line end.
      size_t next = i + 1;
      while (next < text.size() && text[next] == ESC) ++next;
      // Stepping onto the LF lets the loop's own increment pass it, so "a\r\nb" yields a single
      // line end.
      if (next < text.size() && text[next] == '\n') i = next;
      c = '\n';
    }
    body += c;
  }
  if (bracketed) return "\x1b[200~" + body + "\x1b[201~";
  for (char& c : body)
    if (c == '\n') c = '\r';
  return body;
}

}  // namespace terminal
