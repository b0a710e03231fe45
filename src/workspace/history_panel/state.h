// The History tab's state, one record held by the root view: the active project's commit
// history, its running load, and what the history view keeps beside it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "git/commit_files.h"
#include "git/history.h"
#include "gui/elements/scroll.h"
#include "gui/executor.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::history_panel {

using CommitFiles = std::shared_ptr<const std::vector<git::CommitFileChange>>;

// What the History tab keeps beside the loaded history: the files of each commit
// unfolded so far (null while they load; kept until the project changes) and the
// list's scroll.
struct HistoryViewState {
  std::map<std::string, CommitFiles> commit_files;
  gui::ScrollHandle scroll;
};

struct HistoryTabState {
  git::HistoryState history;
  gui::Task<> history_task;
  HistoryViewState history_view;
};

// The History tab's state in the root view.
HistoryTabState& state(Orvane& ws);
const HistoryTabState& state(const Orvane& ws);

}  // namespace workspace::history_panel
