#include "ui/popup.h"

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
      .text_color(gui::rgb(0xEBEBEB))
      .shadow({gui::BoxShadow{gui::hsla(0, 0, 0, 0.5f), {0, 14}, 36, -6}});
}

gui::Div beside() {
  return gui::div().absolute().unclipped().occlude();
}

}  // namespace ui::popup
