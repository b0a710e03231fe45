/*
 * Loads a repository's commits and lays them out as a graph of lanes. run_history_load gathers the
 * head signature, the rows and the top folder into a HistoryLoad, which HistoryState::apply then
 * takes over. For the rows, load_history runs git log, parse_commit_record reads each record, and
 * layout_lanes passes the commits in order through a single Lanes object. The layout needs
 * children to come before their parents, which --topo-order ensures.
 */
#include "git/history.h"

#include <algorithm>
#include <utility>

#include "core/split.h"
#include "git/output_text.h"
#include "git/runner.h"
#include "git/signatures.h"
#include "git/text.h"
#include "text/unicode.h"

namespace git {
namespace {

// A name like "a/b" can be a local branch or branch "b" of remote "a", so the list of remotes
// decides. With the remote "origin", "origin/main" is Remote and "feature/x" is Local; the check
// for the slash keeps "origin2/main" from matching.
RefKind branch_kind(std::string_view piece, const std::vector<std::string>& remotes) {
  for (const std::string& remote : remotes) {
    if (piece.size() > remote.size() && piece.starts_with(remote) && piece[remote.size()] == '/')
      return RefKind::Remote;
  }
  return RefKind::Local;
}

void read_decorations(std::string_view field, const std::vector<std::string>& remotes,
                      Commit& commit) {
  for (std::string_view piece : core::split(field, ", ")) {
    piece = text::trim(piece);
    if (piece.empty()) continue;
    // A bare HEAD is a detached one: the commit is marked, but no ref is added.
    if (piece == "HEAD") {
      commit.is_head = true;
    } else if (piece.starts_with("HEAD -> ")) {
      commit.refs.push_back({std::string(piece.substr(8)), RefKind::Head});
      commit.is_head = true;
    } else if (piece.starts_with("tag: ")) {
      commit.refs.push_back({std::string(piece.substr(5)), RefKind::Tag});
    } else if (!piece.ends_with("/HEAD")) {
      commit.refs.push_back({std::string(piece), branch_kind(piece, remotes)});
    }
  }
}

// The lanes of the graph while it is laid out: each free or waiting for a commit.
class Lanes {
 public:
  // Settles the commit's lane, draws the edges arriving from the row above, hands lanes to the
  // parents and then draws the edges leaving downwards. The last value of an edge is false for the
  // arriving half and true for the leaving half.
  HistoryRow place(Commit commit) {
    // A copy, because the arriving edges need the lanes as the previous row left them while
    // waiting_ changes below.
    const std::vector<std::optional<std::string>> before = waiting_;
    HistoryRow row;
    std::optional<uint32_t> waiting = find_waiting(commit.hash);
    uint32_t i = waiting ? *waiting : take_free_lane(std::nullopt);
    if (!waiting) color_[i] = next_color_++;  // a branch tip starts a new colour
    row.lane = i;
    row.color = color_[i];
    for (uint32_t j = 0; j < before.size(); ++j) {
      if (!before[j]) continue;
      // Several children may wait for the same commit. If lanes 0 and 2 both do, the commit sits
      // in lane 0, the edge from 2 bends into 0, and lane 2 becomes free.
      if (*before[j] == commit.hash) {
        row.edges.push_back({j, i, color_[j], false});
        if (j != i) waiting_[j].reset();
      } else {
        row.edges.push_back({j, j, color_[j], false});
      }
    }
    // The first parent carries on in the commit's lane and colour, even if another lane waits for
    // it too; the two meet when that parent is placed. A commit without parents frees its lane.
    waiting_[i] = commit.parents.empty() ? std::nullopt : std::optional(commit.parents.front());
    // Marks the lanes opened in this row for further parents. Their slanted edge is already drawn,
    // and the loop over the waiting lanes would otherwise add a straight one that comes from
    // nowhere.
    std::vector<bool> opened(waiting_.size(), false);
    for (size_t p = 1; p < commit.parents.size(); ++p) {
      const std::string& parent = commit.parents[p];
      // A further parent that some lane already waits for is joined there instead of getting a
      // second lane.
      std::optional<uint32_t> lane = find_waiting(parent);
      if (!lane) {
        lane = take_free_lane(i);
        color_[*lane] = next_color_++;
        waiting_[*lane] = parent;
        opened.resize(waiting_.size(), false);
        opened[*lane] = true;
      }
      row.edges.push_back({i, *lane, color_[*lane], true});
    }
    for (uint32_t j = 0; j < waiting_.size(); ++j) {
      if (waiting_[j] && !opened[j]) row.edges.push_back({j, j, color_[j], true});
    }
    // Only free lanes at the right end go; a gap in the middle stays, so that the other lanes keep
    // their index. Both vectors shrink together.
    while (!waiting_.empty() && !waiting_.back()) {
      waiting_.pop_back();
      color_.pop_back();
    }
    // The widest of the states before and after, and at least the commit's own lane: a lone commit
    // without parents leaves both states empty but still needs width 1.
    row.width = static_cast<uint32_t>(std::max({waiting_.size(), before.size(), size_t{i} + 1}));
    row.commit = std::move(commit);
    return row;
  }

