/*
 * Draws the bottom panel through a child view that the root view creates once and keeps.
 * `render_bottom_panel` hands out that view as a cached element; when the view is drawn, it
 * upgrades its weak handle to the root and builds the bar and then the body from the root's state.
 * Both parts get the same position and problem groups, read once per drawing, so they agree with
 * each other.
 */
#include "workspace/bottom_panel/panel_view.h"

#include "ui/theme.h"
#include "workspace/bottom_panel/parts.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/dock/view.h"
#include "workspace/kit.h"
#include "workspace/orvane.h"
#include "workspace/problems/list.h"

namespace workspace {

namespace bottom_panel {

using problems::problem_groups;
using problems::ProblemGroup;

namespace {

using Cx = gui::Context<Orvane>;

gui::AnyElement contents(Orvane& ws, gui::Window& window, Cx& cx) {
  const uint32_t position = bottom_position(ws, cx.now());
  const gui::Hsla bg =
      gui::rgb(ui::theme::editor_bg).with_alpha(dock::transparent_theme() ? 0.35f : 1);
  gui::Div body = gui::div()
                      .id(position > 0 ? "problems-panel" : "terminal-panel")
                      .size_full()
                      .flex()
                      .flex_col()
                      .bg(bg);
  const std::vector<ProblemGroup>& groups = problem_groups(ws, cx.app());
  body.child(render_bottom_panel_bar(ws, position, groups, window, cx))
      .child(render_bottom_panel_body(ws, position, groups, window, cx));
  return body;
}

}  // namespace

gui::AnyElement BottomPanelView::render(gui::Window& window, gui::Context<BottomPanelView>& cx) {
  auto strong = root.upgrade();
  // The view holds the root only weakly, so the root may already be gone; an empty element is
  // drawn then.
  if (!strong) return gui::div();
  return strong->update(cx.app(), [&](Orvane& ws, Cx& rcx) { return contents(ws, window, rcx); });
}

gui::AnyElement render_bottom_panel(Orvane& ws, Cx& cx) {
  if (!ws.bottom_view)
    ws.bottom_view = cx.create<BottomPanelView>(
        [weak = cx.weak_self()](gui::Context<BottomPanelView>&) { return BottomPanelView{weak}; });
  gui::LayoutStyle style;
  style.width = gui::relative(1);
  style.height = gui::relative(1);
  return gui::AnyElement(gui::ViewElement(gui::AnyView(ws.bottom_view).cached(style)));
}

}  // namespace bottom_panel

}  // namespace workspace
