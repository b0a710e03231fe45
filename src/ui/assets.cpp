#include "ui/assets.h"

#include <map>
#include <memory>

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
  // Looked up directly: listing the whole set costs the first frame over a millisecond.
  if (!path.starts_with("icons/")) return std::nullopt;
  return gui::qt::embedded_file(path);
}

std::vector<std::string_view> Assets::list(std::string_view prefix) const {
  std::vector<std::string_view> paths;
  for (const auto& file : table()) {
    if (std::string_view(file.path).starts_with(prefix)) paths.push_back(file.path);
  }
  return paths;
}

std::function<std::optional<std::string>(const std::string&)> asset_source() {
  return [](const std::string& path) -> std::optional<std::string> {
    if (const auto bytes = Assets{}.load(path)) return std::string(*bytes);
    return std::nullopt;
  };
}

gui::ImageSource embedded_image(std::string_view path) {
  // UI thread only, like every element builder.
  static std::map<std::string, std::shared_ptr<const std::string>, std::less<>> kept;
  auto it = kept.find(path);
  if (it == kept.end()) {
    const auto bytes = Assets{}.load(path);
    it = kept.emplace(std::string(path), std::make_shared<const std::string>(bytes.value_or("")))
             .first;
  }
  gui::ImageSource source;
  source.bytes = it->second;
  return source;
}

}  // namespace ui
