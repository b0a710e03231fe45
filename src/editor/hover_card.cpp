// The hover card: the diagnostics under the pointer and the server's hover text in a
// scrolling column on a popup surface, hanging below or above its word with a short
// entrance, deferred over the rest of the window. The pointer entering the card keeps it
// open; leaving it closes it.
#include <cmath>
#include <cstdint>
#include <limits>

#include "editor/editor.h"
#include "editor/language.h"
#include "editor/overlays.h"
#include "settings/settings.h"
#include "ui/icon.h"
#include "ui/markdown/render.h"
#include "ui/motion.h"
#include "ui/popup.h"
#include "ui/theme.h"

namespace editor {

namespace {

using gui::rems;
using Cx = gui::Context<Editor>;

constexpr float kCardTextPx = 12.5f;
// The detail line is smaller than the message: 11 px at the default rem size.
constexpr float kDetailRem = 0.6875f;

std::int32_t whole(float v) {
  if (std::isnan(v)) return 0;
  // 2^31 is exactly representable as a float; INT32_MAX is not.
  if (v >= 2147483648.f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

float card_line_height(const Editor& e) {
  if (e.layout) return e.layout->line_height;
  return std::round(settings::current().editor_font_size * 1.6f);
}

// Enter marks the card hovered; leave closes it. Nothing happens once the card is gone.
void on_card_hover(bool entered, Editor& e, Cx& cx) {
  if (!e.hover) return;
  if (!entered) {
    close_hover(e, cx);
    return;
  }
  e.hover->pointer_inside = true;
  cx.notify();
}

}  // namespace

std::string hover_entrance_id(gui::Point anchor) {
  return "hover-" + std::to_string(whole(anchor.x)) + "-" + std::to_string(whole(anchor.y));
}

gui::AnyElement hover_diagnostic_row(const HoverRow& row) {
  auto text = gui::div().flex().flex_col().min_w(gui::px(0)).child(gui::text(row.message));
  if (row.detail) {
    text.child(gui::div()
                   .text_size(rems(kDetailRem))
                   .text_color(gui::rgb(ui::theme::muted))
                   .child(gui::text(*row.detail)));
  }
  return gui::div()
      .flex()
      .flex_none()
      .flex_row()
      .items_start()
      .gap(rems(0.5f))
      .child(gui::div().flex_none().child(
          ui::icon::icon(row.icon, kHoverIconRem, ui::uikit::opaque(row.icon_color))))
      .child(std::move(text));
}

std::optional<gui::AnyElement> render_hover_card(Editor& e, gui::Window& window, Cx& cx) {
  if (!e.hover) return std::nullopt;
  const HoverCard& card = *e.hover;
  auto weak = cx.weak_self();
  auto body = gui::div()
                  .id("hover-card")
                  .max_w(rems(35))
                  .max_h(rems(22.5f))
                  .overflow_y_scroll()
                  .py(rems(0.625f))
                  .px(rems(0.75f))
                  .flex()
                  .flex_col()
                  .gap(rems(0.5f))
                  .text_size(gui::px(kCardTextPx))
                  .text_color(gui::rgb(ui::theme::text))
                  .occlude()
                  .on_hover([weak](bool entered, gui::Window&, gui::App& app) {
                    weak.update(app, [&](Editor& e, Cx& ecx) { on_card_hover(entered, e, ecx); });
                  });
  // The parts keep their natural heights so that a tall card scrolls rather than squeezes.
  for (const HoverRow& row : hover_rows(card)) body.child(hover_diagnostic_row(row));
  if (card.contents) {
    if (!card.diagnostics.empty()) {
      body.child(gui::div().h(gui::px(1)).flex_none().bg(ui::theme::card_rule));
    }
    ui::markdown::MarkdownStyle style;
    style.id_prefix = "hover";
    style.font_size = kCardTextPx;
    style.text_color = ui::theme::text;
    style.muted_color = ui::theme::text_dim;
    style.wrap_code = true;
    body.child(gui::div().flex_none().child(
        ui::markdown::render(*card.contents, style, window,
                             [](std::size_t, const std::string&) -> std::optional<gui::AnyElement> {
                               return std::nullopt;
                             })));
  }

  const OverlayPlacement placement = hover_placement(card.anchor_point, card_line_height(e));
  auto surface = ui::popup::surface(10).child(std::move(body));
  auto entrance = ui::motion::animate_in(hover_entrance_id(card.anchor_point),
                                         placement.below ? -4.f : 4.f, std::move(surface));
  return place_overlay(std::move(entrance), placement, kHoverCardPriority);
}

}  // namespace editor
