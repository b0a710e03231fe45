/*
 * Joins two sources by relative path: the list of changed files, which sets the result's order,
 * and git's diff text, which a line-by-line reader turns into a map of records. A listed file
 * takes its record out of the map. An added or untracked file without one is read from disk, its
 * rows kept until a shared byte budget is spent and only counted after that. Any other file
 * without a record keeps an empty one, as with a rename that changes no content.
 */
#include "git/review_diff.h"

#include <string>
#include <unordered_map>

#include "core/split.h"
#include "git/output_text.h"
#include "git/runner.h"
#include "git/secrets.h"
#include "git/text.h"
#include "text/unicode.h"

namespace git {
namespace {

constexpr size_t kMaxReviewFileBytes = size_t{1} << 20;

// A path of a "--- ", "+++ " or "Binary files" line: git ends names with blanks by a
// tab and prints unusual names C-quoted; both are undone so the name matches the file.
std::string header_path(std::string_view text) {
  if (text.ends_with('\t')) text.remove_suffix(1);
  return git::unquote_c_name(text);
}

std::string without_prefix(std::string text, std::string_view prefix) {
  if (text.starts_with(prefix)) text.erase(0, prefix.size());
  return text;
}

// Takes what follows "Binary files ": "a/x.png and b/x.png differ" gives "x.png". For a deleted
// file the second name is /dev/null, without "b/", so the first name is used.
std::string binary_path(std::string_view rest) {
  size_t and_at = rest.rfind(" and ");
  if (and_at == std::string_view::npos) return {};
  std::string_view after = rest.substr(and_at + 5);
  if (after.ends_with(" differ")) after.remove_suffix(7);
  std::string new_path = header_path(after);
  if (new_path.starts_with("b/")) return new_path.substr(2);
  return without_prefix(header_path(rest.substr(0, and_at)), "a/");
}

// For "-10,2 +12,3 @@" the first piece with a plus is "+12,3", which gives 12. A header without a
// readable number counts from 1.
uint32_t hunk_new_start(std::string_view rest) {
  for (std::string_view piece : text::split_whitespace(rest)) {
    if (!piece.starts_with('+')) continue;
    piece.remove_prefix(1);
    return git::parse_u32(piece.substr(0, piece.find(','))).value_or(1);
  }
  return 1;
}

// Reads git's diff output into one record per path.
class DiffReader {
 public:
  void read(std::string_view diff) {
    for (std::string_view line : core::split_lines(diff)) take(line);
    store_current();
  }
  std::unordered_map<std::string, DiffRecord>& records() { return records_; }

 private:
  void take(std::string_view line) {
    // The previous file's record is complete only here, and the hunk count must return to 0 before
    // this file's header lines can be recognised.
    if (line.starts_with("diff --git ")) {
      store_current();
      hunks_ = 0;
      return;
    }
    // Only before the first hunk is this a header: inside one, a removed line whose text starts
    // with "-- " looks the same.
    if (hunks_ == 0 && line.starts_with("--- ")) {
      old_path_ = without_prefix(header_path(line.substr(4)), "a/");
      return;
    }
    if (hunks_ == 0 && line.starts_with("+++ ")) {
      std::string path = header_path(line.substr(4));
      // A deleted file has "+++ /dev/null", so its record goes under the old path.
      current_path_ = path.starts_with("b/") ? path.substr(2) : old_path_;
      current_ = DiffRecord{};
      if (old_path_ != current_path_ && old_path_ != "/dev/null") current_->former_path = old_path_;
      return;
    }
    if (line.starts_with("Binary files ")) {
      records_[binary_path(line.substr(13))] = DiffRecord{{}, 0, 0, true, {}};
      return;
    }
    // Lines between "diff --git" and "+++", such as modes and index hashes, arrive while no record
    // is open and are dropped.
    if (!current_ || line.empty()) return;
    if (line.starts_with("@@ ")) {
      line_ = hunk_new_start(line.substr(3));
      if (hunks_ > 0 && current_->rows.size() < kMaxDiffRows)
        current_->rows.push_back({{}, std::nullopt, DiffRowKind::Gap});
      ++hunks_;
      return;
    }
    DiffRowKind kind;
    switch (line.front()) {
      case ' ':
        kind = DiffRowKind::Context;
        break;
      case '-':
        kind = DiffRowKind::Removed, ++current_->removed;
        break;
      case '+':
        kind = DiffRowKind::Added, ++current_->added;
        break;
      default:
        return;
    }
    // The counts were raised above, so they stay whole when the row limit drops the text.
    if (current_->rows.size() < kMaxDiffRows) {
      std::string_view text = line.substr(1);
      while (text.ends_with('\r')) text.remove_suffix(1);
      // A deleted file's hunk starts at +0, which is raised to 1 to keep line numbers 1-based.
      current_->rows.push_back({gui::SharedString(text), std::max<uint32_t>(line_, 1), kind});
    }
    // A removed line takes no place in the new file, so it carries the number of the line that
    // follows it there.
    if (kind != DiffRowKind::Removed) ++line_;
  }

