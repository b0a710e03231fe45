/*
 * Deferral hands the child over in prepaint and keeps only a ticket for paint; anchoring waits
 * until prepaint to lay out its child, since the corner shift and the clamping need its size.
 */
#include "gui/elements/overlay.h"

#include <algorithm>

#include "gui/paint_context.h"

namespace gui {

// ---- deferred and anchored ----

LayoutId Deferred::request_layout(PaintContext& cx, App& app) {
  return child_.request_layout(cx, app);
}

void Deferred::prepaint(Bounds bounds, PaintContext& cx, App&) {
  ticket_ = cx.defer_draw(std::move(child_), priority_, bounds.origin);
}

void Deferred::paint(Bounds, PaintContext& cx, App&) {
  cx.place_deferred(ticket_);
}

Point anchored_origin(Point at, Corner corner, Size size, Size cx, float margin) {
  Point o = at;
  if (corner == Corner::TopRight || corner == Corner::BottomRight) o.x -= size.width;
  if (corner == Corner::BottomLeft || corner == Corner::BottomRight) o.y -= size.height;
  // The lower bound is applied last, so a box too big for the viewport keeps its left and top
  // edges at the margin. With width 800, margin 8 and a box 200 wide, x 700 becomes 592.
  o.x = std::max(margin, std::min(o.x, cx.width - margin - size.width));
  o.y = std::max(margin, std::min(o.y, cx.height - margin - size.height));
  return o;
}

LayoutId Anchored::request_layout(PaintContext& cx, App&) {
  LayoutStyle s;
  // Out of the flow, so the popup takes no room among its siblings.
  s.position = Position::Absolute;
  return cx.layout_engine().add(s);
}

void Anchored::prepaint(Bounds bounds, PaintContext& cx, App& app) {
  if (!child_) return;
  Size vp = cx.viewport_size();
  // Sized to its content: a popup is as wide as what it holds, not as the cx.
  LayoutId id = child_.request_layout(cx, app);
  cx.layout_engine().compute_sized(id, std::nullopt, std::nullopt, vp);
  Size size = cx.layout_engine().bounds(child_.layout_id()).size;
  child_.prepaint_at(anchored_origin(position_.value_or(bounds.origin), corner_, size, vp), cx,
                     app);
}

void Anchored::paint(Bounds, PaintContext& cx, App& app) {
  if (child_) child_.paint(cx, app);
}

}  // namespace gui
