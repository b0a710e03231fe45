// The texts a test window painted in its last frame and where they show, for tests of
// any view; apart from the editor's harness so that they need no editor.
#pragma once

#include <string>
#include <vector>

#include "gui/geometry.h"
#include "gui/scene.h"
#include "gui/window.h"

namespace view_test {

// A text painted in the last frame: its characters, the top-left of its first row and
// its size in pixels.
struct PaintedText {
  std::string text;
  gui::Point origin;
  float font_size = 0;
};

// The texts of the last frame, in paint order, where they show: moved with the layers that
// hold them.
inline std::vector<PaintedText> painted_texts(const gui::Window& window) {
  std::vector<PaintedText> found;
  const gui::Scene& scene = window.scene();
  for (const auto& p : scene.primitives) {
    if (const auto* t = std::get_if<gui::TextPrim>(&p.kind)) {
      const gui::Point at = t->origin + gui::layer_offset(scene, p.layer);
      if (t->wrapped) {
        found.push_back({t->wrapped->text, at, t->wrapped->font_size});
      } else {
        found.push_back({t->line->text, at, t->line->font_size});
      }
    }
  }
  return found;
}

// The texts of the last frame that start inside `bounds`, in paint order.
inline std::vector<std::string> texts_inside(const gui::Window& window, gui::Bounds bounds) {
  std::vector<std::string> found;
  for (const PaintedText& t : painted_texts(window)) {
    if (bounds.contains(t.origin)) found.push_back(t.text);
  }
  return found;
}

}  // namespace view_test
