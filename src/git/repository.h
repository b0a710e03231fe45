// Where a folder's repository is, found by the program itself rather than by git: every
// git the program starts is pointed at this repository, so a folder that only looks
// like one to git (a HEAD, objects/ and refs/ written into the project) is never used.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace git {

// A repository in the usual form: a work tree and the ".git" entry at its top, a folder
// (or a link to one) or a file naming the real git folder.
struct Repository {
  std::filesystem::path work_tree;
  std::filesystem::path git_entry;  // work_tree / ".git"
  // Both belong to this account. git trusts another account's repository only where the
  // user said so (safe.directory), which only git's own search checks.
  bool owned = false;
  bool operator==(const Repository&) const = default;
};

// The nearest folder at or above `folder` holding a ".git" folder or file; none when no
// folder up to the file system's root holds one. Reads only the file system.
std::optional<Repository> find_repository(const std::filesystem::path& folder);

// The folders whose files git itself runs or reads as its own configuration, as git
// reports them for the repository at a folder: the git folder, the common folder (the
// main repository's for a linked work tree) and the hooks folder (where core.hooksPath
// puts it). Absolute and normalised, links not followed.
struct GitFolders {
  std::filesystem::path git_dir;
  std::filesystem::path common_dir;
  std::filesystem::path hooks;
  bool operator==(const GitFolders&) const = default;
};

// git's answer for `folder`, kept per folder until `forget_git_folders`; none when the
// folder is in no repository or git gives no answer (that is asked again). Starts git
// when nothing is kept: never on the UI thread.
std::optional<GitFolders> git_folders(const std::filesystem::path& folder);

// Drops what is kept for `folder`, so the next `git_folders` asks git again: the
// repository may have moved or been configured anew.
void forget_git_folders(const std::filesystem::path& folder);

// The folders in "rev-parse --absolute-git-dir --git-common-dir --git-path hooks"
// output, the relative ones taken from `folder`; none unless all three are there.
std::optional<GitFolders> parse_git_folders(const std::filesystem::path& folder,
                                            std::string_view out);

}  // namespace git
