// `ScenePainter`, which walks a scene's primitives in paint order and paints each under its
// clips: a translucent layer through an offscreen image or straight at its opacity, a
// fading layer from its picture, what lies under that from its backdrop, and a plain box
// around what the picture's box hides.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_map>
#include <utility>

#include "gui/qt/painting.h"
#include "gui/qt/picture_blend.h"
#include "gui/qt/text_layout.h"
#include "gui/spare.h"

namespace gui::qt {

namespace {

using detail::to_qcolor;

// What one blend of a part of a picture costs besides its pixels, in pixels blended
// (BM_RootTabSwitchPresents: 4,096 and 16,384 measure alike, and one blend per band more).
constexpr qint64 kBlendCost = 4096;

// A few at most: one per layer fading at once, or per tab switched between, the last shown.
constexpr size_t kMostPictures = 3;

// A backdrop painted more often than this in one frame is given up until the next.
constexpr int kMostBackdropPaints = 2;

// A row's icon, label and details; a layer of more is a group worth its image.
constexpr size_t kMostStraightPrimitives = 8;

// Paints a scene, compositing layers through offscreen images: a layer's primitives are
// drawn opaque into its image, which is then drawn with the layer's opacity.
class ScenePainter {
 public:
  // Paints the primitives from `first` to `end`, those touching `area` when one is given.
  // With `clear`, what no opaque box covers in the window, what lies under a fading layer
  // may come from its backdrop.
  ScenePainter(const Scene& scene, QPainter& target, const QRect* area, size_t first,
               std::optional<QColor> clear = std::nullopt, size_t end = SIZE_MAX,
               std::vector<ServerBlend>* offload = nullptr)
      : scene_(scene),
        area_(area),
        first_(first),
        end_(std::min(end, scene.primitives.size())),
        offload_(offload) {
    if (area) area_bounds_ = bounds(*area);
    stack_.push_back({-1, nullptr, &target, nullptr, {}, {}, target.transform()});
    measure_layers();
    find_pictured_layers();
    if (clear && end_ == scene.primitives.size()) start_on_backdrop(target, *clear);
    find_hidden();
  }

  void run() {
    const auto& prims = scene_.primitives;
    for (size_t i = first_; i < end_; ++i) {
      const Primitive& prim = prims[i];
      if (prim.opacity <= 0 || (prim.layer >= 0 && hidden_[prim.layer]) || scene_.hides(prim))
        continue;
      bool part = false;
      // Most primitives sit in clips away from a small area: passed over before their own
      // bounds are worked out.
      if (area_ && prim.clip >= 0 &&
          placed(scene_, scene_.clips[prim.clip]).bounds.intersect(area_bounds_).empty())
        continue;
      const Bounds painted = painted_bounds(scene_, prim);
      // What it paints inside the repainted rectangle, whose clip holds the rest.
      Bounds shown = painted;
      if (area_) {
        shown = painted.intersect(area_bounds_);
        if (shown.empty()) continue;
        part = shown != painted;
      }
      // What is painted over a blend of a layer needs it done first, but for a strip across
      // an edge of the picture's box, blended here, which the server's blend stops short of.
      if (deferred_ &&
          !beside_blend(*deferred_, rect(shown).toAlignedRect(), opaque_cover(scene_, prim)))
        settle();
      // A fading layer's picture stands for all it holds.
      const int pictured = pictured_layer(prim.layer);
      if (!fill_.fill.isEmpty() && pictured != hidden_layer_ &&
          !shown.intersect(bounds(fill_.fill)).empty())
        settle_fill();
      if (pictured >= 0) {
        composite_picture(pictured);
        i = spans_[pictured].last;
        continue;
      }
      enter(prim.layer);
      QPainter& p = *stack_.back().painter;
      // A rounded clip whose corners miss the repainted part is left out there (a card's
      // row repainted under a caret), as for a primitive that misses them whole.
      const uint64_t kept = clips_that_cut(scene_, prim.clip, shown, stop_clip_);
      // A fading layer moves what it holds: the painter paints it moved.
      const Point moved = layer_offset(scene_, prim.layer);
      if (&p != last_painter_ || prim.clip != clip_ || kept != kept_ || moved != moved_) {
        if (&p != last_painter_ || moved != moved_)
          p.setTransform(QTransform::fromTranslate(moved.x, moved.y) * stack_.back().base);
        clip_pixels_ = apply_clip(p, scene_, prim.clip, area_, kept, moved);
        clip_ = prim.clip;
        kept_ = kept;
        moved_ = moved;
        last_painter_ = &p;
      }
      p.setOpacity(prim.layer >= 0 ? prim.opacity * straight_opacity(prim.layer) : prim.opacity);
      if (i == hidden_by_ && defer_fill(p, prim, painted)) {
        // Left to the display server, or filled before what is painted over it.
      } else if (i < hidden_by_ && fill_around(p, scene_, prim, painted, hidden_pixels_)) {
        ++paint_counts().boxes_around_pictures;
      } else {
        paint_primitive(p, prim, clip_pixels_ ? &*clip_pixels_ : nullptr, part);
      }
      ++paint_counts().primitives;
      // What a caret's blink or slide paints again in a layer's picture is the caret's.
      if (root_ >= 0 && area_) {
        ++paint_counts().caret_primitives;
      } else if (in_fade(prim.layer)) {
        ++paint_counts().faded_primitives;
      }
    }
    if (deferred_) offload_->push_back(server_blend(*deferred_, backdrop().pixels));
    settle_fill();
    enter(root_);
    QPainter& p = *stack_.back().painter;
    p.setTransform(stack_.back().base);
    p.setOpacity(1);
    p.setClipping(false);
  }

