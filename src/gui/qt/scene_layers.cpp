// What a walk of a scene knows of its layers (`SceneLayers`): which show nothing, the area
// each paints, which translucent ones are painted straight, and which fading ones are
// drawn from pictures, with the primitives they hold.
#include "gui/qt/scene_layers.h"

#include <span>

#include "gui/qt/painting.h"

namespace gui::qt {

bool within(const Scene& scene, int layer, int outer) {
  for (int l = layer; l >= 0; l = scene.layers[l].parent)
    if (l == outer) return true;
  return false;
}

void SceneLayers::Facts::clear() {
  for (auto* flags : {&hidden, &pictured, &straight, &outer, &fading}) flags->clear();
  extent.clear();
  spans.clear();
  own.clear();
  owned.clear();
}

SceneLayers::SceneLayers(const Scene& scene, bool pictures) : scene_(scene) {
  measure();
  find_straight();
  if (pictures) find_pictured();
}

float SceneLayers::straight_opacity(int layer, int root) const {
  float opacity = 1;
  for (int l = layer; l >= 0 && l != root; l = scene_.layers[l].parent)
    if (straight(l)) opacity *= scene_.layers[l].opacity;
  return opacity;
}

bool SceneLayers::in_fade(int layer) const {
  for (int l = layer; l >= 0; l = scene_.layers[l].parent)
    if (scene_.layers[l].fade) return true;
  return false;
}

int SceneLayers::pictured_around(int layer) const {
  int found = -1;
  for (int l = layer; l >= 0; l = scene_.layers[l].parent)
    if (pictured(l)) found = l;
  return found;
}

// Which layers show nothing, and the area each layer paints, so that its offscreen image
// covers only that and not the window; per layer, the boxes of its own primitives, and
// whether it holds a layer.
void SceneLayers::measure() {
  const size_t n = scene_.layers.size();
  Facts& f = *facts_;
  f.hidden.assign(n, false);
  f.extent.assign(n, std::nullopt);
  for (size_t l = 0; l < n; ++l) {
    const LayerNode& node = scene_.layers[l];
    f.hidden[l] = node.opacity <= 0 || (node.parent >= 0 && f.hidden[size_t(node.parent)]);
  }
  f.own.resize(n * kOwnBoxes);
  f.owned.assign(n, 0);
  f.outer.assign(n, false);
  for (auto& prim : scene_.primitives) {
    if (prim.layer < 0 || f.hidden[prim.layer]) continue;
    const Bounds b = painted_bounds(scene_, prim);
    if (b.empty()) continue;
    for (int l = prim.layer; l >= 0; l = scene_.layers[l].parent)
      f.extent[l] = unite(f.extent[l], b);
    if (uint8_t& count = f.owned[size_t(prim.layer)]; count < kOwnBoxes)
      f.own[size_t(prim.layer) * kOwnBoxes + count++] = b;
    for (int l = scene_.layers[prim.layer].parent; l >= 0; l = scene_.layers[l].parent)
      f.outer[size_t(l)] = true;
  }
}

// The translucent layers painted straight into what holds them (a list's row as it enters
// or leaves): those outside any fade that hold no layer and whose primitives lie a pixel
// apart, so that none would show through another in the group. Their pixels are the
// group's within rounding.
void SceneLayers::find_straight() {
  const size_t n = scene_.layers.size();
  Facts& f = *facts_;
  f.straight.assign(n, false);
  const auto own = [&](size_t l) {
    return std::span<const Bounds>(f.own.data() + l * kOwnBoxes, f.owned[l]);
  };
  const auto apart = [](std::span<const Bounds> boxes) {
    if (boxes.size() > kMostStraightPrimitives) return false;
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j)
        if (!boxes[i].inset(-1).intersect(boxes[j]).empty()) return false;
    return true;
  };
  for (size_t l = 0; l < n; ++l)
    f.straight[l] = !scene_.layers[l].opaque() && !f.hidden[l] && !f.outer[l] && !in_fade(int(l)) &&
                    apart(own(l));
}

// The fading layers drawn from pictures: those whose primitives run on in paint order,
// inside one clip, with no translucent layer inside them, in a scene of a frame.
void SceneLayers::find_pictured() {
  const size_t n = scene_.layers.size();
  Facts& f = *facts_;
  f.pictured.assign(n, false);
  if (scene_.serial == 0) return;
  f.fading.assign(n, false);
  for (size_t l = 0; l < n; ++l) {
    f.fading[l] = fades_in_picture(scene_, int(l));
    fading_ = fading_ || f.fading[l];
  }
  if (!fading_) return;
  f.spans.assign(n, LayerSpan{});
  const auto& prims = scene_.primitives;
  for (size_t i = 0; i < prims.size(); ++i) {
    const Primitive& prim = prims[i];
    bool translucent_below = false;
    for (int l = prim.layer; l >= 0; l = scene_.layers[l].parent) {
      LayerSpan& span = f.spans[l];
      if (span.count++ == 0) span.first = i;
      span.last = i;
      span.inner_layer = span.inner_layer || translucent_below;
      translucent_below = translucent_below || !scene_.layers[l].opaque();
      if (!f.fading[l] || span.outer_clip == -3) continue;
      int c = prim.clip;
      while (c >= 0 && within(scene_, scene_.clips[c].layer, l)) c = scene_.clips[c].parent;
      if (span.outer_clip == -2) span.outer_clip = c;
      if (span.outer_clip != c) span.outer_clip = -3;
    }
  }
  for (size_t l = 0; l < n; ++l) {
    const LayerSpan& span = f.spans[l];
    f.pictured[l] = f.fading[l] && span.count > 0 && span.last - span.first + 1 == span.count &&
                    !span.inner_layer && span.outer_clip != -3;
  }
}

}  // namespace gui::qt
