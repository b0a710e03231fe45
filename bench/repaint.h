// Repainting a test window's last frame as the window system's backing store does: only
// the rectangles that changed; and frames of wheel scrolls through a list.
#pragma once

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QRegion>

#include "gui/qt/painter.h"
#include "gui/test.h"

namespace bench {

inline void repaint(gui::test::TestWindow& w, QImage& target) {
  QPainter p(&target);
  const auto& damage = w.platform().damage;
  QRegion region;
  for (auto& b : damage) {
    region += QRectF(b.left(), b.top(), b.size.width, b.size.height).toAlignedRect();
  }
  p.setClipRegion(region);
  gui::qt::paint_scene(w.window().scene(), p, &damage);
}

// Wheel scrolls of 120 px over `over`, each drawn and repainted: down through a list and
// back up again every `turn` frames.
inline void scroll_frames(benchmark::State& state, gui::test::TestWindow& w, QImage& target,
                          gui::Point over, int turn) {
  float step = 120;
  int moves = 0;
  for (auto _ : state) {
    if (++moves % turn == 0) step = -step;
    w.window().dispatch_mouse(
        gui::ScrollWheelEvent{over, gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, step}}, {}});
    w.window().draw();
    repaint(w, target);
  }
}

}  // namespace bench
