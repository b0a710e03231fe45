// The images and pictures the painter keeps from one present or frame to the next: the
// layers' images (`LayerImages`), a fading layer's picture (`LayerPicture`) and the ink it
// holds, the backdrop under it (`Backdrop`), and the row a caret slides and blinks in
// (`CaretStrip`), painted from and into; and the blends of a picture's ink into the window.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gui/qt/painting.h"
#include "gui/qt/picture_blend.h"
#include "gui/qt/text_layout.h"

namespace gui::qt {

std::vector<int> layer_chain(const Scene& scene, int layer, int root) {
  std::vector<int> chain;
  for (int l = layer; l >= 0 && l != root; l = scene.layers[l].parent)
    if (!scene.layers[l].opaque()) chain.push_back(l);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

LayerImages& layer_images() {
  thread_local LayerImages images;
  return images;
}

void clear_used(QImage& image, QSize used) {
  const size_t row = size_t(used.width()) * 4;
  for (int y = 0; y < used.height(); ++y) std::memset(image.scanLine(y), 0, row);
}

namespace {

constexpr int kInkRows = 8;

// Pixels looked at together for ink: most of a picture's rows are clear for long stretches
// (between lines of text, right of them), which a check of a few pixels at once crosses fast.
constexpr int kInkStep = 16;

// The first pixel of `row` before `end` that is not clear, or `end`.
int first_ink(const QRgb* row, int end) {
  int x = 0;
  for (; x + kInkStep <= end; x += kInkStep) {
    QRgb any = 0;
    for (int k = 0; k < kInkStep; ++k) any |= row[x + k];
    if (any != 0) break;
  }
  while (x < end && row[x] == 0) ++x;
  return x;
}

// The last pixel of `row` from `last` down that is not clear, stopping at `stop`.
int last_ink(const QRgb* row, int stop, int last) {
  int x = last;
  for (; x - kInkStep >= stop; x -= kInkStep) {
    QRgb any = 0;
    for (int k = 0; k < kInkStep; ++k) any |= row[x - k];
    if (any != 0) break;
  }
  while (x > stop && row[x] == 0) --x;
  return x;
}

// Pixels looked at together for a stretch of ink, and the clear gap a stretch is continued
// across: blending a few clear pixels costs less than starting a blend again.
constexpr int kRunStep = 8;
constexpr int kRunGap = 16;
// A stretch this long is blended from the picture's row: copying it would cost more than
// reading it in place saves (a layer with a background of its own is one a row).
constexpr int kLongRun = 256;

// Adds the stretches of ink of `row` (row `y` of a picture) between `left` and `end`.
void add_runs(const QRgb* row, int y, int left, int end, std::vector<InkRun>& out) {
  InkRun run{y, -1, -1, 0};
  for (int x = left; x < end; x += kRunStep) {
    const int stop = std::min(end, x + kRunStep);
    QRgb any = 0;
    for (int k = x; k < stop; ++k) any |= row[k];
    if (any == 0) continue;
    if (run.from >= 0 && x - run.to <= kRunGap) {
      run.to = stop;
      continue;
    }
    if (run.from >= 0) out.push_back(run);
    run.from = x;
    run.to = stop;
  }
  if (run.from >= 0) out.push_back(run);
}

}  // namespace

void note_ink(LayerPicture& picture, int top, int bottom) {
  const QSize used = picture.used;
  picture.ink.resize(size_t((used.height() + kInkRows - 1) / kInkRows));
  picture.bands.resize(picture.ink.size());
  const int first = std::max(0, top / kInkRows);
  const int last = std::min(int(picture.ink.size()) - 1, bottom / kInkRows);
  for (int band = first; band <= last; ++band) {
    int left = used.width(), right = -1;
    const int y1 = band * kInkRows, y2 = std::min(used.height(), y1 + kInkRows);
    for (int y = y1; y < y2; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(picture.image->constScanLine(y));
      left = first_ink(row, left);
      // A row clear across, with no ink above it in the band: nothing to find from the right.
      if (left == used.width()) continue;
      right = last_ink(row, right, used.width() - 1);
    }
    picture.ink[size_t(band)] =
        right >= left ? QRect(left, y1, right - left + 1, y2 - y1) : QRect();
    InkBand& ink = picture.bands[size_t(band)];
    ink.runs.clear();
    ink.pixels.clear();
    if (right < left) continue;
    for (int y = y1; y < y2; ++y)
      add_runs(reinterpret_cast<const QRgb*>(picture.image->constScanLine(y)), y, left, right + 1,
               ink.runs);
    for (InkRun& run : ink.runs) {
      if (run.to - run.from >= kLongRun) {
        run.at = InkRun::kInRow;
        continue;
      }
      const auto* row = reinterpret_cast<const uint32_t*>(picture.image->constScanLine(run.row));
      run.at = ink.pixels.size();
      ink.pixels.insert(ink.pixels.end(), row + run.from, row + run.to);
    }
  }
}

const uint32_t* run_pixels(const LayerPicture& picture, const InkBand& band, const InkRun& run) {
  if (run.at != InkRun::kInRow) return band.pixels.data() + run.at;
  return reinterpret_cast<const uint32_t*>(picture.image->constScanLine(run.row)) + run.from;
}

size_t blend_stretches(const LayerPicture& picture, QImage& window, QPoint at, const QRect& box,
                       int alpha) {
  uchar* bits = window.bits();
  const qsizetype stride = window.bytesPerLine();
  size_t blended = 0;
  for (const InkBand& band : picture.bands) {
    for (const InkRun& run : band.runs) {
      const int y = run.row + at.y();
      if (y < box.top() || y > box.bottom()) continue;
      const int from = std::max(run.from + at.x(), box.left());
      const int to = std::min(run.to + at.x(), box.right() + 1);
      if (from >= to) continue;
      auto* out = reinterpret_cast<uint32_t*>(bits + y * stride) + from;
      blend_over(out, out, run_pixels(picture, band, run) + (from - at.x() - run.from), to - from,
                 alpha);
      blended += size_t(to - from);
    }
  }
  return blended;
}

size_t blend_over_rows(const LayerPicture& picture, QImage& window, const QImage& under, QPoint at,
                       const QRect& area, const QRect& box, int alpha) {
  // Per row of the rectangle, the pixels the picture's ink covers there.
  std::vector<std::pair<int, int>> spans(size_t(area.height()), {0, 0});
  for (const QRect& ink : picture.ink) {
    const QRect shown = ink.translated(at) & box;
    for (int y = shown.top(); y <= shown.bottom(); ++y)
      spans[size_t(y - area.top())] = {shown.left(), shown.right() + 1};
  }
  uchar* bits = window.bits();
  const qsizetype stride = window.bytesPerLine(), under_stride = under.bytesPerLine();
  const size_t width = size_t(area.width()) * 4;
  size_t blended = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    auto* out = reinterpret_cast<uint32_t*>(bits + y * stride);
    const auto* below = reinterpret_cast<const uint32_t*>(under.constBits() + y * under_stride);
    const auto [from, to] = spans[size_t(y - area.top())];
    if (from >= to) {
      std::memcpy(out + area.left(), below + area.left(), width);
      continue;
    }
    std::memcpy(out + area.left(), below + area.left(), size_t(from - area.left()) * 4);
    const auto* row = reinterpret_cast<const uint32_t*>(picture.image->constScanLine(y - at.y()));
    // What the window presents goes to the display server, not to this process's cache.
    blend_over(out + from, below + from, row + (from - at.x()), to - from, alpha, true);
    std::memcpy(out + to, below + to, size_t(area.right() + 1 - to) * 4);
    blended += size_t(to - from);
  }
  return blended;
}

std::optional<QPoint> whole_corner(const LayerPicture& picture, Point moved) {
  if (picture.image->devicePixelRatio() != 1 ||
      picture.image->format() != QImage::Format_ARGB32_Premultiplied)
    return std::nullopt;
  const float left = picture.bounds.left() + moved.x, top = picture.bounds.top() + moved.y;
  if (left != std::floor(left) || top != std::floor(top)) return std::nullopt;
  return QPoint(int(left), int(top));
}

bool beside_blend(BlendOverRows& b, const QRect& painted, const Bounds& opaque) {
  // Over a backdrop, the server copies all of the area first.
  if (b.under) return false;
  const QRect over = painted & b.box;
  if (over.isEmpty()) return true;
  QRect box = b.box;
  if (over.left() == box.left() && over.right() == box.right()) {
    if (over.top() == box.top())
      box.setTop(over.bottom() + 1);
    else if (over.bottom() == box.bottom())
      box.setBottom(over.top() - 1);
    else
      return false;
  } else if (over.top() == box.top() && over.bottom() == box.bottom()) {
    if (over.left() == box.left())
      box.setLeft(over.right() + 1);
    else if (over.right() == box.right())
      box.setRight(over.left() - 1);
    else
      return false;
  } else {
    return false;
  }
  // The pixels the box covers whole.
  const QRect covered(
      QPoint(int(std::ceil(opaque.left())), int(std::ceil(opaque.top()))),
      QPoint(int(std::floor(opaque.right())) - 1, int(std::floor(opaque.bottom())) - 1));
  // The box under the strip is filled first: what is painted over it may let it show.
  fill_pixels(*b.window, over & b.fill, b.fill_colour);
  if (opaque.empty() || !covered.contains(over))
    paint_counts().blended_pixels += blend_stretches(*b.picture, *b.window, b.at, over, b.alpha);
  b.box = box;
  b.fill &= box;
  return true;
}

std::vector<std::optional<Bounds>> caret_marks(const Scene& scene, size_t first, size_t last,
                                               int layer, Point drawn_at) {
  const Point moved = layer_offset(scene, layer) - drawn_at;
  std::vector<std::optional<Bounds>> marks;
  for (size_t i = first; i <= last; ++i) {
    const Primitive& prim = scene.primitives[i];
    if (prim.blinks_with == 0) continue;
    if (prim.opacity <= 0 || scene.hides(prim)) {
      marks.emplace_back();
    } else {
      marks.push_back(painted_bounds(scene, prim).offset({-moved.x, -moved.y}));
    }
  }
  return marks;
}

std::optional<QRect> pixels_within(const Scene& scene, int layer,
                                   const std::optional<Bounds>& extent, QSize device, qreal dpr,
                                   Point around) {
  if (!extent) return std::nullopt;
  const Point slide = scene.layers[layer].fade->slide;
  const float dx = std::abs(slide.x), dy = std::abs(slide.y);
  const Bounds window{
      {-dx, -dy}, {float(device.width() / dpr) + 2 * dx, float(device.height() / dpr) + 2 * dy}};
  const Bounds grown{{extent->left() - around.x, extent->top() - around.y},
                     {extent->size.width + 2 * around.x, extent->size.height + 2 * around.y}};
  const Bounds wanted = grown.intersect(window);
  if (wanted.empty()) return std::nullopt;
  return QRectF(wanted.left() * dpr, wanted.top() * dpr, wanted.size.width * dpr,
                wanted.size.height * dpr)
      .toAlignedRect();
}

bool fill_around(QPainter& p, const Scene& scene, const Primitive& prim, const Bounds& painted,
                 const QRect& hole) {
  const auto* q = std::get_if<Quad>(&prim.kind);
  if (!q || !q->background || rounded_corners(q->radii) || prim.slide ||
      layer_offset(scene, prim.layer) != Point{})
    return false;
  const auto& w = q->border_widths;
  if ((w.top > 0 || w.right > 0 || w.bottom > 0 || w.left > 0) && !q->border_color.transparent())
    return false;
  if (QRectF(hole).contains(rect(painted))) return true;
  const QRectF box = rect(q->bounds);
  const QRectF cut = QRectF(hole) & box;
  if (cut.isEmpty()) return false;
  const QColor colour = detail::to_qcolor(*q->background);
  const QRectF pieces[] = {
      QRectF(box.left(), box.top(), box.width(), cut.top() - box.top()),
      QRectF(box.left(), cut.bottom(), box.width(), box.bottom() - cut.bottom()),
      QRectF(box.left(), cut.top(), cut.left() - box.left(), cut.height()),
      QRectF(cut.right(), cut.top(), box.right() - cut.right(), cut.height()),
  };
  for (const QRectF& piece : pieces)
    if (piece.width() > 0 && piece.height() > 0) fill_box(p, piece, colour);
  return true;
}

void fill_pixels(QImage& window, const QRect& pixels, QRgb colour) {
  const QRect r = pixels & window.rect();
  if (r.isEmpty()) return;
  uchar* bits = window.bits();
  const qsizetype stride = window.bytesPerLine();
  for (int y = r.top(); y <= r.bottom(); ++y)
    std::fill_n(reinterpret_cast<uint32_t*>(bits + y * stride) + r.left(), r.width(), colour);
}

namespace {

// A present's rectangles are cut apart: a tab's reveal composites five or six a present.
constexpr size_t kSpareClipLists = 8;

std::vector<std::vector<QRect>>& spare_clips() {
  thread_local std::vector<std::vector<QRect>> spare;
  return spare;
}

}  // namespace

void recycle(std::vector<ServerBlend>& blends) {
  auto& spare = spare_clips();
  for (ServerBlend& b : blends) {
    b.clips.clear();
    if (spare.size() < kSpareClipLists) spare.push_back(std::move(b.clips));
  }
  blends.clear();
}

ServerBlend server_blend(const BlendOverRows& step, const QRect& under_pixels) {
  const LayerPicture& picture = *step.picture;
  ServerBlend b{step.area, step.under, under_pixels, picture.image.get(), picture.used,
                step.at,   {},         step.alpha,   step.fill,           step.fill_colour};
  if (auto& spare = spare_clips(); !spare.empty()) {
    b.clips = std::move(spare.back());
    spare.pop_back();
  }
  b.clips.reserve(picture.ink.size());
  for (const QRect& ink : picture.ink)
    if (const QRect shown = ink.translated(step.at) & step.box; !shown.isEmpty())
      b.clips.push_back(shown);
  return b;
}

std::vector<LayerPicture>& layer_pictures() {
  thread_local std::vector<LayerPicture> pictures;
  return pictures;
}

void hold_objects(const Primitive& prim, std::vector<std::shared_ptr<const void>>& out) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, TextPrim>) {
          if (v.line) out.push_back(v.line);
          if (v.wrapped) out.push_back(v.wrapped);
        }
        if constexpr (std::is_same_v<T, SvgPrim>) out.push_back(v.bytes);
        if constexpr (std::is_same_v<T, ImagePrim>) out.push_back(v.image);
        if constexpr (std::is_same_v<T, RasterPrim>) out.push_back(v.raster);
      },
      prim.kind);
}

