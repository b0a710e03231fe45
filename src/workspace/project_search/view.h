// The Search view of the workspace side panel: the query row with its replace toggle, the
// replace row that eases open under it, and the results (or a sentence saying why there
// are none). It draws the search's state and hands the clicks to its operations
// (project_search/root.h).
#pragma once

#include "gui/element.h"

namespace workspace {
class Orvane;
}

namespace workspace::project_search {

gui::AnyElement render_search_view(const Orvane& ws, gui::Context<Orvane>& cx);

}  // namespace workspace::project_search
