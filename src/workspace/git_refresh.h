// What a git refresh of one project brings back: the branch label, the change totals
// and the change markers of its files and of the folders holding them, and whether git
// read a repository, found none or failed. Refreshes of one root carry increasing
// generations, so a slow older one never overwrites a newer result, and run one at a time.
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
#include "git/repository_config.h"
#include "git/status.h"

namespace workspace {

// The change markers of one project.
struct GitFileStatus {
  std::map<std::filesystem::path, git::FileChangeKind> kinds;  // by absolute path
  // The folders between a changed file and the root, the root excluded.
  std::set<std::filesystem::path> changed_folders;
  bool operator==(const GitFileStatus&) const = default;
};

// What git said about a folder: it read the repository, the folder is in none, or git
// failed or ran out of time on a repository that is there.
enum class GitRead : uint8_t { Repository, NotRepository, Failed };

// The result of one project's git refresh.
struct GitRefresh {
  std::filesystem::path root;
  uint64_t generation = 0;
  std::optional<std::string> branch;
  std::optional<git::ChangeTotals> totals;
  std::shared_ptr<const GitFileStatus> status;
  GitRead read = GitRead::NotRepository;
  // The commands of the repository's own configuration that the user has not trusted,
  // which the status ran without.
  std::optional<git::RepositoryConfig> untrusted = std::nullopt;
};

// The refreshes of one root: the newest started and the newest applied, whether one runs
// now, and whether another was asked for meanwhile (it starts when this one ends, so a
// slow git never has more than one refresh of a root under way).
struct GitGenerations {
  uint64_t started = 0;
  uint64_t applied = 0;
  bool running = false;
  bool again = false;
};

// The git panel's list of the active project's changed files.
struct GitChanges {
  enum class State : uint8_t { Loading, NoProject, NotRepository, Failed, Loaded };
  State state = State::Loading;
  std::vector<git::ChangedFile> files;
  // What staging everything would take in: a folded folder counts all its files.
  size_t stage_all_files = 0;
  bool operator==(const GitChanges&) const = default;
};

// One git data load of the active project: its root, its repository summary and its
// changed files (none when the status could not be read), and what git made of it.
struct GitDataLoad {
  std::filesystem::path root;
  git::RepoInfo info;
  std::optional<std::vector<git::ChangedFile>> files;
  GitRead read = GitRead::NotRepository;
  size_t stage_all_files = 0;  // as `git::files_to_stage_all` counts them
};

// One periodic look at the active repository: which signatures to read, what the views
// last read, and what the look found. It reports back only what moved.
struct RepositoryProbe {
  std::filesystem::path root;
  bool changes = false;  // a Changes view is shown
  std::optional<uint64_t> known_changes;
  std::optional<uint64_t> found_changes;
  bool head = false;  // the history is shown
  std::optional<uint64_t> known_head;
  std::optional<uint64_t> found_head;

  // Reads the signatures asked for (any thread); true when one differs from the known.
  bool read();
};

namespace project {

// The markers of `files` under `root`; a later file with the same path wins.
GitFileStatus change_index(const std::filesystem::path& root,
                           const std::vector<git::ChangedFile>& files);

// Runs git in `root` (any thread): changed files, their markers, branch and totals.
GitRefresh read_git_state(const std::filesystem::path& root, uint64_t generation);
// Runs git in `root` (any thread): the git panel's repository summary and changed files.
GitDataLoad read_git_data(const std::filesystem::path& root);

}  // namespace project
}  // namespace workspace
