#include "workspace/editor_area.h"

#include <algorithm>

#include "settings/settings.h"
#include "ui/motion.h"
#include "workspace/kit.h"
#include "workspace/orvane.h"
#include "workspace/side_panel.h"
#include "workspace/status_bar.h"

namespace workspace {

using gui::rems;

namespace {

constexpr float kBottomSeconds = 0.23f;
// A panel docked top or bottom (or any panel but the workspace's) is left out at or
// below this open amount.
constexpr float kShownAmount = 0.001f;

// The open amounts of the four panel kinds.
struct OpenAmounts {
  float workspace = 0;
  float assistant = 0;
  float image = 0;
  float bottom = 0;
};

float motion_value(std::optional<gui::Instant> start, float from, float to, bool flag,
                   gui::Instant now) {
  if (!start) return flag ? 1 : 0;
  const float p = std::chrono::duration<float>(now - *start).count() / kBottomSeconds;
  return from + (to - from) * gui::ease_out_cubic(p);
}

bool horizontal(DockSide side) {
  return side == DockSide::Left || side == DockSide::Right;
}

// The panels to draw. The dock's fitted layout takes this place; until then only the
// workspace side panel is placed, on the side and at the width its entry holds.
std::vector<DockedPanel> placed_panels(const Orvane& ws) {
  std::vector<DockedPanel> out;
  const bool visible = ws.workspace_open || ws.panel_transitions.workspace.has_value();
  for (const DockedPanel& entry : ws.dock_layout)
    if (entry.kind == PanelKind::Workspace && visible) out.push_back(entry);
  return out;
}

// One docked panel: its outer box sized by the open amount, holding its body.
gui::AnyElement render_panel(const Orvane& ws, const DockedPanel& entry, float width, float open,
                             gui::Context<Orvane>& cx) {
  gui::Div box = gui::div()
                     .id("workspace-sidebar")
                     .relative()
                     .flex_none()
                     .overflow_hidden()
                     .border(gui::px(1))
                     .border_color(gui::rgb(0x262625));
  if (horizontal(entry.side)) {
    // Closing, the panel keeps its rail.
    const float m = std::min(entry.width, kRailWidth);
    box.h_full().w(rems((m + open * (entry.width - m)) / 16));
  } else {
    box.w_full().h(rems(entry.height * open / 16));
  }
  return std::move(box).child(side_panel(ws, width, horizontal(entry.side) ? open : 1, cx));
}

std::vector<gui::AnyElement> render_side_panels(const Orvane& ws,
                                                const std::vector<DockedPanel>& entries,
                                                DockSide side, const OpenAmounts& amounts,
                                                float centre, gui::Context<Orvane>& cx) {
  std::vector<gui::AnyElement> out;
  for (const DockedPanel& entry : entries) {
    if (entry.side != side) continue;
    const float width = horizontal(side) ? entry.width : centre;
    switch (entry.kind) {
      case PanelKind::Workspace:
        if (horizontal(side) || amounts.workspace > kShownAmount)
          out.push_back(render_panel(ws, entry, width, amounts.workspace, cx));
        break;
      case PanelKind::Assistant:
      case PanelKind::Image:
      case PanelKind::Terminal:
        // Their bodies are the dock's.
        break;
    }
  }
  return out;
}

gui::AnyElement empty_state_of(const Orvane& ws) {
  const bool folder = ws.active() != nullptr;
  const char* message = folder ? "Open a file from the Explorer" : "Open a folder to get started";
  const char* glyphs = folder ? "⌘N" : "⌘O";
  const char* label = folder ? "new file" : "open folder";
  gui::AnyElement column =
      gui::div()
          .flex()
          .flex_col()
          .items_center()
          .gap(rems(0.375))
          .child(gui::div().text_size(rems(0.8125)).text_color(gui::rgb(0x787878)).child(message))
          .child(gui::div()
                     .flex()
                     .items_center()
                     .gap(rems(0.3125))
                     .text_size(rems(0.71875))
                     .text_color(gui::rgb(0x6E6E6E))
                     .child(shortcut_hint(glyphs))
                     .child(label));
  return gui::div()
      .id("empty-editor")
      .size_full()
      .flex()
      .items_center()
      .justify_center()
      .child(motion::animate_in("empty-editor-enter", 4, std::move(column)));
}

// The single pane: the active tab's content, or the empty state. Its tab bar and
// tab-stack bar come from the tab strips above it.
gui::AnyElement single_pane(const Orvane& ws) {
  gui::Div content = gui::div().relative().flex_1().min_h(gui::px(0)).overflow_hidden();
  if (auto tab = ws.active_editor()) return std::move(content).child(render_tab_content(ws, *tab));
  return std::move(content).child(empty_state_of(ws));
}

// The split tree of the active project. Until the split view draws every pane, the
// active pane's tab stands for the tree.
gui::AnyElement split_box(const Orvane& ws) {
  gui::Div box = gui::div().relative().flex_1().min_h(gui::px(0)).flex();
  if (auto tab = ws.active_editor()) return std::move(box).child(render_tab_content(ws, *tab));
  return std::move(box);
}

gui::AnyElement surface_content(const Orvane& ws) {
  gui::Div column =
      gui::div().flex().flex_col().flex_1().min_w(gui::px(0)).h_full().bg(themed_bg(0x181918));
  // A page fills the surface under the tab bar; the pages draw themselves.
  if (ws.extensions_page.shown || ws.browser_page.shown)
    return std::move(column).child(gui::div().flex_1().min_h(gui::px(0)));
  const Project* p = ws.active();
  if (p && p->layout) return std::move(column).child(split_box(ws));
  return std::move(column).child(single_pane(ws));
}

}  // namespace

gui::Hsla themed_bg(uint32_t hex) {
  const bool transparent = settings::current().theme == settings::Theme::Transparent;
  return gui::rgb(hex).with_alpha(transparent ? 0 : 1);
}

float bottom_open_amount(const Orvane& ws, gui::Instant now) {
  float terminal = ws.terminal_open ? 1 : 0;
  if (const auto& t = ws.panel_transitions.terminal)
    terminal = motion_value(t->start, t->from, t->to, ws.terminal_open, now);
  const bool problems_open = ws.bottom_panel.problems_open;
  // The problems panel's motion always runs between closed and open.
  const float problems = motion_value(ws.bottom_panel.transition, problems_open ? 0 : 1,
                                      problems_open ? 1 : 0, problems_open, now);
  return std::max(terminal, problems);
}

float centre_width(const std::vector<DockedPanel>& entries, float content_width, float rem_size) {
  float width = content_width / (rem_size / 16);
  for (const DockedPanel& entry : entries)
    if (horizontal(entry.side)) width -= entry.width;
  return std::max(width, 0.0f);
}

gui::AnyElement render_tab_content(const Orvane& ws, const gui::AnyView& view) {
  gui::LayoutStyle fill;
  fill.width = gui::relative(1);
  fill.height = gui::relative(1);
  gui::AnyElement element(gui::ViewElement(view.cached(fill)));
  const auto& [marked, number] = ws.reveal_item;
  if (marked == 0 || marked != view.id()) return element;
  return gui::AnyElement(gui::with_animation<gui::Div>(
      gui::div().relative().size_full().child(std::move(element)),
      gui::ElementId("reveal-" + std::to_string(view.id()), static_cast<int64_t>(number)),
      motion::kTabReveal.animation(), [](gui::Div el, float t) {
        return motion::slide_step(std::move(el), t, motion::kTabReveal);
      }));
}

gui::AnyElement editor_area(Orvane& ws, float workspace_amount, float assistant_amount,
                            float image_amount, gui::Window& window, gui::Context<Orvane>& cx) {
  const OpenAmounts amounts{workspace_amount, assistant_amount, image_amount,
                            bottom_open_amount(ws, cx.now())};
  const std::vector<DockedPanel> entries = placed_panels(ws);
  const float centre = centre_width(entries, window.viewport_size().width, window.rem_size());
  auto side = [&](DockSide s) { return render_side_panels(ws, entries, s, amounts, centre, cx); };
  std::vector<gui::AnyElement> top = side(DockSide::Top);
  std::vector<gui::AnyElement> bottom = side(DockSide::Bottom);
  std::vector<gui::AnyElement> left = side(DockSide::Left);
  std::vector<gui::AnyElement> right = side(DockSide::Right);
  gui::Div centre_column = gui::div()
                               .flex()
                               .flex_col()
                               .flex_1()
                               .min_w(gui::px(0))
                               .h_full()
                               .children(std::move(top))
                               .child(gui::div()
                                          .id("editor-area")
                                          .flex_1()
                                          .min_h(gui::px(0))
                                          .w_full()
                                          .relative()
                                          .overflow_hidden()
                                          .flex()
                                          .child(surface_content(ws)))
                               .children(std::move(bottom))
                               .child(status_bar(ws, window, cx));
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
