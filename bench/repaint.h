// Repainting a test window's last frame as the window system's backing store does: only
// the rectangles that changed.
#pragma once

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

}  // namespace bench
