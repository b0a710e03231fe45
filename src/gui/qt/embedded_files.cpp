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

namespace {

void ensure_registered() {
  static std::once_flag registered;
  std::call_once(registered, register_embedded_resources);
}

// The static bytes of a resource file; none for a folder or a compressed entry.
std::optional<std::string_view> bytes_of(const QResource& resource) {
  // The set is compiled uncompressed, so data() is the static bytes themselves; a folder
  // has none.
  if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression ||
      resource.data() == nullptr)
    return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(resource.data()),
                          static_cast<std::size_t>(resource.size()));
}

// True when no component of `path` is empty, "." or "..": the resource system cleans the
// paths it is given, and only the plain form names a file.
bool plain_path(std::string_view path) {
  for (;;) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

std::optional<std::string_view> embedded_file(std::string_view path) {
  if (!plain_path(path)) return std::nullopt;
  ensure_registered();
  return bytes_of(QResource(QStringLiteral(":/") + QString::fromUtf8(path.data(), path.size())));
}

std::vector<EmbeddedFile> embedded_files(std::string_view folder) {
  ensure_registered();

  const QString root = QStringLiteral(":/") + QString::fromUtf8(folder.data(), folder.size());
  std::vector<EmbeddedFile> files;
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString name = it.next();
    if (std::optional<std::string_view> bytes = bytes_of(QResource(name)))
      files.push_back({name.mid(2).toStdString(), *bytes});
  }
  std::sort(files.begin(), files.end(),
            [](const EmbeddedFile& a, const EmbeddedFile& b) { return a.path < b.path; });
  return files;
}

}  // namespace gui::qt
