// The tabs' operations over the root view: activating and closing tabs, splitting and
// joining panes, and the drops of dragged tabs.
#include "workspace/tabs/root.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "editor/facts.h"
#include "editor/operations.h"
#include "editor/preload.h"
#include "text/utf8.h"
#include "workspace/browser_page/root.h"
#include "workspace/browser_page/state.h"
#include "workspace/dialogs.h"
#include "workspace/editor_pages.h"
#include "workspace/extensions_page/state.h"
#include "workspace/files.h"
#include "workspace/helpers.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/orvane_closing.h"
#include "workspace/orvane_overlays.h"
#include "workspace/redraw.h"
#include "workspace/servers/root.h"
#include "workspace/tabs/state.h"

namespace workspace::tabs {

// Click handlers carry the editor's id rather than its index, since the order of the tabs may
// change between drawing and click. The index is looked up here, and an id no longer among the
// active project's tabs does nothing.
void activate_tab_clicked(Orvane& ws, gui::EntityId editor, gui::Window& window,
                          gui::Context<Orvane>& cx) {
  const Project* p = active(ws);
  if (!p) return;
  for (size_t i = 0; i < p->tabs.size(); ++i) {
    if (p->tabs[i].id() != editor) continue;
    activate_tab(ws, i, window, cx);
    return;
  }
}

// A shown page takes the close before any editor does, so a file behind it stays open. With no
// page shown, the active editor goes through `close_tab`, so a modified one still leads to the
// save question.
void close_active_item(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  BrowserPageState& browser_page = browser_page::state(ws);
  ExtensionsPageState& extensions_page = extensions_page::state(ws);
  if (browser_page.shown) {
    browser_page::close_browser_page(ws, cx);
    focus_active_item(ws, window, cx.app());
    return;
  }
  if (extensions_page.shown || browser_page.shown) {
    auto& page_open = extensions_page.shown ? extensions_page.open : browser_page.open;
    auto& page_shown = extensions_page.shown ? extensions_page.shown : browser_page.shown;
    page_open = false;
    page_shown = false;
    focus_active_item(ws, window, cx.app());
    cx.notify();
    return;
  }
  if (auto tab = active_editor(ws)) close_tab(ws, *tab, window, cx);
}

void close_tab(Orvane& ws, const Tab& tab, gui::Window& window, gui::Context<Orvane>& cx) {
  const editor::Editor& e = tab.read(cx.app());
  if (!editor::is_modified(e)) {
    close_editor(ws, tab, window, cx);
    return;
  }
  ask_to_save_tab(tab, tab_title(e), window, cx);
}

// An index past the last tab, or no project at all, changes no tab, yet the pages are still
// hidden, the focus set and the view redrawn.
void activate_tab(Orvane& ws, size_t index, gui::Window& window, gui::Context<Orvane>& cx) {
  hide_pages(ws);
  if (Project* p = active(ws); p && index < p->tabs.size()) {
    const Tab tab = p->tabs[index];
    // Visibility and the previous active tab must be read before `p->activate_tab` changes both.
    // Only a tab that was neither on screen nor already active is revealed.
    const bool visible = p->is_tab_visible(tab);
    const std::optional<Tab> before = p->active();
    p->activate_tab(index);
    ++state(ws).tab_activations;
    if (!visible && before != std::optional<Tab>(tab)) reveal(ws, tab);
  }
  focus_active_item(ws, window, cx.app());
  // The child views hear this notify knowing that only the tab shown changed; the
  // effects run in order, so no other notify is taken for it.
  const auto mark = [weak = cx.weak_self()](bool on) {
    // The deferred calls run after this function has returned, so they hold the view weakly and
    // `on` by value.
    return [weak, on](gui::App& app) {
      weak.update(app, [on](Orvane& o, gui::Context<Orvane>&) { o.tab_switch_notify = on; });
    };
  };
  cx.app().defer(mark(true));
  cx.notify();
  cx.app().defer(mark(false));
}

void cycle_tab(Orvane& ws, int delta, gui::Window& window, gui::Context<Orvane>& cx) {
  const Project* p = active(ws);
  if (!p || p->tabs.size() < 2 || !p->active()) return;
  const auto n = static_cast<std::ptrdiff_t>(p->tabs.size());
  // C++ gives a remainder the sign of the dividend, so n is added and the remainder taken again.
  // With three tabs, going back from index 0 gives (-1 % 3 + 3) % 3 = 2, and going on from 2 gives
  // 0. The casts to a signed type keep the -1 from wrapping around.
  const std::ptrdiff_t next = ((static_cast<std::ptrdiff_t>(*p->active_tab) + delta) % n + n) % n;
  activate_tab(ws, static_cast<size_t>(next), window, cx);
}

void split_active(Orvane& ws, SplitDirection direction, gui::Window& window,
                  gui::Context<Orvane>& cx) {
  Project* p = active(ws);
  if (!p) return;
  p->split_active(direction);
  // The active tab is read after the split, so the one revealed is the one the new layout holds
  // active.
  if (auto tab = p->active()) reveal(ws, *tab);
  focus_active_item(ws, window, cx.app());
  cx.notify();
}

void join_panes(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  // Dropping the layout is the whole join: `tabs` lists the project's tabs across its panes, and
  // the strip of an unsplit project draws from that list.
  if (Project* p = active(ws)) p->layout.reset();
  focus_active_item(ws, window, cx.app());
  cx.notify();
}

void focus_pane(Orvane& ws, PaneId pane, gui::Window& window, gui::Context<Orvane>& cx) {
  Project* p = active(ws);
  // Focusing the pane that already has the focus stops here, without a redraw.
  if (!p || !p->layout || p->layout->active_pane == pane) return;
  const Pane* target = p->layout->pane(pane);
  if (!target || !target->active) return;
  auto index = p->index_of(*target->active);
  if (!index) return;
  // This is the project's own `activate_tab`, not the one above: `tab_activations` is not raised
  // and `hide_pages` is not called.
  p->activate_tab(*index);
  focus_active_item(ws, window, cx.app());
  cx.notify();
}

// ---- the root view's drops ----

namespace {

// The checks `Project::split_tab` makes, so a refused split neither focuses nor redraws.
bool can_split(const Project& p, const Tab& tab, std::optional<PaneId> pane) {
  // Without a split `pane` is ignored, and two tabs are needed so that each side gets one.
  if (!p.layout) return p.tabs.size() >= 2 && p.index_of(tab).has_value();
  const Pane* holder = p.layout->pane_holding(tab);
  if (!holder || !pane || !p.layout->pane(*pane)) return false;
  // A pane's only tab cannot split its own pane, which would leave one side empty, but it can go
  // beside another pane.
  return *pane != holder->id || holder->tabs.size() >= 2;
}

}  // namespace

void drop_tab(Orvane& ws, const Tab& dragged, const Tab& target, gui::Window& window,
              gui::Context<Orvane>& cx) {
  hide_pages(ws);
  auto& s = state(ws);
  s.pane_drop_target = {};
  // The marker is taken and cleared in one step, ahead of the early return, so none outlives the
  // drop.
  const TabDropTarget marker = std::exchange(s.tab_drop_target, {});
  Project* p = active(ws);
  if (!p) return;
  // The marker counts only if it was set for this very target. Otherwise the drop is treated as
  // one on the middle and stacks the tabs.
  const TabDropSide side = marker.tab == target.id() && marker.side != TabDropSide::None
                               ? marker.side
                               : TabDropSide::Middle;
  if (side == TabDropSide::Middle) {
    // In a split project the dragged tab first joins the target's pane, so that the stack does not
    // span two panes.
    if (p->layout) {
      if (const Pane* holder = p->layout->pane_holding(target))
        p->move_tab_to_pane(dragged, holder->id);
    }
    p->stack_tab_with(dragged, target);
  } else {
    p->move_tab_beside(dragged, target, side == TabDropSide::After);
  }
  // The index is looked up after the moves, as they may have changed it.
  if (auto i = p->index_of(dragged)) p->activate_tab(*i);
  focus_active_item(ws, window, cx.app());
  cx.notify();
}

void move_tab_to_pane(Orvane& ws, const Tab& tab, PaneId pane, gui::Window& window,
                      gui::Context<Orvane>& cx) {
  state(ws).pane_drop_target = {};
  Project* p = active(ws);
  if (!p) return;
  const Pane* holder = p->layout ? p->layout->pane_holding(tab) : nullptr;
  // This compares with the pane held before the move, so it has to be worked out first. A tab
  // dropped on its own pane is not revealed again.
  const bool moves = !holder || holder->id != pane;
  p->move_tab_to_pane(tab, pane);
  if (moves) reveal(ws, tab);
  focus_active_item(ws, window, cx.app());
  cx.notify();
}

void split_tab_to_pane(Orvane& ws, const Tab& tab, std::optional<PaneId> pane,
                       SplitDirection direction, gui::Window& window, gui::Context<Orvane>& cx) {
  Project* p = active(ws);
  if (!p || !can_split(*p, tab, pane)) return;
  p->split_tab(tab, pane, direction);
  reveal(ws, tab);
  focus_active_item(ws, window, cx.app());
  cx.notify();
}

void drop_tab_on_strip(Orvane& ws, const Tab& tab, std::optional<PaneId> pane, gui::Window& window,
                       gui::Context<Orvane>& cx) {
  state(ws).tab_drop_target.side = TabDropSide::None;
  if (pane && active(ws) && active(ws)->layout) move_tab_to_pane(ws, tab, *pane, window, cx);
  // A pane's strip lists its tabs in the project's order, so the end of the project's list is also
  // the end of that strip.
  if (Project* p = active(ws)) p->move_tab_to_end(tab);
  focus_active_item(ws, window, cx.app());
  cx.notify();
}

void drag_over_tab(Orvane& ws, gui::EntityId dragged, gui::EntityId over, gui::Point pointer,
                   gui::Bounds b, gui::Context<Orvane>& cx) {
  TabDropTarget& target = state(ws).tab_drop_target;
  // The width check also keeps the division below from dividing by zero.
  const bool inside = pointer.x >= b.left() && pointer.x <= b.right() && pointer.y >= b.top() &&
                      pointer.y <= b.bottom() && b.size.width > 0;
  if (inside && dragged != over) {
    // On a tab 100 px wide starting at x = 200, a pointer at 225 gives 0.25, Before; 250 gives
    // 0.5, Middle; 280 gives 0.8, After.
    const float f = (pointer.x - b.left()) / b.size.width;
    const TabDropSide side = f < 0.3f   ? TabDropSide::Before
                             : f > 0.7f ? TabDropSide::After
                                        : TabDropSide::Middle;
    // Moves that leave the marker as it is cost no redraw.
    if (target.tab == over && target.side == side) return;
    target = {over, side};
    redraw_window_content(ws, cx);
    return;
  }
  // A tab clears only its own marker, so one the pointer is not over leaves another's alone. A tab
  // dragged over itself also ends up here.
  if (target.tab == over && target.side != TabDropSide::None) {
    target.side = TabDropSide::None;
    redraw_window_content(ws, cx);
  }
}

void record_press(Orvane& ws, std::string key, gui::Point position) {
  state(ws).pressed_item = PressedItem{std::move(key), position.x, position.y};
}

bool tab_press_released(Orvane& ws, const std::string& key, gui::EntityId tab, gui::Point position,
                        gui::Window& window, gui::Context<Orvane>& cx) {
  // The press is taken whatever follows, so it can serve one release at most.
  const std::optional<PressedItem> pressed = std::exchange(state(ws).pressed_item, std::nullopt);
  // Without a running drag the release is left to the ordinary click handler.
  if (!pressed || pressed->key != key || !cx.app().has_active_drag()) return false;
  // Moving 3 px across and 4 down is a distance of 5 and still a click; 6 and 6 is about 8.5 and
  // remains a drag, as does exactly 8.
  if (std::hypot(position.x - pressed->x, position.y - pressed->y) >= 8) return false;
  if (cx.app().stop_active_drag()) window.refresh();
  activate_tab_clicked(ws, tab, window, cx);
  return true;
}

}  // namespace workspace::tabs