 private:
  // Paints what `layer` holds, the primitives [first, end), into `target` as they stand
  // in the window, without the layer's opacity and without the clips from `stop` out,
  // which lie around the layer: the layer's picture.
  // With `area`, only what touches it.
  ScenePainter(const Scene& scene, QPainter& target, int layer, size_t first, size_t end, int stop,
               const QRect* area)
      : scene_(scene), area_(area), first_(first), end_(end), root_(layer), stop_clip_(stop) {
    if (area) area_bounds_ = bounds(*area);
    stack_.push_back({layer, nullptr, &target, nullptr, {}, {}, target.transform()});
    measure_layers();
  }

  // The primitives each layer and the layers inside it hold, in paint order.
  struct Span {
    size_t first = 0;
    size_t last = 0;
    size_t count = 0;
    bool inner_layer = false;  // one inside it composites through a picture of its own
    int outer_clip = -2;       // the clip around what it holds; -3 when they differ
  };
  struct Open {
    int layer;
    std::unique_ptr<QImage> image;
    QPainter* painter;
    std::unique_ptr<QPainter> owned;
    QPointF origin;   // of the image in window coordinates
    QSize used;       // the image's pixels that hold the layer, from its corner
    QTransform base;  // the painter's, before it moves a fading layer's primitives
  };

  static constexpr size_t kOwnBoxes = kMostStraightPrimitives + 1;

  // The lists a painter works in, sized by the scene's layers, kept for the next painter
  // on this thread: a window paints at each present.
  struct Lists {
    std::vector<Open> stack;
    std::vector<bool> hidden, pictured, straight, outer, fading;
    std::vector<std::optional<Bounds>> extent;
    std::vector<Span> spans;
    std::vector<Bounds> own;
    std::vector<uint8_t> owned;
    void clear() {
      stack.clear();
      for (auto* flags : {&hidden, &pictured, &straight, &outer, &fading}) flags->clear();
      extent.clear();
      spans.clear();
      own.clear();
      owned.clear();
    }
  };

  // Which layers show nothing (their opacity or an outer one is 0), and the area each
  // layer paints, so that its offscreen image covers only that and not the window.
  void measure_layers() {
    const size_t n = scene_.layers.size();
    hidden_.assign(n, false);
    extent_.assign(n, std::nullopt);
    for (size_t l = 0; l < n; ++l) {
      const LayerNode& node = scene_.layers[l];
      hidden_[l] = node.opacity <= 0 || (node.parent >= 0 && hidden_[size_t(node.parent)]);
    }
    // Per layer, the boxes of its own primitives, in a row of one more than a straight
    // layer holds: that one more is enough to tell it is not one.
    std::vector<Bounds>& own = lists_->own;
    std::vector<uint8_t>& owned = lists_->owned;
    own.resize(n * kOwnBoxes);
    owned.assign(n, 0);
    std::vector<bool>& outer = lists_->outer;
    outer.assign(n, false);
    for (auto& prim : scene_.primitives) {
      if (prim.layer < 0 || hidden_[prim.layer]) continue;
      const Bounds b = painted_bounds(scene_, prim);
      if (b.empty()) continue;
      for (int l = prim.layer; l >= 0; l = scene_.layers[l].parent)
        extent_[l] = unite(extent_[l], b);
      if (uint8_t& count = owned[size_t(prim.layer)]; count < kOwnBoxes)
        own[size_t(prim.layer) * kOwnBoxes + count++] = b;
      for (int l = scene_.layers[prim.layer].parent; l >= 0; l = scene_.layers[l].parent)
        outer[size_t(l)] = true;
    }
    find_straight_layers();
  }

  // The translucent layers painted straight into what holds them, each of their primitives
  // at the layer's opacity, rather than through an image of their own (a list's row as it
  // enters or leaves): those outside any fade that hold no layer and whose primitives lie a
  // pixel apart, so that none would show through another in the group. Their pixels are
  // the group's within rounding.
  void find_straight_layers() {
    const size_t n = scene_.layers.size();
    straight_.assign(n, false);
    const std::vector<bool>& outer = lists_->outer;
    const auto own = [&](size_t l) {
      return std::span<const Bounds>(lists_->own.data() + l * kOwnBoxes, lists_->owned[l]);
    };
    const auto apart = [](std::span<const Bounds> boxes) {
      if (boxes.size() > kMostStraightPrimitives) return false;
      for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
          if (!boxes[i].inset(-1).intersect(boxes[j]).empty()) return false;
      return true;
    };
    for (size_t l = 0; l < n; ++l)
      straight_[l] = !scene_.layers[l].opaque() && !hidden_[l] && !outer[l] && !in_fade(int(l)) &&
                     apart(own(l));
  }

