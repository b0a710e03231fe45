#include "git/status.h"

#include <algorithm>

#include "core/split.h"
#include "git/output_text.h"
#include "git/repository.h"
#include "git/runner.h"
#include "git/text.h"
#include "platform/fs.h"
#include "text/unicode.h"

namespace git {
namespace {

constexpr size_t kMaxUntrackedBytes = size_t{8} << 20;

std::optional<std::string> as_text(std::optional<std::string> raw) {
  if (!raw) return std::nullopt;
  return git::output_text(std::move(*raw));
}

std::optional<std::string> run_text(const std::filesystem::path& folder, const git::Args& args) {
  return as_text(git::run(folder, args));
}

void apply_ab(std::string_view value, BranchStatus& status) {
  for (std::string_view piece : text::split_whitespace(value)) {
    uint32_t count = git::parse_u32(piece.substr(1)).value_or(0);
    (piece.front() == '+' ? status.ahead : status.behind) = count;
  }
}

FileChangeKind kind_of(std::string_view code) {
  if (code == "??") return FileChangeKind::Untracked;
  if (code.find('U') != std::string_view::npos || code == "AA" || code == "DD")
    return FileChangeKind::Conflicted;
  if (code.find('R') != std::string_view::npos) return FileChangeKind::Renamed;
  if (code.find('D') != std::string_view::npos) return FileChangeKind::Deleted;
  if (code.find('A') != std::string_view::npos) return FileChangeKind::Added;
  return FileChangeKind::Modified;
}

// The folder without trailing separators, so that its last component is its name.
std::filesystem::path without_trailing_slash(const std::filesystem::path& folder) {
  std::string text = folder.native();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

}  // namespace

std::string_view label(FileChangeKind kind) {
  switch (kind) {
    case FileChangeKind::Modified:
      return "modified";
    case FileChangeKind::Added:
      return "new file";
    case FileChangeKind::Deleted:
      return "deleted";
    case FileChangeKind::Renamed:
      return "renamed";
    case FileChangeKind::Untracked:
      return "new file";
    case FileChangeKind::Conflicted:
      return "merge conflict";
  }
  return "modified";
}

BranchStatus parse_branch_header(std::string_view status) {
  BranchStatus result;
  for (std::string_view line : core::split_lines(status)) {
    if (!line.starts_with("# branch.")) continue;
    line.remove_prefix(9);
    size_t blank = line.find(' ');
    std::string_view key = line.substr(0, blank);
    std::string_view value = blank == std::string_view::npos ? "" : line.substr(blank + 1);
    if (key == "head") {
      if (value != "(detached)") result.head = std::string(value);
    } else if (key == "upstream") {
      result.upstream = std::string(value);
    } else if (key == "ab") {
      apply_ab(value, result);
    }
  }
  return result;
}

std::optional<BranchStatus> branch_status(const std::filesystem::path& folder) {
  auto status = run_text(folder, {"status", "--porcelain=v2", "--branch", "--untracked-files=no"});
  if (!status) return std::nullopt;
  BranchStatus result = parse_branch_header(*status);
  auto remotes = git::run(folder, {"remote"});
  result.has_remote = remotes && !git::trim_ascii(*remotes).empty();
  return result;
}

std::filesystem::path top_from_prefix(const std::filesystem::path& folder,
                                      std::string_view prefix) {
  std::filesystem::path top = without_trailing_slash(folder);
  for (size_t n = std::count(prefix.begin(), prefix.end(), '/'); n > 0; --n) {
    std::filesystem::path parent = top.parent_path();
    if (parent.empty() || parent == top) return folder;
    top = parent;
  }
  return top;
}

std::vector<ChangedFile> parse_status_entries(std::string_view status, std::string_view prefix,
                                              const std::filesystem::path& top) {
  std::vector<ChangedFile> files;
  std::vector<std::string_view> entries = core::split(status, std::string_view("\0", 1));
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string_view entry = entries[i];
    if (entry.size() < 4) continue;
    char x = entry[0], y = entry[1];
    std::string_view code = entry.substr(0, 3);
    while (!code.empty() && text::is_white_space(static_cast<unsigned char>(code.back())))
      code.remove_suffix(1);
    std::string_view path = entry.substr(3);
    FileChangeKind kind = kind_of(code);
    if (kind == FileChangeKind::Renamed) ++i;  // the old path follows; it is not listed
    if (!path.starts_with(prefix)) continue;
    ChangedFile file;
    file.path = top / std::filesystem::path(std::string(path));
    file.rel_path = gui::SharedString(path.substr(prefix.size()));
    file.kind = kind;
    bool conflicted = kind == FileChangeKind::Conflicted;
    file.staged = !conflicted && x != '?' && x != ' ';
    file.unstaged = conflicted || y != ' ';
    files.push_back(std::move(file));
  }
  return files;
}

std::optional<std::vector<ChangedFile>> changed_files(const std::filesystem::path& folder,
                                                      UntrackedFolders untracked) {
  std::vector<std::string> status_args{"status", "--porcelain=v1", "-z"};
  if (untracked == UntrackedFolders::AsFiles) status_args.push_back("--untracked-files=all");
  auto [status_out, prefix_out] =
      git::run_pair(folder, status_args, {"rev-parse", "--show-prefix"});
  auto status = as_text(std::move(status_out));
  if (!status) return std::nullopt;
  std::string prefix;
  if (auto out = as_text(std::move(prefix_out))) prefix = text::trim(*out);
  auto files = parse_status_entries(*status, prefix, top_from_prefix(folder, prefix));
  std::stable_sort(files.begin(), files.end(), [](const ChangedFile& a, const ChangedFile& b) {
    return a.rel_path.view() < b.rel_path.view();
  });
  return files;
}

void add_numstat(std::string_view numstat, ChangeTotals& totals) {
  for (std::string_view line : core::split_lines(numstat)) {
    auto fields = core::split(line, "\t");
    totals.added += git::parse_u32(fields[0]).value_or(0);
    if (fields.size() > 1) totals.removed += git::parse_u32(fields[1]).value_or(0);
  }
}

std::optional<std::string> worktree_content(const std::filesystem::path& file, size_t max_bytes) {
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) {
    std::filesystem::path text = std::filesystem::read_symlink(file, ec);
    if (ec) return std::nullopt;
    return text.native();
  }
  auto data = platform::read_file(file, max_bytes);
  if (!data.ok()) return std::nullopt;
  return std::move(*data);
}

