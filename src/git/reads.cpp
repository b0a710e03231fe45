/*
 * Runs short git commands in a project folder and turns their output into values: a remote's
 * address, the stash entries, a file count. Each reader absorbs a failed command itself, returning
 * none, an empty list or the plain entry count.
 */
#include "git/reads.h"

#include <algorithm>

#include "core/split.h"
#include "git/output_text.h"
#include "git/runner.h"
#include "text/unicode.h"

namespace git {

std::optional<std::string> preferred_remote(std::string_view remotes) {
  auto lines = core::split_lines(remotes);
  if (lines.empty()) return std::nullopt;
  for (std::string_view line : lines)
    if (line == "origin") return std::string(line);
  return std::string(lines.front());
}

std::optional<std::string> git_remote_url(const std::filesystem::path& folder) {
  auto remotes = git::run(folder, {"remote"});
  if (!remotes) return std::nullopt;
  // The name must come back as its own string: the text it is cut from is a temporary, gone after
  // this statement.
  auto remote = preferred_remote(output_text(std::move(*remotes)));
  if (!remote) return std::nullopt;
  auto url = git::run(folder, {"remote", "get-url", *remote});
  if (!url) return std::nullopt;
  return std::string(text::trim(output_text(std::move(*url))));
}

std::vector<git::StashEntry> git_stash_list(const std::filesystem::path& folder) {
  auto out = git::run(folder, {"stash", "list", "--format=%gd%x00%ct%x00%gs"});
  if (!out) return {};
  // Has to outlive the loop, whose lines are views into it.
  std::string text = output_text(std::move(*out));
  std::vector<git::StashEntry> entries;
  for (std::string_view line : core::split_lines(text))
    if (auto entry = git::parse_stash_line(line)) entries.push_back(std::move(*entry));
  return entries;
}

size_t files_to_stage_all(const std::filesystem::path& folder,
                          const std::vector<ChangedFile>& files) {
  const auto untracked = [](const ChangedFile& f) { return f.kind == FileChangeKind::Untracked; };
  const bool folded = std::any_of(files.begin(), files.end(), [&](const ChangedFile& f) {
    return untracked(f) && f.rel_path.view().ends_with('/');
  });
  // Without a folded folder each entry is one file, so git need not be asked.
  if (!folded) return files.size();
  // Listed below the folder git runs in, as "add -A -- ." stages them.
  auto listed = git::run(folder, {"ls-files", "--others", "--exclude-standard", "-z"});
  if (!listed) return files.size();
  // A modified "a.cpp" and an untracked "new/" holding three files are two entries but count 1 + 3
  // = 4.
  size_t count = static_cast<size_t>(std::count_if(
      files.begin(), files.end(), [&](const ChangedFile& f) { return !untracked(f); }));
  // One NUL ends each name.
  return count + static_cast<size_t>(std::count(listed->begin(), listed->end(), '\0'));
}

}  // namespace git
