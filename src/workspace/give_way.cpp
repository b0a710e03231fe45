/*
 * Decides how much width each part of a crowded row keeps, and measures text as the interface font
 * lays it out. The two sides share no state: callers can measure texts first and feed the widths
 * to give_way.
 */
#include "workspace/give_way.h"

#include <algorithm>

#include "gui/text.h"
#include "settings/fonts.h"

namespace workspace {

std::vector<float> give_way(const std::vector<Yielding>& parts, float short_by) {
  std::vector<float> kept;
  for (const Yielding& p : parts) kept.push_back(p.width);
  std::vector<size_t> order(parts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stable, so parts of equal turn give way in row order.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return parts[a].turn < parts[b].turn; });
  for (size_t i : order) {
    if (short_by <= 0) break;
    // A least above the width counts as the width; otherwise give would be negative and the part
    // would grow.
    const float least = std::min(parts[i].least, parts[i].width);
    const float give = std::min(short_by, parts[i].width - least);
    kept[i] -= give;
    short_by -= give;
    // Shrinking was not enough, so the part goes entirely. With width 100, least 40 and 80 short,
    // it gives 60, then its last 40; short_by ends at -20, which stops the loop, and the spare 20
    // is not handed back.
    if (short_by > 0) {
      short_by -= kept[i];
      kept[i] = 0;
    }
  }
  return kept;
}

float text_width(gui::Window& window, std::string_view text, float size, float weight,
                 gui::Hsla colour) {
  return text_width(window.text_system(), text, size, weight, colour);
}

float text_width(gui::TextSystem& texts, std::string_view text, float size, float weight,
                 gui::Hsla colour) {
  if (text.empty()) return 0;
  gui::TextRun run;
  run.len = text.size();
  run.color = colour;
  run.font = gui::Font{settings::ui_font(), weight, gui::FontStyle::Normal};
  // Shaped as a one-row text element measures itself, so its layout finds this shape.
  return texts.shape_wrapped(text, size, {run}, std::nullopt, gui::TextDirection::Auto, true)
      ->width;
}

}  // namespace workspace