std::optional<uint32_t> untracked_file_lines(const std::filesystem::path& file) {
  auto data = worktree_content(file, kMaxUntrackedBytes);
  if (!data || data->find('\0') != std::string::npos) return std::nullopt;
  auto lines = static_cast<uint32_t>(std::count(data->begin(), data->end(), '\n'));
  if (!data->empty() && !data->ends_with('\n')) ++lines;
  return lines;
}

std::optional<ChangeTotals> change_totals(const std::filesystem::path& folder) {
  auto [untracked_out, numstat_out] =
      git::run_pair(folder, {"ls-files", "--others", "--exclude-standard", "-z"},
                    {"diff", "--numstat", "--relative", "HEAD"});
  auto untracked = as_text(std::move(untracked_out));
  if (!untracked) return std::nullopt;
  ChangeTotals totals;
  if (auto numstat = as_text(std::move(numstat_out))) add_numstat(*numstat, totals);
  for (std::string_view name : core::split(*untracked, std::string_view("\0", 1))) {
    if (name.empty()) continue;
    if (auto lines = untracked_file_lines(folder / std::filesystem::path(std::string(name))))
      totals.added += *lines;
  }
  return totals;
}

bool repository_on_disk(const std::filesystem::path& folder) {
  return find_repository(folder).has_value();
}

std::optional<std::string> current_branch(const std::filesystem::path& folder) {
  auto head = platform::read_file(folder / ".git" / "HEAD", 64 * 1024);
  if (head.ok()) {
    std::string text = git::output_text(*head);
    if (text == *head) {
      std::string_view trimmed = text::trim(text);
      if (trimmed.starts_with("ref: refs/heads/")) return std::string(trimmed.substr(16));
      size_t end = 0;
      for (int n = 0; n < 7 && end < trimmed.size(); ++n)
        end += text::decode_at(trimmed, end).length;
      return std::string(trimmed.substr(0, end));
    }
  }
  auto out = run_text(folder, {"rev-parse", "--abbrev-ref", "HEAD"});
  if (!out) return std::nullopt;
  return std::string(text::trim(*out));
}

}  // namespace git
