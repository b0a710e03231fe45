// Text set on a cell grid without the shaper, for the text system alone: printable ASCII
// in a font that sets it one glyph a character at one advance (code in a monospace font,
// a terminal's rows) takes its glyphs and places straight from the font.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRawFont>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "gui/text.h"

namespace gui::detail {

// A font's glyphs for the printable ASCII characters, for text set on a cell grid.
struct GridFont {
  QRawFont raw;
  std::array<quint32, 95> glyphs{};  // by character - 0x20; 0 where the font has none
  float ascent = 0;
  float descent = 0;
  // Printable ASCII shapes here to one glyph a character, each as wide as the others:
  // the shaper would set such text exactly as cells do.
  bool plain_ascii = false;
};

// Per family, weight, style and size in hundredths.
using GridFonts = std::map<std::tuple<std::string, float, FontStyle, int>, GridFont>;

// The grid font of `font` at `font_size`, made the first time it is asked for.
const GridFont& grid_font(GridFonts& fonts, const Font& font, float font_size);

// Whether `glyphs` are all as wide as the font designs them, from its "hhea" and "hmtx"
// tables; none when either is missing or too short (a bitmap font has neither).
std::optional<bool> same_design_advances(const QByteArray& hhea, const QByteArray& hmtx,
                                         const QList<quint32>& glyphs);

// `text` set on cells of `cell_width` in the fonts of `runs`; none when a character of it
// is not printable ASCII or a font lacks its glyph. Uncached (TextSystem::shape_cells).
std::shared_ptr<const ShapedLine> set_on_cells(GridFonts& fonts, std::string_view text,
                                               float font_size, const std::vector<TextRun>& runs,
                                               float cell_width);

}  // namespace gui::detail
