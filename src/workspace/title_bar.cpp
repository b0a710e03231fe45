/*
 * Lays out the window's top bar as one flex row, reading the panels' open state and the theme at
 * each draw. The view is const here, so the toggles change it through `cx.listener`, which hands
 * the click handler a mutable `Orvane`. The drag area takes the free width between the left and
 * right groups, and the window's full-screen state decides whether the row ends with caption
 * buttons.
 */
#include "workspace/title_bar.h"

#include "settings/settings.h"
#include "ui/theme.h"
#include "workspace/assistant/root.h"
#include "workspace/caption_buttons.h"
#include "workspace/facts.h"
#include "workspace/kit.h"
#include "workspace/side_panel.h"

namespace workspace {

namespace {

// Acts on the press, not on a finished click, because a window move has to begin while the button
// is still down. The press is consumed here, and its click count goes along so that `drag_or_zoom`
// can tell a single press from a double one.
gui::Div drag_area() {
  return gui::div()
      .id("title-drag")
      .flex_1()
      .h_full()
      .on_mouse_down(gui::MouseButton::Left,
                     [](const gui::MouseDownEvent& e, gui::Window& w, gui::App&) {
                       w.stop_propagation();
                       w.prevent_default();
                       drag_or_zoom(e.click_count, w);
                     });
}

}  // namespace

gui::Div title_bar(const Orvane& self, gui::Window& window, gui::Context<Orvane>& cx) {
  gui::Hsla background = gui::rgb(ui::theme::bar_bg);
  // Only the alpha is cleared, so the bar paints no ground of its own while its border stays
  // visible.
  if (settings::current().theme == settings::Theme::Transparent) background.a = 0;
  // The height follows the font size but has a floor: with a 16 px rem it is 35 px, with a 12 px
  // rem 26.25 px would result and 30 px is used.
  auto bar =
      gui::div()
          .id("title-bar")
          .flex()
          .flex_row()
          .flex_none()
          .h(gui::rems(2.1875f))
          .min_h(gui::px(30))
          .items_center()
          .pl(gui::px(8))
          .gap(gui::rems(0.125f))
          .border_b(gui::px(1))
          .border_color(gui::rgb(ui::theme::border))
          .bg(background)
          .child(icon_button("back", ui::icon::IconName::chevron_left, 0.875f,
                             ui::theme::icon_disabled))
          .child(icon_button("forward", ui::icon::IconName::chevron_right, 0.875f,
                             ui::theme::icon_disabled))
          .child(
              icon_button("toggle-workspace", ui::icon::IconName::sidebar, 0.9375f,
                          workspace_open(self) ? ui::theme::text : ui::theme::text_dim)
                  .on_click(cx.listener([](Orvane& o, const gui::ClickEvent&, gui::Window&,
                                           gui::Context<Orvane>& cx) { toggle_workspace(o, cx); })))
          .child(drag_area())
          // The help text gives way before the buttons: cut with "…", then gone.
          .child(gui::div()
                     .min_w(gui::px(0))
                     .overflow_hidden()
                     .truncate()
                     .text_size(gui::rems(0.6875f))
                     .text_color(gui::rgb(ui::theme::muted))
                     .child("Drag sidebar headers to dock"))
          .child(icon_button("toggle-assistant", ui::icon::IconName::sparkles, 0.9375f,
                             assistant_open(self) ? ui::theme::text : ui::theme::text_dim)
                     .on_click(cx.listener(
                         [](Orvane& o, const gui::ClickEvent&, gui::Window&,
                            gui::Context<Orvane>& cx) { assistant::toggle_assistant(o, cx); })));
  if (window.is_fullscreen()) return bar;
  // The spacer must not shrink, or a narrow window would push the assistant toggle against the
  // caption buttons.
  return std::move(bar)
      .child(gui::div().w(gui::rems(0.375f)).flex_none())
      .children(render_caption_buttons(window));
}

}  // namespace workspace
