// The git panel, the "Changes" view of the workspace side panel: the branch bar with
// fetch, pull and push, the GitHub row, the commit box with its AI message button, the
// notice line, and the scrolling lists of staged and unstaged changes and stashes (only
// the rows in view are built). It draws the git panel's state and hands every click to
// its operations (git_panel/root.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "git/status.h"
#include "gui/element.h"
#include "gui/elements/div.h"
#include "ui/icon.h"
#include "workspace/change_rows.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/on_root.h"

namespace workspace {
class Orvane;
}

namespace workspace::git_panel {

using Cx = gui::Context<Orvane>;

gui::AnyElement render_git_panel(const Orvane& ws, Cx& cx);

// The scrolling "changes" column: headers, file rows and stashes.
gui::AnyElement change_lists(const Orvane& ws, Cx& cx);

}  // namespace workspace::git_panel
