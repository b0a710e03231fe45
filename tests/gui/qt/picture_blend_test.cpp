// A picture blended over what lies under it by hand gives the pixels QPainter::drawImage
// gives over a target holding the same, at every opacity, over both formats a window's
// image takes, for rows of every length the wide steps leave a tail of, and in place.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gui/qt/picture_blend.h"

namespace {

using gui::qt::blend_alpha;
using gui::qt::blend_over;

// Premultiplied pixels as a painter leaves them, clear and opaque ones among them; all
// opaque for a target without alpha.
QImage random_pixels(int width, int height, QImage::Format format, uint32_t seed) {
  QImage img(width, height, format);
  uint32_t state = seed;
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    return state >> 7;
  };
  const bool opaque = format == QImage::Format_RGB32;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const uint32_t pick = next() % 6;
      const uint32_t a = opaque || pick == 0 ? 255 : pick == 1 ? 0 : next() & 255;
      const auto channel = [&] { return a == 0 ? 0u : next() % (a + 1); };
      row[x] = (a << 24) | (channel() << 16) | (channel() << 8) | channel();
    }
  }
  return img;
}

TEST(PictureBlend, BlendsAsQtsDrawImageAtEveryOpacityAndLength) {
  constexpr int kRows = 40;  // row y is y pixels long
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    SCOPED_TRACE(format);
    EXPECT_TRUE(gui::qt::blends_like_qt(format));
    const QImage picture = random_pixels(kRows, kRows, QImage::Format_ARGB32_Premultiplied, 3);
    const QImage under = random_pixels(kRows, kRows, format, 5);
    for (int step = 0; step <= 300; ++step) {
      const qreal opacity = step / 300.0;
      QImage by_qt = under.copy();
      {
        QPainter p(&by_qt);
        p.setOpacity(opacity);
        p.drawImage(QPointF(0, 0), picture);
      }
      for (int y = 0; y < kRows; ++y) {
        const auto* below = reinterpret_cast<const uint32_t*>(under.constScanLine(y));
        const auto* over = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
        const auto* want = reinterpret_cast<const uint32_t*>(by_qt.constScanLine(y));
        // Written through the cache and past it, into a row that starts anywhere.
        const bool stream = step % 2 == 1;
        const int start = step % 8;
        std::vector<uint32_t> out(size_t(kRows + 8), 0xdeadbeef);
        blend_over(out.data() + start, below, over, y, blend_alpha(opacity), stream);
        std::vector<uint32_t> in_place(below, below + kRows);
        blend_over(in_place.data(), in_place.data(), over, y, blend_alpha(opacity), stream);
        for (int x = 0; x < y; ++x) {
          ASSERT_EQ(out[size_t(x + start)], want[x])
              << "opacity " << opacity << " at " << x << ", " << y;
          ASSERT_EQ(in_place[size_t(x)], want[x]) << "opacity " << opacity << " in place";
        }
        // Nothing past the row's end is written.
        ASSERT_EQ(out[size_t(y + start)], 0xdeadbeefu);
      }
    }
  }
  EXPECT_FALSE(gui::qt::blends_like_qt(QImage::Format_RGB16));
}

// In place, as a fading layer's stretches of ink are blended into the window: stretches of
// clear pixels across the blend's wide steps leave what is under them as it was.
TEST(PictureBlend, ClearStretchesInPlaceLeaveWhatIsUnder) {
  constexpr int kLength = 61;
  const QImage under = random_pixels(kLength, 8, QImage::Format_RGB32, 7);
  QImage picture = random_pixels(kLength, 8, QImage::Format_ARGB32_Premultiplied, 11);
  // Row y is clear in stretches of 8 + y pixels, every other one, from pixel y on.
  for (int y = 0; y < 8; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(picture.scanLine(y));
    for (int x = y; x < kLength; x += 2 * (8 + y))
      std::fill(row + x, row + std::min(kLength, x + 8 + y), 0u);
  }
  for (qreal opacity : {0.35, 0.8, 1.0}) {
    QImage by_qt = under.copy();
    {
      QPainter p(&by_qt);
      p.setOpacity(opacity);
      p.drawImage(QPointF(0, 0), picture);
    }
    QImage mine = under.copy();
    for (int y = 0; y < 8; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(mine.scanLine(y));
      blend_over(row, row, reinterpret_cast<const uint32_t*>(picture.constScanLine(y)), kLength,
                 blend_alpha(opacity));
    }
    EXPECT_EQ(mine, by_qt) << "opacity " << opacity;
  }
}

}  // namespace
