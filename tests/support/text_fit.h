// How the texts of the last frame sit in a region of the window, as a reader would judge
// them: a row that starts inside a word, a text cut at its box's edge without "…", and
// two texts drawn over each other. Each fault is a sentence naming the texts.
#pragma once

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "gui/scene.h"
#include "gui/window.h"

namespace test_support {

struct PlacedText {
  std::string text;
  gui::Bounds full;     // where it would be drawn without a clip
  gui::Bounds visible;  // what of it the clip lets through
  std::vector<std::string> rows;
  size_t order = 0;  // its place among the frame's primitives
};

inline std::vector<PlacedText> placed_texts(const gui::Window& window) {
  std::vector<PlacedText> out;
  const gui::Scene& scene = window.scene();
  for (size_t i = 0; i < scene.primitives.size(); ++i) {
    const auto& p = scene.primitives[i];
    const auto* t = std::get_if<gui::TextPrim>(&p.kind);
    if (!t) continue;
    PlacedText placed;
    placed.order = i;
    float width = 0, height = t->line_height;
    if (t->wrapped) {
      placed.text = t->wrapped->text;
      for (const auto& row : t->wrapped->rows) {
        width = std::max(width, row.width);
        placed.rows.push_back(placed.text.substr(row.start, row.end - row.start));
      }
      height = t->line_height * static_cast<float>(t->wrapped->rows.size());
    } else {
      placed.text = t->line->text;
      width = t->line->width;
      placed.rows.push_back(placed.text);
    }
    placed.full = {t->origin, {width, height}};
    placed.visible = placed.full;
    if (p.clip >= 0) placed.visible = placed.full.intersect(scene.clips[p.clip].bounds);
    if (placed.visible.size.width <= 0.5f || placed.visible.size.height <= 0.5f) continue;
    out.push_back(std::move(placed));
  }
  return out;
}

inline bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (static_cast<unsigned char>(c) & 0x80);
}

// The faults of the texts that start in `region`, leaving out those painted under the last
// opaque surface that covers it (what a popup hides).
inline std::vector<std::string> text_faults(const gui::Window& window, gui::Bounds region) {
  const gui::Bounds grown{{region.left() - 1, region.top() - 1},
                          {region.size.width + 2, region.size.height + 2}};
  size_t above = 0;
  const auto& prims = window.scene().primitives;
  for (size_t i = 0; i < prims.size(); ++i) {
    const auto* q = std::get_if<gui::Quad>(&prims[i].kind);
    if (q && q->background && q->background->a > 0.5f && prims[i].opacity > 0.5f &&
        grown.contains(q->bounds.origin) && q->bounds.right() >= region.right() - 1 &&
        q->bounds.bottom() >= region.bottom() - 1 && q->bounds.left() <= region.left() + 1 &&
        q->bounds.top() <= region.top() + 1)
      above = i;
  }
  std::vector<PlacedText> texts;
  for (PlacedText& t : placed_texts(window))
    if (t.order > above && grown.contains(t.full.origin)) texts.push_back(std::move(t));
  std::vector<std::string> faults;
  for (const PlacedText& t : texts) {
    size_t at = 0;
    for (size_t r = 0; r + 1 < t.rows.size(); ++r) {
      at += t.rows[r].size();
      if (at > 0 && at < t.text.size() && word_char(t.text[at - 1]) && word_char(t.text[at]))
        faults.push_back("\"" + t.text + "\" wraps inside a word");
    }
    const bool ellipsis = t.text.size() >= 3 && t.text.compare(t.text.size() - 3, 3, "…") == 0;
    if (!ellipsis &&
        (t.visible.left() > t.full.left() + 1 || t.visible.right() < t.full.right() - 1))
      faults.push_back("\"" + t.text + "\" is cut at the edge of its box");
  }
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const gui::Bounds both = texts[i].visible.intersect(texts[j].visible);
      if (both.size.width > 1 && both.size.height > 2)
        faults.push_back("\"" + texts[i].text + "\" and \"" + texts[j].text + "\" overlap");
    }
  return faults;
}

}  // namespace test_support
