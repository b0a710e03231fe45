/*
 * Produces the captions shown for tool calls, plus the small text helpers they are built from. The
 * three caption functions share one lookup: the tool's own record first, then the MCP name
 * pattern, and last the plain name with spaces for underscores. Each picks a single field from the
 * result, so the wordings for one call come from the same source.
 */
#include "ai/agent/labels.h"

#include <optional>

#include "ai/agent/tool_records.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::agent {
namespace {

constexpr size_t kLabelChars = 48;

std::string spaced_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '_') c = ' ';
  }
  return out;
}

// Both tenses for an MCP name "mcp__server__tool"; none without the second "__".
std::optional<ToolLabels> mcp_labels(std::string_view name) {
  constexpr std::string_view prefix = "mcp__";
  if (!name.starts_with(prefix)) return std::nullopt;
  std::string_view rest = name.substr(prefix.size());
  // Only the first "__" after the prefix splits the name, so a tool's own name may contain more of
  // them. "mcp__docs__find_page" becomes "Using docs › find_page".
  size_t split = rest.find("__");
  if (split == std::string_view::npos) return std::nullopt;
  std::string target =
      std::string(rest.substr(0, split)) + " \u203a " + std::string(rest.substr(split + 2));
  return ToolLabels{"Using " + target, "Used " + target, "Use " + target};
}

// Both tenses: a built-in tool's own, else an MCP tool's; none for any other name.
std::optional<ToolLabels> labels(std::string_view name, const Json& arguments) {
  const ToolSpec* record = find_tool(name);
  // A record without a label function falls through to the MCP pattern as well.
  if (record && record->labels) return record->labels(arguments);
  return mcp_labels(name);
}

}  // namespace

std::string curly(std::string_view text) {
  return "\u201c" + std::string(text) + "\u201d";
}

std::string tool_arg_str(const Json& arguments, std::string_view key) {
  const std::string* s = string_member(arguments, key);
  return s ? *s : std::string();
}

std::string shorten_label(std::string_view text) {
  if (::text::char_count(text) <= kLabelChars) return std::string(text);
  // Blanks are trimmed before the ellipsis goes on, so the result has at most 49 characters with
  // it.
  return std::string(::text::trim_end(::text::take_chars(text, kLabelChars))) + "\u2026";
}

std::string short_url(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}

std::string lowercase_start(std::string_view text) {
  std::string_view t = ::text::trim(text);
  if (t.empty()) return "";
  ::text::Decoded first = ::text::decode_at(t, 0);
  // "Read file" becomes "read file", while "HTTP error" stays as it is because its second letter
  // is upper-case too. A text of one character has no second to look at and is lowered. Lengths
  // come from decoding, since the first character may take several bytes.
  if (first.length < t.size() &&
      ::text::is_uppercase(::text::decode_at(t, first.length).code_point)) {
    return std::string(t);
  }
  return ::text::to_lower(t.substr(0, first.length)) + std::string(t.substr(first.length));
}

std::string tool_label(std::string_view name, const Json& arguments) {
  auto both = labels(name, arguments);
  // With no labels found, "read_page" is shown as "read page".
  return both ? both->present : spaced_name(name);
}

std::string tool_done_label(std::string_view name, const Json& arguments) {
  auto both = labels(name, arguments);
  return both ? both->past : spaced_name(name);
}

std::string tool_ask_label(std::string_view name, const Json& arguments) {
  auto both = labels(name, arguments);
  return both ? both->asking : spaced_name(name);
}

}  // namespace ai::agent
