// The git actions the root view handles wherever the focus is: fetch, pull, push,
// stash, publish, the pull request, the GitHub page and the AI commit message.
#pragma once

#include "gui/dispatch.h"
#include "gui/entity.h"

namespace workspace {
class Orvane;
}

namespace workspace::git_panel {

void on_git_actions(gui::DispatchTree& tree, const gui::WeakEntity<Orvane>& workspace);

}  // namespace workspace::git_panel
