#include "ai/agent/labels.h"

#include <optional>

#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::agent {
namespace {

constexpr size_t kLabelChars = 48;

std::optional<uint64_t> line_arg(const Json& arguments, std::string_view key) {
  const Json& v = member(arguments, key);
  if (!is_non_negative_integer(v)) return std::nullopt;
  return v.get<uint64_t>();
}

std::string read_range(const Json& arguments) {
  auto start = line_arg(arguments, "start_line");
  auto end = line_arg(arguments, "end_line");
  if (start && end) {
    return " (lines " + std::to_string(*start) + "\u2013" + std::to_string(*end) + ")";
  }
  if (start) return " (from line " + std::to_string(*start) + ")";
  return "";
}

std::string spaced_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '_') c = ' ';
  }
  return out;
}

// (present, past) for an MCP name "mcp__server__tool"; none without the second "__".
std::optional<std::pair<std::string, std::string>> mcp_labels(std::string_view name) {
  constexpr std::string_view prefix = "mcp__";
  if (!name.starts_with(prefix)) return std::nullopt;
  std::string_view rest = name.substr(prefix.size());
  size_t split = rest.find("__");
  if (split == std::string_view::npos) return std::nullopt;
  std::string target =
      std::string(rest.substr(0, split)) + " \u203a " + std::string(rest.substr(split + 2));
  return std::pair{"Using " + target, "Used " + target};
}

// Both tenses of a built-in tool; none for a name outside the table.
std::optional<std::pair<std::string, std::string>> labels(std::string_view name, const Json& a) {
  auto both = [](std::string present, std::string past) {
    return std::optional<std::pair<std::string, std::string>>({present, past});
  };
  auto arg = [&](std::string_view key) { return tool_arg_str(a, key); };
  if (name == "list_dir") return both("Listing " + arg("path"), "Listed " + arg("path"));
  if (name == "read_file") {
    std::string tail = arg("path") + read_range(a);
    return both("Reading " + tail, "Read " + tail);
  }
  if (name == "search") {
    return both("Searching for " + curly(arg("pattern")), "Searched for " + curly(arg("pattern")));
  }
  if (name == "find_files") return both("Finding " + arg("pattern"), "Found " + arg("pattern"));
  if (name == "edit_file") return both("Editing " + arg("path"), "Edited " + arg("path"));
  if (name == "write_file") return both("Writing " + arg("path"), "Wrote " + arg("path"));
  if (name == "delete_file") return both("Deleting " + arg("path"), "Deleted " + arg("path"));
  if (name == "move_file") {
    std::string tail = arg("from") + " \u2192 " + arg("to");
    return both("Moving " + tail, "Moved " + tail);
  }
  if (name == "run_command") return both("Running " + arg("command"), "Ran " + arg("command"));
  if (name == "run_in_terminal") {
    return both("Running " + arg("command"), "Ran " + arg("command") + " in the terminal");
  }
  if (name == "read_terminal") return both("Reading the terminal", "Read the terminal");
  if (name == "web_search") {
    return both("Searching the web for " + curly(arg("query")),
                "Searched the web for " + curly(arg("query")));
  }
  if (name == "fetch_url") {
    std::string url = short_url(arg("url"));
    return both("Reading " + url, "Read " + url);
  }
  if (name == "todo_write") return both("Updating the plan", "Updated the plan");
  if (name == "memory") {
    std::string text = curly(shorten_label(arg("text")));
    if (arg("action") == "remove") return both("Forgetting " + text, "Forgot " + text);
    return both("Remembering " + text, "Remembered " + text);
  }
  if (name == "task") {
    std::string d = lowercase_start(arg("description"));
    return both("Delegating " + d, "Delegated " + d);
  }
  if (name == "get_diagnostics") {
    std::string path = arg("path");
    if (path.empty()) {
      return both("Checking open files for problems", "Checked open files for problems");
    }
    return both("Checking " + path + " for problems", "Checked " + path + " for problems");
  }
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
  if (first.length < t.size() &&
      ::text::is_uppercase(::text::decode_at(t, first.length).code_point)) {
    return std::string(t);
  }
  return ::text::to_lower(t.substr(0, first.length)) + std::string(t.substr(first.length));
}

std::string tool_label(std::string_view name, const Json& arguments) {
  auto both = labels(name, arguments);
  return both ? both->first : spaced_name(name);
}

std::string tool_done_label(std::string_view name, const Json& arguments) {
  auto both = labels(name, arguments);
  return both ? both->second : spaced_name(name);
}

}  // namespace ai::agent
