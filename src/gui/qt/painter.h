// Turns a scene into QPainter calls; used by the window's backing store and by test
// screenshots.
#pragma once

#include <QPainter>

#include "gui/scene.h"

namespace gui::qt {

// Paints every primitive, or with `only` those touching its rectangles, clipped to them.
void paint_scene(const Scene& scene, QPainter& painter, const std::vector<Bounds>* only = nullptr);
// Painted SVG icons, cached by path, size and colour.
size_t svg_cache_size();

}  // namespace gui::qt
