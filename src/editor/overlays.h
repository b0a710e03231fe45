// Where the editor's positioned overlays go: the completion popup below or above its
// line, the hover card below or above its word, the rename card under the name. Each is
// a deferred element (hover card 2, completion popup 3, rename card 5: the higher on
// top), anchored at its point, kept 8 px inside the window and blocking the pointer
// from the text beneath it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "editor/forward.h"
#include "editor/language.h"
#include "gui/element.h"
#include "ui/uikit.h"

namespace editor {

// Paint priorities of the overlays; a higher one is painted on top.
inline constexpr int kHoverCardPriority = 2;
inline constexpr int kCompletionPriority = 3;
inline constexpr int kRenameCardPriority = 5;

// An overlay's anchor point and the corner of the overlay that sits on it.
struct OverlayPlacement {
  gui::Point at;
  gui::Corner corner = gui::Corner::TopLeft;
  bool below = true;
};

// The window point of a byte column's left edge on a laid-out line and of the line's
// top: the origin the completion popup and the rename card hang from. None when the
// line is not laid out.
std::optional<gui::Point> line_point(const Editor& editor, std::size_t line, std::size_t column);

// The completion popup at the word's point (x, y) showing `rows` rows: below the line
// when it fits above the window's bottom with 120 × s to spare, else above it.
OverlayPlacement completion_placement(gui::Point word, float line_height, float s, std::size_t rows,
                                      float viewport_height);
// The hover card under its word, or above it when the word's line lies below 160 px.
OverlayPlacement hover_placement(gui::Point anchor, float line_height);
// The rename card one line below the name, 9 × s to its left.
OverlayPlacement rename_placement(gui::Point name, float line_height, float s);

// The key of the hover card's entrance: "hover-{x}-{y}" with the anchor's coordinates as
// whole numbers (truncated, saturated at the 32-bit limits, 0 for not-a-number), so a
// card at a new anchor plays its entrance again.
std::string hover_entrance_id(gui::Point anchor);

// One diagnostic row of the hover card: the severity icon, the message and the grey
// source and code line.
gui::AnyElement hover_diagnostic_row(const HoverRow& row);

// An opaque 0xRRGGBB colour as the icons take it.
ui::uikit::Rgba rgba_of(std::uint32_t hex);

// Wraps overlay content: anchored at the placement, deferred at `priority`.
gui::AnyElement place_overlay(gui::AnyElement content, const OverlayPlacement& placement,
                              int priority);

// Wraps overlay content anchored at the placement and drawn where it stands among the
// editor's children, free of their clips: over what comes before it, under what follows.
gui::AnyElement place_in_order(gui::AnyElement content, const OverlayPlacement& placement);

}  // namespace editor
