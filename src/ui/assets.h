// The embedded picture set: every interface, symbol-kind, file-type and folder icon the
// program draws from its own artwork, compiled in. `Assets` is the asset source the UI
// framework reads pictures through; lookups are exact byte comparisons of paths.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/element.h"

namespace ui {

// The asset source over the constant table of embedded files; holds no state.
class Assets {
 public:
  // The contents of the entry whose path equals `path` byte for byte, as a view of the
  // static data; none when there is no such entry. Any thread.
  std::optional<std::string_view> load(std::string_view path) const;

  // The paths of every entry that begins with `prefix` (a plain byte prefix), in table
  // order. Any thread.
  std::vector<std::string_view> list(std::string_view prefix) const;
};

// The asset source handed to the application at start-up.
std::function<std::optional<std::string>(const std::string&)> asset_source();

// An embedded picture drawn as an image in its own colours. The bytes are kept once per
// path, so the framework decodes each picture once.
gui::ImageSource embedded_image(std::string_view path);

}  // namespace ui
