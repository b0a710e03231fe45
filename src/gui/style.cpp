/*
 * Converts colours between packed 8-bit channels and the hue, saturation, lightness and alpha that
 * styles hold, and lays a partial text style over a resolved one. Both hex readers unpack their
 * bytes to fractions and share one conversion; the way back rebuilds each channel from the hue. No
 * state is kept between calls.
 */
#include "gui/style.h"

#include <algorithm>

namespace gui {

Hsla hsla(float h, float s, float l, float a) {
  return {h, s, l, a};
}

namespace {
Hsla from_rgb(float r, float g, float b, float a) {
  float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  float l = (mx + mn) / 2, h = 0, s = 0;
  // A grey has no spread between its channels, so hue and saturation stay 0 and the divisions by
  // `d` are never reached.
  if (mx != mn) {
    float d = mx - mn;
    s = l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
    if (mx == r) {
      // With blue above green the difference is negative; adding 6 keeps the hue in range:
      // 0xff0080 gives about -0.5 + 6 = 5.5, then 0.92 after the division by 6.
      h = (g - b) / d + (g < b ? 6 : 0);
    } else if (mx == g) {
      h = (b - r) / d + 2;
    } else {
      h = (r - g) / d + 4;
    }
    h /= 6;
  }
  return {h, s, l, a};
}

float hue_to_rgb(float p, float q, float t) {
  // One turn is added or taken at most, which is enough for a hue of 0 to 1 shifted by a third.
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.f / 6) return p + (q - p) * 6 * t;
  if (t < 1.f / 2) return q;
  if (t < 2.f / 3) return p + (q - p) * (2.f / 3 - t) * 6;
  return p;
}
}  // namespace

Hsla rgb(uint32_t hex) {
  return from_rgb(((hex >> 16) & 0xff) / 255.f, ((hex >> 8) & 0xff) / 255.f, (hex & 0xff) / 255.f,
                  1);
}

Hsla rgba(uint32_t hex) {
  return from_rgb(((hex >> 24) & 0xff) / 255.f, ((hex >> 16) & 0xff) / 255.f,
                  ((hex >> 8) & 0xff) / 255.f, (hex & 0xff) / 255.f);
}

Hsla::Rgba8 Hsla::to_rgba8() const {
  float r, g, b;
  if (s == 0) {
    r = g = b = l;
  } else {
    float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    float p = 2 * l - q;
    r = hue_to_rgb(p, q, h + 1.f / 3);
    g = hue_to_rgb(p, q, h);
    b = hue_to_rgb(p, q, h - 1.f / 3);
  }
  auto byte = [](float v) {
    // Clamped before scaling, so that a value out of range can't wrap in the byte; 0.5 becomes
    // 128.
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
  };
  return {byte(r), byte(g), byte(b), byte(a)};
}

void TextStyle::refine(const TextStyleRefinement& r) {
  // Only the fields that are set replace the current ones, so a refinement can set a background or
  // an underline but can't take one away.
  if (r.font_family) font_family = *r.font_family;
  if (r.font_size) font_size = *r.font_size;
  if (r.font_weight) font_weight = *r.font_weight;
  if (r.font_style) font_style = *r.font_style;
  if (r.color) color = *r.color;
  if (r.background) background = *r.background;
  if (r.line_height) line_height = *r.line_height;
  if (r.white_space) white_space = *r.white_space;
  if (r.ellipsis) ellipsis = *r.ellipsis;
  if (r.align) align = *r.align;
  if (r.direction) direction = *r.direction;
  if (r.underline) underline = *r.underline;
  if (r.strikethrough) strikethrough = *r.strikethrough;
}

}  // namespace gui
