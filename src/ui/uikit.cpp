/*
 * Converts between the float colour, packed hexadecimal colours and the toolkit's own colour and
 * text run types.
 */
#include "ui/uikit.h"

#include <algorithm>
#include <cmath>

namespace ui::uikit {
namespace {

// Clamps before scaling, so an out-of-range value can't spill into a neighbouring channel's bits;
// 0.5 gives 127.5, rounded to 128.
std::uint32_t channel(float v) {
  return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

}  // namespace

gui::Hsla to_hsla(Rgba color) {
  return gui::rgba(channel(color.r) << 24 | channel(color.g) << 16 | channel(color.b) << 8 |
                   channel(color.a));
}

Rgba opaque(std::uint32_t hex) {
  return {static_cast<float>((hex >> 16) & 0xFF) / 255.f,
          static_cast<float>((hex >> 8) & 0xFF) / 255.f, static_cast<float>(hex & 0xFF) / 255.f, 1};
}

gui::TextRun text_run(std::size_t len, const gui::Font& font, std::uint32_t color) {
  gui::TextRun run;
  run.len = len;
  run.font = font;
  run.color = gui::rgb(color);
  return run;
}

}  // namespace ui::uikit
