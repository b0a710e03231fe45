// The root view's refreshes of what it derives from the disk and from git (defined in
// orvane_refresh.cpp): each project's git summary and change markers, read in the
// background one at a time per root, the listings, editors and searches read again after
// outside changes, and what follows in the other views when the git panel reads the
// active repository.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "editor/forward.h"
#include "gui/forward.h"

namespace workspace {

class Orvane;
using Tab = gui::Entity<editor::Editor>;
struct ChangedListing;
struct GitRefresh;
struct RepositoryProbe;

// After an editor wrote its file: its folder is listed again, its project's git
// state read again.
void refresh_git_for_editor(Orvane& ws, const Tab& editor, gui::Context<Orvane>& cx);
// Everything may have changed on disk.
void refresh_projects(Orvane& ws, gui::Context<Orvane>& cx);
// Files changed behind the editors and the servers (a git operation): unmodified editors
// reload, and the servers hear of the files that changed.
void reload_editors_from_disk(Orvane& ws, gui::Context<Orvane>& cx);
// Reads the git state of the project at `root` in the background; one read runs at a time
// per root, and one asked for meanwhile runs after it.
void start_git_refresh(Orvane& ws, const std::filesystem::path& root, gui::Context<Orvane>& cx);
// A project's git state came back; older than one applied already, it is dropped.
void apply_git_refresh(Orvane& ws, GitRefresh result, gui::Context<Orvane>& cx);
// Reads the active project's repository again: its git summary and the git panel's data.
void refresh_active_git(Orvane& ws, gui::Context<Orvane>& cx);
// What the periodic pass reads of the active repository now: its Changes signature while
// a Changes view is shown, its HEAD signature while the history is shown; none when
// neither is.
std::optional<RepositoryProbe> repository_probe(const Orvane& ws);
// A pass found the repository moved: the views that show what moved read it again.
void take_repository_probe(Orvane& ws, RepositoryProbe probe, gui::Context<Orvane>& cx);
// Folders of the tree that another program changed, listed again in the background:
// their listings are kept and the tree and the git state follow.
void take_relisted(Orvane& ws, std::vector<ChangedListing> listings, gui::Context<Orvane>& cx);

}  // namespace workspace
