// The listeners that run each editor action, attached to a node of a dispatch tree
// (keys.cpp, with the default key bindings).
#pragma once

#include "editor/forward.h"
#include "gui/forward.h"

namespace gui {
class DispatchTree;
}

namespace editor {

// Attaches one listener per editor action to the current node of a dispatch tree.
void on_actions(gui::DispatchTree& tree, gui::WeakEntity<Editor> editor);
// The find bar's own listeners: the find actions, replace-all and the option toggles.
void on_find_bar_actions(gui::DispatchTree& tree, gui::WeakEntity<Editor> editor);

}  // namespace editor
