// The assistant panel's operations over the root view: making it, telling it the active
// project, showing or hiding it, and whether it holds the keyboard (defined in
// assistant/root.cpp). The features whose row of the feature table names the assistant,
// and the files of workspace/, call them.
#pragma once

#include "gui/forward.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::assistant {

void sync_assistant_project(Orvane& ws, gui::App& app);
// Makes the assistant panel and listens to what it asks of the workspace.
void new_assistant_panel(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
void toggle_assistant(Orvane& ws, gui::Context<Orvane>& cx);
// Whether the keyboard focus is in one of the assistant panel's inputs.
bool assistant_has_focus(const Orvane& ws, const gui::Window& window, const gui::App& app);

}  // namespace workspace::assistant
