// A weight the family has no face for is asked of the toolkit as its nearest face's own
// weight, so the requests one face serves share a font engine: the text is drawn exactly
// as the weight asked for would draw it.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include "gui/qt/text_layout.h"
#include "gui/test.h"

namespace {

QImage drawn(const QFont& font) {
  QImage image(320, 28, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QPointF(2, 20), "Workspace Explorer 0123 Wg");
  return image;
}

QFont asked(const char* family, int weight, bool italic = false) {
  QFont f(family);
  f.setPixelSize(13);
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setItalic(italic);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

TEST(FontWeight, EachWeightDrawsAsTheToolkitDrawsIt) {
  gui::test::ensure_qt();
  // DejaVu Sans has faces at 200, 400 and 700; 300 and 550 lie halfway between two, 800
  // and 900 are at or past bold, where the toolkit may thicken a face itself; the math
  // family has one face, which it thickens from bold on.
  ASSERT_TRUE(QFontDatabase::families().contains("DejaVu Math TeX Gyre"));
  for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Math TeX Gyre"}) {
    for (int weight : {100, 300, 400, 450, 530, 550, 600, 650, 700, 800, 900}) {
      for (bool italic : {false, true}) {
        const gui::Font font{family, float(weight),
                             italic ? gui::FontStyle::Italic : gui::FontStyle::Normal};
        EXPECT_EQ(drawn(gui::detail::to_qfont(font, 13)), drawn(asked(family, weight, italic)))
            << family << " " << weight << (italic ? " italic" : "");
      }
    }
  }
}

TEST(FontWeight, WeightsOneFaceServesAreOneFont) {
  gui::test::ensure_qt();
  const auto weight_of = [](float weight) {
    return gui::detail::to_qfont(gui::Font{"DejaVu Sans", weight, gui::FontStyle::Normal}, 13)
        .weight();
  };
  EXPECT_EQ(weight_of(530), weight_of(400));
  EXPECT_EQ(weight_of(450), weight_of(400));
  // Halfway between two faces, and from bold on, the weight is left as asked.
  EXPECT_EQ(weight_of(300), 300);
  EXPECT_EQ(weight_of(550), 550);
  EXPECT_EQ(weight_of(800), 800);
  // A family the font database does not know keeps the weight it was given.
  EXPECT_EQ(gui::detail::to_qfont(gui::Font{"orvane no such family", 530}, 13).weight(), 530);
}

}  // namespace