Backdrop& backdrop() {
  thread_local Backdrop kept;
  return kept;
}

void drop_backdrop() {
  Backdrop& b = backdrop();
  if (b.image) layer_images().give(std::move(b.image));
  b = Backdrop{};
}

CaretStrip& caret_strip() {
  thread_local CaretStrip kept;
  return kept;
}

void drop_caret_strip() {
  CaretStrip& s = caret_strip();
  if (s.image) layer_images().give(std::move(s.image));
  s = CaretStrip{};
}

// A frame's caret row is painted again into the image the last frame's row used, kept until
// rest: the row stands in window coordinates, so a row near the window's foot takes an image
// nearly the window's size, and one taken afresh each frame paid for its pages and their
// return to the system.
void restart_caret_strip(uint64_t serial, size_t caret) {
  CaretStrip& s = caret_strip();
  std::unique_ptr<QImage> image = std::move(s.image);
  s = CaretStrip{};
  s.image = std::move(image);
  s.serial = serial;
  s.caret = caret;
}

// Whether `layer` fades, or has faded in and has its picture yet: the frame's presents
// composite it to the end, so that they and any fresh painting of the frame agree (a
// picture composited at full opacity may differ from its content painted straight by a
// level where that blends over what lies under it).
bool fades_in_picture(const Scene& scene, int layer) {
  const LayerNode& node = scene.layers[size_t(layer)];
  if (!node.fade) return false;
  if (!node.opaque()) return true;
  const auto& pictures = layer_pictures();
  return std::any_of(pictures.begin(), pictures.end(), [&](const LayerPicture& p) {
    return p.serial == scene.serial && p.layer == layer;
  });
}

