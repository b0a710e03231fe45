// The History tab's body: the commit list of the active project with its graph, and
// what the view keeps beside the history itself.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "git/commit_files.h"
#include "gui/element.h"
#include "gui/elements/scroll.h"
#include "gui/window.h"

namespace workspace {
class Orvane;
}

namespace workspace::history_panel {

using CommitFiles = std::shared_ptr<const std::vector<git::CommitFileChange>>;

// What the History tab keeps beside the loaded history: the files of each commit
// unfolded so far (null while they load; kept until the project changes) and the
// list's scroll.
struct HistoryViewState {
  std::map<std::string, CommitFiles> commit_files;
  gui::ScrollHandle scroll;
};

// The History tab's body once the history has rows to show.
gui::AnyElement render_history_tab(const Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace::history_panel
