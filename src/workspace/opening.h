// Opening a path in an editor tab, the one way every feature opens a file (defined in
// opening.cpp).
#pragma once

#include <filesystem>
#include <optional>

#include "editor/forward.h"
#include "gui/forward.h"

namespace workspace {

class Orvane;
using Tab = gui::Entity<editor::Editor>;

// Opens `path` in the project with the deepest root holding it, or activates its tab.
std::optional<Tab> open_path(Orvane& ws, std::filesystem::path path, gui::Window& window,
                             gui::Context<Orvane>& cx);

}  // namespace workspace
