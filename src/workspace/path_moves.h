// How the window follows an entry that moved or went on disk: the editors, the projects'
// roots and terminals, the saved groups, the opened folders and the explorer's selection
// and clipboard. Any feature that moves or removes files calls these.
#pragma once

#include <filesystem>

#include "gui/forward.h"

namespace workspace {

class Orvane;

// After `from` became `to` on disk: tabs, opened folders, the selection and the
// explorer clipboard follow.
void retarget_open_paths(Orvane& ws, const std::filesystem::path& from,
                         const std::filesystem::path& to, gui::Context<Orvane>& cx);
// Closes, without asking, the editor tabs of files at or under a path that is gone.
void close_editors_under(Orvane& ws, const std::filesystem::path& path, gui::Window& window,
                         gui::Context<Orvane>& cx);
// After `path` went: its editors close unasked, projects inside it go.
void forget_removed_path(Orvane& ws, const std::filesystem::path& path, gui::Window& window,
                         gui::Context<Orvane>& cx);

}  // namespace workspace