  // The opacity the straight layers around `layer` give what it holds.
  float straight_opacity(int layer) const {
    float opacity = 1;
    for (int l = layer; l >= 0 && l != root_; l = scene_.layers[l].parent)
      if (straight_[size_t(l)]) opacity *= scene_.layers[l].opacity;
    return opacity;
  }

  bool in_fade(int layer) const {
    for (int l = layer; l >= 0; l = scene_.layers[l].parent)
      if (scene_.layers[l].fade) return true;
    return false;
  }

  static bool within(const Scene& scene, int layer, int outer) {
    for (int l = layer; l >= 0; l = scene.layers[l].parent)
      if (l == outer) return true;
    return false;
  }

  // The fading layers drawn from pictures: those whose primitives run on in paint order,
  // inside one clip, with no translucent layer inside them, in a scene of a frame.
  void find_pictured_layers() {
    const size_t n = scene_.layers.size();
    pictured_.assign(n, false);
    if (scene_.serial == 0) return;
    std::vector<bool>& fading = lists_->fading;
    fading.assign(n, false);
    bool any = false;
    for (size_t l = 0; l < n; ++l) {
      fading[l] = fades_in_picture(scene_, int(l));
      any = any || fading[l];
    }
    if (!any) return;
    spans_.assign(n, Span{});
    const auto& prims = scene_.primitives;
    for (size_t i = 0; i < prims.size(); ++i) {
      const Primitive& prim = prims[i];
      bool translucent_below = false;
      for (int l = prim.layer; l >= 0; l = scene_.layers[l].parent) {
        Span& span = spans_[l];
        if (span.count++ == 0) span.first = i;
        span.last = i;
        span.inner_layer = span.inner_layer || translucent_below;
        translucent_below = translucent_below || !scene_.layers[l].opaque();
        if (!fading[l] || span.outer_clip == -3) continue;
        int c = prim.clip;
        while (c >= 0 && within(scene_, scene_.clips[c].layer, l)) c = scene_.clips[c].parent;
        if (span.outer_clip == -2) span.outer_clip = c;
        if (span.outer_clip != c) span.outer_clip = -3;
      }
    }
    for (size_t l = 0; l < n; ++l) {
      const Span& span = spans_[l];
      pictured_[l] = fading[l] && span.count > 0 && span.last - span.first + 1 == span.count &&
                     !span.inner_layer && span.outer_clip != -3;
    }
  }

  // The outermost layer around `layer` drawn from a picture, or -1.
  int pictured_layer(int layer) const {
    int found = -1;
    if (pictured_.empty()) return found;
    for (int l = layer; l >= 0; l = scene_.layers[l].parent)
      if (pictured_[l]) found = l;
    return found;
  }

  std::vector<std::optional<Bounds>> marks_of(int layer, Point drawn_at) const {
    return caret_marks(scene_, spans_[layer].first, spans_[layer].last, layer, drawn_at);
  }

