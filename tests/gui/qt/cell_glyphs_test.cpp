// Glyphs set on cells and blended by hand give the pixels Qt's own glyph drawing gives,
// at every sub-pixel place, in every colour, over any background; where the painter's
// state would make them differ, they leave the drawing to Qt.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRegion>
#include <functional>
#include <optional>

#include "gui/qt/cell_glyphs.h"
#include "gui/test.h"

namespace {

QRawFont cell_font(int weight) {
  QFont f("DejaVu Sans Mono");
  f.setPixelSize(13);
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setStyleStrategy(QFont::PreferAntialias);
  return QRawFont::fromFont(f);
}

// "Mojibake" set on cells `cell` wide, the way the text system sets a terminal's row.
QGlyphRun cells(const QRawFont& font, qreal cell) {
  QGlyphRun run;
  run.setRawFont(font);
  const QList<quint32> glyphs = font.glyphIndexesForString("Mojibake{|}@W");
  QList<QPointF> at;
  for (qsizetype i = 0; i < glyphs.size(); ++i) at.push_back(QPointF(i * cell, font.ascent()));
  run.setGlyphIndexes(glyphs);
  run.setPositions(at);
  return run;
}

// Stripes of two colours under the text, so that blending shows against changing pixels.
QImage striped(QImage::Format format) {
  QImage img(160, 40, format);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      img.setPixel(x, y, (x / 3 + y / 2) % 2 ? 0xff151615 : 0xff3a6f9c);
  return img;
}

struct Painted {
  QImage by_qt, as_images;
  bool drawn = false;
};

// A set-up that clips to one rectangle, and the rectangle.
std::function<void(QPainter&)> clipped(QRectF clip, std::function<void(QPainter&)> before = {}) {
  return [=](QPainter& p) {
    if (before) before(p);
    p.setClipRect(clip);
  };
}

// The run drawn by Qt and by hand, each on a fresh striped target of pixel ratio `ratio`
// set up by `setup`; `clip` is the one rectangle the set-up clips to (logical), none for
// no clip; `rect_clip` false says the clip is not one rectangle.
Painted paint_both(const QGlyphRun& run, QPointF at, QColor color, QImage::Format format,
                   const std::function<void(QPainter&)>& setup,
                   std::optional<QRectF> clip = std::nullopt, bool rect_clip = true,
                   qreal ratio = 1) {
  Painted out{striped(format), striped(format)};
  out.by_qt.setDevicePixelRatio(ratio);
  out.as_images.setDevicePixelRatio(ratio);
  {
    QPainter p(&out.by_qt);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setup(p);
    p.setPen(color);
    p.drawGlyphRun(at, run);
  }
  {
    QPainter p(&out.as_images);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setup(p);
    const QRect pixels = clip ? gui::qt::device_pixels(p, *clip) : out.as_images.rect();
    out.drawn = gui::qt::draw_cell_glyphs(p, run, at, color, rect_clip ? &pixels : nullptr);
  }
  return out;
}

}  // namespace

