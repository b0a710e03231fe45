// What a git refresh of one project brings back: the branch label, the change totals
// and the change markers of its files and of the folders holding them. Refreshes of one
// root carry increasing generations, so a slow older one never overwrites a newer result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "git/repo_info.h"
#include "git/status.h"

namespace workspace {

// The change markers of one project.
struct GitFileStatus {
  std::map<std::filesystem::path, git::FileChangeKind> kinds;  // by absolute path
  // The folders between a changed file and the root, the root excluded.
  std::set<std::filesystem::path> changed_folders;
  bool operator==(const GitFileStatus&) const = default;
};

// The result of one project's git refresh.
struct GitRefresh {
  std::filesystem::path root;
  uint64_t generation = 0;
  std::optional<std::string> branch;
  std::optional<git::ChangeTotals> totals;
  std::shared_ptr<const GitFileStatus> status;
};

// The refreshes of one root: the newest started and the newest applied.
struct GitGenerations {
  uint64_t started = 0;
  uint64_t applied = 0;
};

// The git panel's list of the active project's changed files.
struct GitChanges {
  enum class State : uint8_t { Loading, NoProject, NotRepository, Loaded };
  State state = State::Loading;
  std::vector<git::ChangedFile> files;
};

// One git data load of the active project: its repository summary and its changed
// files (none when the status could not be read).
struct GitDataLoad {
  git::RepoInfo info;
  std::optional<std::vector<git::ChangedFile>> files;
};

namespace project {

// The markers of `files` under `root`; a later file with the same path wins.
GitFileStatus change_index(const std::filesystem::path& root,
                           const std::vector<git::ChangedFile>& files);

// Runs git in `root` (any thread): changed files, their markers, branch and totals.
GitRefresh read_git_state(const std::filesystem::path& root, uint64_t generation);

}  // namespace project
}  // namespace workspace
