/*
 * Finds an image's pixel size by letting Qt read the file's header with the decoder its extension
 * names. The cheap checks on the extension come first, so a file of an unsupported type is never
 * opened.
 */
#include "platform/image_header.h"

#include <QFile>
#include <QImageReader>

#include "core/ascii.h"
#include "platform/toolkit_use.h"

namespace platform::image {

std::optional<std::pair<uint32_t, uint32_t>> header_size(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // The extension includes its dot, so a name ending in "." gives a length of 1 and names no
  // format.
  if (extension.size() < 2) return std::nullopt;
  const ToolkitUse use;
  if (!use) return std::nullopt;
  extension = core::ascii_lower(extension.substr(1));
  const QByteArray format = QByteArray::fromStdString(extension);
  // The formats accepted are those the installed Qt plugins offer.
  if (!QImageReader::supportedImageFormats().contains(format)) return std::nullopt;
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Only the named decoder reads it: a file whose content is of another format has no size.
  QImageReader reader(&file, format);
  reader.setAutoDetectImageFormat(false);
  const QSize size = reader.size();
  // isValid accepts a zero side, so that is tested separately; the casts then only see positive
  // numbers.
  if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return std::nullopt;
  return std::pair{static_cast<uint32_t>(size.width()), static_cast<uint32_t>(size.height())};
}

}  // namespace platform::image
