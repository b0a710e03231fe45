#include "git/signatures.h"

#include <functional>
#include <string>

#include "git/runner.h"
#include "platform/fs.h"
#include "text/unicode.h"

namespace git {
namespace {

// The rest of `entry` after `fields` blank-separated fields.
std::string_view after_fields(std::string_view entry, int fields) {
  for (int i = 0; i < fields; ++i) {
    const size_t blank = entry.find(' ');
    if (blank == std::string_view::npos) return {};
    entry.remove_prefix(blank + 1);
  }
  return entry;
}

void put_number(std::string& feed, int64_t n) {
  feed.append(reinterpret_cast<const char*>(&n), sizeof n);
}

}  // namespace

std::vector<std::string_view> stamped_paths(std::string_view status, size_t max_new) {
  std::vector<std::string_view> paths;
  size_t new_files = 0;
  bool skip_next = false;
  // Tracked entries come first and new files after them, so the walk ends at the last
  // new file it stamps rather than splitting the whole (long) output.
  for (size_t start = 0; start < status.size();) {
    size_t end = status.find('\0', start);
    if (end == std::string_view::npos) end = status.size();
    const std::string_view entry = status.substr(start, end - start);
    start = end + 1;
    if (skip_next) {
      skip_next = false;
      continue;
    }
    if (entry.size() < 3) continue;
    const char kind = entry[0];
    // "1 XY …" ordinary, "2 XY …" renamed (its old path follows), "u XY …" unmerged.
    const bool worktree_changed = entry.size() > 3 && entry[3] != '.';
    if (kind == '1' && worktree_changed) {
      paths.push_back(after_fields(entry, 8));
    } else if (kind == '2') {
      if (worktree_changed) paths.push_back(after_fields(entry, 9));
      skip_next = true;
    } else if (kind == 'u') {
      paths.push_back(after_fields(entry, 10));
    } else if (kind == '?') {
      if (new_files == max_new) break;
      paths.push_back(entry.substr(2));
      ++new_files;
    }
  }
  return paths;
}

std::optional<uint64_t> change_signature(const std::filesystem::path& folder) {
  auto [status, top_out] =
      run_pair(folder, {"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=all"},
               {"rev-parse", "--show-toplevel"});
  if (!status || !top_out) return std::nullopt;
  const std::filesystem::path top(std::string(text::trim(*top_out)));
  // A file changed again keeps its status line; its stamp moves.
  std::string stamps;
  for (std::string_view path : stamped_paths(*status, kStampedNewFiles)) {
    const auto stamp = platform::file_stamp(top / std::filesystem::path(std::string(path)));
    put_number(stamps, stamp ? stamp->size : -1);
    put_number(stamps, stamp ? stamp->modified_ns : -1);
    put_number(stamps, stamp ? static_cast<int64_t>(stamp->inode) : -1);
  }
  *status += stamps;
  return std::hash<std::string_view>{}(*status);
}

uint64_t head_signature(const std::filesystem::path& folder) {
  auto [refs, head] =
      run_pair(folder, {"show-ref", "--head"}, {"rev-parse", "--symbolic-full-name", "HEAD"});
  // A repository without commits answers neither: that too is one state.
  std::string feed = refs.value_or("");
  feed += '\0';
  feed += head.value_or("");
  return std::hash<std::string_view>{}(feed);
}

}  // namespace git
