// One project's square button in the side panel's rail: its icon or monogram, the
// active project marked, a green dot while it has uncommitted changes, its name (and
// change counts) as tooltip; a click makes it the active project.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "gui/element.h"

namespace workspace {

class Orvane;

// The button of project `index` (below the number of projects).
gui::AnyElement project_button(const Orvane& workspace, size_t index, gui::Context<Orvane>& cx);

// The first letter or digit of `name`, upper-cased (it may become several characters);
// the bullet "•" when the name has none.
std::string project_monogram(std::string_view name);

}  // namespace workspace
