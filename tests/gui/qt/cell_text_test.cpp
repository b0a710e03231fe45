// Whether a font's printable ASCII is all one width is read from its metrics tables, as
// the font engine would measure it, without loading a glyph.
#include <gtest/gtest.h>

#include <QFont>
#include <QRawFont>
#include <cmath>
#include <optional>
#include <vector>

#include "gui/qt/cell_text.h"
#include "gui/test.h"

namespace {

// An "hhea" table naming `metrics` long metrics, and an "hmtx" of those advances.
QByteArray hhea(int metrics) {
  QByteArray t(36, '\0');
  t[34] = char(metrics >> 8);
  t[35] = char(metrics & 0xFF);
  return t;
}
QByteArray hmtx(const std::vector<int>& advances) {
  QByteArray t;
  for (int a : advances) {
    const char entry[4] = {char(a >> 8), char(a & 0xFF), 0, 0};
    t.append(entry, 4);
  }
  return t;
}

TEST(CellText, DesignAdvancesAreReadFromTheMetricsTables) {
  struct Case {
    const char* what;
    QByteArray hhea, hmtx;
    QList<quint32> glyphs;
    std::optional<bool> same;
  };
  const std::vector<Case> cases = {
      {"all one width", hhea(3), hmtx({1229, 1229, 1229}), {0, 1, 2}, true},
      {"one glyph wider", hhea(3), hmtx({1229, 1229, 1300}), {0, 1, 2}, false},
      {"widths above 255 differ in their high byte",
       hhea(2),
       hmtx({0x0100, 0x0200}),
       {0, 1},
       false},
      // Glyphs past the long metrics take the last one's advance.
      {"past the long metrics, as wide as the last",
       hhea(2),
       hmtx({600, 600}),
       {0, 1, 7, 90},
       true},
      {"past the long metrics, not as wide as the first", hhea(2), hmtx({500, 600}), {0, 7}, false},
      {"no hhea", QByteArray(), hmtx({600}), {0}, std::nullopt},
      {"hhea cut short", hhea(1).left(35), hmtx({600}), {0}, std::nullopt},
      {"hmtx shorter than its metrics", hhea(4), hmtx({600, 600}), {0, 1}, std::nullopt},
      {"no long metrics", hhea(0), hmtx({600}), {0}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gui::detail::same_design_advances(c.hhea, c.hmtx, c.glyphs), c.same) << c.what;
}

// On the installed faces the tables agree with what the engine measures glyph by glyph.
TEST(CellText, TheTablesAgreeWithTheEngineOnRealFaces) {
  gui::test::ensure_qt();
  for (const char* family : {"DejaVu Sans Mono", "DejaVu Sans"}) {
    QFont f(family);
    f.setPixelSize(13);
    const QRawFont raw = QRawFont::fromFont(f);
    ASSERT_TRUE(raw.isValid()) << family;
    QString ascii;
    for (char16_t c = 0x20; c < 0x7F; ++c) ascii.append(QChar(c));
    const QList<quint32> glyphs = raw.glyphIndexesForString(ascii);
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    bool measured_same = true;
    for (const QPointF& a : advances)
      measured_same = measured_same && std::abs(a.x() - advances.front().x()) <= 1.0 / 64;
    EXPECT_EQ(
        gui::detail::same_design_advances(raw.fontTable("hhea"), raw.fontTable("hmtx"), glyphs),
        measured_same)
        << family;
  }
}

}  // namespace
