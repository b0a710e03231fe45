// Turns a scene into QPainter calls; used by the window's backing store and by test
// screenshots.
#pragma once

#include <QPainter>
#include <optional>

#include "gui/scene.h"

namespace gui::qt {

// Paints the scene, or with `only` its rectangles, each clipped to itself. In each, what
// an opaque box above covers is not painted; `clear` fills what no such box covers first.
void paint_scene(const Scene& scene, QPainter& painter, const std::vector<Bounds>* only = nullptr,
                 std::optional<QColor> clear = std::nullopt);
// Said once when the process cannot start threads: the raster engine hands a blend of
// many spans to Qt's thread pool and waits for it, and the pool's thread would never
// start. The scene is then painted in bands of a few rows, each blend short of that.
void avoid_thread_pool();
// Whether a clip may cut a pixel of what paints within `painted`: a rounded clip leaves
// alone what keeps a pixel clear of its edges and of the squares its corners are cut from,
// which the painter then paints under rectangles alone.
bool clip_cuts(const ClipNode& clip, const Bounds& painted);
// Draws `image` at `at` but for `hole`, a rectangle of its pixels it holds clear, as the
// pieces around it (whole when its scale is not a whole number): a shadow's image is
// mostly the clear inside of its box.
void draw_around(QPainter& p, QPointF at, const QImage& image, QRect hole);
// Painted SVG icons, cached by document, size and colour within a byte budget.
inline constexpr size_t kSvgRasterBudget = size_t{32} << 20;
size_t svg_cache_size();
size_t svg_cache_bytes();
void set_svg_cache_budget(size_t bytes);

}  // namespace gui::qt
