/*
 * Locates a repository in two ways: by walking up the file system to a ".git" entry, and by asking
 * git for the folders it works with. Git's answers are kept in one map for the whole process,
 * guarded by a mutex and keyed by the absolute, normalised folder. Failed or incomplete answers
 * are not stored.
 */
#include "git/repository.h"

#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "core/split.h"
#include "git/output_text.h"
#include "git/runner.h"
#include "platform/owner.h"

namespace git {

namespace fs = std::filesystem;

std::optional<Repository> find_repository(const fs::path& folder) {
  std::error_code ec;
  fs::path start = fs::absolute(folder, ec);
  if (ec) return std::nullopt;
  start = start.lexically_normal();
  for (fs::path f = start; !f.empty(); f = f.parent_path()) {
    // A trailing slash leaves an empty last name: "/a/b/" is passed over for its parent "/a/b".
    // The root has no name either, hence the second test.
    if (f.has_filename() || f == f.root_path()) {
      fs::path entry = f / ".git";
      fs::file_status status = fs::status(entry, ec);
      if (fs::is_directory(status) || fs::is_regular_file(status)) {
        // Another account's repository still ends the search; the flag leaves the decision to the
        // caller.
        bool owned = platform::owned_by_this_account(f) && platform::owned_by_this_account(entry);
        return Repository{f, entry, owned};
      }
    }
    if (f == f.parent_path()) break;
  }
  return std::nullopt;
}

namespace {

std::mutex folders_mutex;
std::map<fs::path, GitFolders> known_folders;

fs::path key_of(const fs::path& folder) {
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec);
  return (ec ? folder : absolute).lexically_normal();
}

}  // namespace

std::optional<GitFolders> parse_git_folders(const fs::path& folder, std::string_view out) {
  std::vector<fs::path> paths;
  const std::string text = git::output_text(std::string(out));
  for (std::string_view line : core::split_lines(text)) {
    if (line.empty()) continue;
    fs::path p{std::string(line)};
    paths.push_back((p.is_absolute() ? p : key_of(folder) / p).lexically_normal());
  }
  if (paths.size() != 3) return std::nullopt;
  return GitFolders{paths[0], paths[1], paths[2]};
}

std::optional<GitFolders> git_folders(const fs::path& folder) {
  const fs::path key = key_of(folder);
  {
    std::lock_guard<std::mutex> hold(folders_mutex);
    if (auto it = known_folders.find(key); it != known_folders.end()) return it->second;
  }
  // Runs without the lock, so a slow git holds up no other lookup. Two threads may both ask; the
  // later answer is the one kept.
  std::optional<std::string> out =
      git::run(key, {"rev-parse", "--absolute-git-dir", "--git-common-dir", "--git-path", "hooks"});
  if (!out) return std::nullopt;
  std::optional<GitFolders> folders = parse_git_folders(key, *out);
  if (!folders) return std::nullopt;
  std::lock_guard<std::mutex> hold(folders_mutex);
  known_folders[key] = *folders;
  return folders;
}

void forget_git_folders(const fs::path& folder) {
  std::lock_guard<std::mutex> hold(folders_mutex);
  known_folders.erase(key_of(folder));
}

}  // namespace git
