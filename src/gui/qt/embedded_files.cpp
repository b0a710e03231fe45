#include "gui/qt/embedded_files.h"

#include <QDirIterator>
#include <QResource>
#include <QString>
#include <algorithm>
#include <mutex>

// The icon resource lives in a static library: nothing would pull its registration in
// unless it is named here. Q_INIT_RESOURCE must be used outside any namespace.
static void register_embedded_resources() {
  Q_INIT_RESOURCE(orvane_assets);
}

namespace gui::qt {

std::vector<EmbeddedFile> embedded_files(std::string_view folder) {
  static std::once_flag registered;
  std::call_once(registered, register_embedded_resources);

  const QString root = QStringLiteral(":/") + QString::fromUtf8(folder.data(), folder.size());
  std::vector<EmbeddedFile> files;
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString name = it.next();
    QResource resource(name);
    // The set is compiled uncompressed, so data() is the static bytes themselves.
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) {
      continue;
    }
    files.push_back(
        {name.mid(2).toStdString(), std::string_view(reinterpret_cast<const char*>(resource.data()),
                                                     static_cast<std::size_t>(resource.size()))});
  }
  std::sort(files.begin(), files.end(),
            [](const EmbeddedFile& a, const EmbeddedFile& b) { return a.path < b.path; });
  return files;
}

}  // namespace gui::qt
