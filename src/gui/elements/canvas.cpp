/*
 * Makes a canvas from its two callbacks and lays it out as a node without children.
 */
#include "gui/elements/canvas.h"

#include "gui/paint_context.h"

namespace gui {

// ---- canvas ----

Canvas canvas(Canvas::PrepaintFn prepaint, Canvas::PaintFn paint) {
  return Canvas(std::move(prepaint), std::move(paint));
}

LayoutId Canvas::request_layout(PaintContext& cx, App&) {
  return cx.layout_engine().add(style_.layout);
}

}  // namespace gui
