// The walk of a scene (`SceneWalk`): its primitives in paint order, each painted under its
// clips through the layers open above the window's painter (`LayerStack`): a translucent
// layer through an offscreen image or straight at its opacity, a fading layer from its
// picture (picture_cache.h), what lies under that from its backdrop (backdrop_start.h),
// and a picture's blend held back for the display server (deferred_blend.h).
#include <QImage>
#include <algorithm>
#include <memory>
#include <utility>

#include "gui/qt/backdrop_start.h"
#include "gui/qt/deferred_blend.h"
#include "gui/qt/painting.h"
#include "gui/qt/picture_blend.h"
#include "gui/qt/picture_cache.h"
#include "gui/qt/scene_layers.h"
#include "gui/qt/text_layout.h"
#include "gui/spare.h"

namespace gui::qt {

namespace {

// The layers open as a walk paints, from the painter it was given at the bottom: each an
// offscreen image of the part of the window it paints, with its painter, drawn into the one
// below at its opacity when it closes. The list is kept for the next walk on this thread.
class LayerStack {
 public:
  // Over `target`, the painter of the window or of `root`'s picture; with `area`, only the
  // repainted rectangle of each layer is held.
  LayerStack(const Scene& scene, const SceneLayers& layers, QPainter& target, int root,
             const QRect* area)
      : scene_(scene), layers_(layers), root_(root), area_(area) {
    levels_->push_back({root, nullptr, &target, nullptr, {}, {}, target.transform()});
  }

  // Closes the layers `layer` is not in and opens those it is in; whether it opened or
  // closed any, which leaves the painters as no primitive set them.
  bool enter(int layer) {
    auto chain = layer_chain(scene_, layer, root_);
    std::erase_if(chain, [&](int l) { return layers_.straight(l); });
    std::vector<Level>& levels = *levels_;
    size_t keep = 0;
    while (keep + 1 < levels.size() && keep < chain.size() && levels[keep + 1].layer == chain[keep])
      ++keep;
    const bool changed = levels.size() != keep + 1 || keep != chain.size();
    while (levels.size() > keep + 1) close_top();
    for (size_t i = keep; i < chain.size(); ++i) open(chain[i]);
    return changed;
  }

  // The innermost layer's painter, and its transform before it moves a fading layer's
  // primitives.
  QPainter& painter() const { return *levels_->back().painter; }
  const QTransform& base() const { return levels_->back().base; }
  // Whether no layer is open over the painter the walk was given, which is unmoved.
  bool at_bottom_unmoved() const {
    return levels_->size() == 1 && levels_->front().base.isIdentity();
  }

 private:
  struct Level {
    int layer;
    std::unique_ptr<QImage> image;
    QPainter* painter;
    std::unique_ptr<QPainter> owned;
    QPointF origin;   // of the image in window coordinates
    QSize used;       // the image's pixels that hold the layer, from its corner
    QTransform base;  // the painter's, before it moves a fading layer's primitives
  };

  void open(int layer) {
    // The window's device: an outer layer's image covers only a part of it.
    QPaintDevice* device = levels_->front().painter->device();
    const qreal dpr = device->devicePixelRatioF();
    // The layer's area in whole device pixels of the window, so nothing is resampled.
    const QRect window(0, 0, device->width(), device->height());
    QRect area = window;
    if (const auto& e = layers_.extent(layer))
      area = QRectF(e->left() * dpr, e->top() * dpr, e->size.width * dpr, e->size.height * dpr)
                 .toAlignedRect()
                 .intersected(window);
    // Only the repainted rectangle of it is composited: the image need hold no more.
    if (area_)
      area &=
          QRectF(area_->x() * dpr, area_->y() * dpr, area_->width() * dpr, area_->height() * dpr)
              .toAlignedRect();
    if (area.isEmpty()) area = QRect(0, 0, 1, 1);
    auto image = layer_images().take(area.size(), window.size());
    image->setDevicePixelRatio(dpr);
    clear_used(*image, area.size());
    auto painter = std::make_unique<QPainter>(image.get());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // Primitives stay in window coordinates: the image starts at `area`'s corner.
    const QPointF origin(area.left() / dpr, area.top() / dpr);
    painter->translate(-origin);
    QPainter* raw = painter.get();
    const QTransform base = raw->transform();
    levels_->push_back(
        {layer, std::move(image), raw, std::move(painter), origin, area.size(), base});
  }

  void close_top() {
    Level top = std::move(levels_->back());
    levels_->pop_back();
    top.owned->end();
    QPainter& parent = *levels_->back().painter;
    parent.setTransform(levels_->back().base);
    parent.setClipping(false);
    if (area_) parent.setClipRect(*area_);
    parent.setOpacity(scene_.layers[top.layer].opacity);
    const qreal dpr = top.image->devicePixelRatio();
    const QRectF source(QPointF(0, 0), QSizeF(top.used));
    parent.drawImage(QRectF(top.origin, source.size() / dpr), *top.image, source);
    layer_images().give(std::move(top.image));
  }

