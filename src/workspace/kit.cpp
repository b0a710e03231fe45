/*
 * Builds small styled elements by chaining setters on a gui::div and returning the result by
 * value, so a caller goes on chaining on what it gets. Larger pieces wrap smaller ones: the icon
 * buttons start from one square shape, the labelled buttons from child_button, and the label
 * functions end in two private helpers. Shared hover colours come from the nested style namespace,
 * whose functions take an element by value and hand it back. No state is kept between calls except
 * one picture built on first use; pixel_art paints its cells at draw time instead of composing
 * elements.
 */
#include "workspace/kit.h"

#include <algorithm>

#include "ui/shortcut_label.h"
#include "ui/theme.h"
#include "ui/uikit.h"

namespace workspace {

using gui::rems;
using gui::rgb;

namespace {

constexpr float kIconButtonRem = 1.5f;
constexpr float kToggleButtonRem = 1.875f;
constexpr float kToggleIconRem = 0.9375f;
constexpr float kRowRem = 1.625f;
constexpr float kSmallTextRem = 0.71875f;

gui::Div muted_row(gui::SharedString text) {
  return gui::div()
      .flex()
      .items_center()
      .h(rems(kRowRem))
      .px(rems(0.875f))
      .text_size(rems(kSmallTextRem))
      .text_color(rgb(ui::theme::muted))
      .child(std::move(text));
}

// The text sits in an absolute layer pinned to the left and right edges, so its length adds
// nothing to the width of the outer box.
gui::Div truncated(gui::SharedString text, float line_height) {
  auto inner = gui::div()
                   .absolute()
                   .top(rems(0))
                   .left(rems(0))
                   .right(rems(0))
                   .line_height(rems(line_height))
                   .truncate()
                   .child(std::move(text));
  // The outer box takes the free room of its flex row, and the zero minimum lets it shrink below
  // its content. Its height must be set here, since an absolute child gives it none.
  return gui::div().relative().flex_1().min_w(rems(0)).h(rems(line_height)).child(std::move(inner));
}

// The square buttons share their shape; only size and radius differ.
gui::Div square_button(gui::ElementId id, float side, float radius) {
  // flex_none keeps the button square in a crowded row, where shrinking would narrow it.
  return gui::div()
      .id(std::move(id))
      .size(rems(side))
      .flex_none()
      .flex()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .rounded(rems(radius));
}

}  // namespace

// The picture is built on the first call and lives until the program ends, so the reference stays
// valid. It has 12 rows of 16 cells; '.' is not in the palette and leaves a cell unpainted.
const PixelArt& open_folder_picture() {
  static const PixelArt picture{
      {"o.#++++++++++#.o", ".++..........++.", "o+............+o", ".+..+.........+.",
       ".+...+...+++..+.", ".+..+....+++..+.", ".+............+.", "o+............+o",
       ".++..........++.", "o.#++++++++++#.o", "......++++......", "..o.++++++++.o.."},
      {{'o', 0x2E2E2E}, {'+', 0x4E4E4E}, {'#', 0x5D5E5D}},
  };
  return picture;
}

gui::Div empty_state(std::string_view message, std::optional<PixelArt> picture) {
  auto column = gui::div()
                    .flex()
                    .flex_col()
                    .items_center()
                    .pt(rems(2.5f))
                    .px(rems(1.875f))
                    .child(gui::div()
                               .text_center()
                               .text_size(rems(0.8125f))
                               .line_height(rems(1.3125f))
                               .text_color(rgb(ui::theme::empty_text))
                               .child(gui::SharedString(message)));
  // The picture goes below the message at 6 px a cell, so one of 16 by 12 cells takes 6 by 4.5
  // rem.
  if (picture) column.child(gui::div().mt(rems(1.1875f)).child(pixel_art(std::move(*picture), 6)));
  return column;
}

// The rows are string views and are kept for painting, so the characters they point to must
// outlive the canvas, as string literals do.
gui::Canvas pixel_art(PixelArt picture, float cell) {
  // The widest row sets the width; shorter rows leave their right end empty. No rows give a canvas
  // of zero size.
  size_t widest = 0;
  for (std::string_view row : picture.rows) widest = std::max(widest, row.size());
  // Dividing by 16 turns px at zoom 100 into rem. Both sizes must be taken before the picture is
  // moved into the paint function below.
  const float width = cell * static_cast<float>(widest) / 16;
  const float height = cell * static_cast<float>(picture.rows.size()) / 16;
  return gui::canvas([](gui::Bounds, gui::PaintContext&, gui::App&) { return std::any(); },
                     [picture = std::move(picture), cell](gui::Bounds bounds, std::any&,
                                                          gui::PaintContext& cx, gui::App&) {
                       // The cell's side in px at the current zoom: a cell of 6 is 6 px at a rem
                       // of 16 and 7.5 px at a rem of 20, which matches the size laid out in rem.
                       const float side = cell * cx.rem_size() / 16;
                       for (size_t y = 0; y < picture.rows.size(); ++y) {
                         const std::string_view row = picture.rows[y];
                         for (size_t x = 0; x < row.size(); ++x) {
                           // The palette is searched in order for each character, so the first of
                           // two entries for the same character wins.
                           auto hit = std::find_if(
                               picture.palette.begin(), picture.palette.end(),
                               [&](const auto& entry) { return entry.first == row[x]; });
                           if (hit == picture.palette.end()) continue;
                           gui::Quad q;
                           q.bounds = {{bounds.left() + static_cast<float>(x) * side,
                                        bounds.top() + static_cast<float>(y) * side},
                                       {side, side}};
                           q.background = rgb(hit->second);
                           cx.paint_quad(q);
                         }
                       }
                     })
      .w(rems(width))
      .h(rems(height))
      .flex_none();
}

gui::Div muted_label(std::string text) {
  return muted_row(std::move(text));
}

gui::Div muted_text(std::string_view text) {
  return muted_row(text);
}

gui::Div truncated_label(gui::SharedString text, float line_height) {
  return truncated(std::move(text), line_height);
}

gui::Div truncated_text(std::string text, float line_height) {
  return truncated(std::move(text), line_height);
}

// The line height of 1.125 rem is fixed here; the two functions above leave it to the caller.
gui::Div truncated_str(std::string_view text) {
  return truncated(text, 1.125f);
}

gui::Div icon_button(gui::ElementId id, ui::icon::IconName icon, float size, std::uint32_t color) {
  return style::hover_ground(square_button(std::move(id), kIconButtonRem, 0.375f))
      .child(ui::icon::icon(icon, size, ui::uikit::opaque(color)));
}

gui::Div toggle_icon_button(gui::ElementId id, ui::icon::IconName icon, bool selected) {
  auto button = square_button(std::move(id), kToggleButtonRem, 0.5f);
  // A selected button keeps its ground under the pointer, as it gets no hover style; an unselected
  // one has no ground until hovered.
  if (selected) {
    return std::move(button)
        .bg(rgb(ui::theme::selected))
        .child(ui::icon::icon(icon, kToggleIconRem, ui::uikit::opaque(ui::theme::text)));
  }
  return style::hover_ground(std::move(button))
      .child(ui::icon::icon(icon, kToggleIconRem, ui::uikit::opaque(ui::theme::text_dim)));
}

// Only the ground and the shape: no horizontal padding, text size or label is set, so the caller
// adds them. The three-argument overload below is built differently, from button_base.
gui::Div text_button(gui::ElementId id) {
  return style::hover_control(gui::div()
                                  .id(std::move(id))
                                  .h(rems(kRowRem))
                                  .flex()
                                  .items_center()
                                  .rounded(rems(0.375f))
                                  .bg(rgb(ui::theme::control))
                                  .cursor_pointer());
}

// The label is copied into a string of its own, so the caller's view need not outlive the call.
gui::Div child_button(gui::ElementId id, std::string_view label) {
  return gui::div()
      .id(std::move(id))
      .h(rems(1.375f))
      .px(rems(0.5f))
      .flex()
      .flex_row()
      .items_center()
      .rounded(rems(0.375f))
      .cursor_pointer()
      .text_size(rems(0.71875f))
      .font_weight(ui::theme::weight_medium)
      .child(gui::text(gui::SharedString(std::string(label))));
}

gui::Div faint_button(gui::ElementId id, std::string_view label, std::uint32_t color) {
  // The washes go to bg as they are, while 0xRRGGBB colours pass through rgb first.
  return child_button(std::move(id), label)
      .bg(ui::theme::wash)
      .hover([](gui::StyleRefinement& s) { s.bg(ui::theme::wash_bright); })
      .text_color(rgb(color));
}

gui::Div shortcut_hint(std::string_view glyphs) {
  return gui::div()
      .text_size(rems(kSmallTextRem))
      .text_color(rgb(ui::theme::muted))
      .child(ui::modifier_label(glyphs));
}

// A tab starts at 12.5 rem and shrinks evenly with its neighbours down to 6.875 rem. Code that
// places tabs by count relies on these two constants, so the width must not depend on the title.
gui::Div tab_base(bool active) {
  auto tab = gui::div()
                 .w(rems(kTabWidthRem))
                 .min_w(rems(kTabMinWidthRem))
                 .h(rems(1.875f))
                 .flex_shrink(1)
                 .flex()
                 .items_center()
                 .gap(rems(0.5f))
                 .pl(rems(0.625f))
                 .pr(rems(0.375f))
                 .rounded(rems(0.375f))
                 .text_size(rems(0.8125f))
                 .font_weight(ui::theme::weight_medium);
  // The active tab returns before the hover style is added, so its ground does not change under
  // the pointer.
  if (active) return std::move(tab).bg(rgb(ui::theme::tab_active)).text_color(rgb(ui::theme::text));
  return style::hover_ground(std::move(tab).text_color(rgb(ui::theme::text_dim)));
}

gui::Div menu_item(gui::ElementId id) {
  return gui::div()
      .id(std::move(id))
      .h(rems(1.875f))
      .px(rems(0.625f))
      .flex()
      .flex_row()
      .items_center()
      .gap(rems(0.5625f))
      .rounded(rems(0.5625f))
      .cursor_pointer()
      .hover([](gui::StyleRefinement& s) { s.bg(ui::theme::wash); });
}

std::string format_thousands(std::uint32_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  // Room for one comma per three digits is enough: 10 digits need 3 commas, and 10 / 3 gives 3.
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three.
    // For 1234567 that is at i = 1 (6 left) and i = 4 (3 left), giving 1,234,567; the i > 0 test
    // stops 123 from becoming ,123.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

gui::Div button_base(gui::ElementId id, std::string label) {
  // The window kit's small button, kept at its width and on one line among the panel's.
  return child_button(std::move(id), label).flex_none().whitespace_nowrap();
}

gui::Div text_button(gui::ElementId id, std::string label, std::uint32_t color) {
  return style::hover_highlight(
      button_base(std::move(id), std::move(label)).bg(ui::theme::wash).text_color(rgb(color)));
}

gui::Div filled_button(gui::ElementId id, std::string label, std::uint32_t fill,
                       std::uint32_t hover_fill) {
  // hover_fill is captured by value because the hover function is kept with the element after this
  // call returns.
  return button_base(std::move(id), std::move(label))
      .bg(rgb(fill))
      .text_color(rgb(ui::theme::text))
      .hover([hover_fill](gui::StyleRefinement& s) { s.bg(rgb(hover_fill)); });
}

}  // namespace workspace

namespace workspace::style {

namespace {
// Takes an 0xRRGGBB colour. The bright wash is not passed through rgb, so hover_highlight sets it
// directly instead of coming here.
gui::Div hover_bg(gui::Div el, std::uint32_t color) {
  return std::move(el).hover([color](gui::StyleRefinement& s) { s.bg(gui::rgb(color)); });
}
}  // namespace

gui::Div hover_raised(gui::Div el) {
  return hover_bg(std::move(el), ui::theme::raised_hover);
}
gui::Div hover_ground(gui::Div el) {
  return hover_bg(std::move(el), ui::theme::hover);
}
gui::Div hover_control(gui::Div el) {
  return hover_bg(std::move(el), ui::theme::control_hover);
}
gui::Div hover_selected(gui::Div el) {
  return hover_bg(std::move(el), ui::theme::selected);
}
gui::Div hover_highlight(gui::Div el) {
  return std::move(el).hover([](gui::StyleRefinement& s) { s.bg(ui::theme::wash_bright); });
}
// Unlike its siblings this one changes the text colour and leaves the background alone.
gui::Div hover_header(gui::Div el) {
  return std::move(el).hover(
      [](gui::StyleRefinement& s) { s.text_color(rgb(ui::theme::text_dim)); });
}

}  // namespace workspace::style
