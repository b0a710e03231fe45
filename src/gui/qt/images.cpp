#include <QImage>
#include <map>
#include <mutex>

#include "gui/element.h"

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
}  // namespace

std::shared_ptr<const ImageData> decode_image(const ImageSource& source) {
  if (source.pixels) return source.pixels;
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const ImageData>> by_file;
  static std::map<const std::string*,
                  std::pair<std::weak_ptr<const std::string>, std::shared_ptr<const ImageData>>>
      by_bytes;
  std::lock_guard lock(mutex);
  if (!source.file.empty()) {
    auto it = by_file.find(source.file);
    if (it != by_file.end()) return it->second;
    auto data = to_image_data(QImage(QString::fromStdString(source.file)));
    by_file[source.file] = data;
    return data;
  }
  if (source.bytes) {
    auto it = by_bytes.find(source.bytes.get());
    if (it != by_bytes.end() && !it->second.first.expired()) return it->second.second;
    auto data = to_image_data(QImage::fromData(reinterpret_cast<const uchar*>(source.bytes->data()),
                                               static_cast<int>(source.bytes->size())));
    by_bytes[source.bytes.get()] = {source.bytes, data};
    return data;
  }
  return nullptr;
}

}  // namespace gui
