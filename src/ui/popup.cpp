#include "ui/popup.h"

#include "ui/icon.h"
#include "ui/theme.h"

namespace ui::popup {

gui::Div surface(float radius) {
  return gui::div()
      .relative()
      .rounded(gui::rems(radius / 16))
      .overflow_hidden()
      .border(gui::px(1))
      .border_color(gui::hsla(0, 0, 1, 0.09f))
      .bg(gui::hsla(0.1f, 0.02f, 0.115f, 0.98f))
      // Text on the dark surface is light unless its content says otherwise.
      .text_color(gui::rgb(ui::theme::text))
      .shadow({gui::BoxShadow{gui::hsla(0, 0, 0, 0.5f), {0, 14}, 36, -6}});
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
      .border_color(gui::hsla(0, 0, 1, 0.06f))
      .child(
          ui::icon::icon(ui::icon::IconName::search, 0.8125f, ui::uikit::opaque(ui::theme::muted)))
      .child(std::move(field));
}

}  // namespace ui::popup