  void store_current() {
    if (current_) records_[current_path_] = std::move(*current_);
    // A moved-from optional still holds a value; without the reset the next call would store an
    // emptied record over this one.
    current_.reset();
  }

  std::unordered_map<std::string, DiffRecord> records_;
  std::optional<DiffRecord> current_;
  std::string current_path_;
  std::string old_path_;
  uint32_t line_ = 1;
  int hunks_ = 0;
};

}  // namespace

namespace {

DiffRecord new_file_record(const std::filesystem::path& path, bool keep_rows) {
  // A link is reviewed as git keeps it: its text, not what it leads to.
  auto data = worktree_content(path, kMaxReviewFileBytes);
  if (!data) return {};
  if (data->find('\0') != std::string::npos) return {{}, 0, 0, true, {}};
  std::string text = git::output_text(std::move(*data));
  DiffRecord record;
  for (std::string_view line : core::split_lines(text)) {
    ++record.added;
    if (keep_rows && record.rows.size() < kMaxDiffRows)
      record.rows.push_back({gui::SharedString(line), record.added, DiffRowKind::Added});
  }
  return record;
}

size_t row_bytes(const DiffRecord& record) {
  size_t bytes = 0;
  for (const DiffRow& row : record.rows) bytes += row.text.size();
  return bytes;
}

}  // namespace

bool rows_may_hold_secrets(std::string_view rel_path, const DiffRecord& record) {
  std::string text;
  for (const DiffRow& row : record.rows) {
    // Checked before each append, so the last row is taken whole and the text may run past the
    // limit.
    if (text.size() >= kSecretHeadBytes) break;
    text += row.text.view();
    text += '\n';
  }
  return may_hold_secrets(rel_path, text) ||
         (!record.former_path.empty() && may_hold_secrets(record.former_path, ""));
}

DiffRecord read_review_file(const std::filesystem::path& path) {
  return new_file_record(path, true);
}

DiffRecord count_review_file(const std::filesystem::path& path) {
  return new_file_record(path, false);
}

std::vector<FileDiff> build_review_diff(std::string_view diff, std::vector<ChangedFile> files,
                                        size_t kept_row_bytes) {
  DiffReader reader;
  reader.read(diff);
  auto& records = reader.records();
  std::vector<FileDiff> result;
  result.reserve(files.size());
  size_t kept = 0;
  for (ChangedFile& file : files) {
    FileDiff entry;
    if (auto found = records.find(file.rel_path.str()); found != records.end()) {
      static_cast<DiffRecord&>(entry) = std::move(found->second);
      records.erase(found);
    } else if (file.kind == FileChangeKind::Added || file.kind == FileChangeKind::Untracked) {
      // The budget is tested before a file is read, so one file may overshoot it. With a budget of
      // 10 and three files of 8 bytes, the first two are read (kept goes 0, 8, 16) and the third
      // is only counted.
      if (kept < kept_row_bytes) {
        static_cast<DiffRecord&>(entry) = read_review_file(file.path);
        // A withheld file's rows never reach a prompt: they do not use up the budget.
        if (!rows_may_hold_secrets(file.rel_path.view(), entry)) kept += row_bytes(entry);
      } else {
        static_cast<DiffRecord&>(entry) = count_review_file(file.path);
        // With no lines counted (empty, binary or unreadable) there are no rows to fetch later.
        entry.rows_deferred = entry.added > 0;
      }
    }
    // Moved last, because the lookups and reads above still use its paths.
    entry.file = std::move(file);
    result.push_back(std::move(entry));
  }
  return result;
}

std::optional<std::vector<FileDiff>> review_diff(const std::filesystem::path& folder) {
  // A new folder is reviewed file by file: its name alone says nothing of its content.
  auto files = changed_files(folder, UntrackedFolders::AsFiles);
  if (!files) return std::nullopt;
  // "--relative" makes the diff's paths relative to the folder, as the lookup by `rel_path` needs.
  // If git fails, the diff is empty: new files are still read from disk and the others are listed
  // without rows.
  std::string diff =
      git::output_text(git::run(folder, {"diff", "HEAD", "--no-color", "--no-ext-diff", "-U2",
                                         "--relative", "--", "."})
                           .value_or(""));
  return build_review_diff(diff, std::move(*files));
}

}  // namespace git
