// Where a repainted rectangle that a fading layer may cover starts from: what lies under
// the layer, copied from its backdrop. For the painter's files alone.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <memory>
#include <utility>
#include <vector>

#include "gui/qt/deferred_blend.h"
#include "gui/qt/painting.h"
#include "gui/qt/picture_cache.h"
#include "gui/qt/scene_layers.h"

namespace gui::qt {

// The start of a window's walk of `area` from the backdrop of the first fading layer drawn
// from a picture (Backdrop): painted once for the frame, or brought up from an earlier
// frame's, where more than boxes lie under the layer; the picture is then blended over it in
// one pass, or composited by the walk over its copy.
class BackdropStart {
 public:
  BackdropStart(const Scene& scene, const SceneLayers& layers, PictureCache& pictures,
                DeferredBlend& deferred, const QRect& area, size_t first);

  // Paints what lies under the layer in the area into `target`, the window's painter, when
  // it can, and tells where the walk goes on from: past the layer when its picture is
  // blended too, at it when only what lies under it was copied, `first` otherwise. Only
  // where the layer stands in the window itself, at a ratio of 1, and may cover all of the
  // area.
  size_t paint(QPainter& target, QColor clear);

 private:
  int first_pictured() const;
  QRect reach_of(int layer, const QImage& window) const;
  size_t key_of(int layer, QColor clear, QImage::Format format) const;
  bool more_than_boxes_under(int layer) const;
  bool bring_up(Backdrop& b, int layer, const QRect& reach, QColor clear, const QImage& window);
  void paint_backdrop(Backdrop& b, const QRect& reach, int layer, QColor clear,
                      const QImage& window);
  bool look_under(int layer, const QRect& reach, std::vector<std::pair<size_t, Bounds>>& looks,
                  std::vector<std::shared_ptr<const void>>& held) const;
  bool catch_up(Backdrop& b, const QRect& reach, int layer, QColor clear, const QImage& window);
  void paint_under(QImage& image, std::vector<QRect> areas, int layer, QColor clear) const;
  bool blend_over(QPainter& target, QImage& window, const QImage& under, int layer);

  const Scene& scene_;
  const SceneLayers& layers_;
  PictureCache& pictures_;
  DeferredBlend& deferred_;
  const QRect& area_;
  Bounds area_bounds_;
  size_t first_;
};

}  // namespace gui::qt
