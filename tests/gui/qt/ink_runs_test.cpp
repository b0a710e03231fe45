// The stretches of ink a fading layer's picture keeps per band hold every pixel that is
// not clear, each kept as the picture holds it, after the whole picture is looked at and
// after a part of it is painted again.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/qt/painting.h"

namespace {

using gui::qt::InkBand;
using gui::qt::InkRun;
using gui::qt::LayerPicture;

// Fails with where the runs of `picture` miss a pixel of ink, hold one wrongly, or
// overlap; "" when they hold the picture.
std::string fault(const LayerPicture& picture) {
  const QImage& img = *picture.image;
  for (int y = 0; y < picture.used.height(); ++y) {
    const InkBand& band = picture.bands.at(size_t(y / 8));
    const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    std::vector<int> cover(size_t(picture.used.width()), 0);
    for (const InkRun& run : band.runs) {
      if (run.row != y) continue;
      if (run.at != InkRun::kInRow && run.at + size_t(run.to - run.from) > band.pixels.size())
        return "kept past the band's pixels at " + std::to_string(y);
      const uint32_t* kept = gui::qt::run_pixels(picture, band, run);
      for (int x = run.from; x < run.to; ++x) {
        if (++cover.at(size_t(x)) > 1) return "overlap at " + std::to_string(x);
        if (kept[x - run.from] != row[x])
          return "kept wrongly at " + std::to_string(x) + ", " + std::to_string(y);
      }
    }
    for (int x = 0; x < picture.used.width(); ++x)
      if (row[x] != 0 && cover[size_t(x)] == 0)
        return "missed at " + std::to_string(x) + ", " + std::to_string(y);
  }
  return "";
}

// Sparse ink as text leaves it: strokes, lone pixels, and clear stretches of every length
// about the one a stretch is continued across, up to the picture's last column.
void paint_ink(QImage& img, int top, int bottom, uint32_t seed) {
  uint32_t state = seed;
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (int y = top; y < bottom; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
    std::fill(row, row + img.width(), 0u);
    if (y % 5 == 4) continue;  // a clear row, as between lines
    for (int x = int(next() % 9); x < img.width();) {
      const int stroke = 1 + int(next() % 6);
      for (int k = 0; k < stroke && x < img.width(); ++k, ++x) {
        const uint32_t a = 1 + next() % 255;
        row[x] = (a << 24) | ((next() % (a + 1)) << 8);
      }
      x += int(next() % 30);
    }
    if (y % 3 == 0) row[img.width() - 1] = 0xff102030;
  }
}

TEST(InkRuns, EveryPixelOfInkIsKeptAsThePictureHoldsIt) {
  // Sparse ink, and a layer with a background of its own: stretches as long as its rows.
  for (const bool solid : {false, true})
    for (int width : {1, 7, 8, 203, 640}) {
      SCOPED_TRACE(std::to_string(width) + (solid ? " solid" : ""));
      LayerPicture picture;
      // Wider than what it holds, as a kept image often is.
      picture.image = std::make_unique<QImage>(width + 5, 61, QImage::Format_ARGB32_Premultiplied);
      picture.image->fill(0);
      picture.used = QSize(width, 59);
      paint_ink(*picture.image, 0, 59, uint32_t(width));
      if (solid)
        for (int y = 0; y < 59; ++y)
          for (int x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(picture.image->scanLine(y))[x] |= 0xff000000u | uint32_t(x);
      gui::qt::note_ink(picture, 0, 59);
      EXPECT_EQ(fault(picture), "");
      // A part painted again (a caret's rows), cleared first: the bands holding it anew.
      paint_ink(*picture.image, 13, 30, 99);
      for (int y = 20; y < 23; ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(picture.image->scanLine(y)), width, 0u);
      gui::qt::note_ink(picture, 13, 30);
      EXPECT_EQ(fault(picture), "") << "after a part was painted again";
    }
}

}  // namespace