  // Paints what `layer` holds into its picture, all of it or only within `area` (in the
  // picture's coordinates), which is cleared first.
  void paint_picture(LayerPicture& picture, const QRect* area) {
    const Span& span = spans_[picture.layer];
    QPainter painter(picture.image.get());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(-picture.bounds.origin.x, -picture.bounds.origin.y);
    if (area) {
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.fillRect(*area, Qt::transparent);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // The primitives stand where the layer is now; the picture where it was.
    const Point moved = layer_offset(scene_, picture.layer) - picture.drawn_at;
    painter.translate(-moved.x, -moved.y);
    const QRect now = area ? area->translated(int(moved.x), int(moved.y)) : QRect();
    ScenePainter(scene_, painter, picture.layer, span.first, span.last + 1, span.outer_clip,
                 area ? &now : nullptr)
        .run();
    painter.end();
    // `area` is where it stands in the window.
    const qreal dpr = picture.image->devicePixelRatio();
    const qreal top = picture.bounds.top();
    if (area)
      note_ink(picture, int(std::floor((area->top() - top) * dpr)),
               int(std::ceil((area->bottom() + 1 - top) * dpr)));
    else
      note_ink(picture, 0, picture.used.height());
  }

  QSize window_pixels() const {
    const QPaintDevice* device = stack_.front().painter->device();
    return QSize(device->width(), device->height());
  }

  // Paints again in `picture` where its carets stood and stand now, as `marks` tell.
  void paint_carets(LayerPicture& picture, std::vector<std::optional<Bounds>> marks) {
    const qreal dpr = picture.image->devicePixelRatio();
    const size_t n = std::max(marks.size(), picture.carets.size());
    for (size_t c = 0; c < n; ++c) {
      const std::optional<Bounds> was =
          c < picture.carets.size() ? picture.carets[c] : std::nullopt;
      const std::optional<Bounds> is = c < marks.size() ? marks[c] : std::nullopt;
      if (was == is) continue;
      for (const auto& mark : {was, is}) {
        if (!mark) continue;
        const QRect area = QRectF(mark->left() * dpr, mark->top() * dpr, mark->size.width * dpr,
                                  mark->size.height * dpr)
                               .toAlignedRect();
        const QRect logical(int(std::floor(area.x() / dpr)), int(std::floor(area.y() / dpr)),
                            int(std::ceil(area.width() / dpr)) + 1,
                            int(std::ceil(area.height() / dpr)) + 1);
        paint_picture(picture, &logical);
      }
    }
    picture.carets = std::move(marks);
  }

  // Where a picture of `layer` drawn now would stand, in the window's pixels, at `dpr`.
  // What may slide into view as the layer moves is drawn too.
  std::optional<QRect> picture_pixels(int layer, qreal dpr) const {
    const Point slide = scene_.layers[layer].fade->slide;
    const float most = std::max(std::abs(slide.x), std::abs(slide.y));
    return pixels_within(scene_, layer, extent_[layer], window_pixels(), dpr, {most, most});
  }

  // The pixels of `layer` its presents may show from now on: as far around what it shows
  // now as it has still to move, or as a fresh picture's when a layer around it moves too.
  std::optional<QRect> shown_pixels(int layer, qreal dpr) const {
    const LayerNode& node = scene_.layers[layer];
    for (int up = node.parent; up >= 0; up = scene_.layers[up].parent)
      if (scene_.layers[up].fade || scene_.layers[up].offset != Point{})
        return picture_pixels(layer, dpr);
    const LayerFade& fade = *node.fade;
    const Point to = !fade.closed ? Point{} : fade.slide_out ? fade.slide : node.offset;
    return pixels_within(scene_, layer, extent_[layer], window_pixels(), dpr,
                         {std::abs(to.x - node.offset.x), std::abs(to.y - node.offset.y)});
  }

  // The key of a picture of `layer` drawn now at `dpr` (LayerPicture::place). Of the
  // layer's offset only its part of a pixel: moved by whole pixels, a picture shows the
  // pixels a painting there would.
  size_t place_key(int layer, qreal dpr) const {
    const Span& span = spans_[layer];
    size_t h = layer_content_key(scene_, layer, span.first, span.last + 1, span.outer_clip, true);
    mix_hash(h, float(dpr));
    const Point at = layer_offset(scene_, layer), slide = scene_.layers[layer].fade->slide;
    for (qreal v : {at.x * dpr, at.y * dpr}) mix_hash(h, float(v - std::round(v)));
    for (float v : {slide.x, slide.y}) mix_hash(h, v);
    return h;
  }

  // `pixels` of `layer` where they stand with the layer at rest.
  QRect at_rest(int layer, const QRect& pixels, qreal dpr) const {
    const Point at = layer_offset(scene_, layer);
    return pixels.translated(-int(std::lround(at.x * dpr)), -int(std::lround(at.y * dpr)));
  }

  // The picture of `layer` for this scene: drawn now when there is none yet and none kept
  // from an earlier frame holds the same, its carets painted again where they blinked or
  // slid since.
  const LayerPicture* picture_of(int layer) {
    const Span& span = spans_[layer];
    const size_t key = layer_content_key(scene_, layer, span.first, span.last + 1, span.outer_clip);
    auto& pictures = layer_pictures();
    drop_pictures([&](const LayerPicture& p) {
      return p.serial == scene_.serial && p.layer == layer && p.key != key;
    });
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
      if (it->serial != scene_.serial || it->layer != layer) continue;
      ++paint_counts().pictures;
      auto marks = marks_of(layer, it->drawn_at);
      if (marks != it->carets) paint_carets(*it, std::move(marks));
      return &*it;
    }
    const qreal dpr = stack_.front().painter->device()->devicePixelRatioF();
    const std::optional<QRect> pixels = picture_pixels(layer, dpr);
    if (!pixels) return nullptr;
    const size_t place = place_key(layer, dpr);
    const QRect frame = at_rest(layer, *pixels, dpr);
    const QRect shown = at_rest(layer, shown_pixels(layer, dpr).value_or(*pixels), dpr);
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
      if (it->serial >= scene_.serial || it->place != place || !it->frame.contains(shown)) continue;
      ++paint_counts().pictures;
      it->serial = scene_.serial;
      it->layer = layer;
      it->key = key;
      paint_carets(*it, marks_of(layer, it->drawn_at));
      // The last shown stays longest.
      std::rotate(it, it + 1, pictures.end());
      return &pictures.back();
    }
    LayerPicture picture;
    picture.serial = scene_.serial;
    picture.layer = layer;
    picture.key = key;
    picture.place = place;
    picture.frame = frame;
    for (size_t i = span.first; i <= span.last; ++i)
      hold_objects(scene_.primitives[i], picture.held);
    picture.image = layer_images().take(pixels->size(), window_pixels());
    picture.used = pixels->size();
    picture.image->setDevicePixelRatio(dpr);
    clear(*picture.image, picture.used);
    picture.bounds = Bounds{{float(pixels->x() / dpr), float(pixels->y() / dpr)},
                            {float(pixels->width() / dpr), float(pixels->height() / dpr)}};
    picture.drawn_at = layer_offset(scene_, layer);
    picture.carets = marks_of(layer, picture.drawn_at);
    paint_picture(picture, nullptr);
    if (pictures.size() >= kMostPictures) {
      const uint64_t oldest = pictures.front().serial;
      const int first = pictures.front().layer;
      drop_pictures([&](const LayerPicture& p) { return p.serial == oldest && p.layer == first; });
    }
    pictures.push_back(std::move(picture));
    return &pictures.back();
  }

