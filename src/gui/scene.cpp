#include "gui/scene.h"

namespace gui {

Bounds painted_bounds(const Scene&, const Primitive&) {
  return {};
}

std::vector<Bounds> scene_damage(const Scene&, const Scene&, Size size) {
  return {Bounds{{0, 0}, size}};
}

}  // namespace gui
