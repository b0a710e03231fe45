// The container popups and menus put their content in: rounded, clipped, a faint white
// border, a near-black background and one deep drop shadow; and the holder of a popup
// that opens beside its menu; the search row that heads a popup's list.
#pragma once

#include "gui/element.h"

namespace ui::popup {

// The surface with corners of `radius` pixels (scaled with the rem size).
gui::Div surface(float radius);
// The surface with corners of `radius` as given: a length that keeps its pixels when the
// rem size changes.
gui::Div surface_with(gui::Length radius);

// A pill that floats over content: 1.625 rem high, round ends, a faint edge, a dark
// ground that lets a little show through, small secondary text on one row.
gui::Div pill(gui::ElementId id);

// The holder of a popup that opens beside the menu holding it, placed absolutely by the
// caller: the menu's clipped surface neither cuts it off nor hides it from the pointer,
// and what lies under it gets no hover or presses.
gui::Div beside();

// A magnifier and `field` on one row `height` rem tall, `padding` rem in from each side,
// over a faint line: the filter above a popup's list. `field` sizes itself in the row.
gui::Div search_header(float height, float padding, gui::AnyElement field);

}  // namespace ui::popup
