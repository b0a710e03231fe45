// What a walk of a scene knows of its layers, for the painter's files alone: measured once
// for each walk, since a window paints a walk per repainted rectangle at each present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "gui/scene.h"
#include "gui/spare.h"

namespace gui::qt {

// Whether `layer` is `outer` or lies inside it.
bool within(const Scene& scene, int layer, int outer);

// The primitives a layer and the layers inside it hold, in paint order.
struct LayerSpan {
  size_t first = 0;
  size_t last = 0;
  size_t count = 0;
  bool inner_layer = false;  // one inside it composites through a picture of its own
  int outer_clip = -2;       // the clip around what it holds; -3 when they differ
};

// Per layer of a scene: whether it shows nothing, where it paints, whether it is painted
// straight into what holds it, and, for the window's walk, whether it is a fading layer
// drawn from a picture and the primitives it holds.
class SceneLayers {
 public:
  // With `pictures`, finds the fading layers drawn from pictures too (a picture's own walk
  // draws none).
  SceneLayers(const Scene& scene, bool pictures);

  // Its opacity or an outer layer's is 0.
  bool shows_nothing(int layer) const { return facts_->hidden[size_t(layer)]; }
  // The bounds of all it paints, none when it paints nothing.
  const std::optional<Bounds>& extent(int layer) const { return facts_->extent[size_t(layer)]; }
  // Painted straight into what holds it, each of its primitives at its opacity, rather
  // than through an image of its own.
  bool straight(int layer) const { return facts_->straight[size_t(layer)]; }
  // The opacity the straight layers around `layer`, up to `root`, give what it holds.
  float straight_opacity(int layer, int root) const;
  // It or a layer around it fades.
  bool in_fade(int layer) const;
  // A fading layer drawn from a picture.
  bool pictured(int layer) const {
    return size_t(layer) < facts_->pictured.size() && facts_->pictured[size_t(layer)];
  }
  // The outermost layer around `layer` drawn from a picture, or -1.
  int pictured_around(int layer) const;
  // Whether a layer fades in a picture: only then are the spans known.
  bool fading() const { return fading_; }
  const LayerSpan& span(int layer) const { return facts_->spans[size_t(layer)]; }
  size_t size() const { return scene_.layers.size(); }

 private:
  // A row's icon, label and details; a layer of more is a group worth its image.
  static constexpr size_t kMostStraightPrimitives = 8;
  // The boxes of a layer's own primitives kept: one more than a straight layer holds is
  // enough to tell it is not one.
  static constexpr size_t kOwnBoxes = kMostStraightPrimitives + 1;

  // The lists, sized by the scene's layers, kept for the next walk on this thread.
  struct Facts {
    std::vector<bool> hidden, pictured, straight, outer, fading;
    std::vector<std::optional<Bounds>> extent;
    std::vector<LayerSpan> spans;
    std::vector<Bounds> own;
    std::vector<uint8_t> owned;
    void clear();
  };

  void measure();
  void find_straight();
  void find_pictured();

  const Scene& scene_;
  Spare<Facts> facts_;
  bool fading_ = false;
};

}  // namespace gui::qt
