#include "ui/assets.h"

#include "gui/qt/embedded_files.h"

namespace ui {
namespace {

// The table, sorted by path, built once from the compiled-in resource.
const std::vector<gui::qt::EmbeddedFile>& table() {
  static const std::vector<gui::qt::EmbeddedFile> files = gui::qt::embedded_files("icons");
  return files;
}

}  // namespace

std::optional<std::string_view> Assets::load(std::string_view path) const {
  for (const auto& file : table()) {
    if (file.path.size() == path.size() && file.path == path) return file.bytes;
  }
  return std::nullopt;
}

std::vector<std::string_view> Assets::list(std::string_view prefix) const {
  std::vector<std::string_view> paths;
  for (const auto& file : table()) {
    if (std::string_view(file.path).starts_with(prefix)) paths.push_back(file.path);
  }
  return paths;
}

}  // namespace ui
