// The workspace's tooltip: a dark pill with a label, optionally the shortcut that does
// the same (written in key glyphs, shown in platform words) and optionally a project's
// added and removed line counts. It slides in from the left each time it shows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "git/status.h"
#include "gui/element.h"

namespace workspace {

// What one showing of the tooltip holds.
struct RailTip {
  gui::SharedString label;
  std::optional<std::string_view> shortcut;
  bool show_changes = false;
  uint32_t added = 0;
  uint32_t removed = 0;

  gui::AnyElement render() const;
};

// "+{added}" in green and "-{removed}" in red, each only when not 0, with thousands
// separators; the tooltip and the Changes tab show them.
gui::AnyElement change_counts(uint32_t added, uint32_t removed);

// The tooltip callback of an element: a fresh tip for every showing.
std::function<gui::AnyElement(gui::Window&, gui::App&)> rail_tip(
    gui::SharedString label, std::optional<std::string_view> shortcut = std::nullopt,
    std::optional<git::ChangeTotals> totals = std::nullopt);

}  // namespace workspace
