// The built-in interface and symbol-kind icons: `IconName` with the asset path of each,
// and the icon choices a project may carry ("glyph:<name>" or "logo:<name>").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "gui/element.h"
#include "ui/uikit.h"

namespace ui::icon {

// One of the 63 built-in icons; the value indexes the table of asset paths.
enum class IconName : std::uint8_t {
  arrow_up,
  stop,
  copy,
  check,
  alert_circle,
  alert_triangle,
  wrench,
  sparkles,
  key,
  refresh,
  trash,
  message,
  file_text,
  chevron_up,
  history,
  pencil,
  at_sign,
  bot,
  chevron_down,
  chevron_left,
  chevron_right,
  close,
  file_plus,
  filter,
  folder,
  folder_plus,
  git_branch,
  git_commit,
  git_pull_request,
  github,
  inbox,
  notes,
  plus,
  search,
  settings,
  sidebar,
  spark,
  terminal,
  zap,
  puzzle,
  brain,
  shield,
  split,
  bookmark,
  paperclip,
  image,
  arrow_down,
  minus,
  undo,
  globe,
  pick,
  grid,
  method,
  variable,
  field,
  class_,
  interface,
  enum_,
  constant,
  keyword,
  module,
  snippet,
  text,
};

inline constexpr std::size_t kIconCount = 63;

// The embedded asset path of an icon ("icons/bot.svg", "icons/kinds/class.svg").
std::string_view path(IconName name);

// The glyph choices of a project icon, in menu order: glyph name and icon.
extern const std::array<std::pair<std::string_view, IconName>, 23> PROJECT_GLYPHS;

// The logo choices of a project icon, in menu order; each names a file-type icon.
extern const std::array<std::string_view, 24> PROJECT_LOGOS;

// What a project's icon text names: a built-in icon, or the name of a logo.
using ProjectIconChoice = std::variant<IconName, std::string_view>;

// The choice an icon text names, matched byte for byte; none for any other text.
std::optional<ProjectIconChoice> project_icon_choice(std::string_view text);

// The icon as an SVG mask `size` rems square in `color`; it keeps its size in any row.
gui::Svg icon(IconName name, float size, ui::uikit::Rgba color);

// The busy indicator: the refresh icon `size` pixels square (at 16 px to the rem) in
// grey, turning once every 900 ms for as long as an element with `id` is drawn.
gui::AnyElement spinner(gui::ElementId id, float size);

// The picture a project's icon text names, in `color` (0xRRGGBB) for glyphs; logos keep
// their own colours. None when the text names no choice.
std::optional<gui::AnyElement> project_icon(std::string_view text, std::uint32_t color);

}  // namespace ui::icon
