// What the painter's files share, for them alone (painter.h is the painter's face): how
// each primitive is painted under its clips (primitives.cpp and the files it names), the
// images and pictures kept from one present or frame to the next (kept_pictures.cpp), the
// walk of a scene's primitives (scene_walk.cpp), and what painting has cost (painter.cpp).
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "gui/lru_cache.h"
#include "gui/qt/painter.h"
#include "gui/scene.h"

namespace gui::qt {

// The primitives (primitives.cpp, quads.cpp, shadows.cpp, text_paint.cpp).
QRectF rect(const Bounds& b);
Bounds bounds(const QRect& r);
// The bounds holding both (`b` alone without `a`).
Bounds unite(const std::optional<Bounds>& a, const Bounds& b);
// The outline of a box with rounded corners.
QPainterPath rounded(const Bounds& b, const Corners<float>& r);
bool rounded_corners(const Corners<float>& r);
// A box of one colour, on the raster engine's fast paths where that gives the same pixels.
void fill_box(QPainter& p, const QRectF& r, const QColor& c);
// A few popups' shadows; at rest, the last one or two.
inline constexpr size_t kShadowBudget = size_t{4} << 20;
inline constexpr size_t kRestingShadowBytes = size_t{1} << 20;
// Wide shadows rasterised once per look.
LruCache<QImage>& shadow_cache();
// Painted icons by document, pixel size and colour.
LruCache<QImage>& svg_cache();
// A clip where it stands in this frame.
ClipNode placed(const Scene& scene, const ClipNode& clip);
// The clips of a chain, a bit each, that cut what a primitive paints within `painted`.
uint64_t clips_that_cut(const Scene& scene, int clip, const Bounds& painted, int stop = -1);
// Sets the clip chain of a primitive on `p`; the device pixels it lets through when it is one
// rectangle.
std::optional<QRect> apply_clip(QPainter& p, const Scene& scene, int clip, const QRect* area,
                                uint64_t kept, Point moved);
void paint_primitive(QPainter& p, const Primitive& prim, const QRect* clip, bool part);
// The kinds painted in files of their own: boxes (quads.cpp), shadows (shadows.cpp) and
// text (text_paint.cpp), `clip` the device pixels of the painter's clip when it is one
// rectangle, `part` when only a part of the text is repainted.
void paint_quad(QPainter& p, const Quad& q);
void paint_shadow(QPainter& p, const ShadowPrim& s);
void paint_text(QPainter& p, const TextPrim& t, const QRect* clip, bool part);
float largest_radius(const Corners<float>& r);

// The images and pictures kept (kept_pictures.cpp).
// The layers that need an image, from the outermost in: a fully opaque layer paints
// the same drawn straight into its parent.
std::vector<int> layer_chain(const Scene& scene, int layer, int root = -1);

// Layer images kept from one frame for the next: an image of a few megabytes made
// afresh pays for every page of it. A layer takes any kept image that holds its area
// without wasting most of it, and a new image has room to spare, since an animated
// layer changes its size a little from frame to frame (a panel rising into place).
class LayerImages {
 public:
  // An image of at least `size`, made at most `limit` (the window) when it is new.
  std::unique_ptr<QImage> take(QSize size, QSize limit,
                               QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    auto best = free_.end();
    for (auto it = free_.begin(); it != free_.end(); ++it) {
      const QSize have = (*it)->size();
      if ((*it)->format() != format) continue;
      if (have.width() < size.width() || have.height() < size.height()) continue;
      if (area(have) > 2 * area(size)) continue;
      if (best == free_.end() || area(have) < area((*best)->size())) best = it;
    }
    if (best != free_.end()) {
      std::unique_ptr<QImage> image = std::move(*best);
      free_.erase(best);
      bytes_ -= size_t(image->sizeInBytes());
      return image;
    }
    const QSize roomy(std::max(size.width(), std::min(limit.width(), spare(size.width()))),
                      std::max(size.height(), std::min(limit.height(), spare(size.height()))));
    auto image = std::make_unique<QImage>(roomy, format);
    // The toolkit gives a null image where it found no room: the frame is not drawn,
    // rather than painted through rows that are not there.
    if (image->isNull()) throw std::bad_alloc();
    return image;
  }
  void give(std::unique_ptr<QImage> image) {
    bytes_ += size_t(image->sizeInBytes());
    free_.push_back(std::move(image));
    trim();
  }
  // Makes room beside `bytes` of pictures kept out of it for later frames (those of tabs
  // switched between): together they hold no more bytes than it would alone. Its own few
  // images stay, so that an overlay opened over kept pictures finds its images warm
  // rather than mapping fresh pages at each opening.
  void share(size_t bytes) {
    kept_bytes_ = bytes;
    trim();
  }
  void clear() {
    free_.clear();
    bytes_ = 0;
  }
  size_t bytes() const { return bytes_; }

