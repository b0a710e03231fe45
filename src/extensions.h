// Installed extensions, as far as the file and folder icons need them: the icon theme
// the user chose in the `icon_theme` setting. Scanning, installing and removing
// extensions belong to the extension manager; until it keeps a list of installed
// extensions, no theme is active.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace extensions {

// The icon set an extension carries: SVG files on disk by file and folder name.
class IconTheme {
 public:
  // The theme's picture for a file (name or path as the caller has it) whose built-in
  // icon is `builtin`; none when the theme offers none.
  std::optional<std::filesystem::path> file_icon(std::string_view name,
                                                 std::string_view builtin) const;
  // The theme's picture for a folder in the given state; `builtin` is without "_open".
  std::optional<std::filesystem::path> folder_icon(std::string_view name, bool open,
                                                   std::string_view builtin) const;
};

// One installed extension folder.
struct InstalledExtension {
  std::string id;
  std::optional<IconTheme> icon_set;
};

// The installed extension whose id equals the `icon_theme` setting and that carries an
// icon set; none when the setting is unset or names no such extension.
std::shared_ptr<const InstalledExtension> active_icon_theme();

}  // namespace extensions
