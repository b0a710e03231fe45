/*
 * Draws the Workspace panel as a fixed rail beside a content column, and switches the view the
 * column shows. side_panel builds the rail, then stacks the header, the tab strip and the chosen
 * view in a clipped box, reading everything from a const workspace. A click on a tab goes through
 * a weak handle to set_side_view, which records the previous view and the time; later draws read
 * that pair in tab_highlight_position to place the sliding highlight. The buttons built here
 * dispatch actions and leave the work to their handlers. kSideViews ties strip, highlight and view
 * together, and compile-time checks keep it aligned with SideView.
 */
#include "workspace/side_panel.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "actions/launcher_commands.h"
#include "actions/orvane_commands.h"
#include "gui/transition.h"
#include "ui/file_icons.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "workspace/caption_buttons.h"
#include "workspace/dock/view.h"
#include "workspace/editor_area.h"
#include "workspace/explorer/state.h"
#include "workspace/git_panel/view.h"
#include "workspace/give_way.h"
#include "workspace/kit.h"
#include "workspace/launcher/state.h"
#include "workspace/orvane.h"
#include "workspace/orvane_refresh.h"
#include "workspace/project_button.h"
#include "workspace/project_search/view.h"
#include "workspace/rail_tip.h"
#include "workspace/side_view.h"

