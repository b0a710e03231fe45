// Style values: lengths (px, rems, fractions, auto), colours, borders, corners, shadows,
// cursors and the text style that descendants inherit. `Style` is what an element draws
// with; its layout half is `LayoutStyle` (layout.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "gui/geometry.h"
#include "gui/shared_string.h"

namespace gui {

// A length: pixels (not scaled), rems (the window's rem size), a fraction of the parent, or auto.
struct Length {
  enum Kind { Auto, Px, Rems, Fraction } kind = Auto;
  float value = 0;
  friend bool operator==(const Length&, const Length&) = default;
  bool is_auto() const { return kind == Auto; }
  // Pixels; a fraction needs a definite base, else none (like auto).
  std::optional<float> resolve(std::optional<float> base, float rem) const {
    switch (kind) {
      case Px:
        return value;
      case Rems:
        return value * rem;
      case Fraction:
        if (base) return value * *base;
        return std::nullopt;
      case Auto:
        break;
    }
    return std::nullopt;
  }
  Length operator-() const { return {kind, -value}; }
};

inline Length px(float v) {
  return {Length::Px, v};
}
inline Length rems(float v) {
  return {Length::Rems, v};
}
inline Length relative(float fraction) {
  return {Length::Fraction, fraction};
}
inline Length percent(float p) {
  return relative(p / 100.f);
}
inline Length auto_length() {
  return {};
}

// A colour as hue, saturation, lightness and alpha, each 0 to 1.
struct Hsla {
  float h = 0, s = 0, l = 0, a = 0;
  friend bool operator==(const Hsla&, const Hsla&) = default;
  Hsla with_alpha(float alpha) const { return {h, s, l, alpha}; }
  Hsla fade(float factor) const { return {h, s, l, a * factor}; }
  bool transparent() const { return a <= 0; }
  // 8-bit red, green, blue and alpha.
  struct Rgba8 {
    uint8_t r, g, b, a;
  };
  Rgba8 to_rgba8() const;
};

Hsla hsla(float h, float s, float l, float a);
// 0xRRGGBB, opaque.
Hsla rgb(uint32_t hex);
// 0xRRGGBBAA.
Hsla rgba(uint32_t hex);
inline Hsla black() {
  return {0, 0, 0, 1};
}
inline Hsla white() {
  return {0, 0, 1, 1};
}
inline Hsla transparent_black() {
  return {0, 0, 0, 0};
}

struct BoxShadow {
  Hsla color;
  Point offset;
  float blur_radius = 0;
  float spread_radius = 0;
};

enum class FontStyle { Normal, Italic };
// How text wraps: between words (a word wider than its box ends in "…"), not at all, or
// between words and, for a word wider than its box, anywhere inside it (nothing is cut).
enum class WhiteSpace { Normal, Nowrap, Anywhere };
enum class TextAlign { Left, Center, Right };
// The base direction of a paragraph: taken from its first strong letter, or left to right
// whatever the letters (names whose order must not turn around, such as "שלום.md").
enum class TextDirection : uint8_t { Auto, LeftToRight };

struct UnderlineStyle {
  Hsla color;
  float thickness = 1;
  bool wavy = false;
  friend bool operator==(const UnderlineStyle&, const UnderlineStyle&) = default;
};

// A text style: everything set here applies to the element and what it contains.
struct TextStyleRefinement {
  std::optional<SharedString> font_family;
  std::optional<Length> font_size;
  std::optional<float> font_weight;
  std::optional<FontStyle> font_style;
  std::optional<Hsla> color;
  std::optional<Hsla> background;
  std::optional<Length> line_height;  // a fraction multiplies the font size
  std::optional<WhiteSpace> white_space;
  std::optional<bool> ellipsis;
  std::optional<TextAlign> align;
  std::optional<TextDirection> direction;
  std::optional<UnderlineStyle> underline;
  std::optional<bool> strikethrough;
};

// The resolved text style at one element.
struct TextStyle {
  SharedString font_family = "sans-serif";
  Length font_size = rems(1);
  float font_weight = 400;
  FontStyle font_style = FontStyle::Normal;
  Hsla color = black();
  std::optional<Hsla> background;
  Length line_height = relative(1.618f);
  WhiteSpace white_space = WhiteSpace::Normal;
  bool ellipsis = false;
  TextAlign align = TextAlign::Left;
  TextDirection direction = TextDirection::Auto;
  std::optional<UnderlineStyle> underline;
  bool strikethrough = false;

  void refine(const TextStyleRefinement& r);
  float font_size_px(float rem) const { return *font_size.resolve(16, rem); }
  float line_height_px(float rem) const {
    float size = font_size_px(rem);
    return line_height.kind == Length::Fraction ? line_height.value * size
                                                : *line_height.resolve(size, rem);
  }
};

}  // namespace gui