TEST(CellGlyphs, MatchQtsGlyphsPixelForPixel) {
  gui::test::ensure_qt();
  struct Case {
    const char* what;
    int weight;
    qreal cell, x, y;
    QColor color;
    QImage::Format format;
    QPointF translate;
  };
  const QColor amber(0xd5, 0xbd, 0x83), blue(0x7d, 0xa5, 0xcf);
  const auto argb = QImage::Format_ARGB32_Premultiplied;
  const Case cases[] = {
      {"whole pixels", 400, 8, 4, 6, amber, argb, {}},
      {"a cell of 64ths", 400, 7.53125, 3.25, 5.5, amber, argb, {}},
      {"between 64ths, cut as Qt cuts", 400, 8, 3 + 14.7 / 64, 5 + 31.7 / 64, blue, argb, {}},
      {"a cell between 64ths", 400, 7.53, 3.1, 5.49, blue, argb, {}},
      {"the last 64th of a pixel", 400, 8, 4 + 63.5 / 64, 6, blue, argb, {}},
      {"bold", 700, 7.53125, 2.5, 5, Qt::white, argb, {}},
      {"glyphs wider than their cells", 700, 3.5, 2.25, 5, amber, argb, {}},
      {"a 32-bit target without alpha", 400, 7.53125, 3.75, 5, Qt::black, QImage::Format_RGB32, {}},
      {"inside a translated layer", 400, 7.53125, 40.3, 17.2, amber, argb, {-37, -11.5}},
  };
  struct Scaled {
    const char* what;
    qreal scale;
    bool image_ratio;  // the scale is the target's pixel ratio rather than the painter's
  };
  const Scaled scaled[] = {{"painted at twice the pixels", 2, false},
                           {"on a target of ratio 2", 2, true},
                           {"on a target of ratio 1.5", 1.5, true}};
  for (const Case& c : cases) {
    QGlyphRun run = cells(cell_font(c.weight), c.cell);
    const QRectF clip = QRectF(1.5, 0, 150, 40).translated(-c.translate);
    Painted p =
        paint_both(run, {c.x, c.y}, c.color, c.format,
                   clipped(clip, [&](QPainter& painter) { painter.translate(c.translate); }), clip);
    ASSERT_TRUE(p.drawn) << c.what;
    EXPECT_TRUE(p.by_qt == p.as_images) << c.what;
  }
  for (const Scaled& c : scaled) {
    QGlyphRun run = cells(cell_font(400), 7.53125);
    Painted p = paint_both(
        run, {1.3, 2.6}, amber, argb,
        [&](QPainter& painter) {
          if (!c.image_ratio) painter.scale(c.scale, c.scale);
        },
        std::nullopt, true, c.image_ratio ? c.scale : 1);
    ASSERT_TRUE(p.drawn) << c.what;
    EXPECT_TRUE(p.by_qt == p.as_images) << c.what;
  }
  // A view's runs take turns in more colours than the blender keeps shades of.
  QGlyphRun run = cells(cell_font(400), 7.53125);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 11; ++i) {
      const QColor color = QColor::fromHsv(i * 33, 160, 230);
      Painted p = paint_both(run, {3.25, 6}, color, argb, [](QPainter&) {});
      ASSERT_TRUE(p.drawn);
      EXPECT_TRUE(p.by_qt == p.as_images) << "colour " << i << ", round " << round;
    }
  }
  // A partial repaint clips to each damaged rectangle in turn, here cutting through glyphs.
  for (const QRectF damage : {QRectF(0, 0, 31, 40), QRectF(44, 3, 60, 9)}) {
    Painted damaged = paint_both(run, {3.25, 6}, amber, argb, clipped(damage), damage);
    ASSERT_TRUE(damaged.drawn);
    EXPECT_TRUE(damaged.by_qt == damaged.as_images) << "clipped to a damaged rectangle";
    EXPECT_FALSE(damaged.as_images == striped(argb)) << "some glyphs fall inside";
  }
  // A caret's step repaints a sliver: only the glyphs reaching into it are drawn, and
  // they must still come out as Qt draws them, however the painter maps to the device.
  struct Sliver {
    const char* what;
    qreal scale;
    QPointF translate;
  };
  const Sliver slivers[] = {{"a sliver", 1, {}},
                            {"a sliver at twice the pixels", 2, {}},
                            {"a sliver inside a translated layer", 1, {-37, -11.5}}};
  for (const Sliver& c : slivers) {
    const QRectF sliver = QRectF(40.5, 0, 2.5, 40).translated(-c.translate);
    Painted p = paint_both(run, {3.25, 6}, amber, argb,
                           clipped(sliver,
                                   [&](QPainter& painter) {
                                     painter.scale(c.scale, c.scale);
                                     painter.translate(c.translate);
                                   }),
                           sliver);
    ASSERT_TRUE(p.drawn) << c.what;
    EXPECT_TRUE(p.by_qt == p.as_images) << c.what;
    EXPECT_FALSE(p.as_images == striped(argb)) << c.what << ": a glyph falls inside";
  }
}

TEST(CellGlyphs, LeaveToQtWhatImagesWouldDrawDifferently) {
  gui::test::ensure_qt();
  QGlyphRun run = cells(cell_font(400), 7.53125);
  const auto argb = QImage::Format_ARGB32_Premultiplied;
  struct Case {
    const char* what;
    std::function<void(QPainter&)> setup;
    QColor color;
    bool rect_clip;
  };
  const Case cases[] = {
      {"stretched", [](QPainter& p) { p.scale(2, 1); }, Qt::white, true},
      {"turned", [](QPainter& p) { p.rotate(10); }, Qt::white, true},
      {"at half opacity", [](QPainter& p) { p.setOpacity(0.5); }, Qt::white, true},
      {"added", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Plus); },
       Qt::white, true},
      {"in a translucent colour", [](QPainter&) {}, QColor(255, 255, 255, 128), true},
      {"under a rounded clip", [](QPainter&) {}, Qt::white, false},
  };
  for (const Case& c : cases) {
    Painted p = paint_both(run, {3.25, 6}, c.color, argb, c.setup, std::nullopt, c.rect_clip);
    EXPECT_FALSE(p.drawn) << c.what;
    EXPECT_TRUE(p.as_images == striped(argb)) << c.what << ": nothing drawn";
  }
  QImage mono(64, 20, QImage::Format_Mono);
  QPainter p(&mono);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRect all = mono.rect();
  EXPECT_FALSE(gui::qt::draw_cell_glyphs(p, run, {2, 2}, Qt::white, &all)) << "a 1-bit target";
}
