// Elements: what a view's render returns each frame. Every element requests a layout
// node, then gets `prepaint(bounds)` and `paint(bounds)` through the frame's paint context
// (gui/paint_context.h). Custom elements implement the three phases themselves and may keep
// results for hit testing until the next frame.
//
// This header gathers every element: `div()` (elements/div.h), `text` and `StyledText`
// (elements/text.h), `svg` and `img` (elements/image.h), `canvas` (elements/canvas.h),
// `uniform_list` (elements/list.h), `deferred` and `anchored` (elements/overlay.h) and
// `with_animation` (elements/animation.h). Child views are embedded by their entity handle.
#pragma once

#include "gui/any_element.h"
#include "gui/elements/animation.h"
#include "gui/elements/canvas.h"
#include "gui/elements/div.h"
#include "gui/elements/image.h"
#include "gui/elements/list.h"
#include "gui/elements/overlay.h"
#include "gui/elements/scroll.h"
#include "gui/elements/text.h"
#include "gui/styled.h"
