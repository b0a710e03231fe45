// The embedded picture set: every interface, symbol-kind, file-type and folder icon the
// program draws from its own artwork, compiled in. `Assets` is the asset source the UI
// framework reads pictures through; lookups are exact byte comparisons of paths.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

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

}  // namespace ui
