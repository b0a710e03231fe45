// Text set on a cell grid without the shaper: the grid fonts, whether a font sets printable
// ASCII plainly (no joining features in its OpenType tables), and a line's glyphs placed on
// cells.
#include "gui/qt/cell_text.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "gui/qt/text_layout.h"

namespace gui::detail {

namespace {

// The big-endian 16-bit number at `at` of a font table; -1 past its end.
qsizetype u16_at(const QByteArray& table, qsizetype at) {
  if (at < 0 || at + 2 > table.size()) return -1;
  return (qsizetype(uchar(table[at])) << 8) | uchar(table[at + 1]);
}

}  // namespace

std::optional<bool> same_design_advances(const QByteArray& hhea, const QByteArray& hmtx,
                                         const QList<quint32>& glyphs) {
  if (hhea.size() < 36 || glyphs.isEmpty()) return std::nullopt;
  // Glyphs past the long metrics share the last one's advance.
  const qsizetype metrics = u16_at(hhea, 34);
  if (metrics == 0 || hmtx.size() < metrics * 4) return std::nullopt;
  const auto advance = [&](quint32 glyph) {
    return u16_at(hmtx, std::min<qsizetype>(qsizetype(glyph), metrics - 1) * 4);
  };
  const qsizetype first = advance(glyphs.front());
  return std::all_of(glyphs.begin(), glyphs.end(),
                     [&](quint32 glyph) { return advance(glyph) == first; });
}

namespace {

// The four-letter tags of the features an OpenType GSUB or GPOS table applies to Latin
// text: those of the default language of its "latn" script and of its default script
// ("DFLT"), which the shaper falls back on; every feature when it names neither. A
// font's Arabic ligatures, say, never touch ASCII.
std::vector<std::string> latin_feature_tags(const QByteArray& table) {
  auto u16 = [&](qsizetype at) { return u16_at(table, at); };
  auto tag_at = [&](qsizetype at) {
    return at >= 0 && at + 4 <= table.size() ? std::string(table.constData() + at, 4)
                                             : std::string();
  };
  const qsizetype scripts = u16(4), features = u16(6);
  const qsizetype feature_count = features > 0 ? u16(features) : -1;
  std::vector<std::string> tags;
  auto add_feature = [&](qsizetype index) {
    if (index >= 0 && index < feature_count) tags.push_back(tag_at(features + 2 + index * 6));
  };
  bool named = false;
  const qsizetype script_count = scripts > 0 ? u16(scripts) : -1;
  for (qsizetype i = 0; i < script_count; ++i) {
    const qsizetype record = scripts + 2 + i * 6;
    const std::string script = tag_at(record);
    if (script != "latn" && script != "DFLT") continue;
    named = true;
    const qsizetype offset = u16(record + 4);
    const qsizetype lang =
        offset > 0 && u16(scripts + offset) > 0 ? scripts + offset + u16(scripts + offset) : -1;
    if (lang < 0) continue;
    const qsizetype required = u16(lang + 2);
    if (required != 0xFFFF) add_feature(required);
    const qsizetype count = u16(lang + 4);
    for (qsizetype k = 0; k < count; ++k) add_feature(u16(lang + 6 + k * 2));
  }
  if (!named)
    for (qsizetype i = 0; i < feature_count; ++i) add_feature(i);
  return tags;
}

// Asking the font engine for the advances loads each glyph's outline, a millisecond for
// the two faces of the first frame: the font's own tables say it without.
bool same_advances(const QRawFont& raw, const QList<quint32>& glyphs) {
  if (std::optional<bool> same =
          same_design_advances(raw.fontTable("hhea"), raw.fontTable("hmtx"), glyphs))
    return *same;
  const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
  return std::all_of(advances.begin(), advances.end(), [&](const QPointF& a) {
    return std::fabs(a.x() - advances.front().x()) <= 1.0 / 64;
  });
}

// Whether a font leaves printable ASCII to one glyph a character at one advance: every
// glyph there and equally wide, and none of the ligature, contextual or kerning features
// the shaper applies to Latin by default (programming fonts join "->" or "!=" through
// them).
bool sets_plain_ascii(const GridFont& g) {
  QList<quint32> glyphs;
  for (quint32 glyph : g.glyphs) {
    if (glyph == 0) return false;
    glyphs.push_back(glyph);
  }
  if (!same_advances(g.raw, glyphs)) return false;
  static const std::set<std::string> joining = {"liga", "clig", "calt", "rlig",
                                                "rclt", "kern", "dist"};
  for (const char* table : {"GSUB", "GPOS"})
    for (const std::string& tag : latin_feature_tags(g.raw.fontTable(table)))
      if (joining.count(tag)) return false;
  return true;
}

GridFont make_grid_font(const Font& font, float font_size) {
  GridFont g;
  g.raw = QRawFont::fromFont(detail::to_qfont(font, font_size));
  if (!g.raw.isValid()) return g;
  QString chars;
  for (char16_t c = 0x20; c < 0x7F; ++c) chars.append(QChar(c));
  QList<quint32> found = g.raw.glyphIndexesForString(chars);
  for (qsizetype i = 0; i < found.size() && i < qsizetype(g.glyphs.size()); ++i)
    g.glyphs[size_t(i)] = found[i];
  g.ascent = static_cast<float>(g.raw.ascent());
  g.descent = static_cast<float>(g.raw.descent());
  g.plain_ascii = sets_plain_ascii(g);
  return g;
}

}  // namespace

const GridFont& grid_font(GridFonts& fonts, const Font& font, float font_size) {
  auto key = std::make_tuple(font.family.str(), font.weight, font.style,
                             static_cast<int>(std::lround(font_size * 100)));
  auto it = fonts.find(key);
  if (it == fonts.end()) it = fonts.emplace(key, make_grid_font(font, font_size)).first;
  return it->second;
}

std::shared_ptr<const ShapedLine> set_on_cells(GridFonts& fonts, std::string_view text,
                                               float font_size, const std::vector<TextRun>& runs,
                                               float cell_width) {
  for (char c : text)
    if (c < 0x20 || c > 0x7E) return nullptr;
  auto p = std::make_shared<PlatformLayout>();
  std::vector<detail::PaintRun> glyph_runs;
  size_t at = 0;
  for (const TextRun& r : runs) {
    const size_t end = std::min(text.size(), at + r.len);
    if (end <= at) continue;
    const GridFont& g = grid_font(fonts, r.font, font_size);
    if (!g.raw.isValid()) return nullptr;
    p->grid_ascent = std::max(p->grid_ascent, g.ascent);
    p->grid_height = std::max(p->grid_height, g.ascent + g.descent);
    detail::PaintRun run;
    run.color = detail::to_qcolor(r.color);
    if (r.background) run.background = detail::to_qcolor(*r.background);
    if (r.underline) {
      run.underline = detail::to_qcolor(r.underline->color);
      run.wavy = r.underline->wavy;
    }
    run.strike = r.strikethrough;
    run.extent = QRectF(at * cell_width, 0, (end - at) * cell_width, 0);
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(qsizetype(end - at));
    positions.reserve(qsizetype(end - at));
    for (size_t i = at; i < end; ++i) {
      if (text[i] == ' ') continue;
      const quint32 glyph = g.glyphs[size_t(text[i] - 0x20)];
      if (glyph == 0) return nullptr;
      indexes.push_back(glyph);
      positions.push_back(QPointF(i * cell_width, g.ascent));
    }
    if (!indexes.isEmpty()) {
      run.glyphs.setRawFont(g.raw);
      run.glyphs.setGlyphIndexes(indexes);
      run.glyphs.setPositions(positions);
    }
    glyph_runs.push_back(std::move(run));
    at = end;
  }
  for (auto& r : glyph_runs) r.extent.setHeight(p->grid_height);
  p->paint_runs = std::move(glyph_runs);
  auto out = std::make_shared<ShapedLine>();
  out->text = std::string(text);
  out->font_size = font_size;
  out->width = static_cast<float>(text.size()) * cell_width;
  out->ascent = p->grid_ascent;
  out->descent = p->grid_height - p->grid_ascent;
  out->boundary_x.resize(text.size() + 1);
  for (size_t b = 0; b <= text.size(); ++b) out->boundary_x[b] = static_cast<float>(b) * cell_width;
  out->platform = p;
  return out;
}

}  // namespace gui::detail
