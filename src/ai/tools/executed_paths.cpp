#include "ai/tools/executed_paths.h"

#include <vector>

#include "ai/mcp/run_files.h"
#include "ai/tools/project_paths.h"
#include "core/ascii.h"
#include "core/split.h"
#include "format/table.h"
#include "git/runner.h"
#include "lsp/server_table.h"

namespace ai::tools {
namespace {

bool name_matches(std::string_view name, std::string_view pattern) {
  std::string lower_name = core::ascii_lower(name);
  std::string lower = core::ascii_lower(pattern);
  size_t star = lower.find('*');
  if (star == std::string::npos) return lower_name == lower;
  std::string_view prefix = std::string_view(lower).substr(0, star);
  std::string_view suffix = std::string_view(lower).substr(star + 1);
  return lower_name.size() >= prefix.size() + suffix.size() && lower_name.starts_with(prefix) &&
         lower_name.ends_with(suffix);
}

template <typename Entries>
bool any_matches(std::string_view rel_path, const Entries& entries) {
  for (const auto& entry : entries) {
    if (matches_executed(rel_path, entry)) return true;
  }
  return false;
}

}  // namespace

bool matches_executed(std::string_view rel_path, std::string_view entry) {
  std::vector<std::string_view> names = core::split(rel_path, "/");
  std::erase(names, std::string_view());
  if (names.empty()) return false;
  if (entry.ends_with('/')) {
    entry.remove_suffix(1);
    for (std::string_view name : names) {
      if (core::ascii_iequals(name, entry)) return true;
    }
    return false;
  }
  return name_matches(names.back(), entry);
}

std::optional<std::string> runners_of(const fs::path& root, const fs::path& path) {
  // Paths outside the project are refused before they get here.
  std::string rel = display_path(root, path);
  if (rel.starts_with('/')) return std::nullopt;
  std::vector<std::string> runners;
  if (any_matches(rel, git::kGitExecutes)) runners.push_back("git");
  for (const format::FormatterFiles& f : format::formatter_files()) {
    if (any_matches(rel, f.executes))
      runners.push_back("the " + std::string(f.name) + " formatter");
  }
  for (const lsp::ServerSpec& s : lsp::server_table()) {
    if (any_matches(rel, s.executes)) runners.push_back("the " + s.name + " language server");
  }
  for (const std::string& server : mcp::servers_running(root, path))
    runners.push_back("the MCP server " + server);
  if (runners.empty()) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < runners.size(); ++i) {
    if (i > 0) out += i + 1 == runners.size() ? " and " : ", ";
    out += runners[i];
  }
  return out;
}

}  // namespace ai::tools