 private:
  // A few images: what a fade or two at once needs, the window's size or less.
  static constexpr size_t kMostFree = 3;
  static constexpr size_t kBudget = size_t{24} << 20;
  static qint64 area(QSize s) { return qint64(s.width()) * s.height(); }
  static int spare(int side) { return side + side / 8 + 32; }
  void trim() {
    while ((bytes_ + kept_bytes_ > kBudget || free_.size() > kMostFree) && !free_.empty()) {
      bytes_ -= size_t(free_.front()->sizeInBytes());
      free_.erase(free_.begin());
    }
  }
  std::vector<std::unique_ptr<QImage>> free_;
  size_t bytes_ = 0;
  size_t kept_bytes_ = 0;
};

LayerImages& layer_images();
// Clears the part of a kept image a layer uses; the rest is never composited.
void clear_used(QImage& image, QSize used);

// Pixels [from, to) of row `row` of a picture, kept from `at` on in its band's pixels, or
// read from the picture's row where `at` is kInRow.
struct InkRun {
  static constexpr size_t kInRow = ~size_t{0};
  int row = 0;
  int from = 0;
  int to = 0;
  size_t at = 0;
};

// The stretches of a band of a picture's rows that hold ink, and the pixels of the short
// ones one after the other: a blend reads them in one stream, not a few hundred bytes from
// each row. A long stretch is a stream of its own, read where it is.
struct InkBand {
  std::vector<InkRun> runs;
  std::vector<uint32_t> pixels;
};

// The picture of a fading layer, drawn once for the frame: the presents that fade and move
// the layer composite it, without painting what it holds again.
struct LayerPicture {
  uint64_t serial = 0;  // of the scene
  int layer = -1;
  size_t key = 0;  // of what the layer holds but its carets (layer_content_key)
  // Of what it holds with its carets' looks, and of how it was drawn: a later frame's
  // fading layer of the same place takes it as it stands (a tab switched back to, an
  // overlay opened again), wherever its slide has it, when `frame` holds what it shows.
  size_t place = 0;
  // The pixels it holds, where they stand with the layer at rest.
  QRect frame;
  // What the primitives it was drawn from hold by address, kept so that no other object
  // takes an address its key holds.
  std::vector<std::shared_ptr<const void>> held;
  std::unique_ptr<QImage> image;  // from the kept images; its corner holds the picture
  QSize used;
  Bounds bounds;   // where the picture stood, in window coordinates
  Point drawn_at;  // the layer's offset then
  // Where its carets stand in it, in paint order; none for one hidden.
  std::vector<std::optional<Bounds>> carets;
  // Per band of kInkRows rows of it, the pixels that hold what is not clear: most of a
  // layer's picture is (the text of an editor), and a blend of clear pixels costs as much.
  std::vector<QRect> ink;
  // Per band, the stretches of its rows that hold ink, joined across short clear gaps: an
  // editor's text leaves most of a band's width clear (the gaps between lines, the ends
  // of short ones), which a blend of the stretches alone never reads.
  std::vector<InkBand> bands;
};

// The first pixel of `run`, a run of `band` of `picture`.
const uint32_t* run_pixels(const LayerPicture& picture, const InkBand& band, const InkRun& run);

// Where the corner of `picture`, moved by `moved`, lands in the window, when its pixels
// land on the window's one to one, as the blends by hand take them; none otherwise.
std::optional<QPoint> whole_corner(const LayerPicture& picture, Point moved);

// Notes the ink of the bands of a picture from the one holding row `top` to the one
// holding row `bottom`.
void note_ink(LayerPicture& picture, int top, int bottom);

// Blends the stretches of ink of `picture`, its corner at `at` in `window`, into the
// window's pixels inside `box` at `alpha` (blend_alpha), in place, as Qt's blend of the
// whole picture paints them there; the pixels blended.
size_t blend_stretches(const LayerPicture& picture, QImage& window, QPoint at, const QRect& box,
                       int alpha);
// Each row of `area` of `window` given `under`'s pixels, with the ink of `picture` (its
// corner at `at`) blended over them inside `box`, in one pass over the three; the pixels
// blended.
size_t blend_over_rows(const LayerPicture& picture, QImage& window, const QImage& under, QPoint at,
                       const QRect& area, const QRect& box, int alpha);
// The arguments of a blend_over_rows, or without `under` of a blend_stretches, there over
// the plain box under the picture, which may be filled only with the blend.
struct BlendOverRows {
  const LayerPicture* picture = nullptr;
  QImage* window = nullptr;
  const QImage* under = nullptr;
  QPoint at;
  QRect area;
  QRect box;
  int alpha = 0;
  QRect fill;  // the box's pixels not filled yet, within `box`
  QRgb fill_colour = 0;
};
// Where the carets of `layer` (the primitives `first` to `last`) stand in its picture,
// drawn at `drawn_at`: none for one hidden now.
std::vector<std::optional<Bounds>> caret_marks(const Scene& scene, size_t first, size_t last,
                                               int layer, Point drawn_at);
// What `layer` of `extent` paints, `around` further on each side, within a window of
// `device` pixels at `dpr` and as far past its edges as the layer's slide reaches.
std::optional<QRect> pixels_within(const Scene& scene, int layer,
                                   const std::optional<Bounds>& extent, QSize device, qreal dpr,
                                   Point around);
// Paints the plain box `prim` (of `painted` bounds) but for the pixels of `hole`, which a
// box above it covers or which are filled apart; false, painting nothing, for any other.
bool fill_around(QPainter& p, const Scene& scene, const Primitive& prim, const Bounds& painted,
                 const QRect& hole);
// Fills `pixels` of the window with the opaque `colour`, as painting the box would.
void fill_pixels(QImage& window, const QRect& pixels, QRgb colour);
// Whether what is painted at `painted` after the blend `b` (opaque within `opaque`) leaves
// it to the display server: beside its box, or over a strip across an edge of it, which is
// blended here first (unless covered) and cut off the box.
bool beside_blend(BlendOverRows& b, const QRect& painted, const Bounds& opaque);
// The same step, left to the display server: what it blends where (`under_pixels`, the
// part of `under` that is kept; without `under`, over the window's own pixels).
ServerBlend server_blend(const BlendOverRows& step, const QRect& under_pixels);

// The pictures this thread keeps, the last shown last.
std::vector<LayerPicture>& layer_pictures();

// Lets go of the pictures `drop` picks, their images kept for the next layers.
template <class Pred>
void drop_pictures(const Pred& drop) {
  auto& pictures = layer_pictures();
  for (auto it = pictures.begin(); it != pictures.end();) {
    if (!drop(*it)) {
      ++it;
      continue;
    }
    if (it->image) layer_images().give(std::move(it->image));
    it = pictures.erase(it);
  }
}

// What a primitive holds by address.
void hold_objects(const Primitive& prim, std::vector<std::shared_ptr<const void>>& out);

// What lies under a fading layer's picture, painted once for the frame over all the layer
// may cover as it moves: each later present of the frame copies it, then composites the
// picture and paints what lies above, rather than painting the text under the layer again.
// In the window's own pixel format, so that what it holds is what the window would.
struct Backdrop {
  uint64_t serial = 0;  // of the scene
  int layer = -1;
  size_t key = 0;  // of what under the layer may change from present to present
  QRect pixels;    // where it stands in the window, and in its image
  std::unique_ptr<QImage> image;
  int paints = 0;  // for this frame: what changes under the layer at every present is not kept
  // For the next frame, which repaints only what changed under its layer (a palette
  // opened again over the same text): the look and painted bounds of each primitive it
  // was painted from, what they hold by address kept alive with them, and how.
  std::vector<std::pair<size_t, Bounds>> looks;
  std::vector<std::shared_ptr<const void>> held;
  QColor clear;
  QImage::Format format = QImage::Format_Invalid;
};

Backdrop& backdrop();
void drop_backdrop();

// What lies in a caret's row, painted once for the frame without the caret: the presents of
// its slide and blink copy their rectangles from it and paint the caret over them, rather
// than walking the scene again for a few pixels. Only for a caret that nothing later in the
// scene reaches into the row of, in no layer drawn through an image or a fading layer's
// picture (which holds its carets), at a ratio of 1.
struct CaretStrip {
  uint64_t serial = 0;  // of the scene
  size_t caret = SIZE_MAX;
  size_t key = 0;                 // of what in the row may change from present to present
  QRect pixels;                   // the row, where it stands in the window, and in its image
  std::unique_ptr<QImage> image;  // kept from frame to frame, until rest
  bool painted = false;           // for this frame
  bool refused = false;           // the caret's row can't be kept for this frame
  int paints = 0;                 // for this frame
};

CaretStrip& caret_strip();
void drop_caret_strip();
// Starts the strip for the caret at `caret` of the scene `serial`, the image kept.
void restart_caret_strip(uint64_t serial, size_t caret);

// Whether `layer` fades, or has faded in and has its picture yet.
bool fades_in_picture(const Scene& scene, int layer);

// Paints `area` from the kept row of a caret it lies in, and the caret over it; false
// (nothing painted) when it lies in no row that can be kept.
bool paint_from_caret_strip(const Scene& scene, QPainter& p, const QRect& area,
                            std::optional<QColor> clear);

// The walk of a scene (scene_walk.cpp).
// The topmost primitive before `end` that covers `area` with an opaque box: what lies
// under it is hidden there and is not painted. None (`end`) when nothing covers it.
size_t topmost_cover(const Scene& scene, const QRect& area, size_t end);
// Paints the primitives of `scene` from `first` to `end` into `target`, those touching
// `area` when one is given, compositing layers through offscreen images. With `clear`,
// what no opaque box covers in the window, what lies under a fading layer may come from its
// backdrop.
// With `offload`, a fading layer's blend that nothing paints over is noted there for the
// display server, not done (paint_scene).
void walk_scene(const Scene& scene, QPainter& target, const QRect* area, size_t first,
                std::optional<QColor> clear = std::nullopt, size_t end = SIZE_MAX,
                std::vector<ServerBlend>* offload = nullptr);
// Paints what `layer` holds, the primitives [first, end), into `target` as they stand in
// the window, without the layer's opacity and without the clips from `stop` out, which lie
// around the layer: the layer's picture. With `area`, only what touches it.
void walk_layer(const Scene& scene, QPainter& target, int layer, size_t first, size_t end, int stop,
                const QRect* area);

// What painting has cost and how (painter.cpp).
PaintCounts& paint_counts();
// Whether the scene is painted in bands of a few rows, Qt's thread pool avoided.
bool thread_pool_avoided();
// `areas` cut in bands of a few rows, for a painter that avoids the pool.
std::vector<QRect> in_unpooled_bands(const std::vector<QRect>& areas);

}  // namespace gui::qt
