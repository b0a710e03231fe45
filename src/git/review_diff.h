// The uncommitted changes of a project folder as one row list per changed file, ready
// to draw and to write into a review prompt: git's diff with two context lines, new-file
// line numbers, a gap between hunks, and new files that git's diff skips read from disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/status.h"
#include "gui/shared_string.h"

namespace git {

// Rows kept per file; the counts cover the whole file.
inline constexpr size_t kMaxDiffRows = 800;
// Row text that a list keeps of the new files it reads from disk; files beyond it keep
// their counts and read their rows when unfolded. Well above what a review prompt takes,
// so a review is cut before it reaches such a file.
inline constexpr size_t kKeptNewFileRowBytes = size_t{1} << 20;

// The kind of one diff row; a Gap separates two hunks.
enum class DiffRowKind : uint8_t { Context, Added, Removed, Gap };

// One row of a file's diff.
struct DiffRow {
  gui::SharedString text;        // the line without git's marker; empty for a Gap
  std::optional<uint32_t> line;  // 1-based line in the new file; none for a Gap
  DiffRowKind kind = DiffRowKind::Context;
  bool operator==(const DiffRow&) const = default;
};

// The diff of one file without the file itself.
struct DiffRecord {
  std::vector<DiffRow> rows;  // at most kMaxDiffRows
  uint32_t added = 0;
  uint32_t removed = 0;
  bool binary = false;  // a binary file has no rows and zero counts
  // The file's path before a rename or copy, when git's diff names another; else empty.
  std::string former_path;
};

// One changed file with its diff.
struct FileDiff : DiffRecord {
  ChangedFile file;
  // A new file past the list's row budget: `rows` is empty, the counts are whole, and
  // `read_review_file` of its path gives the rows.
  bool rows_deferred = false;
};

// One `FileDiff` per file of `changed_files`, in its order; none when that gives none.
std::optional<std::vector<FileDiff>> review_diff(const std::filesystem::path& folder);

// A new file as all-added rows (a link as the one row of its text); an empty record when
// it is neither a link nor a readable regular file of at most 1 MiB; `binary` when it
// holds a NUL byte.
DiffRecord read_review_file(const std::filesystem::path& path);
// The same counts without keeping any row.
DiffRecord count_review_file(const std::filesystem::path& path);

// Whether a changed file's rows must stay out of a prompt: its name (`rel_path`), its name
// before a rename, or what its rows show, may hold secrets (`may_hold_secrets`).
bool rows_may_hold_secrets(std::string_view rel_path, const DiffRecord& record);

// Pairs each changed file with its record from git's diff output (new files that the
// output lacks are read from disk; past `kept_row_bytes` of their row text, only counted).
std::vector<FileDiff> build_review_diff(std::string_view diff, std::vector<ChangedFile> files,
                                        size_t kept_row_bytes = kKeptNewFileRowBytes);

}  // namespace git
