// The pictures of a scene's fading layers (`PictureCache`): found among those kept, or drawn
// by a walk of what the layer holds, their carets painted again where they moved; and the
// bands of a picture that hold ink, drawn where no blend by hand serves.
#include "gui/qt/picture_cache.h"

#include <algorithm>
#include <cmath>

namespace gui::qt {

namespace {

// What one blend of a part of a picture costs besides its pixels, in pixels blended
// (BM_RootTabSwitchPresents: 4,096 and 16,384 measure alike, and one blend per band more).
constexpr qint64 kBlendCost = 4096;

// A few at most: one per layer fading at once, or per tab switched between, the last shown.
constexpr size_t kMostPictures = 3;

}  // namespace

PictureCache::PictureCache(const Scene& scene, const SceneLayers& layers,
                           const QPaintDevice& window)
    : scene_(scene),
      layers_(layers),
      window_(window.width(), window.height()),
      dpr_(window.devicePixelRatioF()) {}

const LayerPicture* PictureCache::picture_of(int layer) {
  const LayerSpan& span = layers_.span(layer);
  const size_t key = layer_content_key(scene_, layer, span.first, span.last + 1, span.outer_clip);
  drop_pictures([&](const LayerPicture& p) {
    return p.serial == scene_.serial && p.layer == layer && p.key != key;
  });
  if (LayerPicture* drawn = drawn_for_frame(layer)) return drawn;
  const std::optional<QRect> pixels = picture_pixels(layer);
  if (!pixels) return nullptr;
  const size_t place = place_key(layer);
  const QRect shown = at_rest(layer, shown_pixels(layer).value_or(*pixels));
  if (LayerPicture* kept = kept_from_before(layer, key, place, shown)) return kept;
  return draw(layer, key, place, *pixels);
}

LayerPicture* PictureCache::drawn_for_frame(int layer) {
  for (LayerPicture& picture : layer_pictures()) {
    if (picture.serial != scene_.serial || picture.layer != layer) continue;
    ++paint_counts().pictures;
    auto marks = marks_of(layer, picture.drawn_at);
    if (marks != picture.carets) paint_carets(picture, std::move(marks));
    return &picture;
  }
  return nullptr;
}

LayerPicture* PictureCache::kept_from_before(int layer, size_t key, size_t place,
                                             const QRect& shown) {
  auto& pictures = layer_pictures();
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
  return nullptr;
}

LayerPicture* PictureCache::draw(int layer, size_t key, size_t place, const QRect& pixels) {
  const LayerSpan& span = layers_.span(layer);
  LayerPicture picture;
  picture.serial = scene_.serial;
  picture.layer = layer;
  picture.key = key;
  picture.place = place;
  picture.frame = at_rest(layer, pixels);
  for (size_t i = span.first; i <= span.last; ++i) hold_objects(scene_.primitives[i], picture.held);
  picture.image = layer_images().take(pixels.size(), window_);
  picture.used = pixels.size();
  picture.image->setDevicePixelRatio(dpr_);
  clear_used(*picture.image, picture.used);
  picture.bounds = Bounds{{float(pixels.x() / dpr_), float(pixels.y() / dpr_)},
                          {float(pixels.width() / dpr_), float(pixels.height() / dpr_)}};
  picture.drawn_at = layer_offset(scene_, layer);
  picture.carets = marks_of(layer, picture.drawn_at);
  paint_picture(picture, nullptr);
  auto& pictures = layer_pictures();
  if (pictures.size() >= kMostPictures) {
    const uint64_t oldest = pictures.front().serial;
    const int first = pictures.front().layer;
    drop_pictures([&](const LayerPicture& p) { return p.serial == oldest && p.layer == first; });
  }
  pictures.push_back(std::move(picture));
  return &pictures.back();
}

std::vector<std::optional<Bounds>> PictureCache::marks_of(int layer, Point drawn_at) const {
  const LayerSpan& span = layers_.span(layer);
  return caret_marks(scene_, span.first, span.last, layer, drawn_at);
}

// Paints what `layer` holds into its picture, all of it or only within `area` (in the
// picture's coordinates), which is cleared first.
void PictureCache::paint_picture(LayerPicture& picture, const QRect* area) {
  const LayerSpan& span = layers_.span(picture.layer);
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
  walk_layer(scene_, painter, picture.layer, span.first, span.last + 1, span.outer_clip,
             area ? &now : nullptr);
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

// Paints again in `picture` where its carets stood and stand now, as `marks` tell.
void PictureCache::paint_carets(LayerPicture& picture, std::vector<std::optional<Bounds>> marks) {
  const qreal dpr = picture.image->devicePixelRatio();
  const size_t n = std::max(marks.size(), picture.carets.size());
  for (size_t c = 0; c < n; ++c) {
    const std::optional<Bounds> was = c < picture.carets.size() ? picture.carets[c] : std::nullopt;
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

// Where a picture of `layer` drawn now would stand, in the window's pixels. What may slide
// into view as the layer moves is drawn too.
std::optional<QRect> PictureCache::picture_pixels(int layer) const {
  const Point slide = scene_.layers[layer].fade->slide;
  const float most = std::max(std::abs(slide.x), std::abs(slide.y));
  return pixels_within(scene_, layer, layers_.extent(layer), window_, dpr_, {most, most});
}

// The pixels of `layer` its presents may show from now on: as far around what it shows now
// as it has still to move, or as a fresh picture's when a layer around it moves too.
std::optional<QRect> PictureCache::shown_pixels(int layer) const {
  const LayerNode& node = scene_.layers[layer];
  for (int up = node.parent; up >= 0; up = scene_.layers[up].parent)
    if (scene_.layers[up].fade || scene_.layers[up].offset != Point{}) return picture_pixels(layer);
  const LayerFade& fade = *node.fade;
  const Point to = !fade.closed ? Point{} : fade.slide_out ? fade.slide : node.offset;
  return pixels_within(scene_, layer, layers_.extent(layer), window_, dpr_,
                       {std::abs(to.x - node.offset.x), std::abs(to.y - node.offset.y)});
}

// The key of a picture of `layer` drawn now (LayerPicture::place). Of the layer's offset
// only its part of a pixel: moved by whole pixels, a picture shows the pixels a painting
// there would.
size_t PictureCache::place_key(int layer) const {
  const LayerSpan& span = layers_.span(layer);
  size_t h = layer_content_key(scene_, layer, span.first, span.last + 1, span.outer_clip, true);
  mix_hash(h, float(dpr_));
  const Point at = layer_offset(scene_, layer), slide = scene_.layers[layer].fade->slide;
  for (qreal v : {at.x * dpr_, at.y * dpr_}) mix_hash(h, float(v - std::round(v)));
  for (float v : {slide.x, slide.y}) mix_hash(h, v);
  return h;
}

// `pixels` of `layer` where they stand with the layer at rest.
QRect PictureCache::at_rest(int layer, const QRect& pixels) const {
  const Point at = layer_offset(scene_, layer);
  return pixels.translated(-int(std::lround(at.x * dpr_)), -int(std::lround(at.y * dpr_)));
}

// A band joins the blend of the bands above it while the clear pixels that adds cost less
// than a blend of its own: each blend costs about as much as kBlendCost pixels.
void draw_ink_bands(QPainter& p, const LayerPicture& picture, Point moved, const QRect* area) {
  const auto& ink = picture.ink;
  const auto pixels = [](const QRect& r) { return qint64(r.width()) * r.height(); };
  for (size_t i = 0; i < ink.size(); ++i) {
    if (ink[i].isEmpty()) continue;
    QRect run = ink[i];
    while (i + 1 < ink.size() && !ink[i + 1].isEmpty()) {
      const QRect joined = run.united(ink[i + 1]);
      if (pixels(joined) - pixels(run) - pixels(ink[i + 1]) > kBlendCost) break;
      run = joined;
      ++i;
    }
    p.drawImage(QPointF(picture.bounds.left() + run.left(), picture.bounds.top() + run.top()),
                *picture.image, run);
    ++paint_counts().picture_blends;
    const QRect at =
        run.translated(int(picture.bounds.left() + moved.x), int(picture.bounds.top() + moved.y));
    paint_counts().blended_pixels += size_t(pixels(area ? at & *area : at));
  }
}

}  // namespace gui::qt