  // Draws the picture of `layer` where the layer now stands, at its opacity, inside the
  // clips around it.
  void composite_picture(int layer) {
    const LayerPicture* picture = picture_of(layer);
    if (!picture) return;
    enter(scene_.layers[layer].parent);
    QPainter& p = *stack_.back().painter;
    const Point moved = layer_offset(scene_, layer) - picture->drawn_at;
    p.setTransform(QTransform::fromTranslate(moved.x, moved.y) * stack_.back().base);
    const int outer = spans_[layer].outer_clip;
    const uint64_t kept = clips_that_cut(scene_, outer, picture->bounds.offset(moved));
    const std::optional<QRect> clip = apply_clip(p, scene_, outer, area_, kept, moved);
    const LayerNode& node = scene_.layers[layer];
    const qreal opacity = node.opaque() ? 1 : node.opacity;
    p.setOpacity(opacity);
    if (blend_runs(*picture, moved, clip, opacity, layer)) {
      last_painter_ = nullptr;
      return;
    }
    settle_fill();
    if (picture->image->devicePixelRatio() == 1) {
      // A band joins the blend of the bands above it while the clear pixels that adds cost
      // less than a blend of its own: each blend costs about as much as kBlendCost pixels.
      const auto& ink = picture->ink;
      const auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
      for (size_t i = 0; i < ink.size(); ++i) {
        if (ink[i].isEmpty()) continue;
        QRect run = ink[i];
        while (i + 1 < ink.size() && !ink[i + 1].isEmpty()) {
          const QRect joined = run.united(ink[i + 1]);
          if (area(joined) - area(run) - area(ink[i + 1]) > kBlendCost) break;
          run = joined;
          ++i;
        }
        p.drawImage(QPointF(picture->bounds.left() + run.left(), picture->bounds.top() + run.top()),
                    *picture->image, run);
        ++paint_counts().picture_blends;
        const QRect at = run.translated(int(picture->bounds.left() + moved.x),
                                        int(picture->bounds.top() + moved.y));
        paint_counts().blended_pixels += size_t(area(area_ ? at & *area_ : at));
      }
    } else {
      p.drawImage(rect(picture->bounds), *picture->image,
                  QRectF(QPointF(0, 0), QSizeF(picture->used)));
    }
    last_painter_ = nullptr;
  }

  // Blends the stretches of ink of `picture`, moved by `moved`, straight into the window's
  // pixels inside `clip` at `opacity`, as Qt's blend of the whole picture paints them: its
  // clear pixels leave what is under them as it is. Only for the window's own painter at a
  // ratio of 1, with the picture on whole pixels inside one rectangular clip.
  bool blend_runs(const LayerPicture& picture, Point moved, const std::optional<QRect>& clip,
                  qreal opacity, int layer) {
    if (!clip || stack_.size() != 1 || !stack_.front().base.isIdentity()) return false;
    auto* window = dynamic_cast<QImage*>(stack_.front().painter->device());
    if (!window || window->devicePixelRatio() != 1 || !blends_like_qt(window->format()))
      return false;
    const std::optional<QPoint> at = whole_corner(picture, moved);
    if (!at) return false;
    QRect box = *clip & window->rect();
    if (area_) box &= *area_;
    ++paint_counts().picture_blends;
    // The box under the picture goes with its blend, but for what lies outside the box.
    QRect fill;
    if (layer == hidden_layer_) {
      for (const QRect& part : QRegion(fill_.fill).subtracted(box))
        fill_pixels(*window, part, fill_.fill_colour);
      fill = std::exchange(fill_.fill, {}) & box;
    }
    deferred_ = BlendOverRows{.picture = &picture,
                              .window = window,
                              .under = nullptr,
                              .at = *at,
                              .area = area_ ? *area_ : box,
                              .box = box,
                              .alpha = blend_alpha(opacity),
                              .fill = fill,
                              .fill_colour = fill_.fill_colour};
    // Left to the display server unless something is painted over it.
    if (!offload_ || !area_) settle();
    return true;
  }

  // The pixels the plain box right under a fading layer's picture covers, in the window:
  // the boxes painted before it (the window's, a panel's) are left out there, so the
  // pixels under the picture are filled once.
  void find_hidden() {
    const qreal dpr = stack_.front().painter->device()->devicePixelRatioF();
    if (dpr != 1 || !stack_.front().base.isIdentity()) return;
    for (size_t l = 0; l < pictured_.size(); ++l) {
      if (!pictured_[l] || hidden_[l] || spans_[l].first <= first_ || !extent_[l]) continue;
      if (!layer_chain(scene_, scene_.layers[l].parent).empty()) continue;
      // What the layer may cover as it moves.
      const Point slide = scene_.layers[l].fade->slide;
      Bounds reach = extent_[l]->inset(-std::max(std::abs(slide.x), std::abs(slide.y)));
      if (area_) reach = reach.intersect(area_bounds_);
      if (reach.empty()) continue;
      for (size_t i = spans_[l].first; i-- > first_;) {
        const Primitive& prim = scene_.primitives[i];
        if (prim.opacity <= 0 || (prim.layer >= 0 && hidden_[prim.layer]) || scene_.hides(prim))
          continue;
        if (painted_bounds(scene_, prim).intersect(reach).empty()) continue;
        Bounds cover = opaque_cover(scene_, prim);
        if (area_) cover = cover.intersect(area_bounds_);
        if (!cover.empty() && pictured_layer(prim.layer) < 0) {
          hidden_by_ = i;
          hidden_pixels_ = rect(cover).toAlignedRect();
          hidden_layer_ = int(l);
        }
        break;
      }
      return;
    }
  }

