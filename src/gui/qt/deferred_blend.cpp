// The box under a fading layer's picture (`find_box_under_picture`), and a picture's blend
// held back for the display server with the filling of that box (`DeferredBlend`).
#include "gui/qt/deferred_blend.h"

#include <QRegion>
#include <algorithm>
#include <cmath>
#include <utility>

namespace gui::qt {

// For the first fading layer that passes the checks, walks back through what is painted under it;
// the first visible primitive that touches the layer's reach settles the answer.
std::optional<BoxUnderPicture> find_box_under_picture(const Scene& scene, const SceneLayers& layers,
                                                      size_t first, const QRect* area,
                                                      const QPainter& target) {
  // Scene coordinates are used as window pixels below, which holds only at a ratio of 1 with no
  // transform.
  if (target.device()->devicePixelRatioF() != 1 || !target.transform().isIdentity())
    return std::nullopt;
  for (size_t l = 0; l < layers.size(); ++l) {
    const int layer = int(l);
    if (!layers.pictured(layer) || layers.shows_nothing(layer) ||
        layers.span(layer).first <= first || !layers.extent(layer))
      continue;
    if (!layer_chain(scene, scene.layers[l].parent).empty()) continue;
    // What the layer may cover as it moves.
    const Point slide = scene.layers[l].fade->slide;
    // A negative inset grows the extent on every side by the larger part of the slide: a slide of
    // (0, -12) adds 12 all round.
    Bounds reach = layers.extent(layer)->inset(-std::max(std::abs(slide.x), std::abs(slide.y)));
    if (area) reach = reach.intersect(bounds(*area));
    if (reach.empty()) continue;
    // Runs from the primitive just under the layer down to `first` itself: with `first` 3 and a
    // span starting at 7, it visits 6, 5, 4, 3.
    for (size_t i = layers.span(layer).first; i-- > first;) {
      const Primitive& prim = scene.primitives[i];
      if (prim.opacity <= 0 || (prim.layer >= 0 && layers.shows_nothing(prim.layer)) ||
          scene.hides(prim))
        continue;
      if (painted_bounds(scene, prim).intersect(reach).empty()) continue;
      Bounds cover = opaque_cover(scene, prim);
      if (area) cover = cover.intersect(bounds(*area));
      if (!cover.empty() && layers.pictured_around(prim.layer) < 0)
        return BoxUnderPicture{i, rect(cover).toAlignedRect(), layer};
      // Whatever was painted here lies between the picture and any box further down, so the search
      // ends.
      return std::nullopt;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

void DeferredBlend::hold(const BlendOverRows& blend, bool may_offload) {
  blend_ = blend;
  // With no offload list a blend never stays held, which is why `finish` can use `offload_`
  // unchecked.
  if (!offload_ || !may_offload) blend_now();
}

void DeferredBlend::hold_over_box(BlendOverRows blend, bool with_box, bool may_offload) {
  if (with_box) {
    // With a fill 100 high and a blend box over its top 60, the lower 40 are filled here and the
    // 60 travel with the blend.
    for (const QRect& part : QRegion(fill_).subtracted(blend.box))
      fill_pixels(*blend.window, part, fill_colour_);
    // Emptying `fill_` keeps `fill_now` from painting over the blended picture later.
    blend.fill = std::exchange(fill_, {}) & blend.box;
  }
  blend.fill_colour = fill_colour_;
  hold(blend, may_offload);
}

void DeferredBlend::before_painting(const Scene& scene, const Primitive& prim,
                                    const Bounds& shown) {
  if (blend_ && !beside_blend(*blend_, rect(shown).toAlignedRect(), opaque_cover(scene, prim)))
    blend_now();
}

void DeferredBlend::blend_now() {
  if (!blend_) return;
  const BlendOverRows b = *std::exchange(blend_, std::nullopt);
  // The fill comes first, as the picture is blended over these pixels.
  fill_pixels(*b.window, b.fill, b.fill_colour);
  paint_counts().blended_pixels +=
      b.under ? blend_over_rows(*b.picture, *b.window, *b.under, b.at, b.area, b.box, b.alpha)
              : blend_stretches(*b.picture, *b.window, b.at, b.box, b.alpha);
}

void DeferredBlend::hold_fill(QImage& window, const QRect& pixels, QRgb colour) {
  fill_window_ = &window;
  fill_ = pixels;
  fill_colour_ = colour;
}

void DeferredBlend::fill_before(const Bounds& shown) {
  // Any overlap fills all the held pixels, not just the shared part.
  if (!fill_.isEmpty() && !shown.intersect(bounds(fill_)).empty()) fill_now();
}

void DeferredBlend::fill_now() {
  if (fill_.isEmpty()) return;
  fill_pixels(*fill_window_, std::exchange(fill_, {}), fill_colour_);
}

void DeferredBlend::finish() {
  if (blend_)
    offload_->push_back(server_blend(*std::exchange(blend_, std::nullopt), backdrop().pixels));
  // Does nothing if a blend already took the fill.
  fill_now();
}

}  // namespace gui::qt
