// A fading layer's blend into the window held back for the display server, and the plain
// box under the layer's picture, for the painter's files alone.
#pragma once

#include <QImage>
#include <QRect>
#include <optional>
#include <vector>

#include "gui/qt/painting.h"
#include "gui/qt/scene_layers.h"

namespace gui::qt {

// The plain opaque box right under a fading layer's picture, and the pixels of it the
// layer may cover as it moves: the boxes painted before it (the window's, a panel's) are
// filled around those pixels, so that each pixel under the picture is filled once.
struct BoxUnderPicture {
  size_t primitive = 0;
  QRect covered;
  int layer = -1;  // the fading layer
};

// The box under the first fading layer drawn from a picture that lies past `first`, when
// the walk paints into the window itself at a ratio of 1 (`target` unmoved), within `area`
// when one is given.
std::optional<BoxUnderPicture> find_box_under_picture(const Scene& scene, const SceneLayers& layers,
                                                      size_t first, const QRect* area,
                                                      const QPainter& target);

// A walk's blend of a fading layer's picture into the window, held back while what is
// painted after it leaves it alone, so that the display server may do it (`offload`); and
// the pixels of the box under the picture, filled with the blend or before anything else
// paints into them.
class DeferredBlend {
 public:
  explicit DeferredBlend(std::vector<ServerBlend>* offload) : offload_(offload) {}

  // Whether a blend may be left to the display server at all.
  bool offloads() const { return offload_ != nullptr; }
  // Holds `blend`, or does it now where the display server may not take it.
  void hold(const BlendOverRows& blend, bool may_offload);
  // Holds the blend of a picture over the box under it, `with_box`: the pixels of the box
  // that lie outside the blend's are filled now, the others go with the blend.
  void hold_over_box(BlendOverRows blend, bool with_box, bool may_offload);
  // Before `prim` paints `shown`: the blend is done now, unless what it paints lies beside
  // it or over a strip across an edge of its box, which is blended here first.
  void before_painting(const Scene& scene, const Primitive& prim, const Bounds& shown);
  // Does the blend held now.
  void blend_now();
  // Holds the filling of `pixels` of `window` with the opaque `colour`: the box under the
  // picture, which the display server may fill with the blend.
  void hold_fill(QImage& window, const QRect& pixels, QRgb colour);
  // Before what paints `shown`, which a fill held may not lie under.
  void fill_before(const Bounds& shown);
  // Fills them now.
  void fill_now();
  // At the walk's end: the blend held goes to the display server, the box is filled.
  void finish();

 private:
  std::vector<ServerBlend>* offload_;
  std::optional<BlendOverRows> blend_;
  QImage* fill_window_ = nullptr;
  QRect fill_;  // the box's pixels, not filled yet
  QRgb fill_colour_ = 0;
};

}  // namespace gui::qt
