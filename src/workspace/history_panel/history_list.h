// The history list's pieces: its own state beside the root view's history, which ref
// chips a commit shows, when the undo button appears, which rows of a scrolled list are
// built, the file area's height and the footer; and the operations of its rows:
// unfolding a commit's files and undoing the newest commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/commit_files.h"
#include "git/history.h"
#include "git/repo_info.h"
#include "gui/element.h"
#include "gui/window.h"
#include "workspace/history_panel/history_view.h"

namespace workspace {
class Orvane;
}

namespace workspace::history_panel {

// The history list's state in the root view; `forget_list_state` drops it when another
// project becomes active.
const HistoryViewState& list_state(const Orvane& ws);
HistoryViewState& list_state(Orvane& ws);
void forget_list_state(Orvane& ws);

// One chip of a commit's refs.
struct Chip {
  std::string_view name;
  git::RefKind kind = git::RefKind::Local;
  bool synced = false;  // the branch is on a remote at this same commit
  bool operator==(const Chip&) const = default;
};

// The chips of a commit in decoration order: a remote branch whose local branch sits on
// the same commit is folded into that branch's chip (marked synced).
std::vector<Chip> ref_chips(const git::Commit& commit);

// The undo button: the first row only, the HEAD commit, with a known branch status that
// has no upstream or is ahead of it.
bool shows_undo(size_t index, const git::Commit& commit, const git::RepoInfo& repo);

// Rows [first, end) are built; `above` and `below` are the heights the spacers stand for.
struct RowSpan {
  size_t first = 0;
  size_t end = 0;
  float above = 0;
  float below = 0;
  bool operator==(const RowSpan&) const = default;
};

inline constexpr size_t kRowsBeyondView = 30;

// From the scroll offset and viewport height of the last frame (0 before the first),
// rows `row_h` high, the expanded row `expanded` followed by `files_h` of files.
RowSpan visible_rows(size_t count, float row_h, std::optional<size_t> expanded, float files_h,
                     float offset, float viewport_h);

// The height of one file row of an unfolded commit, in px at any rem size.
inline constexpr float kFileRowPx = 22;

// The height of a commit's file area in px at the default rem size.
float files_px(const CommitFiles& files);

// "Showing the latest 400 commits" once the list reaches the limit.
std::optional<std::string> footer_text(size_t rows);

// Seconds since 1970 now; 0 before it.
int64_t unix_now();

// Unfolds the commit's files (loading them once), or folds the unfolded commit.
void toggle_commit(Orvane& ws, const std::string& hash, gui::Context<Orvane>& cx);

// Asks first; "Undo Commit" undoes the newest commit of the project that was active
// when it asked.
void confirm_undo_commit(Orvane& ws, const std::string& subject, gui::Window& window,
                         gui::Context<Orvane>& cx);

}  // namespace workspace::history_panel
