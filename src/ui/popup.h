// The container popups and menus put their content in: rounded, clipped, a faint white
// border, a near-black background and one deep drop shadow.
#pragma once

#include "gui/element.h"

namespace popup {

// The surface with corners of `radius` pixels (scaled with the rem size).
gui::Div surface(float radius);

}  // namespace popup
