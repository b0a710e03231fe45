// The hook managers: programs that a repository's git hooks start, which then run the
// commands a file of the project lists. Their files are as good as a hook: a change of
// one runs at the user's next commit (or push, or checkout) with nothing else asked.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace git {

// One hook manager: the files it reads its commands from, in the form of
// `lsp::ServerSpec::executes`, and the words its installed hook scripts hold (letter case
// does not count), by which the hooks folder says which of them git will start.
struct HookManager {
  std::string_view name;  // as the approval card names it
  std::vector<std::string_view> files;
  std::vector<std::string_view> marks;
};

// One row per hook manager that runs commands from a file in the project.
const std::vector<HookManager>& hook_managers();

// A hook script of the repository's hooks folder that starts a hook manager.
struct InstalledHook {
  std::string manager;  // the row's name
  std::string hook;     // git's name for it: "pre-commit", "pre-push"
  // The project file the script has the manager run, where the script names one (the
  // configuration pre-commit was installed with, the script husky's hook runs): its
  // content runs even when its name is none of the row's.
  std::optional<std::filesystem::path> runs;
  bool operator==(const InstalledHook&) const = default;
};

// The hook scripts in `hooks_folder` that start a manager of the table, with what they
// name made absolute against `work_tree` (where git runs hooks). Reads files: not on the
// UI thread.
std::vector<InstalledHook> installed_hooks(const std::filesystem::path& hooks_folder,
                                           const std::filesystem::path& work_tree);

// When git starts the hooks: "at the next commit", "at the next commit or push"; for none
// of git's known hooks, "once its hooks are installed".
std::string hooks_moment(const std::vector<std::string>& hooks);

}  // namespace git
