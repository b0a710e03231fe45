// Installed extensions: the per-user extensions folder scanned into one process-wide
// list (`reload`, `installed`), and the icon theme the `icon_theme` setting picks from
// it, with the lookups that answer which SVG file of the theme shows a file or folder.
// The lookups never touch the disk: which icon files exist was noted at the scan.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "extensions/manifest.h"

namespace extensions {

// The icon set an extension carries: SVG files in `icon_dir` by file and folder name.
struct IconTheme {
  std::string directory;
  std::string open_suffix;
  std::string file;
  std::string folder;
  // Keys in ASCII lower case.
  std::unordered_map<std::string, std::string> file_names;
  std::unordered_map<std::string, std::string> file_extensions;
  std::unordered_map<std::string, std::string> folder_names;
  std::filesystem::path icon_dir;
  // The icon names whose ".svg" file was in `icon_dir` at the scan.
  std::unordered_set<std::string> available;

  // The theme's picture for a file (bare name or "/"-separated path) whose built-in
  // icon is `builtin`; none when the theme offers none.
  std::optional<std::filesystem::path> file_icon(std::string_view name,
                                                 std::string_view builtin) const;
  // The picture for a folder in the given state; `builtin` is the closed built-in name.
  std::optional<std::filesystem::path> folder_icon(std::string_view name, bool open,
                                                   std::string_view builtin) const;
  // The picture of a project's root folder, which is always shown open.
  std::optional<std::filesystem::path> root_icon() const;

 private:
  std::optional<std::filesystem::path> path_of(const std::string& icon) const;
};

// One installed extension folder.
struct InstalledExtension {
  Manifest manifest;
  std::filesystem::path dir;
  // Where it was installed from (".source", trimmed); none when unreadable.
  std::optional<std::string> source;
  std::optional<IconTheme> icons;
};

using InstalledList = std::vector<std::shared_ptr<const InstalledExtension>>;

// $XDG_DATA_HOME/orvane-ide/extensions (or under ~/.local/share); not created here.
std::optional<std::filesystem::path> extensions_dir();

// Rebuilds the installed list from the extensions folder; reports nothing.
void reload();

// The extension in the folder `dir`; none when it has no valid manifest.
std::optional<InstalledExtension> load_extension(const std::filesystem::path& dir);

// The installed extensions, ordered by display name.
InstalledList installed();

// The installed extension whose id equals the `icon_theme` setting and that carries an
// icon set; none when the setting is unset or names no such extension.
std::shared_ptr<const InstalledExtension> active_icon_theme();

}  // namespace extensions
