/*
 * Turns the bytes of an image file into something a model request can carry. prepare_for_model
 * decodes the input to prove that it is an image, then takes one of three ways: scale and encode,
 * pass the original bytes through, or encode at the same size. base64 is a separate step that a
 * caller applies to the result.
 */
#include "platform/image_codec.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "platform/toolkit_use.h"

namespace platform::image {
namespace {

// Bounds the memory of a decoded image, whatever its file size: at 4 bytes a pixel, 512 MiB is
// 16384 by 8192 pixels.
constexpr int kDecodeLimitMiB = 512;

Result<EncodedImage> encode(const QImage& image, std::string_view name) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  // Asks whether the pixel format has an alpha channel, so a fully opaque image in such a format
  // still becomes PNG.
  bool alpha = image.hasAlphaChannel();
  bool ok = alpha ? image.save(&buffer, "PNG")
                  : image.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG", 75);
  if (!ok)
    return err("Couldn't prepare \u201c" + std::string(name) +
               "\u201d: the image couldn't be encoded.");
  return EncodedImage{std::string(out.constData(), static_cast<size_t>(out.size())),
                      alpha ? "image/png" : "image/jpeg"};
}

}  // namespace

std::string signature_media_type(std::string_view b) {
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (b.starts_with("\xff\xd8\xff")) return "image/jpeg";
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return "image/gif";
  // The length test comes first so that bytes 8 to 11 exist when they are compared.
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  return "";
}

Result<EncodedImage> prepare_for_model(const std::string& bytes, std::string_view name) {
  const ToolkitUse use;
  if (!use) return err("\u201c" + std::string(name) + "\u201d couldn't be read as an image.");
  // Wraps the caller's bytes without copying them; they must outlive the buffer and reader.
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(kDecodeLimitMiB);
  // Only raster images are decoded: a drawing (SVG) would be rendered at a size of Qt's
  // choosing, not read.
  const QByteArray format = reader.format().toLower();
  QImage image = format == "svg" || format == "svgz" ? QImage() : reader.read();
  if (image.isNull())
    return err("\u201c" + std::string(name) + "\u201d couldn't be read as an image.");
  int w = image.width();
  int h = image.height();
  if (w > kLargestSide || h > kLargestSide) {
    // The smaller ratio fits both sides: 4096 by 1024 gives min(0.5, 2), so 2048 by 512.
    double factor = std::min(double(kLargestSide) / w, double(kLargestSide) / h);
    // A very thin image could round to zero: 10000 by 2 has factor 0.2048, and its height of 0.41
    // is raised to 1.
    int nw = std::max(1, int(std::lround(w * factor)));
    int nh = std::max(1, int(std::lround(h * factor)));
    return encode(image.scaled(nw, nh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), name);
  }
  std::string kept = signature_media_type(bytes);
  // Reached only when both sides fit. Passing the file through also keeps what encoding one
  // decoded frame would drop, such as a GIF's animation.
  if (!kept.empty() && bytes.size() <= kKeepAsIsLimit) return EncodedImage{bytes, kept};
  return encode(image, name);
}

std::string base64(std::string_view bytes) {
  QByteArray encoded =
      QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
  return std::string(encoded.constData(), static_cast<size_t>(encoded.size()));
}

}  // namespace platform::image
