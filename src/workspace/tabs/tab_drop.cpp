/*
 * Turns a tab drag over a pane, or over the unsplit editor area, into a drop zone and then into a
 * move or a split. `hover` runs on pointer moves: it finds the zone with `zone_at`, checks it with
 * `accepts` and stores the result in the workspace's one `pane_drop_target`. Since all targets
 * share that record, `names` tells whether it currently belongs to the one asking. `drop` acts on
 * the stored zone without measuring the pointer again, so a hover must come first.
 */
#include "workspace/tabs/tab_drop.h"

#include <cmath>

#include "ui/theme.h"
#include "workspace/facts.h"
#include "workspace/tabs/root.h"
#include "workspace/tabs/state.h"

namespace workspace {

namespace tabs {

namespace {

using Target = PaneDropTarget::Target;

// The first pane, in the layout's pane order, that holds the tab.
const Pane* first_holder(const Project& p, const Tab& tab) {
  return p.layout ? p.layout->pane_holding(tab) : nullptr;
}

}  // namespace

bool names(const PaneDropTarget& record, std::optional<PaneId> pane) {
  if (pane) return record.target == Target::Pane && record.pane == *pane;
  return record.target == Target::EditorArea;
}

gui::AnyElement render_preview(const TabDrag& drag) {
  return gui::div()
      .px(gui::rems(0.75))
      .py(gui::rems(0.5))
      .rounded(gui::rems(0.375))
      .bg(gui::rgb(ui::theme::selected))
      .border(gui::px(1))
      .border_color(gui::rgb(ui::theme::accent))
      .shadow({{ui::theme::shade, {0, 10}, 15, -3}, {ui::theme::shade, {0, 4}, 6, -4}})
      .text_size(gui::rems(0.8125))
      .text_color(gui::rgb(ui::theme::text))
      .whitespace_nowrap()
      .child(gui::text(drag.title));
}

// Rectangles are x, y, width and height as fractions of the target; the centre zone covers the
// whole of it.
ZoneRect zone_rect(DropZone zone) {
  switch (zone) {
    case DropZone::Left:
      return {0, 0, 0.5f, 1};
    case DropZone::Right:
      return {0.5f, 0, 0.5f, 1};
    case DropZone::Up:
      return {0, 0, 1, 0.5f};
    case DropZone::Down:
      return {0, 0.5f, 1, 0.5f};
    case DropZone::Center:
      break;
  }
  return {0, 0, 1, 1};
}

std::string_view zone_label(DropZone zone) {
  switch (zone) {
    case DropZone::Left:
    case DropZone::Right:
      return "Open to the side";
    case DropZone::Up:
      return "Open above";
    case DropZone::Down:
      return "Open below";
    case DropZone::Center:
      break;
  }
  return "Move here";
}

std::optional<DropZone> zone_at(gui::Point pointer, gui::Bounds b) {
  if (pointer.x < b.left() || pointer.x > b.right() || pointer.y < b.top() ||
      pointer.y > b.bottom() || b.size.width <= 0 || b.size.height <= 0)
    return std::nullopt;
  // Distances are fractions of each side, so the edge bands grow with the pane. In 200 by 100
  // bounds at the origin, (30, 20) gives 0.15 from the left and 0.2 from the top, hence Left; (60,
  // 40) is nearest to the left at 0.3, hence Center.
  const float rx = (pointer.x - b.left()) / b.size.width;
  const float ry = (pointer.y - b.top()) / b.size.height;
  DropZone best = DropZone::Left;
  float distance = rx;
  const std::pair<DropZone, float> others[] = {
      {DropZone::Right, 1 - rx}, {DropZone::Up, ry}, {DropZone::Down, 1 - ry}};
  for (const auto& [zone, d] : others) {
    if (d < distance) {
      best = zone;
      distance = d;
    }
  }
  return distance < 0.25f ? best : DropZone::Center;
}

bool accepts(const Orvane& ws, std::optional<PaneId> pane, DropZone zone, const Tab& dragged) {
  const Project* p = active(ws);
  if (!p) return false;
  const Pane* holder = first_holder(*p, dragged);
  if (zone == DropZone::Center) return pane && (!holder || holder->id != *pane);
  // Splitting the unsplit area takes a second tab, so that one remains on the other side.
  if (!p->layout) return !pane && p->tabs.size() > 1 && p->index_of(dragged).has_value();
  if (!pane || !holder) return false;
  const Pane* target = p->layout->pane(*pane);
  if (!target) return false;
  // A pane's only tab can't split its own pane, which would be left empty; a tab from another pane
  // can.
  return holder->id != *pane || target->tabs.size() > 1;
}

bool hover(Orvane& ws, std::optional<PaneId> pane, gui::Point pointer, gui::Bounds bounds,
           const TabDrag& drag) {
  std::optional<DropZone> zone = zone_at(pointer, bounds);
  if (zone && !accepts(ws, pane, *zone, drag.tab)) zone.reset();
  PaneDropTarget& record = state(ws).pane_drop_target;
  if (names(record, pane)) {
    if (!zone) {
      record.target = Target::None;
      return true;
    }
    if (*zone == record.zone) return false;
    // The old rectangle is kept so the highlight has a place to start from: going from Left to Up
    // stores {0, 0, 0.5, 1}.
    record.previous = zone_rect(record.zone);
    record.zone = *zone;
    ++record.generation;
    return true;
  }
  if (!zone) return false;
  const bool fresh = record.target == Target::None;
  record.target = pane ? Target::Pane : Target::EditorArea;
  // The 0 is a filler, as `names` ignores `pane` for the editor area.
  record.pane = pane.value_or(0);
  record.zone = *zone;
  record.previous.reset();
  record.generation = fresh ? 0 : record.generation + 1;
  return true;
}

bool give_way_to_bar(Orvane& ws, PaneId pane, gui::Point pointer, gui::Bounds bar) {
  PaneDropTarget& record = state(ws).pane_drop_target;
  if (!bar.contains(pointer) || !names(record, pane)) return false;
  record.target = Target::None;
  return true;
}

void drop(Orvane& ws, std::optional<PaneId> pane, const TabDrag& drag, gui::Window& window,
          gui::Context<Orvane>& cx) {
  // Taken out and cleared before anything moves, so no path leaves a stale zone behind.
  const PaneDropTarget record = std::exchange(state(ws).pane_drop_target, {});
  if (names(record, pane)) {
    if (record.zone == DropZone::Center) {
      if (pane) {
        move_tab_to_pane(ws, drag.tab, *pane, window, cx);
        return;
      }
    } else {
      // The cast relies on the four edge zones having the same values as the matching split
      // directions.
      split_tab_to_pane(ws, drag.tab, pane, static_cast<SplitDirection>(record.zone), window, cx);
      return;
    }
  }
  cx.notify();
}

}  // namespace tabs

}  // namespace workspace