 private:
  std::optional<uint32_t> find_waiting(const std::string& hash) const {
    for (uint32_t j = 0; j < waiting_.size(); ++j)
      if (waiting_[j] && *waiting_[j] == hash) return j;
    return std::nullopt;
  }

  // The lowest free lane other than `except`, or a new one at the right end.
  uint32_t take_free_lane(std::optional<uint32_t> except) {
    for (uint32_t j = 0; j < waiting_.size(); ++j)
      if (!waiting_[j] && j != except) return j;
    waiting_.emplace_back();
    color_.push_back(0);
    return static_cast<uint32_t>(waiting_.size() - 1);
  }

  // The hash of the commit each lane leads down to; empty means the lane is free.
  std::vector<std::optional<std::string>> waiting_;
  // Runs parallel to waiting_, with the same length; the value of a free lane is a leftover and
  // isn't used.
  std::vector<uint32_t> color_;
  uint32_t next_color_ = 0;
};

// If git fails the list is empty, and branch_kind then takes every branch for a local one.
std::vector<std::string> remote_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  if (auto out = run(folder, {"remote"})) {
    std::string text = git::output_text(std::move(*out));
    for (std::string_view line : core::split_lines(text)) names.emplace_back(line);
  }
  return names;
}

}  // namespace

// The log puts a newline after each record separator, so records after the first begin with one,
// which is removed. What follows the last separator has too few fields and gives none.
std::optional<Commit> parse_commit_record(std::string_view record,
                                          const std::vector<std::string>& remotes) {
  while (record.starts_with('\n')) record.remove_prefix(1);
  auto fields = core::split(record, std::string_view("\0", 1));
  if (fields.size() < 5 || fields[0].empty()) return std::nullopt;
  Commit commit;
  commit.hash = fields[0];
  for (std::string_view parent : text::split_whitespace(fields[1]))
    commit.parents.emplace_back(parent);
  commit.author = fields[2];
  commit.time = parse_i64(fields[3]).value_or(0);
  commit.subject = fields[4];
  if (fields.size() > 5) read_decorations(fields[5], remotes, commit);
  return commit;
}

std::vector<HistoryRow> layout_lanes(std::vector<Commit> commits) {
  Lanes lanes;
  std::vector<HistoryRow> rows;
  rows.reserve(commits.size());
  for (Commit& commit : commits) rows.push_back(lanes.place(std::move(commit)));
  return rows;
}

std::optional<std::vector<HistoryRow>> load_history(const std::filesystem::path& folder) {
  auto log =
      run_checked(folder, {"log", "--all", "--topo-order", "-n" + std::to_string(kHistoryLimit),
                           "--format=%H%x00%P%x00%an%x00%ct%x00%s%x00%D%x1e"});
  std::vector<std::string> remotes = remote_names(folder);
  // A second command tells the failures apart: inside a repository the history is merely empty,
  // elsewhere the result is none, which apply records as history_not_repo.
  if (!log.ok()) {
    if (!run(folder, {"rev-parse", "--git-dir"})) return std::nullopt;
    return std::vector<HistoryRow>{};
  }
  std::vector<Commit> commits;
  for (std::string_view record : core::split(*log, "\x1e")) {
    if (auto commit = parse_commit_record(record, remotes)) commits.push_back(std::move(*commit));
  }
  return layout_lanes(std::move(commits));
}

std::optional<std::filesystem::path> toplevel(const std::filesystem::path& folder) {
  auto out = run(folder, {"rev-parse", "--show-toplevel"});
  if (!out) return std::nullopt;
  // git ends the path with a newline, which must not become part of it.
  return std::filesystem::path(std::string(text::trim(git::output_text(std::move(*out)))));
}

HistoryLoad run_history_load(const std::filesystem::path& folder) {
  HistoryLoad load;
  // Read first: a ref that moves during the log then reads as a change next time.
  load.head = head_signature(folder);
  load.rows = load_history(folder);
  load.top = toplevel(folder);
  return load;
}

void HistoryState::apply(HistoryLoad load) {
  history_not_repo = !load.rows;
  // A new list replaces the old one instead of changing it, so a holder of the earlier pointer
  // keeps its rows intact. A failed load leaves an empty list, not a null pointer.
  history = std::make_shared<const std::vector<HistoryRow>>(load.rows ? std::move(*load.rows)
                                                                      : std::vector<HistoryRow>{});
  history_top = std::move(load.top);
  head = load.head;
}

}  // namespace git
