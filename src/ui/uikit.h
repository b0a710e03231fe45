// Small drawing helpers shared by the painters: colours given as RGBA floats, and the
// text run every painter builds its styled text from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/style.h"
#include "gui/text.h"

namespace ui::uikit {

// A colour as red, green, blue and alpha, each from 0 to 1.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};

// The colour converted to hue, saturation, lightness and alpha.
gui::Hsla to_hsla(Rgba color);

// The opaque colour 0xRRGGBB.
Rgba opaque(std::uint32_t hex);

// A run of `len` bytes in `font` and the opaque colour 0xRRGGBB, with no background,
// underline or strikethrough.
gui::TextRun text_run(std::size_t len, const gui::Font& font, std::uint32_t color);

}  // namespace ui::uikit
