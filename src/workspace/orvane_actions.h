// The workspace actions' listeners, attached to the root element's dispatch node: each
// runs in an update of the root view.
#pragma once

#include "gui/dispatch.h"
#include "gui/entity.h"

namespace workspace {

class Orvane;

void on_workspace_actions(gui::DispatchTree& tree, const gui::WeakEntity<Orvane>& workspace);

}  // namespace workspace