namespace {

// A row painted more often than this in one frame is given up until the next.
constexpr int kMostStripPaints = 2;

// The row a caret stands in: its height, across its clips, in whole pixels of `window`.
std::optional<QRect> caret_row(const Scene& scene, const Primitive& caret, const QRect& window) {
  const Bounds painted = painted_bounds(scene, caret);
  Bounds row{{0, painted.top()}, {float(window.width()), painted.size.height}};
  for (int c = caret.clip; c >= 0 && !row.empty(); c = scene.clips[c].parent)
    row = row.intersect(placed(scene, scene.clips[c]).bounds);
  if (row.empty()) return std::nullopt;
  const QRect pixels = rect(row).toAlignedRect() & window;
  if (pixels.isEmpty()) return std::nullopt;
  return pixels;
}

// What in a caret's row may change from one present of the frame to the next: the layers'
// opacity and offset, the icons that turn by themselves, and the other carets.
size_t strip_key(const Scene& scene, size_t caret) {
  size_t key = 0;
  for (const LayerNode& node : scene.layers)
    for (float v : {node.opacity, node.offset.x, node.offset.y}) mix_hash(key, v);
  for (size_t i : scene.turning_icons()) {
    const auto& svg = std::get<SvgPrim>(scene.primitives[i].kind);
    for (float v : {svg.rotation, svg.scale}) mix_hash(key, v);
  }
  for (size_t i : scene.carets()) {
    if (i == caret) continue;
    const Primitive& prim = scene.primitives[i];
    const Bounds b = painted_bounds(scene, prim);
    mix_hash(key, i);
    for (float v : {scene.hides(prim) ? 1.f : 0.f, b.left(), b.top(), b.size.width, b.size.height})
      mix_hash(key, v);
  }
  return key;
}

// Whether the row of the caret at `caret` can be kept: the caret is in no translucent or
// fading layer, and nothing later reaches into the row.
bool keeps_row(const Scene& scene, size_t caret, const QRect& row) {
  const Primitive& prim = scene.primitives[caret];
  if (!layer_chain(scene, prim.layer).empty()) return false;
  for (int l = prim.layer; l >= 0; l = scene.layers[l].parent)
    if (fades_in_picture(scene, l)) return false;
  const Bounds within = bounds(row);
  for (size_t j = caret + 1; j < scene.primitives.size(); ++j)
    if (!painted_bounds(scene, scene.primitives[j]).intersect(within).empty()) return false;
  return true;
}

// Paints the row of the caret at `caret`, but the caret, into the strip's image, from the
// box that covers it or from `clear`, as the window's rectangles are painted; false when it
// can't be kept.
bool paint_strip(CaretStrip& s, const Scene& scene, size_t caret, const QRect& row,
                 QImage::Format format, QSize window, std::optional<QColor> clear) {
  const size_t cover = topmost_cover(scene, row, caret);
  if ((cover == caret && !clear) || !keeps_row(scene, caret, row)) return false;
  // In window coordinates, as the window's own rectangles are painted.
  const QSize size(row.right() + 1, row.bottom() + 1);
  if (s.image && (s.image->width() < size.width() || s.image->height() < size.height() ||
                  s.image->format() != format))
    layer_images().give(std::move(s.image));
  if (!s.image) s.image = layer_images().take(size, window, format);
  s.image->setDevicePixelRatio(1);
  s.pixels = row;
  QPainter p(s.image.get());
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  if (cover == caret) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(row, *clear);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  walk_scene(scene, p, &row, cover < caret ? cover : 0, std::nullopt, caret);
  return true;
}

// The caret at `caret` painted within `area`, as the scene's walk paints it there.
void paint_caret_in(const Scene& scene, QPainter& p, const Primitive& caret, const QRect& area) {
  if (caret.opacity <= 0 || scene.hides(caret)) return;
  const Bounds painted = painted_bounds(scene, caret);
  const Bounds shown = painted.intersect(bounds(area));
  if (shown.empty()) return;
  const Point moved = layer_offset(scene, caret.layer);
  p.setTransform(QTransform::fromTranslate(moved.x, moved.y));
  const uint64_t kept = clips_that_cut(scene, caret.clip, painted);
  const std::optional<QRect> pixels = apply_clip(p, scene, caret.clip, &area, kept, moved);
  p.setOpacity(caret.opacity);
  paint_primitive(p, caret, pixels ? &*pixels : nullptr, shown != painted);
  p.setTransform(QTransform());
  p.setOpacity(1);
  p.setClipping(false);
}

}  // namespace

