// File and folder icons: the built-in rules that map a file name to one of the embedded
// file-type pictures ("icons/files/<name>.svg") and a folder name to a folder picture.
// Pure and stateless; called from render code for every visible row.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "gui/element.h"

namespace ui::file_icons {

inline constexpr std::string_view kDefaultFileIcon = "file";
inline constexpr std::string_view kDefaultFolderIcon = "folder";

// The built-in icon name for a file name or a "/"-separated path: exact names first,
// then the prefix and suffix rules, compound extensions ("foo.test.ts") and the last
// extension; "file" when nothing matches. Only ASCII letters are case-folded.
std::string_view builtin_file_icon(std::string_view path);

// The built-in closed-folder icon name for a bare folder name ("folder_src"), "folder"
// for names the table does not list. The open picture is this name with "_open" added.
std::string_view builtin_folder_icon(std::string_view name);

// What to draw for a file or folder: the active icon theme's SVG file when it has one,
// else the embedded picture "icons/files/<builtin>.svg".
struct IconSource {
  std::optional<std::filesystem::path> theme_file;
  std::string builtin;
  friend bool operator==(const IconSource&, const IconSource&) = default;
};

// The picture for a file name or path; none while the `file_icons` setting is off.
std::optional<IconSource> file_icon_source(std::string_view path);

// The picture for a folder in its open or closed state; none while the `folder_icons`
// setting is off.
std::optional<IconSource> folder_icon_source(std::string_view name, bool open);

// The picture of a project's root row: the icon theme's root picture when it has one,
// else the built-in "root_open"; none while the `folder_icons` setting is off.
std::optional<IconSource> root_icon_source();

// The icon element for a file; none while the `file_icons` setting is off.
std::optional<gui::AnyElement> file_icon(std::string_view path);

// The icon element for a folder in its state; none while `folder_icons` is off.
std::optional<gui::AnyElement> folder_icon(std::string_view name, bool open);

// The icon element of a project's root row; none while `folder_icons` is off.
std::optional<gui::AnyElement> root_icon();

// A 1 rem square image of the SVG file `theme_file` on disk when given, else of the
// embedded picture named `builtin`; drawn in its own colours.
gui::Img icon_element(const std::optional<std::filesystem::path>& theme_file,
                      std::string_view builtin);

}  // namespace ui::file_icons
