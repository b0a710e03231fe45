/*
 * Lays out the main area of the window: docked panels on four sides, the editor surface between
 * them and the status bar. editor_area gathers the open amounts, clears a header drag that has
 * ended, fits the stored layout to the window and has each side's panels drawn through
 * dock::render_panel. The surface shows a full page, the project's split tree or a single pane, in
 * that order of preference. Panel widths are in sixteenths of a rem while the window reports
 * pixels, so the width functions convert between the two.
 */
#include "workspace/editor_area.h"

#include <algorithm>

#include "editor/operations.h"
#include "settings/settings.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/browser_page/page.h"
#include "workspace/browser_page/state.h"
#include "workspace/dock/root.h"
#include "workspace/dock/state.h"
#include "workspace/dock/view.h"
#include "workspace/extensions_page/page.h"
#include "workspace/extensions_page/state.h"
#include "workspace/kit.h"
#include "workspace/orvane.h"
#include "workspace/side_panel.h"
#include "workspace/split_view.h"
#include "workspace/status_bar.h"
#include "workspace/tabs/tab_bar.h"

namespace workspace {

using gui::rems;

namespace {

// How long motion_value takes to go from its start amount to its end amount.
constexpr float kBottomSeconds = 0.23f;
// A panel docked top or bottom (or any panel but the workspace's) is left out at or
// below this open amount.
constexpr float kShownAmount = 0.001f;

// The open amount of each panel kind.
struct OpenAmounts {
  float workspace = 0;
  float assistant = 0;
  float image = 0;
  // The terminal kind's amount, which also covers the problems view shown in the same panel.
  float bottom = 0;
};

// Without a start time nothing is moving and the flag alone decides, 0 or 1. During a motion the
// flag is ignored: halfway through, at 0.115 seconds, a cubic ease-out has reached 0.875, so
// opening from 0 to 1 gives 0.875 and closing from 1 to 0 gives 0.125. `from` may also lie in
// between, for a motion that starts from a half-open panel.
float motion_value(std::optional<gui::Instant> start, float from, float to, bool flag,
                   gui::Instant now) {
  if (!start) return flag ? 1 : 0;
  return from + (to - from) * ui::motion::eased_since(ui::motion::ease_out_cubic, *start,
                                                      kBottomSeconds, now);
}

// Panels on these two sides take width away from the centre; those at the top and bottom take
// height.
bool horizontal(DockSide side) {
  return side == DockSide::Left || side == DockSide::Right;
}

// The terminal case leaves the switch and shares the final return, so the function returns a value
// on each path.
float amount_of(PanelKind kind, const OpenAmounts& amounts) {
  switch (kind) {
    case PanelKind::Workspace:
      return amounts.workspace;
    case PanelKind::Assistant:
      return amounts.assistant;
    case PanelKind::Image:
      return amounts.image;
    case PanelKind::Terminal:
      break;
  }
  return amounts.bottom;
}

// Panels come out in the order of `entries`, which is therefore their order on screen from left to
// right or from top to bottom.
std::vector<gui::AnyElement> render_side_panels(Orvane& ws, const std::vector<DockedPanel>& entries,
                                                DockSide side, const OpenAmounts& amounts,
                                                float centre, gui::Context<Orvane>& cx) {
  std::vector<gui::AnyElement> out;
  for (const DockedPanel& entry : entries) {
    if (entry.side != side) continue;
    // A panel at the left or right has its own stored width for its content. One at the top or
    // bottom spans the centre column, so it is told the centre's width instead.
    const float width = horizontal(side) ? entry.width : centre;
    const float open = amount_of(entry.kind, amounts);
    // The workspace panel keeps its rail on the sides while closed.
    const bool rail = entry.kind == PanelKind::Workspace && horizontal(side);
    if (rail || open > kShownAmount) out.push_back(dock::render_panel(ws, entry, width, open, cx));
  }
  return out;
}

// An active project means that a folder is open; the message and the shortcut shown both follow
// from that.
gui::AnyElement empty_state_of(const Orvane& ws) {
  const bool folder = active(ws) != nullptr;
  const char* message = folder ? "Open a file from the Explorer" : "Open a folder to get started";
  const char* glyphs = folder ? "⌘N" : "⌘O";
  const char* label = folder ? "new file" : "open folder";
  gui::AnyElement column = gui::div()
                               .flex()
                               .flex_col()
                               .items_center()
                               .gap(rems(0.375))
                               .child(gui::div()
                                          .text_size(rems(0.8125))
                                          .text_color(gui::rgb(ui::theme::empty_text))
                                          .child(message))
                               .child(gui::div()
                                          .flex()
                                          .items_center()
                                          .gap(rems(0.3125))
                                          .text_size(rems(0.71875))
                                          .text_color(gui::rgb(ui::theme::muted))
                                          .child(shortcut_hint(glyphs))
                                          .child(label));
  return gui::div()
      .id("empty-editor")
      .size_full()
      .flex()
      .items_center()
      .justify_center()
      .child(ui::motion::animate_in("empty-editor-enter", 4, std::move(column)));
}

// The single pane under its tab bar and stack bar: the active tab's content with the
// drop zones of a drag over it, or the empty state.
std::vector<gui::AnyElement> single_pane(Orvane& ws, gui::Window& window,
                                         gui::Context<Orvane>& cx) {
  const std::optional<Tab> tab = active_editor(ws);
  std::vector<gui::AnyElement> out;
  out.push_back(tabs::render_tab_bar(ws, std::nullopt, tab.has_value(), window, cx));
  out.push_back(tabs::render_tab_stack_bar(ws, tab, window, cx));
  // The relative position makes this box the frame for the drop zones laid over the content, and
  // the zero minimum height lets it shrink below the content's height.
  gui::Div content = gui::div().relative().flex_1().min_h(gui::px(0)).overflow_hidden();
  // Without a tab the function ends here, so the empty state gets no drop zones during a drag.
  if (!tab) {
    out.push_back(std::move(content).child(empty_state_of(ws)));
    return out;
  }
  content.child(render_tab_content(ws, editor::view_of(*tab)));
  // The zones are added after the content and so are drawn above it. They are built during a drag
  // and are absent otherwise, leaving the content free to receive the pointer.
  if (cx.app().has_active_drag())
    content.child(split_view::render_drop_zones(ws, std::nullopt, window, cx));
  out.push_back(std::move(content));
  return out;
}

// The split tree of the active project, the split button on its top-right pane.
gui::AnyElement split_box(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  gui::Div box = gui::div().relative().flex_1().min_h(gui::px(0)).flex();
  const Project* p = active(ws);
  // surface_content calls this with a layout present; the check keeps the function harmless for
  // other callers, which would get an empty box.
  if (!p || !p->layout) return std::move(box);
  // This is a copy because render_node receives `ws` as changeable: a reference into the layout
  // would be left dangling if the layout were replaced during drawing.
  const SplitNode root = p->layout->root;
  return std::move(box).child(
      gui::div()
          .flex_1()
          .min_w(gui::px(0))
          .min_h(gui::px(0))
          .child(split_view::render_node(ws, root, split_view::top_right_pane(root), window, cx)));
}

gui::AnyElement surface_content(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  gui::Div column = gui::div()
                        .flex()
                        .flex_col()
                        .flex_1()
                        .min_w(gui::px(0))
                        .h_full()
                        .bg(themed_bg(ui::theme::window_bg));
  // A page fills the surface under the tab bar; the pages draw themselves.
  browser_page::sync_visible(ws, cx);
  // Read after sync_visible, which has the browser page's state up to date before the test below.
  // If both pages are marked as shown, the extensions page wins.
  const ExtensionsPageState& extensions = extensions_page::state(ws);
  if (extensions.shown || browser_page::state(ws).shown) {
    return std::move(column)
        .child(tabs::render_tab_bar(ws, std::nullopt, false, window, cx))
        .child(extensions.shown ? extensions_page::render(extensions, cx.app())
                                : browser_page::render_page(ws, window, cx));
  }
  const Project* p = active(ws);
  // A project without a layout is not split and falls through to the single pane, as does a window
  // with no project.
  if (p && p->layout) return std::move(column).child(split_box(ws, window, cx));
  return std::move(column).children(single_pane(ws, window, cx));
}

}  // namespace

// Keeps the colour and switches the alpha between 0 and 1, as panel_bg does for the docked panels,
// so that the surface and the panels turn transparent together.
gui::Hsla themed_bg(uint32_t hex) {
  const bool transparent = settings::current().theme == settings::Theme::Transparent;
  return gui::rgb(hex).with_alpha(transparent ? 0 : 1);
}

// The terminal and the problems view share one panel, so the larger amount counts. With the
// terminal closing at 0.3 while problems opens at 0.6, the panel stands at 0.6 and does not shut
// in between.
float bottom_open_amount(const Orvane& ws, gui::Instant now) {
  float terminal = ws.terminal_open ? 1 : 0;
  if (const auto& t = ws.panel_transitions.terminal)
    terminal = motion_value(t->start, t->from, t->to, ws.terminal_open, now);
  return std::max(terminal, bottom_panel::problems_open_amount(ws, now));
}

// The result is in sixteenths of a rem. For 1280 pixels and a rem of 20, the scale is 1.25 and the
// window is 1024 wide; side panels of 240 and 320 leave 464. Panels are subtracted at full width
// even while closed, so the value holds still during their motion. It does not go below 0.
float centre_width(const std::vector<DockedPanel>& entries, float content_width, float rem_size) {
  float width = content_width / (rem_size / 16);
  for (const DockedPanel& entry : entries)
    if (horizontal(entry.side)) width -= entry.width;
  return std::max(width, 0.0f);
}

// Unlike centre_width, this counts the panels that are open now and returns pixels. It reads the
// open flags, not the animated amounts, so during a motion it already gives the final width. With
// 1280 pixels, a rem of 20 and just an assistant of 320 open at the side, it gives (1024 - 320) *
// 1.25 = 880.
float shown_centre_px(const Orvane& ws, gui::Window& window) {
  const float scale = window.rem_size() / 16;
  float width = window.viewport_size().width / scale;
  for (const DockedPanel& entry : dock::effective_dock_layout(ws, window)) {
    if (!horizontal(entry.side)) continue;
    bool open = false;
    switch (entry.kind) {
      case PanelKind::Workspace:
        open = ws.workspace_open;
        // A closed workspace panel still takes up its rail.
        if (!open) width -= kRailWidth;
        break;
      case PanelKind::Assistant:
        open = ws.assistant_open;
        break;
      case PanelKind::Image:
        open = ws.image_open;
        break;
      case PanelKind::Terminal:
        // Either view keeps the shared panel open, matching the maximum taken in
        // bottom_open_amount.
        open = ws.terminal_open || bottom_panel::state(ws).problems_open;
        break;
    }
    if (open) width -= entry.width;
  }
  return std::max(width, 0.0f) * scale;
}

gui::AnyElement render_tab_content(const Orvane& ws, const gui::AnyView& view) {
  // The cached view is given this full-size style so that it fills the pane.
  gui::LayoutStyle fill;
  fill.width = gui::relative(1);
  fill.height = gui::relative(1);
  gui::AnyElement element(gui::ViewElement(view.cached(fill)));
  // The pair names the view to reveal and a counter; 0 means that none is marked. The counter goes
  // into the fade's id, so revealing the same view again under a new number counts as a new
  // entrance.
  const auto& [marked, number] = ws.reveal_item;
  if (marked == 0 || marked != view.id()) return element;
  // The content is drawn once into its layer; the window fades and moves the layer.
  return gui::AnyElement(gui::with_fade(
      gui::div().relative().size_full().child(std::move(element)),
      gui::ElementId("reveal-" + std::to_string(view.id()), static_cast<int64_t>(number)),
      ui::motion::entrance_fade(ui::motion::kTabReveal)));
}

// The bottom panel's amount is worked out here, while the other three come from the caller.
gui::AnyElement editor_area(Orvane& ws, float workspace_amount, float assistant_amount,
                            float image_amount, gui::Window& window, gui::Context<Orvane>& cx) {
  const OpenAmounts amounts{workspace_amount, assistant_amount, image_amount,
                            bottom_open_amount(ws, cx.now())};
  // A header drag that ended without a drop leaves no targets behind.
  std::optional<PanelKind>& dragged = dock::state(ws).panel_drag;
  // `dragged` refers to the stored state itself. The reset must come before the panels are drawn,
  // since render_panel reads the same value to choose between resize handles and insert markers.
  if (dragged && !cx.app().has_active_drag()) dragged.reset();
  // The fitted layout is taken once per drawing and shared by the four sides and the centre width,
  // so they agree on the sizes.
  const std::vector<DockedPanel> entries = dock::effective_dock_layout(ws, window);
  const float centre = centre_width(entries, window.viewport_size().width, window.rem_size());
  auto side = [&](DockSide s) { return render_side_panels(ws, entries, s, amounts, centre, cx); };
  gui::Div surface = gui::div()
                         .id("editor-area")
                         .flex_1()
                         .min_h(gui::px(0))
                         .w_full()
                         .relative()
                         .overflow_hidden()
                         .flex()
                         .child(surface_content(ws, window, cx));
  // The targets are added after the surface's content and placed within its box, so they lie over
  // the editor and not over the docked panels.
  if (dragged) {
    for (gui::AnyElement& target : dock::render_dock_targets(
             {DockSide::Left, DockSide::Right, DockSide::Top, DockSide::Bottom}, cx))
      surface.child(std::move(target));
  }
  std::vector<gui::AnyElement> top = side(DockSide::Top);
  std::vector<gui::AnyElement> bottom = side(DockSide::Bottom);
  std::vector<gui::AnyElement> left = side(DockSide::Left);
  std::vector<gui::AnyElement> right = side(DockSide::Right);
  // Top and bottom panels and the status bar sit inside the centre column, between the side
  // panels. Left and right panels therefore run the full height, and the status bar is only as
  // wide as the centre.
  gui::Div centre_column = gui::div()
                               .flex()
                               .flex_col()
                               .flex_1()
                               .min_w(gui::px(0))
                               .h_full()
                               .children(std::move(top))
                               .child(std::move(surface))
                               .children(std::move(bottom))
                               .child(status_bar_view(ws, cx));
  return gui::div()
      .flex()
      .flex_row()
      .flex_1()
      .min_h(gui::px(0))
      .w_full()
      .children(std::move(left))
      .child(std::move(centre_column))
      .children(std::move(right));
}

}  // namespace workspace
