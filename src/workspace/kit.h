// The small pieces every window view draws alike: empty-state messages with an optional
// pixel-art picture, muted rows, one-line labels cut with "…", icon buttons and toggle
// icon buttons, the surface of text buttons, labelled text and filled buttons, shortcut hints in
// the platform's words, the base of every tab, numbers with thousands separators, and the shared
// hover styles. Each builder returns an ordinary element; the caller styles it further, adds
// children and attaches its listeners. Every length is in rem, so the kit follows the zoom.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/element.h"
#include "ui/icon.h"

namespace workspace {

// A small picture written as text: one character per cell, coloured by the palette; a
// character missing from the palette is an empty cell.
struct PixelArt {
  std::vector<std::string_view> rows;
  std::vector<std::pair<char, std::uint32_t>> palette;
};

// The explorer's picture beside "Open a folder to browse its files".
const PixelArt& open_folder_picture();

gui::Div empty_state(std::string_view message, std::optional<PixelArt> picture = std::nullopt);
// Each cell `cell` px wide at zoom 100.
gui::Canvas pixel_art(PixelArt picture, float cell);
gui::Div muted_label(std::string text);
gui::Div muted_text(std::string_view text);
// Line heights in rem.
gui::Div truncated_label(gui::SharedString text, float line_height);
gui::Div truncated_text(std::string text, float line_height);
gui::Div truncated_str(std::string_view text);
// Icon size in rem; colour 0xRRGGBB.
gui::Div icon_button(gui::ElementId id, ui::icon::IconName icon, float size, std::uint32_t color);
gui::Div toggle_icon_button(gui::ElementId id, ui::icon::IconName icon, bool selected);
gui::Div text_button(gui::ElementId id);
// A small labelled button: 1.375 rem high, text 0.71875 rem at weight 530.
gui::Div child_button(gui::ElementId id, std::string_view label);
// The same on a faint white ground that brightens under the pointer, its text in `color`.
gui::Div faint_button(gui::ElementId id, std::string_view label, std::uint32_t color);
// The small labelled button kept at its width and on one line, for a row of them.
gui::Div button_base(gui::ElementId id, std::string label);
// That button on the faint ground, brightening under the pointer, its text in `color`.
gui::Div text_button(gui::ElementId id, std::string label, std::uint32_t color);
// That button filled with `fill`, `hover_fill` under the pointer.
gui::Div filled_button(gui::ElementId id, std::string label, std::uint32_t fill,
                       std::uint32_t hover_fill);
// `glyphs`: a shortcut written with key glyphs ("⌘O").
gui::Div shortcut_hint(std::string_view glyphs);
// Every tab is this wide (in rem), whatever its title, down to the minimum in a strip that
// runs out of room: the strip places its tabs by count.
inline constexpr float kTabWidthRem = 12.5f;
inline constexpr float kTabMinWidthRem = 6.875f;
gui::Div tab_base(bool active);
// A row of a popup menu: 1.875 rem high, a faint white ground under the pointer.
gui::Div menu_item(gui::ElementId id);
std::string format_thousands(std::uint32_t n);

}  // namespace workspace

// Hover styles that set only the hovered element's background, replacing any hover
// style it had; each is named by the theme's hover it lays.
namespace workspace::style {
// The hover of something raised above its bar (a chip, a tab stack's button).
gui::Div hover_raised(gui::Div el);
// The common hover of a row or a flat button on a panel or bar.
gui::Div hover_ground(gui::Div el);
// The hover of a control drawn with the control ground.
gui::Div hover_control(gui::Div el);
// The hover that lays the selected row's ground.
gui::Div hover_selected(gui::Div el);
// The hover that lays the bright wash (a text button, an unselected pill).
gui::Div hover_highlight(gui::Div el);
// The hover of a foldable header: its text brightens, its ground stays.
gui::Div hover_header(gui::Div el);
}  // namespace workspace::style