bool paint_from_caret_strip(const Scene& scene, QPainter& p, const QRect& area,
                            std::optional<QColor> clear) {
  if (scene.serial == 0) return false;
  auto* window = dynamic_cast<QImage*>(p.device());
  if (!window || window->devicePixelRatio() != 1 || !p.transform().isIdentity()) return false;
  CaretStrip& s = caret_strip();
  for (size_t c : scene.carets()) {
    const Primitive& caret = scene.primitives[c];
    const std::optional<QRect> row = caret_row(scene, caret, window->rect());
    if (!row || !row->contains(area)) continue;
    if (s.serial != scene.serial || s.caret != c) restart_caret_strip(scene.serial, c);
    if (s.refused) return false;
    const size_t key = strip_key(scene, c);
    if (!s.painted || s.key != key || s.pixels != *row) {
      if (s.paints >= kMostStripPaints) return false;
      ++s.paints;
      if (!paint_strip(s, scene, c, *row, window->format(), window->size(), clear)) {
        s.refused = true;
        return false;
      }
      s.key = key;
      s.painted = true;
    }
    p.setClipping(false);
    p.setOpacity(1);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(area.topLeft(), *s.image, area);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paint_caret_in(scene, p, caret, area);
    ++paint_counts().caret_strips;
    return true;
  }
  return false;
}

}  // namespace gui::qt
