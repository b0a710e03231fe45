// What the whole window is at the moment, read from the root: the projects, the active
// project and tab, the projects' roots and tabs, the editors not saved, which panels are
// open and the active repository's changes. A file that only reads these and calls the
// features' operations needs no orvane.h.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "editor/forward.h"
#include "gui/entity.h"
#include "gui/forward.h"

namespace workspace {

class Orvane;
class Project;
struct GitChanges;
using Tab = gui::Entity<editor::Editor>;

// The projects in list order.
const std::vector<Project>& projects(const Orvane& ws);
// The active project's record and its active tab, if any.
const Project* active(const Orvane& ws);
Project* active(Orvane& ws);
std::optional<Tab> active_editor(const Orvane& ws);
// The roots of the projects in list order.
std::vector<std::filesystem::path> project_roots(const Orvane& ws);
// Every tab of every project, in project and tab order.
std::vector<Tab> all_tabs(const Orvane& ws);
// The modified editors of every project, in project and tab order.
std::vector<Tab> modified_editors(const Orvane& ws, const gui::App& app);
// The first command-line argument the window was made with.
const std::optional<std::filesystem::path>& initial_path(const Orvane& ws);
const gui::FocusHandle& focus_handle(const Orvane& ws);
// Whether the side panel, the assistant, the terminal and the settings modal are open.
bool workspace_open(const Orvane& ws);
bool assistant_open(const Orvane& ws);
bool terminal_open(const Orvane& ws);
bool settings_open(const Orvane& ws);
// The active repository's changed files as its last git refresh read them.
const GitChanges& git_changes(const Orvane& ws);

}  // namespace workspace
