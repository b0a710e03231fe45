// The commit history model behind the History tab: the latest commits of every branch
// read from git's log, their ref decorations, and the lane graph laid out over them in
// one pass (which lane holds each commit's dot and which line pieces each row draws).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace git {

// Commits read per load; also shown by the history's footer.
inline constexpr size_t kHistoryLimit = 400;

// What a ref decoration names.
enum class RefKind : uint8_t { Head, Local, Remote, Tag };

// One ref decoration of a commit ("main", "origin/main", "v1.0").
struct RefLabel {
  std::string name;
  RefKind kind = RefKind::Local;
  bool operator==(const RefLabel&) const = default;
};

// One commit of the log.
struct Commit {
  std::string hash;
  std::vector<std::string> parents;  // in git's order; empty for a root commit
  std::string author;
  std::string subject;
  std::vector<RefLabel> refs;
  int64_t time = 0;  // committer time, Unix seconds
  bool is_head = false;
  bool operator==(const Commit&) const = default;
};

// One line piece of a row: the upper half runs from the row's top to the dot's middle,
// the lower half from the middle to the bottom. Equal lanes draw a vertical line.
struct GraphEdge {
  uint32_t from_lane = 0;
  uint32_t to_lane = 0;
  uint32_t color = 0;  // grows without bound; the painter wraps it
  bool lower = false;
  bool operator==(const GraphEdge&) const = default;
};

// One laid-out row of the history list.
struct HistoryRow {
  Commit commit;
  std::vector<GraphEdge> edges;
  uint32_t lane = 0;
  uint32_t color = 0;
  uint32_t width = 1;  // lanes this row needs, at least lane + 1
};

using HistoryRows = std::shared_ptr<const std::vector<HistoryRow>>;

// None when the folder is in no repository; empty when the log cannot be read (no
// commits yet); else at most kHistoryLimit rows, newest first in topological order.
std::optional<std::vector<HistoryRow>> load_history(const std::filesystem::path& folder);

// One log record: hash, parents, author, time, subject and decorations separated by NUL.
std::optional<Commit> parse_commit_record(std::string_view record,
                                          const std::vector<std::string>& remotes);

// The lane graph over commits given newest first.
std::vector<HistoryRow> layout_lanes(std::vector<Commit> commits);

// The repository's top folder; none when git fails.
std::optional<std::filesystem::path> toplevel(const std::filesystem::path& folder);

// What one background history load returns.
struct HistoryLoad {
  std::optional<std::vector<HistoryRow>> rows;
  std::optional<std::filesystem::path> top;
  uint64_t head = 0;  // `head_signature` as it stood before the log was read
};

// The background part of a history load: HEAD's signature, the rows, then the top folder.
HistoryLoad run_history_load(const std::filesystem::path& folder);

// The history the root view keeps for the active project. The running load's handle is
// the view's: replacing it must cancel the old load so its result is never applied.
struct HistoryState {
  HistoryRows history;  // null until the first load completes
  bool history_not_repo = false;
  std::optional<std::filesystem::path> history_top;
  std::optional<std::string> selected_commit;
  // HEAD and the refs as the shown list read them; the list is read again once they move.
  std::optional<uint64_t> head;

  // Takes a finished load; an earlier list stays until this is called.
  void apply(HistoryLoad load);
  // Back to the initial values (switching projects).
  void reset() { *this = HistoryState{}; }
};

}  // namespace git
