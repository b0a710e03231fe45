// What the workspace does with an editor's events (defined in orvane_editor_events.cpp).
#pragma once

#include "editor/forward.h"
#include "gui/forward.h"

namespace workspace {

class Orvane;
using Tab = gui::Entity<editor::Editor>;

// What the workspace does with an editor's events.
void on_editor_event(Orvane& ws, const Tab& editor, const editor::EditorEvent& event,
                     gui::Window* window, gui::Context<Orvane>& cx);

}  // namespace workspace