  const Scene& scene_;
  const SceneLayers& layers_;
  int root_;
  const QRect* area_;
  Spare<std::vector<Level>> levels_;
};

// What a walk last set on a painter for a primitive, set again only where it changes.
struct PainterSetting {
  const QPainter* painter = nullptr;  // none: nothing known
  int clip = -2;
  uint64_t kept = 0;  // the clips of the chain that cut (clips_that_cut)
  Point moved;
  std::optional<QRect> pixels;  // what the clip lets through, when it is one rectangle
};

// Paints the primitives of a scene from `first` to `end` into a painter, those touching
// `area` when one is given, in paint order.
class SceneWalk {
 public:
  // The window's walk. With `clear`, what no opaque box covers in the window, what lies
  // under a fading layer may come from its backdrop; with `offload`, a fading layer's blend
  // that nothing paints over is left to the display server.
  SceneWalk(const Scene& scene, QPainter& target, const QRect* area, size_t first,
            std::optional<QColor> clear, size_t end, std::vector<ServerBlend>* offload)
      : scene_(scene),
        area_(area),
        first_(first),
        end_(std::min(end, scene.primitives.size())),
        layers_(scene, true),
        stack_(scene, layers_, target, -1, area),
        pictures_(scene, layers_, *target.device()),
        deferred_(offload) {
    if (area) area_bounds_ = bounds(*area);
    if (clear && area && end_ == scene.primitives.size())
      first_ =
          BackdropStart(scene_, layers_, pictures_, deferred_, *area, first_).paint(target, *clear);
    box_under_ = find_box_under_picture(scene_, layers_, first_, area_, target);
  }

  // The walk of what `layer` holds, the primitives [first, end), into `target` as they
  // stand in the window, without the layer's opacity and without the clips from `stop`
  // out, which lie around the layer: the layer's picture. With `area`, only what touches
  // it.
  SceneWalk(const Scene& scene, QPainter& target, int layer, size_t first, size_t end, int stop,
            const QRect* area)
      : scene_(scene),
        area_(area),
        first_(first),
        end_(end),
        root_(layer),
        stop_clip_(stop),
        layers_(scene, false),
        stack_(scene, layers_, target, layer, area),
        pictures_(scene, layers_, *target.device()),
        deferred_(nullptr) {
    if (area) area_bounds_ = bounds(*area);
  }

  void run() {
    for (size_t i = first_; i < end_; ++i) {
      const Primitive& prim = scene_.primitives[i];
      if (prim.opacity <= 0 || (prim.layer >= 0 && layers_.shows_nothing(prim.layer)) ||
          scene_.hides(prim))
        continue;
      // Most primitives sit in clips away from a small area: passed over before their own
      // bounds are worked out.
      if (area_ && prim.clip >= 0 &&
          placed(scene_, scene_.clips[prim.clip]).bounds.intersect(area_bounds_).empty())
        continue;
      const Bounds painted = painted_bounds(scene_, prim);
      // What it paints inside the repainted rectangle, whose clip holds the rest.
      const Bounds shown = area_ ? painted.intersect(area_bounds_) : painted;
      if (shown.empty() && area_) continue;
      deferred_.before_painting(scene_, prim, shown);
      // A fading layer's picture stands for all it holds.
      const int pictured = layers_.pictured_around(prim.layer);
      if (pictured != (box_under_ ? box_under_->layer : -1)) deferred_.fill_before(shown);
      if (pictured >= 0) {
        composite_picture(pictured);
        i = layers_.span(pictured).last;
        continue;
      }
      paint(i, painted, shown);
    }
    deferred_.finish();
    if (stack_.enter(root_)) setting_.painter = nullptr;
    QPainter& p = stack_.painter();
    p.setTransform(stack_.base());
    p.setOpacity(1);
    p.setClipping(false);
  }

 private:
  // Paints primitive `i` of `painted` bounds, `shown` of them within the repainted rectangle.
  void paint(size_t i, const Bounds& painted, const Bounds& shown) {
    const Primitive& prim = scene_.primitives[i];
    if (stack_.enter(prim.layer)) setting_.painter = nullptr;
    QPainter& p = stack_.painter();
    // A rounded clip whose corners miss the repainted part is left out there (a card's row
    // repainted under a caret), as for a primitive that misses them whole.
    const uint64_t kept = clips_that_cut(scene_, prim.clip, shown, stop_clip_);
    // A fading layer moves what it holds: the painter paints it moved.
    const Point moved = layer_offset(scene_, prim.layer);
    PainterSetting& s = setting_;
    if (&p != s.painter || prim.clip != s.clip || kept != s.kept || moved != s.moved) {
      if (&p != s.painter || moved != s.moved)
        p.setTransform(QTransform::fromTranslate(moved.x, moved.y) * stack_.base());
      s = {&p, prim.clip, kept, moved, apply_clip(p, scene_, prim.clip, area_, kept, moved)};
    }
    p.setOpacity(prim.layer >= 0 ? prim.opacity * layers_.straight_opacity(prim.layer, root_)
                                 : prim.opacity);
    // The box under a fading layer's picture, and the boxes before it filled around it.
    if (box_under_ && i == box_under_->primitive && defer_box_under(p, prim, painted)) {
      // Left to the display server, or filled before what is painted over it.
    } else if (box_under_ && i < box_under_->primitive &&
               fill_around(p, scene_, prim, painted, box_under_->covered)) {
      ++paint_counts().boxes_around_pictures;
    } else {
      paint_primitive(p, prim, s.pixels ? &*s.pixels : nullptr, shown != painted);
    }
    ++paint_counts().primitives;
    // What a caret's blink or slide paints again in a layer's picture is the caret's.
    if (root_ >= 0 && area_) {
      ++paint_counts().caret_primitives;
    } else if (layers_.in_fade(prim.layer)) {
      ++paint_counts().faded_primitives;
    }
  }

