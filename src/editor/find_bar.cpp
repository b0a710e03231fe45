/*
 * Builds the element tree of the find and replace bar that floats over the top right of an editor,
 * together with the chips, buttons and input frame it is made of. Each render derives the opening,
 * closing and replace-row progress from timestamps in the editor's find state, so no animation
 * value is stored here. Clicks go the other way: a listener receives the editor and calls a find
 * function on it, and a later render shows the result. The small builders in the find namespace
 * return elements without a click handler, which the caller attaches.
 */
#include "editor/find_bar.h"

#include <algorithm>
#include <cmath>

#include "editor/editor.h"
#include "editor/find_state.h"
#include "editor/keys.h"
#include "gui/transition.h"
#include "settings/fonts.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/popup.h"
#include "ui/theme.h"

namespace editor {

namespace {

using gui::px;
using gui::rems;
using gui::rgb;
using Cx = gui::Context<Editor>;

// Closing is quicker than opening, while the replace row takes the same time to unfold and to fold
// away.
constexpr gui::Duration kOpenTime = gui::milliseconds(170);
constexpr gui::Duration kCloseTime = gui::milliseconds(130);
constexpr gui::Duration kReplaceTime = gui::milliseconds(170);

// A press that leaves the keyboard focus where it is.
gui::Div keep_focus(gui::Div&& d) {
  // Preventing the default action of the press stops it from moving the focus, so a click on a
  // button leaves the caret in the field or text being used.
  return std::move(d).on_mouse_down(
      gui::MouseButton::Left,
      [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.prevent_default(); });
}

}  // namespace

namespace find {

gui::Div toggle_chip(const char* id, const char* label, bool active) {
  auto chip = gui::div()
                  .id(id)
                  .flex()
                  .items_center()
                  .justify_center()
                  .h(rems(1.25f))
                  .min_w(rems(1.25f))
                  .px(rems(0.25f))
                  .cursor_pointer()
                  .rounded(rems(0.3125f))
                  .font_family(settings::code_font())
                  .text_size(rems(0.6875f))
                  .child(gui::text(label));
  // An active chip gets no hover style, since the fainter wash would otherwise cover its bright
  // background under the pointer.
  if (active) {
    chip.bg(ui::theme::wash_bright).text_color(rgb(ui::theme::text));
  } else {
    chip.text_color(rgb(ui::theme::muted)).hover([](gui::StyleRefinement& s) {
      s.bg(ui::theme::wash).text_color(rgb(ui::theme::text_dim));
    });
  }
  return keep_focus(std::move(chip));
}

// The enabled flag governs only the icon colour, the cursor and the hover style; the press keeps
// the focus where it is in both states.
gui::Div icon_button(const char* id, ui::icon::IconName icon, bool enabled) {
  auto button = gui::div()
                    .id(id)
                    .flex()
                    .flex_none()
                    .items_center()
                    .justify_center()
                    .size(rems(1.375f))
                    .rounded(rems(0.3125f))
                    .child(ui::icon::icon(
                        icon, 0.8125f,
                        ui::uikit::opaque(enabled ? ui::theme::icon : ui::theme::icon_disabled)));
  if (enabled)
    button.cursor_pointer().hover([](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::hover)); });
  return keep_focus(std::move(button));
}

gui::Div text_button(const char* id, const char* label, bool enabled) {
  auto button = gui::div()
                    .id(id)
                    .flex()
                    .flex_none()
                    .items_center()
                    .h(rems(1.5f))
                    .px(rems(0.5f))
                    .rounded(rems(0.375f))
                    .font_weight(ui::theme::weight_medium)
                    .text_size(rems(0.71875f))
                    .bg(rgb(ui::theme::control))
                    .text_color(rgb(enabled ? ui::theme::text_secondary : ui::theme::faint))
                    .child(gui::text(label));
  if (enabled)
    button.cursor_pointer().hover(
        [](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::control_hover)); });
  return keep_focus(std::move(button));
}