  // Where a fading layer may stand as it moves, in the window's pixels: what its picture
  // holds. Taken around where it stands at rest, so that a later frame's layer there has
  // the same reach.
  QRect reach_of(int layer) const {
    const Point slide = scene_.layers[layer].fade->slide;
    const Point at = layer_offset(scene_, layer);
    const Bounds b = extent_[layer]
                         ->offset({-at.x, -at.y})
                         .inset(-std::max(std::abs(slide.x), std::abs(slide.y)));
    const QPaintDevice* device = stack_.front().painter->device();
    return rect(b).toAlignedRect() & QRect(0, 0, device->width(), device->height());
  }

  // What under `layer` may change from one present of the frame to the next: the
  // opacity and offset of the other layers, the icons under it that turn by themselves,
  // and where the carets under it stand.
  size_t backdrop_key(int layer, QColor clear, QImage::Format format) const {
    size_t key = std::hash<quint64>{}(clear.rgba64()) ^ size_t(format);
    const auto mix = [&](float v) { mix_hash(key, v); };
    for (size_t l = 0; l < scene_.layers.size(); ++l) {
      if (within(scene_, int(l), layer)) continue;
      const LayerNode& node = scene_.layers[l];
      for (float v : {node.opacity, node.offset.x, node.offset.y}) mix(v);
    }
    for (size_t i : scene_.turning_icons()) {
      if (i >= spans_[layer].first) break;
      const auto& svg = std::get<SvgPrim>(scene_.primitives[i].kind);
      for (float v : {svg.rotation, svg.scale}) mix(v);
    }
    for (size_t i = 0; i < spans_[layer].first; ++i) {
      const Primitive& prim = scene_.primitives[i];
      if (prim.blinks_with == 0) continue;
      const Bounds b = painted_bounds(scene_, prim);
      for (float v : {float(i), scene_.hides(prim) ? 1.f : 0.f, b.left(), b.top(), b.size.width,
                      b.size.height})
        mix(v);
    }
    return key;
  }

  // Copies what lies under the first fading layer drawn from a picture into the repainted
  // rectangle from the layer's backdrop, painted now when the frame has none yet or what
  // lies under the layer changed, and starts the run at the layer. Only where the layer
  // stands in the window itself, at a ratio of 1, and may cover all of the rectangle: the
  // rest is painted as it was.
  void start_on_backdrop(QPainter& target, QColor clear) {
    if (!area_ || spans_.empty()) return;
    auto* window = dynamic_cast<QImage*>(target.device());
    if (!window || window->devicePixelRatio() != 1 || !stack_.front().base.isIdentity()) return;
    int layer = -1;
    for (size_t l = 0; l < pictured_.size(); ++l)
      if (pictured_[l] && (layer < 0 || spans_[l].first < spans_[size_t(layer)].first))
        layer = int(l);
    if (layer < 0 || spans_[layer].first <= first_ || !extent_[layer] ||
        !layer_chain(scene_, scene_.layers[layer].parent).empty())
      return;
    const QRect reach = reach_of(layer);
    if (!reach.contains(*area_) || !dear_under(layer)) return;
    Backdrop& b = backdrop();
    const size_t key = backdrop_key(layer, clear, window->format());
    if (b.serial != scene_.serial || b.layer != layer) {
      if (b.image && b.serial != scene_.serial && catch_up(b, reach, layer, clear, *window)) {
        b.key = key;
      } else {
        drop_backdrop();
      }
      b.serial = scene_.serial;
      b.layer = layer;
    }
    if (!b.image || b.key != key || !b.pixels.contains(*area_)) {
      // Not for a rectangle much smaller than the layer (a caret's in it), nor for a layer
      // come to the end of its fade, which presents no more steps.
      const LayerNode& node = scene_.layers[layer];
      const bool ended = node.offset == Point{} && node.opacity == node.base;
      const auto pixels = [](const QRect& r) { return qint64(r.width()) * r.height(); };
      if (b.paints >= kMostBackdropPaints || ended || 2 * pixels(*area_) < pixels(reach)) return;
      ++b.paints;
      paint_backdrop(b, reach, layer, clear, window->format());
      b.key = key;
    }
    target.setClipping(false);
    target.setOpacity(1);
    ++paint_counts().backdrops;
    if (blend_on_backdrop(target, *window, *b.image, layer)) {
      first_ = spans_[layer].last + 1;
      return;
    }
    target.setCompositionMode(QPainter::CompositionMode_Source);
    target.drawImage(area_->topLeft(), *b.image, *area_);
    target.setCompositionMode(QPainter::CompositionMode_SourceOver);
    first_ = spans_[layer].first;
  }