namespace workspace {

using gui::rems;
using ui::icon::IconName;

namespace {

constexpr double kTabSlideSeconds = 0.2;
constexpr gui::Duration kViewFade = gui::milliseconds(180);

// The action is default-constructed at each click, so this fits actions that need no arguments.
// The lambda captures nothing and so keeps no hold on the workspace.
template <class A>
gui::Div::ClickFn dispatch_on_click() {
  return [](const gui::ClickEvent&, gui::Window& w, gui::App&) { w.dispatch_action(A{}); };
}

// One side view: its tab's name and what it draws under the strip.
struct SideViewTab {
  SideView view;
  // Serves as the tab's label, as its element id and as the text counts_that_fit measures, so two
  // tabs must not share a name.
  const char* name;
  // None for the explorer tree, its own cached view, which shows without a fade.
  gui::AnyElement (*render)(const Orvane&, gui::Context<Orvane>&);
};

// The side views in the tab strip's order: the strip, its highlight and the view shown
// under it all go through this list.
constexpr SideViewTab kSideViews[] = {
    {SideView::Explorer, "Explorer", nullptr},
    {SideView::Search, "Search", project_search::render_search_view},
    {SideView::Changes, "Changes", git_panel::render_git_panel},
};

// Whether `view` is a value of SideView: -Wswitch stops the build here when a value is
// added without its case.
constexpr bool is_side_view(SideView view) {
  // There is no default label: with one, the compiler would stop reporting a value that lacks its
  // case.
  switch (view) {
    case SideView::Explorer:
    case SideView::Search:
    case SideView::Changes:
      return true;
  }
  // Reached for numbers that are no enumerator, such as 3, which the check below casts into the
  // enum.
  return false;
}
// Every value of SideView has its tab in the list.
static_assert(
    [] {
      // The counter is wider than the enum's uint8_t because an 8-bit one would wrap from 255 to 0
      // and the loop would never end. Casting every number is well defined since SideView has a
      // fixed underlying type.
      for (unsigned v = 0; v <= UINT8_MAX; ++v) {
        const auto view = static_cast<SideView>(v);
        const auto tab = [&](const SideViewTab& t) { return t.view == view; };
        if (is_side_view(view) && !std::ranges::any_of(kSideViews, tab)) return false;
      }
      return true;
    }(),
    "a value of SideView has no tab: add its entry (view, tab name, render) to kSideViews");
// The highlight slides between tab positions computed from the views' values.
static_assert(
    [] {
      // side_view_tab_of indexes the list by value, and the highlight uses the value as its
      // position, so entry i must hold value i. Swapping Search and Changes would fail at i = 1,
      // where the value found is 2.
      for (size_t i = 0; i < std::size(kSideViews); ++i)
        if (static_cast<size_t>(kSideViews[i].view) != i) return false;
      return true;
    }(),
    "kSideViews lists the views in the order of SideView's values, which count up from 0: "
    "put the new entry at its value's place");

// Indexes without a bounds check; the two static checks above make that valid for every
// enumerator.
const SideViewTab& side_view_tab_of(SideView view) {
  return kSideViews[static_cast<size_t>(view)];
}

// ---- rail ----

gui::AnyElement rail_projects(const Orvane& ws, gui::Context<Orvane>& cx) {
  // The zero minimum height lets the list shrink below its content, so many projects scroll inside
  // it instead of pushing the settings button out of the rail.
  gui::Div list = gui::div()
                      .id("projects")
                      .w_full()
                      .flex_1()
                      .min_h(gui::px(0))
                      .overflow_y_scroll()
                      .flex()
                      .flex_col()
                      .items_center()
                      .gap(rems(0.25));
  for (size_t i = 0; i < ws.projects.size(); ++i) list.child(project_button(ws, i, cx));
  // The add button is the last child of the scrolling list itself, so it follows the last project
  // and scrolls along with the others.
  return std::move(list).child(
      toggle_icon_button("add-project", IconName::plus, false)
          .tooltip(rail_tip(ws.projects.empty() ? "Open a folder…" : "Add project"))
          .on_click(dispatch_on_click<orvane::OpenFolder>()));
}

// The menu button shows pressed only while `opened` is set and `closed` is not; `opened` alone
// does not decide it.
bool launcher_open(const Orvane& ws) {
  const LauncherState& launcher = launcher::state(ws);
  return launcher.opened && !launcher.closed;
}

// Dividing the pixel width by 16 gives rems, which follow the interface zoom: 44 / 16 = 2.75 rem.
// The project list is the one child that grows, and that keeps the settings button at the bottom
// however few projects there are.
gui::AnyElement rail(const Orvane& ws, gui::Context<Orvane>& cx) {
  return gui::div()
      .id("workspace-rail")
      .w(rems(kRailWidth / 16))
      .flex_none()
      .h_full()
      .flex()
      .flex_col()
      .items_center()
      .bg(themed_bg(ui::theme::bar_bg))
      .border_r(gui::px(1))
      .border_color(gui::rgb(ui::theme::border))
      .font_weight(ui::theme::weight_medium)
      .child(side_panel_bar().w_full().justify_center().child(
          toggle_icon_button("global-search", IconName::search, false)
              .tooltip(rail_tip("Search", "⇧⌘F"))
              .on_click(dispatch_on_click<orvane::FocusSearch>())))
      .child(gui::div()
                 .pt(rems(0.375))
                 .flex()
                 .flex_col()
                 .items_center()
                 .gap(rems(0.125))
                 .child(toggle_icon_button("menu", IconName::grid, launcher_open(ws))
                            .tooltip(rail_tip("Menu", "⌘E"))
                            .on_click(dispatch_on_click<::launcher::ToggleLauncher>())))
      .child(gui::div()
                 .my(rems(0.5))
                 .w(rems(1.125))
                 .h(gui::px(1))
                 .flex_none()
                 .bg(gui::rgb(ui::theme::border)))
      .child(rail_projects(ws, cx))
      .child(gui::div()
                 .pt(rems(0.25))
                 .pb(rems(0.5))
                 // Shown pressed by the settings modal itself, drawn above this.
                 .child(toggle_icon_button("settings", IconName::settings, false)
                            .tooltip(rail_tip("Settings", "⌘,"))
                            .on_click(dispatch_on_click<orvane::ToggleSettings>())));
}

// ---- header and tab strip ----

gui::AnyElement header(gui::Context<Orvane>& cx) {
  // The title is the dock's header, which drags the panel to another side.
  return side_panel_bar()
      .justify_between()
      .pl(rems(0.75))
      .pr(rems(0.5))
      .child(gui::div()
                 .flex_1()
                 .min_w(gui::px(0))
                 .h_full()
                 .flex()
                 .text_size(rems(0.75))
                 .font_weight(ui::theme::weight_medium)
                 .text_color(gui::rgb(ui::theme::text_secondary))
                 .child(dock::render_panel_header(PanelKind::Workspace, cx)))
      .child(gui::div()
                 .flex()
                 .items_center()
                 .gap(rems(0.34375))
                 .child(icon_button("panel-new-file", IconName::plus, 0.9375f, ui::theme::icon)
                            .size(rems(1.375))
                            .on_click(dispatch_on_click<orvane::NewFile>())));
}

// The counts the Changes tab keeps beside its name in `width` (px at 16 px per rem): the
// removed count gives way first, then the added one, each whole; the name stays.
git::ChangeTotals counts_that_fit(const SideViewTab& tab, git::ChangeTotals totals, float width,
                                  gui::App& app) {
  // The text size, the name's weight and the gap repeat what side_view_tab sets on the tab. Change
  // them in both places, or the counts will give way too early or too late.
  gui::TextSystem& texts = app.text_system();
  const float size = 12;  // 0.75 rem
  const float gap = 5;    // 0.3125 rem
  const float name = text_width(texts, tab.name, size, ui::theme::weight_medium);
  // A count of zero measures 0, its gap included, so it takes no room in the sum below.
  const auto count = [&](char sign, uint32_t n) {
    return n == 0 ? 0.f
                  : gap + text_width(texts, sign + format_thousands(n), size,
                                     ui::theme::weight_semibold);
  };
  const float added = count('+', totals.added), removed = count('-', totals.removed);
  // The last argument is how far the name and both counts exceed `width`; it is negative when all
  // fit. With a name of 50, an added count of 25 and a removed count of 20 in a width of 80, the
  // excess is 15: the removed count goes and 75 remains.
  const std::vector<float> kept =
      give_way({{removed, removed, 0}, {added, added, 1}}, name + added + removed - width);
  // `kept` follows the order of the entries above, removed first. A count that gave way is
  // returned as 0, the same as one with nothing to show, so the caller needs a single test.
  if (kept[0] <= 0) totals.removed = 0;
  if (kept[1] <= 0) totals.added = 0;
  return totals;
}

gui::AnyElement side_view_tab(const Orvane& ws, std::optional<git::ChangeTotals> totals,
                              const SideViewTab& tab, float width, gui::Context<Orvane>& cx) {
  gui::Div d = gui::div()
                   .id(tab.name)
                   .flex_1()
                   .min_w(gui::px(0))
                   .h(rems(1.4375))
                   // A narrow or zoomed panel cuts the names with "…", never mid-word.
                   .whitespace_nowrap()
                   .text_ellipsis()
                   .flex()
                   .items_center()
                   .justify_center()
                   .text_size(rems(0.75))
                   .font_weight(ui::theme::weight_medium)
                   .cursor_pointer()
                   .on_click([weak = cx.weak_self(), view = tab.view](const gui::ClickEvent&,
                                                                      gui::Window&, gui::App& app) {
                     // The click comes after this draw has ended, so the handler holds a weak
                     // handle and a copy of the view's value rather than the borrowed `ws`.
                     weak.update(app, [&](Orvane& o, gui::Context<Orvane>& ocx) {
                       set_side_view(o, view, ocx);
                     });
                   });
  if (ws.side_view == tab.view) {
    d.text_color(gui::rgb(ui::theme::text));
  } else {
    // Only a tab that is not chosen gets a hover colour; the chosen one is already at its full
    // text colour.
    d.text_color(gui::rgb(ui::theme::label)).hover([](gui::StyleRefinement& s) {
      s.text_color(gui::rgb(ui::theme::icon_bright));
    });
  }
  if (tab.view == SideView::Changes && totals) {
    // The name stays; the counts beside it give way first in a narrow panel, whole.
    const git::ChangeTotals shown = counts_that_fit(tab, *totals, width, cx.app());
    // The name's box may shrink and clips what overflows, while the counts' box keeps its size, so
    // the counts that were kept are drawn whole.
    d.gap(rems(0.3125)).child(gui::div().min_w(gui::px(0)).overflow_hidden().child(tab.name));
    // With both counts gone the box is left out, because even an empty child would add the gap and
    // push the name off centre.
    if (shown.added != 0 || shown.removed != 0)
      d.child(gui::div().flex_none().flex().child(change_counts(shown.added, shown.removed)));
    return std::move(d);
  }
  return std::move(d).child(tab.name);
}

gui::AnyElement tab_strip(const Orvane& ws, float content_width, gui::Context<Orvane>& cx) {
  // Each tab's share of the strip, less its 9 px padding on each side, the 3 px gaps
  // between the tabs and the 2 px of the borders.
  constexpr float kTabs = std::size(kSideViews);
  // For a content width of 320 and three tabs this is (320 - 2 - 18 - 6) / 3 = 98 px. A very
  // narrow column would give a negative width, hence the floor of 0.
  const float w = std::max(0.0f, (content_width - 2 - 18 - 3 * (kTabs - 1)) / kTabs);
  const float position = tab_highlight_position(ws, cx.now());
  std::optional<git::ChangeTotals> totals;
  // Totals stay unset without an active project, without known totals or when both are zero; the
  // Changes tab then shows its bare name like the others.
  if (const Project* p = active(ws))
    if (p->change_totals && (p->change_totals->added != 0 || p->change_totals->removed != 0))
      totals = p->change_totals;
  // The highlight is placed absolutely and takes no share of the row. Its left edge steps by one
  // tab width plus one gap: with w = 98, position 1 gives 9 + 101 = 110 px, where the second tab
  // begins. The padding and gap set here must agree with the numbers in that formula and in the
  // one for w.
  gui::Div strip = side_panel_bar()
                       .relative()
                       .gap(rems(0.1875))
                       .px(rems(0.5625))
                       .child(gui::div()
                                  .id("side-tab-highlight")
                                  .absolute()
                                  .top(rems(0.375))
                                  .left(rems((9 + position * (w + 3)) / 16))
                                  .w(rems(w / 16))
                                  .h(rems(1.4375))
                                  .rounded(rems(0.375))
                                  .bg(gui::rgb(ui::theme::tab_active)));
  for (const SideViewTab& tab : kSideViews) strip.child(side_view_tab(ws, totals, tab, w, cx));
  return std::move(strip);
}

// The view of the chosen tab; every view but the explorer's tree fades in when chosen.
gui::AnyElement tab_view(const Orvane& ws, gui::Context<Orvane>& cx) {
  gui::Div box = gui::div().flex_1().min_h(gui::px(0)).flex().flex_col();
  // The explorer tree is its own cached view; the Changes panel leaves its place empty.
  if (ws.side_view == SideView::Explorer && explorer::state(ws).view) {
    // The cached tree is given the full width and height of the box around it.
    gui::LayoutStyle fill;
    fill.width = gui::relative(1);
    fill.height = gui::relative(1);
    return std::move(box).child(
        gui::ViewElement(gui::AnyView(explorer::state(ws).view).cached(fill)));
  }
  const SideViewTab& tab = side_view_tab_of(ws.side_view);
  // The explorer gets here only while its tree view does not exist yet. Its `render` is null, so
  // the box is returned empty before the call below could go through a null pointer.
  if (!tab.render) return std::move(box);
  gui::Div view = gui::div().size_full().flex().flex_col().child(tab.render(ws, cx));
  // The view's number is part of the animation's id, so Search (1) and Changes (2) count as two
  // animations and each fades in on its own when chosen.
  return std::move(box).child(gui::with_animation<gui::Div>(
      std::move(view), gui::ElementId("panel-content", static_cast<uint8_t>(ws.side_view)),
      gui::Animation{kViewFade}, [](gui::Div el, float t) { return std::move(el).opacity(t); }));
}

}  // namespace

// Returns a Div that callers go on styling: the tab strip, for instance, makes it relative so that
// the highlight is placed against it.
gui::Div side_panel_bar() {
  return gui::div()
      .h(rems(2.25))
      .flex_none()
      .flex()
      .flex_row()
      .items_center()
      .whitespace_nowrap()
      .text_ellipsis()
      .border_b(gui::px(1))
      .border_color(gui::rgb(ui::theme::border));
}

float tab_highlight_position(const Orvane& ws, gui::Instant now) {
  // Before the first switch there is nothing to slide from, so the highlight rests on the current
  // tab.
  if (!ws.side_view_change) return static_cast<float>(ws.side_view);
  const auto [previous, start] = *ws.side_view_change;
  const float eased =
      ui::motion::eased_since(ui::motion::ease_out_cubic, start, kTabSlideSeconds, now);
  const auto from = static_cast<float>(previous);
  // Interpolates from the previous tab to the current one: from Explorer (0) to Changes (2) with
  // half the eased way done, the result is 1. The record need not be cleared afterwards, since at
  // an eased value of 1 the result is the current tab.
  return from + (static_cast<float>(ws.side_view) - from) * eased;
}

gui::AnyElement side_panel(const Orvane& ws, float width, float reveal, gui::Context<Orvane>& cx) {
  // A panel narrower than the rail leaves no content column rather than a negative one.
  const float content = std::max(width - kRailWidth, 0.0f);
  // The content sits in two boxes: the outer takes the revealed width and clips, the inner keeps
  // the full width so that nothing inside is laid out anew during the animation. At a width of 364
  // the content is 320; with reveal 0.5 the outer box is 10 rem and the inner 20 rem.
  return gui::div()
      .flex()
      .flex_row()
      .size_full()
      .overflow_hidden()
      .child(rail(ws, cx))
      .child(gui::div()
                 .h_full()
                 .w(rems(content * std::clamp(reveal, 0.0f, 1.0f) / 16))
                 .flex_none()
                 .overflow_hidden()
                 .child(gui::div()
                            .w(rems(content / 16))
                            .h_full()
                            .flex()
                            .flex_col()
                            .bg(themed_bg(ui::theme::panel_bg))
                            .child(header(cx))
                            .child(tab_strip(ws, content, cx))
                            .child(tab_view(ws, cx))));
}

void toggle_workspace(Orvane& ws, gui::Context<Orvane>& cx) {
  ws.workspace_open = !ws.workspace_open;
  // The flag above flips at once and this stamps the moment, so during the transition
  // `workspace_open` already tells the state being moved to.
  ws.panel_transitions.workspace = cx.now();
  cx.notify();
}

void set_side_view(Orvane& ws, SideView view, gui::Context<Orvane>& cx) {
  // Without this return a click on the current tab would record a slide from the view to itself
  // and, on Changes, refresh the repository again.
  if (view == ws.side_view) return;
  // Must come before the assignment below, since it saves the old view that the highlight slides
  // from.
  ws.side_view_change = std::pair(ws.side_view, cx.now());
  ws.side_view = view;
  if (view != SideView::Explorer) explorer::state(ws).close_naming_and_menu();
  if (view == SideView::Changes) refresh_active_git(ws, cx);
  // The cached directory entries are dropped on the way back to the tree, so none from before the
  // switch is used again.
  if (view == SideView::Explorer) ws.dir_cache.clear();
  cx.notify();
}

}  // namespace workspace
