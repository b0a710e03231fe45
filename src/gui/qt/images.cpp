#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "gui/element.h"
#include "gui/image_cache.h"
#include "platform/image_codec.h"
#include "platform/process_memory.h"
#include "platform/toolkit_use.h"

namespace gui {

namespace {
std::shared_ptr<const ImageData> to_image_data(const QImage& decoded) {
  if (decoded.isNull()) return nullptr;
  QImage img = decoded.convertToFormat(QImage::Format_RGBA8888);
  auto out = std::make_shared<ImageData>();
  out->width = img.width();
  out->height = img.height();
  out->rgba.resize(static_cast<size_t>(img.width()) * img.height() * 4);
  for (int y = 0; y < img.height(); ++y) {
    std::memcpy(out->rgba.data() + static_cast<size_t>(y) * img.width() * 4, img.constScanLine(y),
                static_cast<size_t>(img.width()) * 4);
  }
  return out;
}

// The toolkit's name of the format the bytes' signature gives ("png", "svg"), or empty.
std::string format_of(std::string_view bytes) {
  if (bytes.starts_with("<svg")) return "svg";
  const std::string type = platform::image::signature_media_type(bytes);
  return type.empty() ? "" : type.substr(type.find('/') + 1);
}

std::shared_ptr<const ImageData> decode(const ImageSource& source) {
  const platform::ToolkitUse use;
  if (!use) return nullptr;
  if (!source.file.empty()) return to_image_data(QImage(QString::fromStdString(source.file)));
  if (source.bytes) {
    const std::string format = format_of(*source.bytes);
    if (format.empty()) {
      return to_image_data(QImage::fromData(reinterpret_cast<const uchar*>(source.bytes->data()),
                                            static_cast<int>(source.bytes->size())));
    }
    // Named by their signature and read by that format alone, the usual formats and the
    // icons' drawings load at most their own image plug-in: guessing, the toolkit loads
    // every one to ask each whether it reads them, even with the format named.
    QByteArray data =
        QByteArray::fromRawData(source.bytes->data(), static_cast<qsizetype>(source.bytes->size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QByteArray::fromStdString(format));
    reader.setAutoDetectImageFormat(false);
    return to_image_data(reader.read());
  }
  return nullptr;
}

}  // namespace

// Short of memory (the pixels, or the toolkit loading its image plug-in), a picture is
// not decoded or scaled, as one that cannot be read: its job must not end the program.
std::shared_ptr<const ImageData> decode_image(const ImageSource& source) {
  if (source.pixels) return source.pixels;
  // The toolkit's image code cannot always be left safely when memory runs out inside it
  // (an object half made is torn down wrong): short of address space, it is not entered.
  if (platform::address_space_short()) return nullptr;
  try {
    return decode(source);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::shared_ptr<const ImageData> scale_image(const ImageData& image, int width, int height) {
  if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) return nullptr;
  try {
    const platform::ToolkitUse use;
    if (!use) return nullptr;
    const QImage full(image.rgba.data(), image.width, image.height, image.width * 4,
                      QImage::Format_RGBA8888);
    return to_image_data(
        full.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace gui
