// The look shared by the rows of the explorer's tree and of its Saved section.
#pragma once

#include "gui/element.h"

namespace workspace::explorer {

// A row 1.5 rem high, its items in a line, `padding_left` rems in; the caller adds the
// highlight or the hover.
gui::Div row_base(gui::ElementId id, float padding_left);

}  // namespace workspace::explorer
