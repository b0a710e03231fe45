/*
 * Works on markup with string searches and builds no tree, so broken HTML yields a partial result
 * or none rather than an error. Searches run on a lower-case copy of the same length, and the
 * offsets found there are used to slice the original, which keeps the case of values and content.
 * Attribute values are decoded before they are returned, so a link target read from a tag can go
 * straight to resolve_link once trimmed.
 */
#include "ai/web/html.h"

#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "core/ascii.h"
#include "core/split.h"
#include "text/unicode.h"

namespace ai::web {
namespace {

// Names are stored without "&" and ";" and are compared exactly, so "&AMP;" stays as written.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kNamedReferences = {{
    {"amp", "&"},
    {"lt", "<"},
    {"gt", ">"},
    {"quot", "\""},
    {"apos", "'"},
    {"nbsp", " "},
    {"copy", "\u00A9"},
    {"rarr", "\u2192"},
    {"larr", "\u2190"},
    {"mdash", "\u2014"},
    {"ndash", "\u2013"},
    {"lsquo", "\u2018"},
    {"rsquo", "\u2019"},
    {"ldquo", "\u201C"},
    {"rdquo", "\u201D"},
    {"times", "\u00D7"},
    {"hellip", "\u2026"},
    {"middot", "\u00B7"},
}};

// "&" and the 11 bytes after it may hold the ";" that ends a reference.
constexpr size_t kReferenceWindow = 12;

bool is_ascii_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The character of a numeric reference body ("#x41", "#65"), when it is one.
std::optional<char32_t> numeric_reference(std::string_view name) {
  if (!name.starts_with('#')) return std::nullopt;
  name.remove_prefix(1);
  int base = 10;
  if (name.starts_with('x') || name.starts_with('X')) {
    base = 16;
    name.remove_prefix(1);
  }
  // from_chars accepts no plus sign, so a single one is dropped by hand; a second sign is refused.
  if (name.starts_with('+')) name.remove_prefix(1);
  if (name.empty() || name.front() == '+' || name.front() == '-') return std::nullopt;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value, base);
  // The digits must fill the whole body: "#65x" stops early and fails, and a number too large for
  // 32 bits sets the error code.
  if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  // Surrogates and values above 0x10FFFF are not characters and have no valid UTF-8 form.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

bool decode_reference(std::string_view name, std::string& out) {
  for (const auto& [known, character] : kNamedReferences) {
    if (name == known) {
      out += character;
      return true;
    }
  }
  if (std::optional<char32_t> c = numeric_reference(name)) {
    ::text::append_utf8(out, *c);
    return true;
  }
  return false;
}

}  // namespace

std::string decode_entities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, amp - i);
    // The position is relative to the "&". For "&amp;" it is 4, the name is the 3 bytes after the
    // "&", and the scan goes on 5 bytes further. It can't be 0, since that byte is the "&" itself,
    // so the subtraction does not wrap.
    size_t semi = text.substr(amp, kReferenceWindow).find(';');
    if (semi != std::string_view::npos && decode_reference(text.substr(amp + 1, semi - 1), out)) {
      i = amp + semi + 1;
    } else {
      // Only the "&" is copied, so a reference starting inside the failed one is still found:
      // "&&lt;" becomes "&<".
      out += '&';
      i = amp + 1;
    }
  }
  return out;
}

std::optional<std::string> attr_value(std::string_view attributes, std::string_view name) {
  std::string lower = core::ascii_lower(attributes);
  for (size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) {
    // The name must start the text or follow whitespace, so "href" does not match inside
    // "data-href".
    if (at > 0 && !is_ascii_space(attributes[at - 1])) continue;
    std::string_view rest = ::text::trim_start(attributes.substr(at + name.size()));
    // Without an equals sign this is a longer name or an attribute with no value, and the search
    // goes on.
    if (!rest.starts_with('=')) continue;
    std::string_view value = ::text::trim_start(rest.substr(1));
    if (value.starts_with('"') || value.starts_with('\'')) {
      size_t close = value.find(value.front(), 1);
      // The closing quote's position counts the opening one, hence the minus one. Without a
      // closing quote the value runs to the end.
      value = value.substr(1, close == std::string_view::npos ? close : close - 1);
    } else {
      std::vector<std::string_view> words = ::text::split_whitespace(value);
      value = words.empty() ? std::string_view() : words.front();
    }
    return decode_entities(value);
  }
  return std::nullopt;
}

std::optional<std::string_view> element_inner(std::string_view html, std::string_view name) {
  std::string lower = core::ascii_lower(html);
  std::string open = "<" + std::string(name);
  size_t start = std::string::npos;
  for (size_t at = lower.find(open); at != std::string::npos; at = lower.find(open, at + 1)) {
    size_t after = at + open.size();
    // The character after the name must end it, so "<mainly>" is not taken for "<main>".
    if (after < lower.size() &&
        std::string_view("\t\n\r />").find(lower[after]) != std::string_view::npos) {
      start = at;
      break;
    }
  }
  if (start == std::string::npos) return std::nullopt;
  size_t gt = lower.find('>', start);
  if (gt == std::string::npos) return std::nullopt;
  size_t content = gt + 1;
  // Searching from the end keeps nested elements of the same name inside the content. Without a
  // closing tag after the start tag there is no result.
  size_t close = lower.rfind("</" + std::string(name));
  if (close == std::string::npos || close < content) return std::nullopt;
  return html.substr(content, close - content);
}

std::optional<std::string> resolve_link(std::string_view page_url, std::string_view target) {
  std::string lower = core::ascii_lower(target);
  if (lower.starts_with("http://") || lower.starts_with("https://")) return std::string(target);
  // A colon before the first slash marks a scheme, as in "mailto:x", while "a/b:c" is a path and
  // goes on.
  if (lower.find(':') != std::string::npos && !lower.starts_with('.') && !lower.starts_with('/')) {
    size_t colon = lower.find(':');
    if (colon == 0 || lower.substr(0, colon).find('/') == std::string::npos) return std::nullopt;
  }
  size_t scheme_end = page_url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::string_view scheme = page_url.substr(0, scheme_end);
  std::string_view after_scheme = page_url.substr(scheme_end + 3);
  // An address with no path has no slash here; the whole rest is then the host and the path below
  // is empty.
  size_t host_end = std::min(after_scheme.find('/'), after_scheme.size());
  std::string origin = std::string(page_url.substr(0, scheme_end + 3 + host_end));
  if (target.starts_with("//")) return std::string(scheme) + "://" + std::string(target.substr(2));
  if (target.starts_with('/')) return origin + std::string(target);

  std::string_view path = after_scheme.substr(host_end);
  // Query and fragment go first, since a slash inside them does not separate folders.
  path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
  size_t last_slash = path.rfind('/');
  std::string_view folder =
      last_slash == std::string_view::npos ? "" : path.substr(0, last_slash + 1);
  std::vector<std::string_view> pieces;
  // For a page at "/a/b/c.html" the folder is "/a/b/" and the pieces are a and b; the target
  // "../d" then removes b and adds d, giving "/a/d".
  for (std::string_view piece : core::split(folder, "/")) {
    if (!piece.empty()) pieces.push_back(piece);
  }
  for (std::string_view piece : core::split(target, "/")) {
    if (piece == "..") {
      // A ".." above the top folder is ignored.
      if (!pieces.empty()) pieces.pop_back();
    } else if (piece != ".") {
      // Empty pieces of the target are kept, so a trailing slash survives the join.
      pieces.push_back(piece);
    }
  }
  std::string out = origin + "/";
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += '/';
    out += pieces[i];
  }
  return out;
}

}  // namespace ai::web
