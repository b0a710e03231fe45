#include "workspace/side_panel.h"

#include <algorithm>
#include <optional>
#include <string>

#include "actions/actions.h"
#include "gui/transition.h"
#include "ui/file_icons.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "workspace/caption_buttons.h"
#include "workspace/dock/view.h"
#include "workspace/editor_area.h"
#include "workspace/git_panel/view.h"
#include "workspace/kit.h"
#include "workspace/orvane.h"
#include "workspace/project_button.h"
#include "workspace/project_search/replace.h"
#include "workspace/project_search/state.h"
#include "workspace/rail_tip.h"

using workspace::project_search::render_search_results;

namespace workspace {

using gui::rems;
using ui::icon::IconName;

namespace {

constexpr float kTabSlideSeconds = 0.2f;
constexpr float kReplaceRowSeconds = 0.17f;
constexpr gui::Duration kViewFade = gui::milliseconds(180);

float seconds_since(gui::Instant start, gui::Instant now) {
  return std::chrono::duration<float>(now - start).count();
}

template <class A>
gui::Div::ClickFn dispatch_on_click() {
  return [](const gui::ClickEvent&, gui::Window& w, gui::App&) { w.dispatch_action(A{}); };
}

// The 2.25 rem bars of the panel (the rail's top box, the header, the tab strip, the
// query row): a row of centred items over a bottom border.
gui::Div bar() {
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

// ---- rail ----

gui::AnyElement rail_projects(const Orvane& ws, gui::Context<Orvane>& cx) {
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
  return std::move(list).child(
      toggle_icon_button("add-project", IconName::plus, false)
          .tooltip(rail_tip(ws.projects.empty() ? "Open a folder…" : "Add project"))
          .on_click(dispatch_on_click<orvane::OpenFolder>()));
}

bool launcher_open(const Orvane& ws) {
  return ws.launcher.opened && !ws.launcher.closed;
}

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
      .child(bar().w_full().justify_center().child(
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
  return bar()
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

constexpr const char* kTabNames[] = {"Explorer", "Search", "Changes"};

gui::AnyElement side_view_tab(const Orvane& ws, std::optional<git::ChangeTotals> totals,
                              uint8_t tab, gui::Context<Orvane>& cx) {
  gui::Div d = gui::div()
                   .id(kTabNames[tab])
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
                   .on_click([weak = cx.weak_self(), tab](const gui::ClickEvent&, gui::Window&,
                                                          gui::App& app) {
                     weak.update(app, [&](Orvane& o, gui::Context<Orvane>& ocx) {
                       o.set_side_view(static_cast<SideView>(tab), ocx);
                     });
                   });
  if (ws.side_view == static_cast<SideView>(tab)) {
    d.text_color(gui::rgb(ui::theme::text));
  } else {
    d.text_color(gui::rgb(ui::theme::label)).hover([](gui::StyleRefinement& s) {
      s.text_color(gui::rgb(ui::theme::icon_bright));
    });
  }
  if (tab == 2 && totals) {
    // The name stays; the counts beside it give way first in a narrow panel.
    return std::move(d)
        .gap(rems(0.3125))
        .child(gui::div().min_w(gui::px(0)).overflow_hidden().child(kTabNames[tab]))
        .child(gui::div()
                   .min_w(gui::px(0))
                   .overflow_hidden()
                   .flex_shrink(50)
                   .flex()
                   .child(change_counts(totals->added, totals->removed)));
  }
  return std::move(d).child(kTabNames[tab]);
}

gui::AnyElement tab_strip(const Orvane& ws, float content_width, gui::Context<Orvane>& cx) {
  const float w = std::max(0.0f, (content_width - 2 - 18 - 6) / 3);
  const float position = tab_highlight_position(ws, cx.now());
  std::optional<git::ChangeTotals> totals;
  if (const Project* p = ws.active())
    if (p->change_totals && (p->change_totals->added != 0 || p->change_totals->removed != 0))
      totals = p->change_totals;
  gui::Div strip = bar()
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
  for (uint8_t tab = 0; tab < 3; ++tab) strip.child(side_view_tab(ws, totals, tab, cx));
  return std::move(strip);
}

// ---- the Search view ----

gui::AnyElement query_row(const Orvane& ws, gui::Context<Orvane>& cx) {
  return bar()
      .gap(rems(0.5))
      .pl(rems(0.9375))
      .pr(rems(0.8125))
      .text_size(rems(0.75))
      .line_height(rems(1.125))
      .child(ui::icon::icon(IconName::search, 0.8125f, ui::uikit::opaque(ui::theme::placeholder)))
      .child(gui::div().flex_1().min_w(gui::px(0)).child(ws.search->input))
      .child(
          style::hover_ground(gui::div()
                                  .id("search-replace-toggle")
                                  .size(rems(1.375))
                                  .flex_none()
                                  .flex()
                                  .items_center()
                                  .justify_center()
                                  .rounded(rems(0.3125))
                                  .cursor_pointer())
              // The query input keeps the keyboard focus.
              .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w,
                                                        gui::App&) { w.prevent_default(); })
              .on_click(
                  [weak = cx.weak_self()](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                    weak.update(app, [&](Orvane& o, gui::Context<Orvane>& ocx) {
                      o.toggle_replace_row(w, ocx);
                    });
                  })
              .child(ui::motion::disclosure_chevron("search-replace-chevron",
                                                    ws.search->replace_open, 0.75f,
                                                    ui::uikit::opaque(ui::theme::disclosure))));
}

// How far the replace row is open (0 to 1), easing over 0.17 s after its last toggle.
float replace_row_amount(bool open, std::optional<gui::Instant> toggled, gui::Instant now) {
  const float t = toggled ? std::min(1.0f, seconds_since(*toggled, now) / kReplaceRowSeconds) : 1;
  const float a = gui::ease_out_quint(t);
  return open ? a : 1 - a;
}

// "Replace all" acts only on a query that found something.
gui::AnyElement replace_all_button(bool enabled, gui::Context<Orvane>& cx) {
  gui::Div b = gui::div()
                   .id("search-replace-all")
                   .h(rems(1.5))
                   .px(rems(0.5))
                   .flex_none()
                   .flex()
                   .items_center()
                   .rounded(rems(0.375))
                   .text_size(rems(0.71875))
                   .font_weight(ui::theme::weight_medium)
                   .bg(gui::rgb(ui::theme::control))
                   .child("Replace all");
  if (!enabled) return std::move(b).text_color(gui::rgb(ui::theme::faint));
  return style::hover_control(
             std::move(b).text_color(gui::rgb(ui::theme::text_secondary)).cursor_pointer())
      .on_click([weak = cx.weak_self()](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
        weak.update(app, [&](Orvane& o, gui::Context<Orvane>& ocx) {
          project_search::replace_all(o, w, ocx);
        });
      });
}

std::optional<gui::AnyElement> replace_row(const Orvane& ws, gui::Context<Orvane>& cx) {
  const float a =
      replace_row_amount(ws.search->replace_open, ws.search->replace_toggled_at, cx.now());
  if (a <= 0) return std::nullopt;
  const bool can_replace = !ws.search->query.empty() && !ws.search->results.empty();
  return gui::AnyElement(
      gui::div()
          .flex_none()
          .h(rems(36 * a / 16))
          .overflow_hidden()
          .opacity(a)
          .border_b(gui::px(1))
          .border_color(gui::rgb(ui::theme::border))
          .child(gui::div()
                     .h(rems(2.1875))
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(rems(0.5))
                     .pl(rems(0.9375))
                     .pr(rems(0.5))
                     .text_size(rems(0.75))
                     .line_height(rems(1.125))
                     .child(ui::icon::icon(IconName::refresh, 0.75f,
                                           ui::uikit::opaque(ui::theme::placeholder)))
                     .child(gui::div().flex_1().min_w(gui::px(0)).child(ws.search->replace_input))
                     .child(replace_all_button(can_replace, cx))));
}

gui::AnyElement search_body(const Orvane& ws, gui::Context<Orvane>& cx) {
  if (!ws.active()) return empty_state("Open a folder to search its files", std::nullopt);
  if (ws.search->query.empty())
    return empty_state("Search across every file in this project", std::nullopt);
  if (!ws.search->results.empty()) return render_search_results(ws, cx);
  if (ws.search->searching) return muted_text("Searching…");
  gui::Div body = gui::div().flex().flex_col().child(
      muted_label("No results for \u201c" + ws.search->query + "\u201d"));
  for (std::string& note : project_search::coverage_notes(ws.search->coverage))
    body.child(muted_label(std::move(note)));
  return body;
}

gui::AnyElement search_view(const Orvane& ws, gui::Context<Orvane>& cx) {
  gui::Div view = gui::div().size_full().flex().flex_col().child(query_row(ws, cx));
  if (auto row = replace_row(ws, cx)) view.child(std::move(*row));
  return std::move(view).child(search_body(ws, cx));
}

// The view of the chosen tab; the Search and Changes views fade in when chosen.
gui::AnyElement tab_view(const Orvane& ws, gui::Context<Orvane>& cx) {
  gui::Div box = gui::div().flex_1().min_h(gui::px(0)).flex().flex_col();
  // The explorer tree is its own cached view; the Changes panel leaves its place empty.
  if (ws.side_view == SideView::Explorer && ws.explorer.view) {
    gui::LayoutStyle fill;
    fill.width = gui::relative(1);
    fill.height = gui::relative(1);
    return std::move(box).child(gui::ViewElement(gui::AnyView(ws.explorer.view).cached(fill)));
  }
  if (ws.side_view == SideView::Explorer) return std::move(box);
  gui::Div view = gui::div().size_full().flex().flex_col();
  if (ws.side_view == SideView::Search) view.child(search_view(ws, cx));
  if (ws.side_view == SideView::Changes) view.child(git_panel::render_git_panel(ws, cx));
  return std::move(box).child(gui::with_animation<gui::Div>(
      std::move(view), gui::ElementId("panel-content", static_cast<uint8_t>(ws.side_view)),
      gui::Animation{kViewFade}, [](gui::Div el, float t) { return std::move(el).opacity(t); }));
}

}  // namespace

float tab_highlight_position(const Orvane& ws, gui::Instant now) {
  if (!ws.side_view_change) return static_cast<float>(ws.side_view);
  const auto [previous, start] = *ws.side_view_change;
  const float eased = gui::ease_out_cubic(seconds_since(start, now) / kTabSlideSeconds);
  const auto from = static_cast<float>(previous);
  return from + (static_cast<float>(ws.side_view) - from) * eased;
}

gui::AnyElement side_panel(const Orvane& ws, float width, float reveal, gui::Context<Orvane>& cx) {
  const float content = std::max(width - kRailWidth, 0.0f);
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

}  // namespace workspace
