// A repainted rectangle started from the backdrop of the fading layer over it
// (`BackdropStart`): the backdrop painted for the frame, or an earlier frame's painted
// again only where what lies under the layer changed, then copied into the window or blended
// with the layer's picture in one pass.
#include "gui/qt/backdrop_start.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "gui/qt/picture_blend.h"

namespace gui::qt {

namespace {

// A backdrop painted more often than this in one frame is given up until the next.
constexpr int kMostBackdropPaints = 2;

qint64 pixels_of(const QRect& r) {
  return qint64(r.width()) * r.height();
}

}  // namespace

BackdropStart::BackdropStart(const Scene& scene, const SceneLayers& layers, PictureCache& pictures,
                             DeferredBlend& deferred, const QRect& area, size_t first)
    : scene_(scene),
      layers_(layers),
      pictures_(pictures),
      deferred_(deferred),
      area_(area),
      area_bounds_(bounds(area)),
      first_(first) {}

size_t BackdropStart::paint(QPainter& target, QColor clear) {
  if (!layers_.fading()) return first_;
  auto* window = dynamic_cast<QImage*>(target.device());
  if (!window || window->devicePixelRatio() != 1 || !target.transform().isIdentity()) return first_;
  const int layer = first_pictured();
  if (layer < 0 || layers_.span(layer).first <= first_ || !layers_.extent(layer) ||
      !layer_chain(scene_, scene_.layers[layer].parent).empty())
    return first_;
  const QRect reach = reach_of(layer, *window);
  if (!reach.contains(area_) || !more_than_boxes_under(layer)) return first_;
  Backdrop& b = backdrop();
  if (!bring_up(b, layer, reach, clear, *window)) return first_;
  target.setClipping(false);
  target.setOpacity(1);
  ++paint_counts().backdrops;
  if (blend_over(target, *window, *b.image, layer)) return layers_.span(layer).last + 1;
  target.setCompositionMode(QPainter::CompositionMode_Source);
  target.drawImage(area_.topLeft(), *b.image, area_);
  target.setCompositionMode(QPainter::CompositionMode_SourceOver);
  return layers_.span(layer).first;
}

// The fading layer drawn from a picture whose primitives come first.
int BackdropStart::first_pictured() const {
  int layer = -1;
  for (size_t l = 0; l < layers_.size(); ++l)
    if (layers_.pictured(int(l)) &&
        (layer < 0 || layers_.span(int(l)).first < layers_.span(layer).first))
      layer = int(l);
  return layer;
}

// Where a fading layer may stand as it moves, in the window's pixels: what its picture
// holds. Taken around where it stands at rest, so that a later frame's layer there has the
// same reach.
QRect BackdropStart::reach_of(int layer, const QImage& window) const {
  const Point slide = scene_.layers[layer].fade->slide;
  const Point at = layer_offset(scene_, layer);
  const Bounds b = layers_.extent(layer)
                       ->offset({-at.x, -at.y})
                       .inset(-std::max(std::abs(slide.x), std::abs(slide.y)));
  return rect(b).toAlignedRect() & QRect(0, 0, window.width(), window.height());
}

// What under `layer` may change from one present of the frame to the next: the opacity and
// offset of the other layers, the icons under it that turn by themselves, and where the
// carets under it stand.
size_t BackdropStart::key_of(int layer, QColor clear, QImage::Format format) const {
  size_t key = std::hash<quint64>{}(clear.rgba64()) ^ size_t(format);
  const auto mix = [&](float v) { mix_hash(key, v); };
  for (size_t l = 0; l < scene_.layers.size(); ++l) {
    if (within(scene_, int(l), layer)) continue;
    const LayerNode& node = scene_.layers[l];
    for (float v : {node.opacity, node.offset.x, node.offset.y}) mix(v);
  }
  const size_t under = layers_.span(layer).first;
  for (size_t i : scene_.turning_icons()) {
    if (i >= under) break;
    const auto& svg = std::get<SvgPrim>(scene_.primitives[i].kind);
    for (float v : {svg.rotation, svg.scale}) mix(v);
  }
  for (size_t i = 0; i < under; ++i) {
    const Primitive& prim = scene_.primitives[i];
    if (prim.blinks_with == 0) continue;
    const Bounds b = painted_bounds(scene_, prim);
    for (float v :
         {float(i), scene_.hides(prim) ? 1.f : 0.f, b.left(), b.top(), b.size.width, b.size.height})
      mix(v);
  }
  return key;
}

// Whether what lies under `layer` in the area holds more than boxes: filling those again
// costs less than copying their pixels (a tab's reveal).
bool BackdropStart::more_than_boxes_under(int layer) const {
  for (size_t i = first_; i < layers_.span(layer).first; ++i) {
    const Primitive& prim = scene_.primitives[i];
    if (std::holds_alternative<Quad>(prim.kind) || prim.opacity <= 0 ||
        (prim.layer >= 0 && layers_.shows_nothing(prim.layer)) || scene_.hides(prim))
      continue;
    if (!painted_bounds(scene_, prim).intersect(area_bounds_).empty()) return true;
  }
  return false;
}

// Makes `b` the backdrop of `layer` for this frame, holding the area: an earlier frame's
// caught up, or painted now. False when it is not to be painted for this area (one much
// smaller than the layer, a caret's in it; a layer come to the end of its fade, which
// presents no more steps; one painted too often in this frame).
bool BackdropStart::bring_up(Backdrop& b, int layer, const QRect& reach, QColor clear,
                             const QImage& window) {
  const size_t key = key_of(layer, clear, window.format());
  if (b.serial != scene_.serial || b.layer != layer) {
    if (b.image && b.serial != scene_.serial && catch_up(b, reach, layer, clear, window)) {
      b.key = key;
    } else {
      drop_backdrop();
    }
    b.serial = scene_.serial;
    b.layer = layer;
  }
  if (b.image && b.key == key && b.pixels.contains(area_)) return true;
  const LayerNode& node = scene_.layers[layer];
  const bool ended = node.offset == Point{} && node.opacity == node.base;
  if (b.paints >= kMostBackdropPaints || ended || 2 * pixels_of(area_) < pixels_of(reach))
    return false;
  ++b.paints;
  paint_backdrop(b, reach, layer, clear, window);
  b.key = key;
  return true;
}

// Paints what lies under `layer` within `reach` into the backdrop's image, as the window's
// own rectangles are painted.
void BackdropStart::paint_backdrop(Backdrop& b, const QRect& reach, int layer, QColor clear,
                                   const QImage& window) {
  const QSize size(reach.right() + 1, reach.bottom() + 1);
  if (b.image && (b.image->width() < size.width() || b.image->height() < size.height()))
    layer_images().give(std::move(b.image));
  if (!b.image) b.image = layer_images().take(size, window.size(), window.format());
  b.image->setDevicePixelRatio(1);
  b.pixels = reach;
  b.clear = clear;
  b.format = window.format();
  if (!look_under(layer, reach, b.looks, b.held)) {
    b.looks.clear();
    b.held.clear();
  }
  paint_under(*b.image, {reach}, layer, clear);
}

// The look and painted bounds of each primitive under `layer` that paints in `reach`, and
// what they hold by address; false when a caret or a turning icon does, which change within
// a frame.
bool BackdropStart::look_under(int layer, const QRect& reach,
                               std::vector<std::pair<size_t, Bounds>>& looks,
                               std::vector<std::shared_ptr<const void>>& held) const {
  looks.clear();
  held.clear();
  const Bounds within = bounds(reach);
  for (size_t i = 0; i < layers_.span(layer).first; ++i) {
    const Primitive& prim = scene_.primitives[i];
    const Bounds painted = painted_bounds(scene_, prim);
    if (painted.intersect(within).empty()) continue;
    if (prim.blinks_with != 0 || prim.slide) return false;
    if (const auto* svg = std::get_if<SvgPrim>(&prim.kind); svg && svg->turn) return false;
    looks.emplace_back(primitive_look(scene_, prim), painted);
    hold_objects(prim, held);
  }
  return true;
}

// Brings the backdrop of an earlier frame up to this one, over the same pixels, by painting
// again only where what lies under `layer` changed; false when it cannot, or when that would
// be most of it.
bool BackdropStart::catch_up(Backdrop& b, const QRect& reach, int layer, QColor clear,
                             const QImage& window) {
  if (b.pixels != reach || b.clear != clear || b.format != window.format() || b.looks.empty())
    return false;
  std::vector<std::pair<size_t, Bounds>> looks;
  std::vector<std::shared_ptr<const void>> held;
  if (!look_under(layer, reach, looks, held)) return false;
  std::unordered_multimap<size_t, size_t> old;
  for (size_t i = 0; i < b.looks.size(); ++i) old.emplace(b.looks[i].first, i);
  std::vector<Bounds> changed;
  for (const auto& [look, painted] : looks) {
    auto it = old.find(look);
    if (it == old.end()) {
      changed.push_back(painted);
    } else {
      old.erase(it);
    }
  }
  for (const auto& [look, i] : old) changed.push_back(b.looks[i].second);
  std::vector<QRect> areas;
  qint64 pixels = 0;
  for (const Bounds& c : changed) {
    const QRect r = rect(c).toAlignedRect() & reach;
    if (r.isEmpty()) continue;
    areas.push_back(r);
    pixels += pixels_of(r);
  }
  if (2 * pixels > pixels_of(reach)) return false;
  paint_under(*b.image, areas, layer, clear);
  ++paint_counts().backdrops_caught_up;
  b.looks = std::move(looks);
  b.held = std::move(held);
  b.paints = 0;
  return true;
}

// Paints what lies under `layer` in `areas` of `image`, as the window would.
void BackdropStart::paint_under(QImage& image, std::vector<QRect> areas, int layer,
                                QColor clear) const {
  const size_t under = layers_.span(layer).first;
  if (thread_pool_avoided()) areas = in_unpooled_bands(areas);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  for (const QRect& area : areas) {
    const size_t cover = topmost_cover(scene_, area, under);
    if (cover == under) {
      p.setClipping(false);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillRect(area, clear);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    walk_scene(scene_, p, &area, cover < under ? cover : 0, std::nullopt, under);
  }
}

// Blends the picture of `layer` over its backdrop `under` straight into the area of
// `window`, and copies the backdrop where the picture holds nothing: one pass over the
// pixels where copying the backdrop and blending the picture over the copy took two. Only
// where the picture lands on whole pixels inside one rectangular clip, as Qt's own blend
// would paint it there.
bool BackdropStart::blend_over(QPainter& target, QImage& window, const QImage& under, int layer) {
  if (under.format() != window.format() || !blends_like_qt(window.format())) return false;
  const LayerPicture* picture = pictures_.picture_of(layer);
  if (!picture) return false;
  const Point moved = layer_offset(scene_, layer) - picture->drawn_at;
  const std::optional<QPoint> at = whole_corner(*picture, moved);
  if (!at) return false;
  // The clip the picture would be composited under.
  target.setTransform(QTransform::fromTranslate(moved.x, moved.y));
  const int outer = layers_.span(layer).outer_clip;
  const uint64_t kept = clips_that_cut(scene_, outer, picture->bounds.offset(moved));
  const std::optional<QRect> clip = apply_clip(target, scene_, outer, &area_, kept, moved);
  target.setTransform(QTransform());
  target.setClipping(false);
  if (!clip) return false;
  const QRect area = area_ & window.rect() & under.rect();
  if (area != area_) return false;
  const LayerNode& node = scene_.layers[layer];
  ++paint_counts().picture_blends;
  ++paint_counts().backdrop_blends;
  deferred_.hold(BlendOverRows{.picture = picture,
                               .window = &window,
                               .under = &under,
                               .at = *at,
                               .area = area,
                               .box = *clip & area,
                               .alpha = blend_alpha(node.opaque() ? 1 : node.opacity)},
                 true);
  return true;
}

}  // namespace gui::qt
