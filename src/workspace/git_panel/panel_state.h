// The git panel's working state, one record held by the root view for whichever project
// is active: the kind of the git operation running (one at a time for the window), the
// panel's message line, the repository summary of the last load and the load running,
// the branch's pull request, the AI commit-message job and the fold of the stash list.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/client/cancel.h"
#include "git/repo_info.h"
#include "gui/entity.h"
#include "gui/executor.h"
#include "gui/shared_string.h"
#include "ui/text_input/text_input.h"
#include "workspace/git_panel/ops.h"
#include "workspace/git_panel/pull_request.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::git_panel {

// What kind of operation runs; the panel shows its spinner and disables commit and stash.
enum class GitBusy : uint8_t { Fetch, Pull, Push, Commit, Publish, PullRequest, Stash, Other };

// The panel's one-line message; the sequence number keys its entrance. An error is about
// the repository as the first load after it reads it (`state`, a count of the loads that
// changed what the panel shows): it goes once a later load reads something else.
struct GitNotice {
  enum class Kind : uint8_t { Info, Error };
  Kind kind = Kind::Info;
  gui::SharedString text;
  uint64_t sequence = 0;
  // The loads started when it was set, and the state it is about once a load after those
  // has read it.
  uint64_t loads_before = 0;
  std::optional<uint64_t> state;
};

// The running AI commit message: its task, the flag the task checks at each event and
// the request's own flag, set on stop so that the stream ends too.
struct CommitMessageJob {
  gui::Task<> task;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  ai::client::CancelFlag stream_cancel;
};

// What an operation brings back: its message or error, a page to open, and the files
// it sent to the Trash (a discarded new file), whose editors close.
struct GitOutcome {
  Result<std::string> result;
  std::optional<std::string> url;
  std::vector<std::filesystem::path> removed = {};
};

// The running load of the panel's data: the root it reads, and whether another was asked
// for.
struct PanelLoad {
  std::optional<std::filesystem::path> root;
  bool again = false;
  // Its place among the loads started (the first is 1).
  uint64_t number = 0;
};

// The git panel's state for the active project.
struct PanelState {
  gui::Entity<ui::text_input::TextInput> commit_input;
  // The first load of the active project's git data runs.
  bool loading = false;
  std::optional<GitBusy> busy;
  std::optional<GitNotice> notice;
  uint64_t notice_counter = 0;
  gui::Task<> task;
  // The repository summary of the last load (empty after a project switch).
  git::RepoInfo repo;
  PullRequestState pull_request;
  gui::Task<> pull_request_task;
  std::optional<CommitMessageJob> commit_job;
  bool stashes_expanded = true;
  // The changed files and repository summary being read; one load runs at a time.
  gui::Task<> load_task;
  PanelLoad load;
  // Loads started, and the loads that found the changes or the repository changed.
  uint64_t loads_started = 0;
  uint64_t state_changes = 0;

  void set_notice(GitNotice::Kind kind, std::string text) {
    notice = GitNotice{kind, gui::SharedString(std::move(text)), ++notice_counter, loads_started,
                       std::nullopt};
  }
};

// The git panel's state in the root view.
PanelState& state(Orvane& ws);
const PanelState& state(const Orvane& ws);

// After load `number` finished: binds an error to the state that load read, or drops it
// when the state is no longer that one. Whether the notice went.
bool settle_error(PanelState& panel, uint64_t number);

// The busy kind of an operation; only `Other` leaves the previous notice in place.
GitBusy busy_kind(const GitOp& op);

// The new files a finished discard sent to the Trash: those of its files that are gone.
std::vector<std::filesystem::path> trashed_files(const GitOp& op);

// The head branch is the repository's default branch ("main" or "master" when the
// default branch is not known).
bool on_default_branch(const git::RepoInfo& repo);

}  // namespace workspace::git_panel
