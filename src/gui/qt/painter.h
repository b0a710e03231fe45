// Turns a scene into QPainter calls; used by the window's backing store and by test
// screenshots.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <optional>
#include <utility>
#include <vector>

#include "gui/scene.h"

namespace gui::qt {

// A rectangle that the display server composites, rather than the painter blends: a
// fading layer's picture over what lies under it, with nothing painted above it there.
// The painter leaves the rectangle's pixels as they were, or without `under` paints only
// what lies under the layer; the present sends the step.
struct ServerBlend {
  QRect area;             // of the window
  const QImage* under;    // what lies under the layer, in the window's coordinates; none:
                          // the window's own pixels, sent first
  QRect under_pixels;     // the part of it that is kept
  const QImage* picture;  // the layer's picture; its corner holds what it shows
  QSize picture_used;
  QPoint at;                 // where the picture's corner stands in the window
  std::vector<QRect> clips;  // the picture's ink within the layer's clip and the area
  int alpha;                 // 0 to 256, as Qt's blend of the picture would take it
  // Without `under`, the pixels of the plain box under the picture, which the server
  // fills with the opaque `fill_colour` before it blends, and the painter leaves.
  QRect fill;
  QRgb fill_colour = 0;
};

// Paints the scene, or with `only` its rectangles, each clipped to itself. In each, what
// an opaque box above covers is not painted; `clear` fills what no such box covers first.
// With `offload`, the blend of a fading layer's picture in a rectangle that no other
// overlaps and that nothing above the layer paints into is left to the display server,
// and noted there.
void paint_scene(const Scene& scene, QPainter& painter, const std::vector<Bounds>* only = nullptr,
                 std::optional<QColor> clear = std::nullopt,
                 std::vector<ServerBlend>* offload = nullptr);
// Empties `blends`, their lists kept for the steps this thread notes next: a present's
// list of a hundred rectangles made anew costs the allocator's merging of its free
// blocks, which grows with the heap (many tabs open).
void recycle(std::vector<ServerBlend>& blends);
// What painting has cost on this thread since the last call, for tests: the primitives
// painted, into the window or into a layer's image, those of them inside fading layers
// (but those painted again around a caret that blinked or slid in a fading layer's
// picture, counted apart), and the fading layers composited from a picture drawn for an
// earlier present of their frame or kept from an earlier frame (what a fading layer holds
// is drawn once).
struct PaintCounts {
  size_t primitives = 0;
  size_t faded_primitives = 0;
  size_t caret_primitives = 0;
  size_t pictures = 0;
  size_t boxes_around_pictures = 0;  // painted but where the box under a picture hides them
  size_t backdrops = 0;  // rectangles whose part under a fading layer was copied from a backdrop
  // Backdrops of an earlier frame, painted again only where what lies under changed.
  size_t backdrops_caught_up = 0;
  // Rectangles whose fading layer's picture was blended over its backdrop in one pass.
  size_t backdrop_blends = 0;
  size_t picture_blends = 0;  // parts of fading layers' pictures blended into the window
  size_t blended_pixels = 0;  // what those parts hold, within the repainted rectangles
  size_t caret_strips = 0;    // rectangles copied from a caret's kept row, the caret over them
};
PaintCounts take_paint_counts();
// Lets go of the images this thread's painting keeps for the next frames (the layers'
// images and pictures, the shadows but the last few), for a window that has drawn no
// frame for a while.
void release_idle_memory();
// The bytes of the images this thread's painting keeps so, beyond what it keeps at rest.
size_t kept_image_bytes();
// The outline of a box with rounded corners, as the painter fills it.
QPainterPath rounded_outline(const Bounds& box, const Corners<float>& radii);
// Said once when the process cannot start threads: the raster engine hands a blend of
// many spans to Qt's thread pool and waits for it, and the pool's thread would never
// start. The scene is then painted in bands of a few rows, each blend short of that.
void avoid_thread_pool();
// A soft shadow as the painter fills it: rings of falling alpha around its spread box, each
// filled over the last, under a clip of what lies outside the box itself (none for a spread
// box that is empty).
struct ShadowRings {
  QPainterPath outside;
  std::vector<std::pair<QPainterPath, QColor>> rings;
};
ShadowRings shadow_rings(const ShadowPrim& shadow);
// Whether a clip may cut a pixel of what paints within `painted`: a rounded clip leaves
// alone what keeps a pixel clear of its edges and of the squares its corners are cut from,
// which the painter then paints under rectangles alone.
bool clip_cuts(const ClipNode& clip, const Bounds& painted);
// Draws `image` at `at` but for `hole`, a rectangle of its pixels it holds clear, as the
// pieces around it (whole when its scale is not a whole number): a shadow's image is
// mostly the clear inside of its box.
void draw_around(QPainter& p, QPointF at, const QImage& image, QRect hole);
// Rows (or columns) of a shadow's image that are all alike, kept in its image as the one at
// `first`, and drawn out over `count` of them.
struct Stretch {
  int first = 0;
  int count = 1;  // 1: none
};
// Draws `image` as `draw_around` does, with its row at `rows.first` drawn out over
// `rows.count` rows and its column at `columns.first` over `columns.count`: the image drawn
// is that much larger than `image`, and `hole` stands in it. At whole scales only.
void draw_stretched_around(QPainter& p, QPointF at, const QImage& image, QRect hole, Stretch rows,
                           Stretch columns);
// The shadow images kept.
size_t shadow_images();
// Painted SVG icons, cached by document, size and colour within a byte budget.
inline constexpr size_t kSvgRasterBudget = size_t{32} << 20;
size_t svg_cache_size();
size_t svg_cache_bytes();
void set_svg_cache_budget(size_t bytes);

}  // namespace gui::qt