  // Draws the picture of `layer` where the layer now stands, at its opacity, inside the
  // clips around it.
  void composite_picture(int layer) {
    const LayerPicture* picture = pictures_.picture_of(layer);
    if (!picture) return;
    stack_.enter(scene_.layers[layer].parent);
    setting_.painter = nullptr;
    QPainter& p = stack_.painter();
    const Point moved = layer_offset(scene_, layer) - picture->drawn_at;
    p.setTransform(QTransform::fromTranslate(moved.x, moved.y) * stack_.base());
    const int outer = layers_.span(layer).outer_clip;
    const uint64_t kept = clips_that_cut(scene_, outer, picture->bounds.offset(moved));
    const std::optional<QRect> clip = apply_clip(p, scene_, outer, area_, kept, moved);
    const LayerNode& node = scene_.layers[layer];
    const qreal opacity = node.opaque() ? 1 : node.opacity;
    p.setOpacity(opacity);
    if (blend_ink(*picture, moved, clip, opacity, layer)) return;
    deferred_.fill_now();
    if (picture->image->devicePixelRatio() == 1) {
      draw_ink_bands(p, *picture, moved, area_);
    } else {
      p.drawImage(rect(picture->bounds), *picture->image,
                  QRectF(QPointF(0, 0), QSizeF(picture->used)));
    }
  }

  // Blends the stretches of ink of `picture`, moved by `moved`, straight into the window's
  // pixels inside `clip` at `opacity`, as Qt's blend of the whole picture paints them: its
  // clear pixels leave what is under them as it is. Only for the window's own painter at a
  // ratio of 1, with the picture on whole pixels inside one rectangular clip.
  bool blend_ink(const LayerPicture& picture, Point moved, const std::optional<QRect>& clip,
                 qreal opacity, int layer) {
    if (!clip || !stack_.at_bottom_unmoved()) return false;
    auto* window = dynamic_cast<QImage*>(stack_.painter().device());
    if (!window || window->devicePixelRatio() != 1 || !blends_like_qt(window->format()))
      return false;
    const std::optional<QPoint> at = whole_corner(picture, moved);
    if (!at) return false;
    QRect box = *clip & window->rect();
    if (area_) box &= *area_;
    ++paint_counts().picture_blends;
    // The box under the picture goes with its blend, but for what lies outside the box.
    deferred_.hold_over_box(BlendOverRows{.picture = &picture,
                                          .window = window,
                                          .at = *at,
                                          .area = area_ ? *area_ : box,
                                          .box = box,
                                          .alpha = blend_alpha(opacity)},
                            box_under_ && layer == box_under_->layer, area_ != nullptr);
    return true;
  }

  // The plain box under a fading layer's picture, when the picture's blend may be left to
  // the display server: what it hides is filled there, with the blend, or here before
  // anything else paints into it.
  bool defer_box_under(QPainter& p, const Primitive& prim, const Bounds& painted) {
    if (!deferred_.offloads() || !area_ || !stack_.at_bottom_unmoved()) return false;
    auto* window = dynamic_cast<QImage*>(p.device());
    if (!window || window->devicePixelRatio() != 1 || !blends_like_qt(window->format()) ||
        !fill_around(p, scene_, prim, painted, box_under_->covered))
      return false;
    deferred_.hold_fill(*window, box_under_->covered & window->rect(),
                        detail::to_qcolor(*std::get<Quad>(prim.kind).background).rgba());
    return true;
  }

  const Scene& scene_;
  const QRect* area_;
  Bounds area_bounds_;
  size_t first_;
  size_t end_;
  int root_ = -1;       // the layer whose picture this paints, or -1 for the window
  int stop_clip_ = -1;  // the clip around that layer, where clip chains stop
  SceneLayers layers_;
  LayerStack stack_;
  PictureCache pictures_;
  DeferredBlend deferred_;
  std::optional<BoxUnderPicture> box_under_;
  PainterSetting setting_;
};

}  // namespace

void walk_scene(const Scene& scene, QPainter& target, const QRect* area, size_t first,
                std::optional<QColor> clear, size_t end, std::vector<ServerBlend>* offload) {
  SceneWalk(scene, target, area, first, clear, end, offload).run();
}

void walk_layer(const Scene& scene, QPainter& target, int layer, size_t first, size_t end, int stop,
                const QRect* area) {
  SceneWalk(scene, target, layer, first, end, stop, area).run();
}

}  // namespace gui::qt
