#include "ai/tools/executed_paths.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "ai/mcp/run_files.h"
#include "ai/tools/project_paths.h"
#include "core/ascii.h"
#include "core/split.h"
#include "format/table.h"
#include "git/hook_managers.h"
#include "git/repository.h"
#include "git/repository_config.h"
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

// One form of a path being checked.
struct Looked {
  const GuardedPaths& guards;
  const fs::path& path;  // absolute
  std::string rel;       // "/"-separated, relative to the project
};

void add_runner(std::vector<std::string>& runners, std::string name) {
  if (std::find(runners.begin(), runners.end(), name) == runners.end())
    runners.push_back(std::move(name));
}

bool within_git_folder(const Looked& l) {
  for (const fs::path& folder : l.guards.git_folders) {
    if (path_within(l.path, folder)) return true;
  }
  return false;
}

// git takes a folder holding a file named HEAD (with objects/ and refs/ beside it, or a
// commondir file) for a repository, and runs what its config names. So a HEAD file, and
// anything inside a folder that holds one, is git's: writing them may make a repository
// in the project or change one, whatever the folder is called.
bool in_repository_form(const Looked& l) {
  std::vector<std::string_view> names = core::split(l.rel, "/");
  std::erase(names, std::string_view());
  if (!names.empty() && core::ascii_iequals(names.back(), "HEAD")) return true;
  fs::path folder = l.path;
  for (size_t up = 0; up <= names.size(); ++up) {
    std::error_code ec;
    if (fs::is_regular_file(fs::status(folder / "HEAD", ec))) return true;
    folder = folder.parent_path();
  }
  return false;
}

void git_runs(const Looked& l, std::vector<std::string>& runners) {
  if (any_matches(l.rel, git::kGitExecutes) || within_git_folder(l) || in_repository_form(l))
    add_runner(runners, "git");
}

// A file the repository's config includes is configuration git reads, and runs what it
// names, wherever in the project it lies.
void git_config_runs(const Looked& l, std::vector<std::string>& runners) {
  const auto& files = l.guards.git_config_files;
  if (std::find(files.begin(), files.end(), l.path) != files.end()) add_runner(runners, "git");
}

void formatters_run(const Looked& l, std::vector<std::string>& runners) {
  for (const format::FormatterFiles& f : format::formatter_files()) {
    if (any_matches(l.rel, f.executes))
      add_runner(runners, "the " + std::string(f.name) + " formatter");
  }
}

void servers_run(const Looked& l, std::vector<std::string>& runners) {
  for (const lsp::ServerSpec& s : lsp::server_table()) {
    if (any_matches(l.rel, s.executes)) add_runner(runners, "the " + s.name + " language server");
  }
}

void mcp_servers_run(const Looked& l, std::vector<std::string>& runners) {
  for (const std::string& server : mcp::servers_running(l.guards.root, l.path))
    add_runner(runners, "the MCP server " + server);
}

bool same_file(const fs::path& path, const fs::path& named) {
  std::optional<fs::path> resolved = resolve_links(named);
  return path == named || (resolved && path == *resolved);
}

// A hook manager's files, by the table's names and by what its installed hooks name, with
// when those hooks run it: the hooks that name this file, else all of the manager's.
void hook_managers_run(const Looked& l, std::vector<std::string>& runners) {
  for (const git::HookManager& manager : git::hook_managers()) {
    std::vector<std::string> installed, naming;
    for (const git::InstalledHook& hook : l.guards.hooks) {
      if (hook.manager != manager.name) continue;
      installed.push_back(hook.hook);
      if (hook.runs && same_file(l.path, *hook.runs)) naming.push_back(hook.hook);
    }
    if (naming.empty() && !any_matches(l.rel, manager.files)) continue;
    add_runner(runners, "the " + std::string(manager.name) + " hook manager, " +
                            git::hooks_moment(naming.empty() ? installed : naming));
  }
}

// The sources of guarded paths, each adding the programs that run what a path holds. The
// hook managers come last, since what follows their name says when they run.
using RunnerSource = void (*)(const Looked&, std::vector<std::string>& runners);
constexpr RunnerSource kRunnerSources[] = {&git_runs,    &git_config_runs, &formatters_run,
                                           &servers_run, &mcp_servers_run, &hook_managers_run};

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

GuardedPaths guarded_paths(const fs::path& root) {
  GuardedPaths guards{root, {}, {}, {}};
  if (std::optional<git::RepositoryConfig> config = git::repository_config(root)) {
    for (const fs::path& file : config->files) {
      guards.git_config_files.push_back(file);
      if (std::optional<fs::path> resolved = resolve_links(file)) {
        if (*resolved != file) guards.git_config_files.push_back(*resolved);
      }
    }
  }
  if (std::optional<git::GitFolders> folders = git::git_folders(root)) {
    if (std::optional<git::Repository> repo = git::find_repository(root))
      guards.hooks = git::installed_hooks(folders->hooks, repo->work_tree);
    for (const fs::path& folder : {folders->git_dir, folders->common_dir, folders->hooks}) {
      guards.git_folders.push_back(folder);
      if (std::optional<fs::path> resolved = resolve_links(folder)) {
        if (*resolved != folder) guards.git_folders.push_back(*resolved);
      }
    }
  }
  return guards;
}

std::optional<std::string> runners_of(const GuardedPaths& guards, const fs::path& given,
                                      const fs::path& resolved) {
  std::vector<std::string> runners;
  for (const RunnerSource source : kRunnerSources) {
    for (const fs::path& path : {given, resolved}) {
      // Paths outside the project are refused before they get here.
      std::string rel = display_path(guards.root, path);
      if (rel.starts_with('/')) continue;
      source(Looked{guards, path, rel}, runners);
    }
  }
  if (runners.empty()) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < runners.size(); ++i) {
    if (i > 0) out += i + 1 == runners.size() ? " and " : ", ";
    out += runners[i];
  }
  return out;
}

std::optional<std::string> runners_of(const fs::path& root, const fs::path& path) {
  return runners_of(guarded_paths(root), path, path);
}

}  // namespace ai::tools
