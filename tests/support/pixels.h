// Comparing painted images pixel by pixel.
#pragma once

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace test_support {

// The largest difference of a colour channel between two images of one size, in levels.
inline int worst_difference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb u = a.pixel(x, y), v = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                        std::abs(qBlue(u) - qBlue(v))});
    }
  return worst;
}

}  // namespace test_support
