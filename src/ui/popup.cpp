/*
 * Builds the styled boxes that popups are made of, each function returning a new `gui::Div` for
 * the caller to finish and fill. Colours come from `ui::theme`, so surfaces, pills and headers
 * change together with it.
 */
#include "ui/popup.h"

#include "ui/icon.h"
#include "ui/theme.h"

namespace ui::popup {

gui::Div surface(float radius) {
  // Pixels are divided by a 16-pixel rem: a radius of 12 becomes 0.75 rem, which is 12 pixels at
  // that rem size and grows with it.
  return surface_with(gui::rems(radius / 16));
}

gui::Div surface_with(gui::Length radius) {
  return gui::div()
      .relative()
      .rounded(radius)
      .overflow_hidden()
      .border(gui::px(1))
      .border_color(ui::theme::wash_strong)
      .bg(ui::theme::popup_bg)
      // Text on the dark surface is light unless its content says otherwise.
      .text_color(gui::rgb(ui::theme::text))
      .shadow({gui::BoxShadow{ui::theme::popup_shadow, {0, 14}, 36, -6}});
}

gui::Div pill(gui::ElementId id) {
  // No width is set, so it follows from the content, the padding and the parent's layout.
  return gui::div()
      .id(std::move(id))
      .h(gui::rems(1.625f))
      .px(gui::rems(0.6875f))
      .flex()
      .items_center()
      .gap(gui::rems(0.375f))
      .rounded_full()
      .border(gui::px(1))
      .border_color(ui::theme::wash_strong)
      .bg(ui::theme::floating_pill)
      .text_size(gui::rems(0.71875f))
      .text_color(gui::rgb(ui::theme::text_secondary));
}

gui::Div beside() {
  return gui::div().absolute().unclipped().occlude();
}

gui::Div search_header(float height, float padding, gui::AnyElement field) {
  return gui::div()
      .h(gui::rems(height))
      .px(gui::rems(padding))
      .flex()
      .flex_row()
      .items_center()
      .gap(gui::rems(0.5f))
      .border_b(gui::px(1))
      .border_color(ui::theme::wash)
      .child(
          ui::icon::icon(ui::icon::IconName::search, 0.8125f, ui::uikit::opaque(ui::theme::muted)))
      .child(std::move(field));
}

}  // namespace ui::popup
