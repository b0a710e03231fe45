/*
 * Builds the tooltip pill and the coloured line counts it can carry. rail_tip packs its arguments
 * into a RailTip held by the returned callback, and each call of that callback renders the pill
 * anew and wraps it in the slide animation.
 */
#include "workspace/rail_tip.h"

#include <string>

#include "ui/motion.h"
#include "ui/popup.h"
#include "ui/theme.h"
#include "workspace/kit.h"

namespace workspace {

using gui::rems;

gui::AnyElement change_counts(uint32_t added, uint32_t removed) {
  gui::Div row = gui::div()
                     .min_w(gui::px(0))
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(rems(0.3125))
                     .font_weight(ui::theme::weight_semibold);
  // Squeezed (a narrow side panel's Changes tab), the removed count gives way first.
  if (added != 0)
    row.child(gui::div()
                  .flex_none()
                  .text_color(gui::rgb(ui::theme::success))
                  .child("+" + format_thousands(added)));
  // Zero minimum width and hidden overflow let this count shrink below its text's width; the added
  // count is flex_none and keeps its full width.
  if (removed != 0)
    row.child(gui::div()
                  .min_w(gui::px(0))
                  .overflow_hidden()
                  .flex_shrink(50)
                  .text_color(gui::rgb(ui::theme::error))
                  .child("-" + format_thousands(removed)));
  return std::move(row);
}

gui::AnyElement RailTip::render() const {
  gui::Div pill = ui::popup::surface(7)
                      .id("rail-tip")
                      .h(rems(1.625))
                      .px(rems(0.5625))
                      .flex()
                      .flex_row()
                      .items_center()
                      .gap(rems(0.5))
                      .text_size(rems(0.75))
                      .font_weight(ui::theme::weight_medium)
                      .text_color(gui::rgb(ui::theme::text))
                      .child(label);
  if (shortcut) pill.child(shortcut_hint(*shortcut));
  // Totals of 0 and 0 add no child, since an empty row would still take the pill's 0.5rem gap.
  if (show_changes && (added != 0 || removed != 0)) pill.child(change_counts(added, removed));
  return gui::AnyElement(gui::with_animation<gui::Div>(
      std::move(pill), "rail-tip", ui::motion::kRailTip.animation(), [](gui::Div el, float p) {
        return ui::motion::slide_step(std::move(el), p, ui::motion::kRailTip);
      }));
}

std::function<gui::AnyElement(gui::Window&, gui::App&)> rail_tip(
    gui::SharedString label, std::optional<std::string_view> shortcut,
    std::optional<git::ChangeTotals> totals) {
  // The counts are copied now, so later changes need a new callback. The shortcut stays a view:
  // its characters must outlive the callback. Totals of 12 added and 0 removed show just "+12".
  RailTip tip{std::move(label), shortcut, totals.has_value(), totals ? totals->added : 0,
              totals ? totals->removed : 0};
  return [tip = std::move(tip)](gui::Window&, gui::App&) { return tip.render(); };
}

}  // namespace workspace
