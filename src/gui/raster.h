// Rasters: pictures decoded once, on any thread, into the painter's own pixel layout
// (premultiplied 0xAARRGGBB words: blue, green, red, alpha bytes on little-endian
// machines) and painted one picture pixel to one device pixel. A picture replaced every
// frame, such as a page's screencast, is so never converted, scaled or copied while it
// is painted.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace gui {

namespace detail {
struct PlatformRaster;  // the platform's image (qt/raster.h)
}

// A decoded picture, ready to paint as it is.
class Raster {
 public:
  explicit Raster(std::unique_ptr<detail::PlatformRaster> platform);
  ~Raster();
  Raster(const Raster&) = delete;
  Raster& operator=(const Raster&) = delete;

  int width() const;
  int height() const;
  // One pixel as 0xAARRGGBB, premultiplied; 0 outside the picture.
  uint32_t pixel(int x, int y) const;
  const detail::PlatformRaster& platform() const { return *platform_; }

 private:
  std::unique_ptr<detail::PlatformRaster> platform_;
};

// Decodes encoded picture bytes, recognising the format from the data; none when they
// hold no picture.
std::shared_ptr<const Raster> decode_raster(std::string_view bytes);

}  // namespace gui
