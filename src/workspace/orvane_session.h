// The window's session and state files: session.json restored when the window is made
// and written when it changed, the saved groups, and what could not be written, tried
// again and said (defined in orvane_session.cpp).
#pragma once

#include <string>
#include <vector>

#include "gui/forward.h"

namespace workspace {

class Orvane;
class Project;

// Writes session.json when the snapshot differs from the last one written; true when
// it wrote.
bool save_session(Orvane& ws, const gui::App& app);
// Writes the project's saved groups. A failure is said once, and the session loop
// writes the groups again until a write works: what the sidebar shows is kept.
void save_saved_groups(Orvane& ws, Project& p, gui::Context<Orvane>& cx);
// The session loop's second chance for what could not be written, and its word on a
// session that could not be.
void retry_state_writes(Orvane& ws, gui::Context<Orvane>& cx);
// Before the window closes: every state file not yet written is written once more, and
// the sentences of those that still are not ("Couldn't save …: reason"), each once.
std::vector<std::string> unwritten_state(Orvane& ws, gui::Context<Orvane>& cx);
// Says in a dialog that a state file could not be written ("Couldn't save …: reason").
void report_state_failure(Orvane& ws, const std::string& sentence, gui::Context<Orvane>& cx);
// Says once where each state file of the settings folder that could not be read went
// when it was set aside (by any thread since the last time).
void report_set_asides(Orvane& ws, gui::Context<Orvane>& cx);
// The session file's projects, tabs, zoom and panel flags, once the window is made.
void restore_session(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// The command line's path: a folder becomes the active project, a file opens in the
// project with the deepest root holding it.
void open_start_path(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace
