// The pictures of a scene's fading layers, for the painter's files alone: each drawn once
// for its frame, or taken from those kept from an earlier frame where it paints the very
// same pixels (a tab switched back to, an overlay opened again).
#pragma once

#include <QPaintDevice>
#include <optional>
#include <vector>

#include "gui/qt/painting.h"
#include "gui/qt/scene_layers.h"

namespace gui::qt {

// A walk's way to the pictures of the scene's fading layers, among those this thread keeps
// (layer_pictures).
class PictureCache {
 public:
  // For pictures of what the painter of `window` paints.
  PictureCache(const Scene& scene, const SceneLayers& layers, const QPaintDevice& window);

  // The picture of `layer` for this scene: drawn now when there is none yet and none kept
  // from an earlier frame holds the same, its carets painted again where they blinked or
  // slid since. None when the layer paints nothing within the window's reach.
  const LayerPicture* picture_of(int layer);

 private:
  // The picture drawn for this frame already, its carets brought up to now.
  LayerPicture* drawn_for_frame(int layer);
  // One kept from an earlier frame that holds the same pixels where `shown` stands at rest.
  LayerPicture* kept_from_before(int layer, size_t key, size_t place, const QRect& shown);
  // A new one over `pixels` of the window.
  LayerPicture* draw(int layer, size_t key, size_t place, const QRect& pixels);
  std::vector<std::optional<Bounds>> marks_of(int layer, Point drawn_at) const;
  void paint_picture(LayerPicture& picture, const QRect* area);
  void paint_carets(LayerPicture& picture, std::vector<std::optional<Bounds>> marks);
  std::optional<QRect> picture_pixels(int layer) const;
  std::optional<QRect> shown_pixels(int layer) const;
  size_t place_key(int layer) const;
  QRect at_rest(int layer, const QRect& pixels) const;

  const Scene& scene_;
  const SceneLayers& layers_;
  QSize window_;  // in device pixels
  qreal dpr_;
};

// Draws the bands of `picture` that hold ink with `p` (its opacity and clip set), the layer
// moved by `moved` since the picture was drawn; `area`, the repainted rectangle, counts the
// pixels blended.
void draw_ink_bands(QPainter& p, const LayerPicture& picture, Point moved, const QRect* area);

}  // namespace gui::qt
