// Which project paths hold what a program the editor itself runs will execute: git's
// repository folders (as git itself reports them, and any folder git would take for a
// repository), the files the formatter, language-server and hook-manager tables list for
// their programs, and the files the MCP servers' command lines name. Under the ask access a change
// of such a path waits for the user, as a command does, since writing it is as good as running a
// command.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/hook_managers.h"

namespace ai::tools {

namespace fs = std::filesystem;

// What the check knows of one project beyond its tables, gathered off the UI thread.
struct GuardedPaths {
  fs::path root;
  // The folders of the project's repository whose files git runs or reads as its own
  // configuration (git folder, common folder, hooks folder), as git gave them and with
  // their links followed.
  std::vector<fs::path> git_folders;
  // The hook scripts of that repository that start a hook manager.
  std::vector<git::InstalledHook> hooks = {};
  // The files git reads as the repository's configuration (what its config includes, an
  // include's target not there yet among them), as git lists them, links followed too.
  std::vector<fs::path> git_config_files = {};
};

// The facts for the project at `root`: asks git for its folders (kept per root until
// the next git refresh) and its configuration files. Not on the UI thread.
GuardedPaths guarded_paths(const fs::path& root);

// The programs that would run what the path holds, joined with " and ": "git", "the
// Prettier formatter", "the TypeScript language server"; none for any other path. The
// path is looked at both as the model wrote it (`given`: absolute and normalised, links
// not followed) and where it leads (`resolved`), so neither a link nor a name hides it.
// An MCP server's script reads "the MCP server NAME", a hook manager's file "the
// pre-commit hook manager, at the next commit" (when its installed hooks run it).
std::optional<std::string> runners_of(const GuardedPaths& guards, const fs::path& given,
                                      const fs::path& resolved);

// The same for a resolved path inside the project at `root`, with git asked at once.
std::optional<std::string> runners_of(const fs::path& root, const fs::path& path);

// Whether `rel_path` ("/"-separated, relative to the project) is covered by `entry`: a
// file name with at most one "*", matched against the last name, or a folder name ending
// in "/", matched against every name. Letter case does not count.
bool matches_executed(std::string_view rel_path, std::string_view entry);

}  // namespace ai::tools