gui::Div input_frame(gui::AnyElement input, std::optional<gui::AnyElement> trailing) {
  // The zero minimum widths let the frame and the input inside it shrink below their content's
  // width, so long text cannot push the neighbouring buttons out of the row.
  auto frame = gui::div()
                   .flex()
                   .flex_row()
                   .flex_1()
                   .min_w(px(0))
                   .h(rems(1.75f))
                   .pl(rems(0.5625f))
                   .pr(rems(0.25f))
                   .gap(rems(0.25f))
                   .items_center()
                   .rounded(rems(0.4375f))
                   .border(px(1))
                   .border_color(rgb(ui::theme::input_border))
                   .bg(ui::theme::wash_faint)
                   .text_size(rems(0.75f))
                   .line_height(rems(1.125f))
                   .child(gui::div().flex_1().min_w(px(0)).child(std::move(input)));
  if (trailing) frame.child(std::move(*trailing));
  return frame;
}

}  // namespace find

// The editor's find state must exist, as it is dereferenced without a test. It also has to outlive
// the start of closing, because the fade-out is drawn from it.
gui::AnyElement render_find_bar(Editor& e, gui::Window& window, Cx& cx) {
  const FindState& f = *e.find;
  // The clock is read once so that the three progress values belong to the same instant.
  gui::Instant now = cx.now();
  float open = ui::motion::eased_since(ui::motion::ease_out_quint, f.opened_at, kOpenTime, now);
  float close = f.closing_since ? 1 - ui::motion::eased_since(ui::motion::ease_out_quint,
                                                              *f.closing_since, kCloseTime, now)
                                : 1;
  float eased = f.replace_toggled_at
                    ? ui::motion::eased_since(ui::motion::ease_out_quint, *f.replace_toggled_at,
                                              kReplaceTime, now)
                    : 1;
  // Share of the replace row that shows: it rises from 0 to 1 when shown and falls from 1 to 0
  // when hidden. Without a toggle time the row is at rest, at exactly 1 or 0.
  float r = f.replace_visible ? eased : 1 - eased;
  // Taking the smaller value keeps a close during the opening from jumping: with open at 0.4 and
  // close just starting at 1, the bar stays at 0.4 until close drops below that.
  float p = std::min(open, close);
  // Progress is computed only while rendering, so the next frame has to be requested or the motion
  // would stall until something else redraws.
  if (open < 1 || close < 1 || eased < 1) window.request_animation_frame();

  bool any = !f.matches.empty();
  auto field = [](const FindField& ff) { return gui::AnyElement(ff.input); };
  // Adapts a function of editor, window and context to a click listener by dropping the event. The
  // inner editor parameter is the one supplied at click time, so handlers hold no reference from
  // this render.
  auto click = [&](auto fn) {
    return cx.listener(
        [fn](Editor& e, const gui::ClickEvent&, gui::Window& w, Cx& cx) { fn(e, w, cx); });
  };
  auto option = [&](const char* id, const char* label, bool active, FindOption which) {
    return find::toggle_chip(id, label, active)
        .on_click(
            click([which](Editor& e, gui::Window&, Cx& cx) { toggle_find_option(e, which, cx); }));
  };
  auto options =
      gui::div()
          .flex()
          .flex_row()
          .flex_none()
          .items_center()
          .gap(px(1))
          .child(option("find-case", "Aa", f.options.case_sensitive, FindOption::CaseSensitive))
          .child(option("find-word", "ab", f.options.whole_word, FindOption::WholeWord))
          .child(option("find-regex", ".*", f.options.regular_expression,
                        FindOption::RegularExpression));
  find::MatchLabel label = find_label(e);
  auto toggle =
      keep_focus(
          gui::div()
              .id("find-toggle-replace")
              .flex()
              .flex_none()
              .items_center()
              .justify_center()
              .size(rems(1.25f))
              .cursor_pointer()
              .rounded(rems(0.3125f))
              .hover([](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::hover)); })
              .child(ui::motion::disclosure_chevron("find-replace-chevron", f.replace_visible,
                                                    0.75f, ui::uikit::opaque(ui::theme::text_dim))))
          .on_click(click([](Editor& e, gui::Window& w, Cx& cx) { toggle_replace_row(e, w, cx); }));
  // The label column has a fixed width and truncates, so the buttons after it stay put as the text
  // changes from "No results" to something like "12 of 345".
  auto find_row =
      gui::div()
          .flex()
          .flex_row()
          .items_center()
          .gap(rems(0.375f))
          .child(std::move(toggle))
          .child(find::input_frame(field(f.find_input), gui::AnyElement(std::move(options))))
          .child(gui::div()
                     .w(rems(4))
                     .flex_none()
                     .text_size(rems(0.6875f))
                     .text_color(rgb(label.color))
                     .truncate()
                     .child(gui::text(label.text)))
          .child(find::icon_button("find-previous", ui::icon::IconName::arrow_up, any)
                     .on_click(click(
                         [](Editor& e, gui::Window& w, Cx& cx) { find_next(e, false, w, cx); })))
          .child(find::icon_button("find-next", ui::icon::IconName::arrow_down, any)
                     .on_click(click(
                         [](Editor& e, gui::Window& w, Cx& cx) { find_next(e, true, w, cx); })))
          .child(find::icon_button("find-close", ui::icon::IconName::close, true)
                     .on_click(
                         click([](Editor& e, gui::Window& w, Cx& cx) { close_find(e, w, cx); })));

  // The dispatch callback holds a weak handle, so it does not keep the editor alive.
  auto weak = cx.weak_self();
  bool is_open = f.is_open();
  // Presses and wheel events stop at the bar, so they do not also move the cursor or scroll the
  // text beneath. Its actions are registered only while it counts as open, even though a closing
  // bar is still drawn.
  auto bar =
      ui::popup::surface_with(px(10))
          .id("find-bar")
          .w(rems(23.75f))
          .p(rems(0.375f))
          .occlude()
          .key_context("FindBar")
          .text_color(rgb(ui::theme::text))
          .on_dispatch_node([weak, is_open](gui::DispatchTree& tree) {
            if (is_open) on_find_bar_actions(tree, weak);
          })
          .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w,
                                                    gui::App&) { w.stop_propagation(); })
          .on_scroll_wheel(
              [](const gui::ScrollWheelEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
          .child(std::move(find_row));
  // Testing the progress rather than the visible flag keeps the row in the tree while it folds
  // away.
  if (r > 0) {
    bool one = any;
    // The empty first cell is as wide as the toggle button above, which lines up the two input
    // fields.
    auto replace_row = gui::div()
                           .pt(rems(0.375f))
                           .flex()
                           .flex_row()
                           .items_center()
                           .gap(rems(0.375f))
                           .child(gui::div().w(rems(1.25f)).flex_none())
                           .child(find::input_frame(field(f.replace_input), std::nullopt))
                           .child(find::text_button("find-replace-one", "Replace", one)
                                      .on_click(click([](Editor& e, gui::Window& w, Cx& cx) {
                                        replace_next(e, w, cx);
                                      })))
                           .child(find::text_button("find-replace-all", "All", one)
                                      .on_click(click([](Editor& e, gui::Window&, Cx& cx) {
                                        replace_all_matches(e, cx);
                                      })));
    // The full height of 34/16 = 2.125 rem is the row's 0.375 rem of padding plus the 1.75 rem
    // input frame, so changing either means changing the 34. At half progress the box is 1.0625
    // rem high and clips the rest.
    bar.child(
        gui::div().h(rems(34 * r / 16)).overflow_hidden().opacity(r).child(std::move(replace_row)));
  }
  // The bar slides down as it fades in: the top offset goes from 2/16 rem at progress 0, through
  // 5/16 at one half, to 8/16 at 1. Closing runs the same path backwards.
  return gui::div()
      .absolute()
      .right(rems(1.125f))
      .top(rems((8 - 6 * (1 - p)) / 16))
      .opacity(p)
      .child(std::move(bar));
}

}  // namespace editor
