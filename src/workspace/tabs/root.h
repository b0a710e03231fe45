// The tabs' operations over the root view: activating, cycling and closing tabs,
// splitting and joining panes, and the drops of dragged tabs on tabs, strips and panes
// (defined in tabs/root.cpp). Opening files into tabs is the whole window's
// (workspace/opening.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "editor/forward.h"
#include "gui/forward.h"
#include "workspace/split_tree.h"

namespace workspace {
class Orvane;
using Tab = gui::Entity<editor::Editor>;
}  // namespace workspace

namespace workspace::tabs {

void activate_tab_clicked(Orvane& ws, gui::EntityId editor, gui::Window& window,
                          gui::Context<Orvane>& cx);
void close_active_item(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// Asks "Save changes to …?" first when the editor is modified.
void close_tab(Orvane& ws, const Tab& tab, gui::Window& window, gui::Context<Orvane>& cx);
void activate_tab(Orvane& ws, size_t index, gui::Window& window, gui::Context<Orvane>& cx);
// Next (+1) or previous (−1) tab, wrapping; needs two tabs and an active one.
void cycle_tab(Orvane& ws, int delta, gui::Window& window, gui::Context<Orvane>& cx);
void split_active(Orvane& ws, SplitDirection direction, gui::Window& window,
                  gui::Context<Orvane>& cx);
void join_panes(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
void focus_pane(Orvane& ws, PaneId pane, gui::Window& window, gui::Context<Orvane>& cx);
void drop_tab(Orvane& ws, const Tab& dragged, const Tab& target, gui::Window& window,
              gui::Context<Orvane>& cx);
void move_tab_to_pane(Orvane& ws, const Tab& tab, PaneId pane, gui::Window& window,
                      gui::Context<Orvane>& cx);
void split_tab_to_pane(Orvane& ws, const Tab& tab, std::optional<PaneId> pane,
                       SplitDirection direction, gui::Window& window, gui::Context<Orvane>& cx);
// A tab dropped on the empty part of a strip (of `pane` when the project is split).
void drop_tab_on_strip(Orvane& ws, const Tab& tab, std::optional<PaneId> pane, gui::Window& window,
                       gui::Context<Orvane>& cx);
// A dragged tab moved; `over` is the tab listening, with its bounds.
void drag_over_tab(Orvane& ws, gui::EntityId dragged, gui::EntityId over, gui::Point pointer,
                   gui::Bounds bounds, gui::Context<Orvane>& cx);
void record_press(Orvane& ws, std::string key, gui::Point position);
// A release over the pressed tab within 8 px of the press while a drag runs is a
// click: the drag ends without a drop and the tab activates. True when it did.
bool tab_press_released(Orvane& ws, const std::string& key, gui::EntityId tab, gui::Point position,
                        gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace::tabs