  // Blends the picture of `layer` over its backdrop `under` straight into the repainted
  // rectangle of `window`, and copies the backdrop where the picture holds nothing: one
  // pass over the pixels where copying the backdrop and blending the picture over the copy
  // took two. Only where the picture lands on whole pixels inside one rectangular clip, as
  // Qt's own blend would paint it there.
  bool blend_on_backdrop(QPainter& target, QImage& window, const QImage& under, int layer) {
    if (under.format() != window.format() || !blends_like_qt(window.format())) return false;
    const LayerPicture* picture = picture_of(layer);
    if (!picture) return false;
    const Point moved = layer_offset(scene_, layer) - picture->drawn_at;
    const std::optional<QPoint> at = whole_corner(*picture, moved);
    if (!at) return false;
    // The clip the picture would be composited under.
    target.setTransform(QTransform::fromTranslate(moved.x, moved.y));
    const int outer = spans_[layer].outer_clip;
    const uint64_t kept = clips_that_cut(scene_, outer, picture->bounds.offset(moved));
    const std::optional<QRect> clip = apply_clip(target, scene_, outer, area_, kept, moved);
    target.setTransform(QTransform());
    target.setClipping(false);
    if (!clip) return false;
    const QRect area = *area_ & window.rect() & under.rect();
    if (area != *area_) return false;
    const LayerNode& node = scene_.layers[layer];
    ++paint_counts().picture_blends;
    ++paint_counts().backdrop_blends;
    deferred_ = BlendOverRows{.picture = picture,
                              .window = &window,
                              .under = &under,
                              .at = *at,
                              .area = area,
                              .box = *clip & area,
                              .alpha = blend_alpha(node.opaque() ? 1 : node.opacity)};
    // Left to the display server unless something is painted over it.
    if (!offload_) settle();
    return true;
  }

  void settle() {
    if (!deferred_) return;
    const BlendOverRows d = *std::exchange(deferred_, std::nullopt);
    fill_pixels(*d.window, d.fill, d.fill_colour);
    paint_counts().blended_pixels +=
        d.under ? blend_over_rows(*d.picture, *d.window, *d.under, d.at, d.area, d.box, d.alpha)
                : blend_stretches(*d.picture, *d.window, d.at, d.box, d.alpha);
  }

  // Whether what lies under `layer` in the repainted rectangle holds more than boxes:
  // filling those again costs less than copying their pixels (a tab's reveal).
  bool dear_under(int layer) const {
    for (size_t i = first_; i < spans_[layer].first; ++i) {
      const Primitive& prim = scene_.primitives[i];
      if (std::holds_alternative<Quad>(prim.kind) || prim.opacity <= 0 ||
          (prim.layer >= 0 && hidden_[prim.layer]) || scene_.hides(prim))
        continue;
      if (!painted_bounds(scene_, prim).intersect(area_bounds_).empty()) return true;
    }
    return false;
  }

  // Paints what lies under `layer` within `reach` into the backdrop's image, as the
  // window's own rectangles are painted.
  void paint_backdrop(Backdrop& b, const QRect& reach, int layer, QColor clear,
                      QImage::Format format) {
    const QSize size(reach.right() + 1, reach.bottom() + 1);
    if (b.image && (b.image->width() < size.width() || b.image->height() < size.height()))
      layer_images().give(std::move(b.image));
    if (!b.image) b.image = layer_images().take(size, window_pixels(), format);
    b.image->setDevicePixelRatio(1);
    b.pixels = reach;
    b.clear = clear;
    b.format = format;
    if (!look_under(layer, reach, b.looks, b.held)) {
      b.looks.clear();
      b.held.clear();
    }
    paint_under(*b.image, {reach}, layer, clear);
  }

  // The look and painted bounds of each primitive under `layer` that paints in `reach`,
  // and what they hold by address; false when a caret or a turning icon does, which
  // change within a frame.
  bool look_under(int layer, const QRect& reach, std::vector<std::pair<size_t, Bounds>>& looks,
                  std::vector<std::shared_ptr<const void>>& held) const {
    looks.clear();
    held.clear();
    const Bounds within = bounds(reach);
    for (size_t i = 0; i < spans_[layer].first; ++i) {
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

  // Brings the backdrop of an earlier frame up to this one, over the same pixels, by
  // painting again only where what lies under `layer` changed; false when it cannot, or
  // when that would be most of it.
  bool catch_up(Backdrop& b, const QRect& reach, int layer, QColor clear, const QImage& window) {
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
      pixels += qint64(r.width()) * r.height();
    }
    if (2 * pixels > qint64(reach.width()) * reach.height()) return false;
    paint_under(*b.image, areas, layer, clear);
    ++paint_counts().backdrops_caught_up;
    b.looks = std::move(looks);
    b.held = std::move(held);
    b.paints = 0;
    return true;
  }

  // Paints what lies under `layer` in `areas` of `image`, as the window would.
  void paint_under(QImage& image, std::vector<QRect> areas, int layer, QColor clear) {
    const size_t under = spans_[layer].first;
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
      ScenePainter(scene_, p, &area, cover < under ? cover : 0, std::nullopt, under).run();
    }
  }

