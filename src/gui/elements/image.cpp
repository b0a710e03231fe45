/*
 * Draws pictures by asking the application's image cache for content and handing primitives to the
 * paint context. An Svg fetches its document while painting. An Img looks its picture up in
 * request_layout, and that result decides whether the later passes work on the picture or on the
 * fallback element. Both depend on paint being asked again, since cached content may not be there
 * in the first frame.
 */
#include "gui/elements/image.h"

#include "gui/elements/animation.h"
#include "gui/image_cache.h"
#include "gui/paint_context.h"

namespace gui {

// ---- svg ----

Svg svg() {
  return Svg();
}

LayoutId Svg::request_layout(PaintContext& cx, App&) {
  return cx.layout_engine().add(style_.layout);
}

void Svg::paint(Bounds bounds, PaintContext& cx, App& app) {
  auto doc = app.image_cache().svg(path_.str(), file_, app);
  if (!doc.bytes) return;
  TextStyle ts = cx.text_style();
  if (style_.text.color) ts.color = *style_.text.color;
  SvgPrim prim{std::move(doc.key), std::move(doc.bytes), bounds,
               ts.color,           transform_.rotation,  transform_.scale};
  // The moment's rotation and scale replace those of the fixed transformation.
  if (turn_) {
    prim.turn = *turn_;
    prim.turn->start = animation_start(cx, turn_id_);
    const Instant now = app.now();
    prim.rotation = prim.turn->rotation(now);
    prim.scale = prim.turn->scale(now);
  }
  cx.paint_svg(std::move(prim));
}

// ---- img ----

Img img(ImageSource source) {
  return Img(std::move(source));
}

Bounds fit_image(Size image, Bounds b, ObjectFit fit) {
  // An image without area would divide by zero below, so it gets the whole box.
  if (image.width <= 0 || image.height <= 0) return b;
  // For a 200x100 image in a 100x100 box, sx is 0.5 and sy is 1: Contain gives 100x50 set 25 down,
  // Cover gives 200x100 starting 50 left of the box.
  float sx = b.size.width / image.width, sy = b.size.height / image.height;
  float scale = 1;
  switch (fit) {
    case ObjectFit::Fill:
      return b;
    case ObjectFit::Contain:
      scale = std::min(sx, sy);
      break;
    case ObjectFit::Cover:
      scale = std::max(sx, sy);
      break;
    case ObjectFit::ScaleDown:
      scale = std::min({sx, sy, 1.f});
      break;
    case ObjectFit::None:
      scale = 1;
      break;
  }
  Size s{image.width * scale, image.height * scale};
  return {{b.left() + (b.size.width - s.width) / 2, b.top() + (b.size.height - s.height) / 2}, s};
}

LayoutId Img::request_layout(PaintContext& cx, App& app) {
  image_ = app.image_cache().image(source_, cx.window(), app);
  // The decoded picture arrives without a notify: a cached view must not replay the fallback.
  if (!image_) cx.draw_uncached();
  if (!image_ && fallback_) {
    fallback_el_ = fallback_();
    // The fallback's layout node stands in for this element's, so style_.layout has no say here.
    return fallback_el_.request_layout(cx, app);
  }
  return cx.layout_engine().add(style_.layout);
}

void Img::prepaint(Bounds bounds, PaintContext& cx, App& app) {
  if (fallback_el_) fallback_el_.prepaint_at(bounds.origin, cx, app);
}

void Img::paint(Bounds bounds, PaintContext& cx, App& app) {
  // Asked while the fallback shows too, so that the decode knows the size to build.
  FittedImage shown = app.image_cache().fitted(source_, bounds.size, cx.window().scale_factor(),
                                               fit_, cx.window(), app);
  if (fallback_el_) {
    fallback_el_.paint(cx, app);
    return;
  }
  if (!image_) return;
  // The copy arrives without a notify, like the decoded picture.
  if (!shown.settled) cx.draw_uncached();
  if (!shown.image) shown.image = image_;
  // Measured from the decoded picture, so the target is the same whether the fitted copy or the
  // full picture is drawn.
  Bounds target = fit_image({static_cast<float>(image_->width), static_cast<float>(image_->height)},
                            bounds, fit_);
  // Cover and None can give a target larger than the box; the clip cuts it off and rounds the
  // corners.
  cx.push_clip(bounds, detail::resolve_radii(style_.radii, bounds, cx.rem_size()));
  cx.paint_image(ImagePrim{std::move(shown.image), target, {}});
  cx.pop_clip();
}

}  // namespace gui
