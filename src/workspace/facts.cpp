/*
 * Answers questions about the window straight from the root view's fields, keeping no state of its
 * own. Functions returning a reference or pointer hand out the root's own data, so a Project
 * pointer must not be held across a change to the project list. Those returning a vector build a
 * new one on each call.
 */
#include "workspace/facts.h"

#include "editor/facts.h"
#include "workspace/orvane.h"

namespace workspace {

namespace fs = std::filesystem;

const std::vector<Project>& projects(const Orvane& ws) {
  return ws.projects;
}

const Project* active(const Orvane& ws) {
  // The index is checked as well as its presence: with two projects, an index of 2 gives null.
  if (!ws.active_project || *ws.active_project >= ws.projects.size()) return nullptr;
  return &ws.projects[*ws.active_project];
}

Project* active(Orvane& ws) {
  // Casting const away is sound because the caller's ws is not const; the bounds check stays in
  // one place.
  return const_cast<Project*>(active(static_cast<const Orvane&>(ws)));
}

// Empty both without an active project and when that project has no active tab.
std::optional<Tab> active_editor(const Orvane& ws) {
  const Project* p = active(ws);
  return p ? p->active() : std::nullopt;
}

std::vector<fs::path> project_roots(const Orvane& ws) {
  std::vector<fs::path> roots;
  roots.reserve(ws.projects.size());
  for (const Project& p : ws.projects) roots.push_back(p.root);
  return roots;
}

std::vector<Tab> all_tabs(const Orvane& ws) {
  std::vector<Tab> tabs;
  for (const Project& p : ws.projects) tabs.insert(tabs.end(), p.tabs.begin(), p.tabs.end());
  return tabs;
}

std::vector<Tab> modified_editors(const Orvane& ws, const gui::App& app) {
  std::vector<Tab> out;
  for (const Project& p : ws.projects)
    for (const Tab& t : p.tabs)
      if (editor::is_modified(t.read(app))) out.push_back(t);
  return out;
}

const std::optional<fs::path>& initial_path(const Orvane& ws) {
  return ws.initial_path;
}

const gui::FocusHandle& focus_handle(const Orvane& ws) {
  return ws.focus;
}

bool workspace_open(const Orvane& ws) {
  return ws.workspace_open;
}

bool assistant_open(const Orvane& ws) {
  return ws.assistant_open;
}

bool terminal_open(const Orvane& ws) {
  return ws.terminal_open;
}

bool settings_open(const Orvane& ws) {
  return ws.settings_open;
}

const GitChanges& git_changes(const Orvane& ws) {
  return ws.git_changes;
}

}  // namespace workspace
