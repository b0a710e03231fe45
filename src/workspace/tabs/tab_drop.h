// Dragging an editor tab: the payload and its preview, the zone of a pane (or of the
// unsplit editor area) that the pointer stands for, the hover record the highlight is
// drawn from, and the drop on a pane's zones. The drops on tabs and strips are in
// tabs/root.h (`drop_tab`, `drop_tab_on_strip`).
#pragma once

#include <optional>
#include <string_view>

#include "gui/element.h"
#include "gui/shared_string.h"
#include "workspace/project.h"
#include "workspace/states.h"

namespace workspace {
class Orvane;
}

namespace workspace::tabs {

// What a dragged tab carries: its label and the tab.
struct TabDrag {
  gui::SharedString title;
  Tab tab;
};

// The pill under the pointer: the tab's title with an accent border.
gui::AnyElement render_preview(const TabDrag& drag);

// The zone's part of its target and its label ("Open to the side", "Open above", "Open
// below", "Move here").
ZoneRect zone_rect(DropZone zone);
std::string_view zone_label(DropZone zone);

// The edge within a quarter of the bounds nearest to the pointer (ties go left, right,
// up, down in that order), else the centre; none outside the bounds (edges inside).
std::optional<DropZone> zone_at(gui::Point pointer, gui::Bounds bounds);

// Whether the active project offers `zone` on this target for the dragged tab.
bool accepts(const Orvane& ws, std::optional<PaneId> pane, DropZone zone, const Tab& dragged);

// Whether the record shows a zone on this target (`pane` none for the unsplit editor
// area).
bool names(const PaneDropTarget& record, std::optional<PaneId> pane);

// Keeps `pane_drop_target` up to date for one move over the target (`pane` none for the
// unsplit editor area); true when the record changed.
bool hover(Orvane& ws, std::optional<PaneId> pane, gui::Point pointer, gui::Bounds bounds,
           const TabDrag& drag);

// The pane's zones give way while the pointer is over its tab bar (`bar`), whose tabs and
// strip take the drop there; true when a zone was taken away. The pane's overlay, drawn
// over the bar, hears each move first.
bool give_way_to_bar(Orvane& ws, PaneId pane, gui::Point pointer, gui::Bounds bar);

// A tab dropped on a target's overlay: moves it into the pane or splits beside it as
// the record says, which is cleared.
void drop(Orvane& ws, std::optional<PaneId> pane, const TabDrag& drag, gui::Window& window,
          gui::Context<Orvane>& cx);

}  // namespace workspace::tabs
