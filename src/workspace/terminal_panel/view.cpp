/*
 * Turns the terminal list into a row of tabs. For each terminal the renderer reads its label and
 * passes it, with the list index and the entity id, to the tab builder, and the finished elements
 * go onto the caller's vector. The index is what the click callbacks receive, so it means a
 * position in the list as it was when drawn. Nothing is kept between draws here.
 */
#include "workspace/terminal_panel/view.h"

#include "terminal/terminal.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/uikit.h"
#include "workspace/kit.h"

namespace workspace::terminal_panel {
namespace {

gui::AnyElement terminal_tab(std::string label, gui::EntityId entity, size_t i, bool active,
                             const TerminalTabClicks& clicks) {
  // The index in the group name keeps hover local: pointing at one tab reveals only that tab's
  // close button.
  const std::string group = "terminal-tab-" + std::to_string(i);
  auto close = style::hover_raised(gui::div())
                   .id(gui::ElementId("terminal-tab-close", int64_t(i)))
                   .w(gui::rems(0.875f))
                   .h(gui::rems(0.875f))
                   .flex()
                   .items_center()
                   .justify_center()
                   .rounded(gui::rems(0.1875f))
                   .on_click([close = clicks.close, i](const gui::ClickEvent&, gui::Window& w,
                                                       gui::App& app) {
                     // The close button sits inside the tab, which has its own click handler.
                     // Without stopping the click here, the tab would then activate index `i` in a
                     // list that may already be shorter: after closing the last of three tabs,
                     // index 2 is past the end.
                     close(i, w, app);
                     w.stop_propagation();
                   })
                   .child(ui::icon::icon(ui::icon::IconName::close, 0.5625f,
                                         ui::uikit::opaque(ui::theme::icon_bright)));
  // The active tab shows its close button at all times, the others only while the pointer is over
  // them.
  if (!active)
    close.invisible().group_hover(group, [](gui::StyleRefinement& s) { s.style().visible = true; });
  auto tab = gui::div()
                 .id(gui::ElementId("terminal-tab", int64_t(i)))
                 .group(group)
                 .flex_none()
                 .h(gui::rems(1.375f))
                 .pl(gui::rems(0.5f))
                 .pr(gui::rems(0.1875f))
                 .flex()
                 .items_center()
                 .gap(gui::rems(0.25f))
                 .rounded(gui::rems(0.375f))
                 .cursor_pointer()
                 .on_click([activate = clicks.activate, i](const gui::ClickEvent&, gui::Window& w,
                                                           gui::App& app) { activate(i, w, app); })
                 .child(gui::div()
                            .max_w(gui::rems(10))
                            .overflow_hidden()
                            .whitespace_nowrap()
                            .text_ellipsis()
                            .child(gui::text(std::move(label))))
                 .child(std::move(close));
  tab = active ? std::move(tab)
                     .text_color(gui::rgb(ui::theme::text_secondary))
                     .bg(gui::rgb(ui::theme::hover))
               : style::hover_ground(std::move(tab).text_color(gui::rgb(ui::theme::muted)));
  // Keyed by entity rather than index, so the key stays with its terminal when closing an earlier
  // tab shifts the positions.
  return ui::motion::animate_in("terminal-tab-enter-" + std::to_string(entity), 3, std::move(tab));
}

}  // namespace

void render_terminal_tabs(const TerminalList& terminals, size_t active,
                          const TerminalTabClicks& clicks, std::vector<gui::AnyElement>& children,
                          gui::App& app) {
  // A tab shows only its terminal's label: output in a terminal leaves the tabs as they
  // were drawn unless it changes the title.
  for (size_t i = 0; i < terminals.size(); ++i) {
    std::string label =
        app.read_part(terminals[i], [](const terminal::Terminal& t) { return t.tab_label(); });
    // An `active` past the end matches no index, and every tab is then drawn muted.
    children.push_back(terminal_tab(std::move(label), terminals[i].id(), i, i == active, clicks));
  }
}

}  // namespace workspace::terminal_panel