  // The plain box under a fading layer's picture, when the picture's blend may be left to
  // the display server: what it hides is filled there, with the blend, or here before
  // anything else paints into it.
  bool defer_fill(QPainter& p, const Primitive& prim, const Bounds& painted) {
    if (!offload_ || !area_ || hidden_layer_ < 0 || stack_.size() != 1 ||
        !stack_.front().base.isIdentity())
      return false;
    auto* window = dynamic_cast<QImage*>(p.device());
    if (!window || window->devicePixelRatio() != 1 || !blends_like_qt(window->format()) ||
        !fill_around(p, scene_, prim, painted, hidden_pixels_))
      return false;
    fill_.window = window;
    fill_.fill = hidden_pixels_ & window->rect();
    fill_.fill_colour = to_qcolor(*std::get<Quad>(prim.kind).background).rgba();
    return true;
  }

  void settle_fill() {
    if (fill_.fill.isEmpty()) return;
    fill_pixels(*fill_.window, std::exchange(fill_.fill, {}), fill_.fill_colour);
  }

  // Closes the layers `layer` is not in and opens those it is in.
  void enter(int layer) {
    auto chain = layer_chain(scene_, layer, root_);
    std::erase_if(chain, [&](int l) { return straight_[size_t(l)]; });
    size_t keep = 0;
    while (keep + 1 < stack_.size() && keep < chain.size() && stack_[keep + 1].layer == chain[keep])
      ++keep;
    while (stack_.size() > keep + 1) close_top();
    for (size_t i = keep; i < chain.size(); ++i) open(chain[i]);
  }

  void open(int layer) {
    // The window's device: an outer layer's image covers only a part of it.
    QPaintDevice* device = stack_.front().painter->device();
    const qreal dpr = device->devicePixelRatioF();
    // The layer's area in whole device pixels of the window, so nothing is resampled.
    const QRect window(0, 0, device->width(), device->height());
    QRect area = window;
    if (const auto& e = extent_[layer])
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
    clear(*image, area.size());
    auto painter = std::make_unique<QPainter>(image.get());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // Primitives stay in window coordinates: the image starts at `area`'s corner.
    const QPointF origin(area.left() / dpr, area.top() / dpr);
    painter->translate(-origin);
    QPainter* raw = painter.get();
    const QTransform base = raw->transform();
    stack_.push_back({layer, std::move(image), raw, std::move(painter), origin, area.size(), base});
    last_painter_ = nullptr;
  }

  // Clears the part of a kept image the layer uses; the rest is never composited.
  static void clear(QImage& image, QSize used) {
    const size_t row = size_t(used.width()) * 4;
    for (int y = 0; y < used.height(); ++y) std::memset(image.scanLine(y), 0, row);
  }

  void close_top() {
    Open top = std::move(stack_.back());
    stack_.pop_back();
    top.owned->end();
    QPainter& parent = *stack_.back().painter;
    parent.setTransform(stack_.back().base);
    parent.setClipping(false);
    if (area_) parent.setClipRect(*area_);
    parent.setOpacity(scene_.layers[top.layer].opacity);
    const qreal dpr = top.image->devicePixelRatio();
    const QRectF source(QPointF(0, 0), QSizeF(top.used));
    parent.drawImage(QRectF(top.origin, source.size() / dpr), *top.image, source);
    layer_images().give(std::move(top.image));
    last_painter_ = nullptr;
  }

  const Scene& scene_;
  const QRect* area_;
  Bounds area_bounds_;
  size_t first_;
  size_t end_;
  std::vector<ServerBlend>* offload_;
  std::optional<BlendOverRows> deferred_;  // a fading layer's blend, not done yet
  int root_ = -1;       // the layer whose picture this paints, or -1 for the window
  int stop_clip_ = -1;  // the clip around that layer, where clip chains stop
  Spare<Lists> lists_;
  std::vector<Open>& stack_ = lists_->stack;
  QPainter* last_painter_ = nullptr;
  int clip_ = -2;
  uint64_t kept_ = 0;
  Point moved_;
  std::optional<QRect> clip_pixels_;
  std::vector<bool>& hidden_ = lists_->hidden;
  std::vector<std::optional<Bounds>>& extent_ = lists_->extent;
  std::vector<bool>& pictured_ = lists_->pictured;
  std::vector<bool>& straight_ = lists_->straight;
  std::vector<Span>& spans_ = lists_->spans;
  size_t hidden_by_ = 0;  // the box under a fading layer's picture, and what it hides
  QRect hidden_pixels_;
  int hidden_layer_ = -1;
  struct {
    QImage* window = nullptr;
    QRect fill;  // that box's pixels, not filled yet
    QRgb fill_colour = 0;
  } fill_;
};

}  // namespace

void walk_scene(const Scene& scene, QPainter& target, const QRect* area, size_t first,
                std::optional<QColor> clear, size_t end, std::vector<ServerBlend>* offload) {
  ScenePainter(scene, target, area, first, clear, end, offload).run();
}

}  // namespace gui::qt
