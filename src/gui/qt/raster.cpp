/*
 * Decodes an encoded picture held in memory into a QImage and answers for its size and single
 * pixels. Decoding settles on one of two 32-bit layouts before the image is handed over, and pixel
 * reads rely on that. Input that is empty, over INT_MAX bytes or undecodable gives null.
 */
#include "gui/qt/raster.h"

#include <QBuffer>
#include <QImageReader>
#include <climits>

#include "platform/toolkit_use.h"

namespace gui {

namespace {

// Both are the painter's layout; an opaque picture keeps the decoder's own format.
bool paintable_as_is(QImage::Format f) {
  return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

Raster::Raster(std::unique_ptr<detail::PlatformRaster> platform) : platform_(std::move(platform)) {}

// Defined where PlatformRaster is complete, which unique_ptr needs to delete it.
Raster::~Raster() = default;

int Raster::width() const {
  return platform_->image.width();
}

int Raster::height() const {
  return platform_->image.height();
}

uint32_t Raster::pixel(int x, int y) const {
  const QImage& img = platform_->image;
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return 0;
  const uint32_t argb = reinterpret_cast<const uint32_t*>(img.constScanLine(y))[x];
  // RGB32 keeps no alpha in its top byte, so it is forced to 255: 0x00112233 reads as 0xff112233.
  // The other layout returns its colours premultiplied.
  return img.format() == QImage::Format_RGB32 ? argb | 0xff000000u : argb;
}

std::shared_ptr<const Raster> decode_raster(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  const platform::ToolkitUse use;
  if (!use) return nullptr;
  // Read in place: the encoded bytes are not copied.
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  auto platform = std::make_unique<detail::PlatformRaster>();
  if (!reader.read(&platform->image) || platform->image.isNull()) return nullptr;
  QImage& img = platform->image;
  if (!paintable_as_is(img.format())) img.convertTo(QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(1);
  return std::make_shared<const Raster>(std::move(platform));
}

}  // namespace gui
