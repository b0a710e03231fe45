// The inline AI edit's overlays: the "Edit with AI" hint at a selection, the prompt bar
// with its input, send button and status row, and the chip a detached edit folds into.
// Rebuilt from the editor's state on every frame; every control calls an editor operation.
#include <algorithm>

#include "actions/editor_inline_commands.h"
#include "editor/editor.h"
#include "editor/inline_edit.h"
#include "editor/overlays.h"
#include "editor/text_area.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/popup.h"
#include "ui/shortcut_label.h"
#include "ui/theme.h"

namespace editor {

namespace {

using gui::px;
using gui::rems;
using gui::rgb;
using Cx = gui::Context<Editor>;
using Kind = InlineStatus::Kind;
using I = ui::icon::IconName;

// The chip and the status row each pass an id of their own, so their two spinners stay distinct
// elements.
gui::AnyElement spinner(const char* id) {
  return ui::icon::spinner(id, 12);
}

// A box of text `size` px (at the standard rem) in `color`.
gui::Div label(std::string text, float size, std::uint32_t color) {
  // Dividing by 16 turns a design size into rems, so text grows with the window's rem size. A size
  // of 11.5 becomes 0.71875 rem, which is 11.5 px at a 16 px rem and 14.375 px at a 20 px rem.
  return gui::div()
      .text_size(rems(size / 16))
      .text_color(rgb(color))
      .child(gui::text(std::move(text)));
}

// The hint and the chip share one box.
gui::Div small_box(const char* id) {
  // Only the shared frame is built here. The caller adds the click handler and the children, and
  // render_inline_edit puts the box on a popup surface.
  return gui::div()
      .id(id)
      .h(rems(1.625f))
      .pl(rems(0.5625f))
      .pr(rems(0.4375f))
      .flex()
      .flex_row()
      .items_center()
      .gap(rems(0.4375f))
      .rounded(rems(0.5f))
      .cursor_pointer();
}

// "+{added}" and "−{removed}" in their colours.
gui::Div counts(const InlineEdit& edit, float gap) {
  // The gap is in px at the standard rem. The row is returned open, so status_row can append a
  // third child to it, and the minus is the character U+2212 written as UTF-8 bytes, not a hyphen.
  return gui::div()
      .flex()
      .flex_row()
      .items_center()
      .gap(rems(gap / 16))
      .text_size(rems(0.71875f))
      .font_weight(ui::theme::weight_semibold)
      .child(label("+" + std::to_string(edit.lines_added), 11.5f, ui::theme::success))
      .child(label("\xE2\x88\x92" + std::to_string(edit.lines_removed), 11.5f, ui::theme::error));
}

gui::AnyElement wrap(gui::AnyElement content, const char* entrance, float distance,
                     OverlayPlacement placement) {
  // The content is animated first and placed second, so the movement happens inside the placed
  // overlay. Callers pass a positive distance for an overlay above its anchor and a negative one
  // for an overlay below it.
  return place_in_order(ui::motion::animate_in(entrance, distance, std::move(content)), placement);
}

gui::AnyElement hint_text(std::string text) {
  return label(std::move(text), 10.5f, ui::theme::faint);
}

gui::AnyElement status_text(std::string text, std::uint32_t color) {
  return label(std::move(text), 11.5f, color).font_weight(ui::theme::weight_medium);
}

gui::Div action_button(const char* id, std::string text, std::string key, bool primary) {
  // No click handler is set here; each caller chains its own onto the returned button. The key
  // label sets its own colour, so it doesn't take the text colour that the branches below give the
  // button.
  auto button = gui::div()
                    .id(id)
                    .h(rems(1.5f))
                    .pl(rems(0.5625f))
                    .pr(rems(0.4375f))
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(rems(0.375f))
                    .rounded(rems(0.4375f))
                    .cursor_pointer()
                    .text_size(rems(0.71875f))
                    .font_weight(ui::theme::weight_medium)
                    .child(gui::text(std::move(text)))
                    .child(gui::div()
                               .text_size(rems(0.65625f))
                               .text_color(ui::theme::ink_dim)
                               .child(gui::text(std::move(key))));
  if (primary) {
    return std::move(button)
        .bg(rgb(ui::theme::primary))
        .text_color(rgb(ui::theme::text))
        .hover([](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::primary_hover)); });
  }
  return std::move(button)
      .bg(ui::theme::wash)
      .text_color(rgb(ui::theme::text_secondary))
      .hover([](gui::StyleRefinement& s) { s.bg(ui::theme::wash_bright); });
}

// A click listener that runs `fn(Editor&, Window&, Cx&)`.
template <class F>
auto on_click(Cx& cx, F fn) {
  // The listener is handed the editor at the click. Callbacks therefore read the state of that
  // moment and needn't capture the InlineEdit of the frame that drew the control, which may have
  // been replaced since.
  return cx.listener(
      [fn](Editor& e, const gui::ClickEvent&, gui::Window& w, Cx& ecx) { fn(e, w, ecx); });
}

void keep_press(const gui::MouseDownEvent&, gui::Window& w, gui::App&) {
  // Without this the press would go on to the handlers under the overlay, where it could disturb
  // the text's selection before the click arrives.
  w.stop_propagation();
}

// "Edit with AI" at a selection; a click opens the prompt bar.
gui::Div selection_hint(const std::string& ctrl_k, Cx& cx) {
  return small_box("selection-hint")
      .on_mouse_down(gui::MouseButton::Left, keep_press)
      .on_click(
          on_click(cx, [](Editor& e, gui::Window& w, Cx& ecx) { open_inline_edit(e, w, ecx); }))
      .child(ui::icon::icon(I::sparkles, 0.75f, rgba_of(ui::theme::accent)))
      .child(label("Edit with AI", 11.5f, ui::theme::text).font_weight(ui::theme::weight_medium))
      .child(label(ctrl_k, 10.5f, ui::theme::muted));
}

// The chip a detached edit folds into: what the edit is doing; a click opens it again.
gui::Div inline_chip(const InlineEdit& edit, const std::string& ctrl_k, Cx& cx) {
  // The icon comes first and the shortcut last in each state; only the middle depends on the
  // status. The child calls in the switch change the chip in place, so their results can be
  // dropped.
  auto chip = small_box("inline-chip")
                  .on_click(on_click(
                      cx, [](Editor& e, gui::Window& w, Cx& ecx) { open_inline_edit(e, w, ecx); }))
                  .child(ui::icon::icon(I::sparkles, 0.75f, rgba_of(ui::theme::accent)));
  switch (edit.status.kind) {
    case Kind::Review:
      chip.child(counts(edit, 6)).child(status_text("Review", ui::theme::text));
      break;
    case Kind::Failed:
      chip.child(ui::icon::icon(I::alert_circle, 0.75f, rgba_of(ui::theme::error)))
          .child(status_text("Edit failed", ui::theme::error_text));
      break;
    // Prompting has no look of its own on the chip and shows the same spinner and text as Writing.
    case Kind::Writing:
    case Kind::Prompting:
      chip.child(spinner("inline-chip-spin"))
          .child(status_text("Writing\xE2\x80\xA6", ui::theme::text_dim));
      break;
  }
  chip.child(label(ctrl_k, 10.5f, ui::theme::muted));
  return chip;
}

// Send the prompt, or stop the edit while it is written.
gui::Div send_button(bool writing, Cx& cx) {
  // The flag decides only the look, a stop or an arrow icon and its background. What a click does
  // is decided in the handler.
  return gui::div()
      .id("inline-send")
      .size(rems(1.5f))
      .mt(rems(0.0625f))
      .flex_none()
      .flex()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .rounded(px(9999))
      .bg(writing ? ui::theme::wash_bright : gui::rgb(ui::theme::send))
      .child(writing ? ui::icon::icon(I::stop, 0.625f, rgba_of(ui::theme::text))
                     : ui::icon::icon(I::arrow_up, 0.8125f, rgba_of(ui::theme::editor_bg)))
      .on_click(on_click(cx, [](Editor& e, gui::Window&, Cx& ecx) {
        // The status is read again at the click, because the edit may have finished or failed
        // since the button was drawn. The first test guards the dereference: with no edit left,
        // the click takes the submit branch.
        if (*e.inline_edit && (*e.inline_edit)->status.is(Kind::Writing)) {
          cancel_inline_edit(e, ecx);
        } else {
          submit_inline_prompt(e, ecx);
        }
      }));
}

// The prompt bar's first row: the sparkles, the prompt input and the send button.
gui::Div input_row(const InlineEdit& edit, Cx& cx) {
  // Items align to the top, so the icon and button stay on the first line when the input grows.
  // The icon's 3 px of padding centres it there: (21 px line - 15 px icon) / 2 = 3. A zero basis
  // and minimum width let the input shrink and not push the button out. The input belongs to the
  // edit, so it outlives the frame.
  return gui::div()
      .flex()
      .flex_row()
      .items_start()
      .gap(rems(0.5625f))
      .pt(rems(0.6875f))
      .pr(rems(0.8125f))
      .pb(rems(0.375f))
      .pl(rems(0.8125f))
      .child(gui::div()
                 .pt(rems(0.1875f))
                 .child(ui::icon::icon(I::sparkles, 0.9375f, rgba_of(ui::theme::accent))))
      .child(gui::div()
                 .flex_grow()
                 .flex_shrink()
                 .flex_basis(px(0))
                 .min_w(px(0))
                 .text_size(rems(0.84375f))
                 .line_height(rems(1.3125f))
                 .child(gui::AnyElement(edit.prompt_input)))
      .child(send_button(edit.status.is(Kind::Writing), cx));
}

gui::Div writing_status() {
  return gui::div()
      .flex()
      .flex_row()
      .items_center()
      .gap(rems(0.4375f))
      .text_size(rems(0.71875f))
      .text_color(rgb(ui::theme::text_dim))
      .child(spinner("inline-spin"))
      .child(gui::text("Writing\xE2\x80\xA6"));
}

// Reject and Accept, for an edit shown for review.
gui::Div review_buttons(Cx& cx) {
  // Reject runs the same operation as stopping an edit that is being written. The keys shown are
  // only labels; the accept key itself reaches the editor through the action handler in
  // prompt_bar.
  return gui::div()
      .flex()
      .flex_row()
      .gap(rems(0.375f))
      .child(action_button("inline-reject", "Reject", "esc", false)
                 .on_click(on_click(
                     cx, [](Editor& e, gui::Window&, Cx& ecx) { cancel_inline_edit(e, ecx); })))
      .child(action_button("inline-accept", "Accept",
                           ui::shortcut_label("\xE2\x8C\x98\xE2\x86\xB5"), true)
                 .on_click(on_click(
                     cx, [](Editor& e, gui::Window&, Cx& ecx) { accept_inline_edit(e, ecx); })));
}

// The error of a failed edit, wrapped beside its icon.
gui::Div failure_status(const InlineEdit& edit) {
  // The zero basis on both the row and the message makes a long error wrap in the space left over,
  // not widen the bar. The small top padding lowers the 12 px icon towards the middle of the first
  // 17 px line.
  return gui::div()
      .flex_grow()
      .flex_shrink()
      .flex_basis(px(0))
      .min_w(px(0))
      .flex()
      .flex_row()
      .gap(rems(0.375f))
      .text_size(rems(0.71875f))
      .line_height(rems(1.0625f))
      .text_color(rgb(ui::theme::error_text))
      .child(gui::div()
                 .pt(rems(0.125f))
                 .child(ui::icon::icon(I::alert_circle, 0.75f, rgba_of(ui::theme::error))))
      .child(gui::div().flex_grow().flex_shrink().flex_basis(px(0)).child(
          gui::text(edit.status.message)));
}

// The prompt bar's status row: what the edit is doing on the left, its keys or buttons on
// the right.
gui::Div status_row(const InlineEdit& edit, Cx& cx) {
  // Each case adds exactly two children, which justify_between pushes to the two ends. Each also
  // picks its own vertical alignment, since only a failure's message is expected to wrap.
  auto status = gui::div().flex().flex_row().justify_between();
  switch (edit.status.kind) {
    case Kind::Prompting:
      status.items_center()
          .child(label(editor::inline_edit::prompt_label(edit.had_selection, edit.old_text,
                                                         edit.region_start.line),
                       11, ui::theme::muted))
          .child(hint_text(ui::shortcut_label(
              "\xE2\x86\xB5 generate    \xE2\x87\xA7\xE2\x86\xB5 new line    esc cancel")));
      break;
    case Kind::Writing:
      status.items_center()
          .child(writing_status())
          .child(hint_text("click away to keep editing    esc stop"));
      break;
    case Kind::Review:
      // The added label takes its regular weight explicitly, because it would otherwise inherit
      // the semibold weight of the counts row.
      status.items_center()
          .child(counts(edit, 8).child(label("Type to refine", 11.5f, ui::theme::faint)
                                           .font_weight(ui::theme::weight_regular)))
          .child(review_buttons(cx));
      break;
    case Kind::Failed:
      // Top alignment keeps the key hint level with the first line of a wrapped message, and
      // flex_none keeps the hint at its full width while the message gives way.
      status.items_start()
          .gap(rems(0.625f))
          .child(failure_status(edit))
          .child(gui::div().flex_none().child(hint_text("\xE2\x86\xB5 retry    esc close")));
      break;
  }
  return status;
}

// The prompt bar, `width` px wide: the input row over the status row. It keeps its
// presses from the text under it and takes the accept key while it has the focus.
gui::Div prompt_bar(const InlineEdit& edit, float width, Cx& cx) {
  auto footer = gui::div().px(rems(0.8125f)).pb(rems(0.625f)).child(status_row(edit, cx));
  // The action handler holds the editor weakly, so a drawn bar doesn't keep a closed editor alive.
  auto weak = cx.weak_self();
  // The context name has to match the one that InlineAccept is bound under in key_bindings, or the
  // accept key would not reach this handler.
  return ui::popup::surface(14)
      .id("inline-bar")
      .w(px(width))
      .key_context("InlineAi")
      .on_mouse_down(gui::MouseButton::Left, keep_press)
      .on_action<editor_inline::InlineAccept>(
          [weak](const editor_inline::InlineAccept&, gui::Window&, gui::App& app) {
            weak.update(app, [](Editor& e, Cx& ecx) { accept_inline_edit(e, ecx); });
          })
      .child(gui::div().flex().flex_col().child(input_row(edit, cx)).child(std::move(footer)));
}

}  // namespace

// Picks at most one overlay: the hint when there is no edit, the chip when the edit is detached,
// otherwise the prompt bar. An empty result means that nothing is drawn this frame.
std::optional<gui::AnyElement> render_inline_edit(Editor& e, gui::Window& window, Cx& cx) {
  // The overlays are placed from the text area's layout, so without one there is nothing to anchor
  // them to.
  if (!e.layout) return std::nullopt;
  const TextAreaLayout& l = *e.layout;
  // Window px per design px: a 20 px rem gives 1.25. Fixed offsets are multiplied by it to keep
  // pace with sizes given in rems.
  const float s = window.rem_size() / 16.f;
  const std::string ctrl_k = ui::shortcut_label("\xE2\x8C\x98K");

  if (!*e.inline_edit) {
    // The hint gives way to a drag, to visible completions and to focus elsewhere. It also stays
    // hidden while the selection is exactly the one recorded in jumped_selection; moving either
    // end makes the pair differ and lets the hint appear.
    if (!has_selection(e) || e.dragging || (e.completion && e.completion->visible_count() > 0) ||
        !window.is_focused(e.focus_handle.id()) ||
        e.jumped_selection == std::pair(e.anchor, e.cursor))
      return std::nullopt;
    const BufferPos start = selection_start(e);
    // This comes after the cheaper tests, so the selected text is fetched only when the hint could
    // otherwise show.
    if (!editor::inline_edit::worth_a_hint(e.buffer.text_in_range(selection(e))))
      return std::nullopt;
    std::optional<gui::Point> at = line_point(e, start.line, start.column);
    if (!at) return std::nullopt;
    // The hint goes above the selection's first line when that leaves room. At the standard rem, a
    // start at y 100 puts the hint's bottom edge at 94, while a start at y 40 sends it below.
    const bool above = at->y > 60 * s;
    const OverlayPlacement placement =
        above ? OverlayPlacement{{at->x, at->y - 6 * s}, gui::Corner::BottomLeft, false}
              : OverlayPlacement{
                    {at->x, at->y + (l.line_height + 6) * s}, gui::Corner::TopLeft, true};
    return wrap(ui::popup::surface(8).child(selection_hint(ctrl_k, cx)), "selection-hint-enter",
                above ? 4.f : -4.f, placement);
  }

  const InlineEdit& edit = **e.inline_edit;
  const float top =
      static_cast<float>(edit.region_start.line) * l.line_height + l.bounds.top() - e.scroll_y;
  // Follows the text's left edge but stays at least 16 scaled px inside the text area.
  const float x = std::max(l.text_origin_x, l.bounds.left() + 16 * s);
  const bool above = top > 190 * s;
  const OverlayPlacement placement =
      above
          ? OverlayPlacement{{x, top - 8 * s}, gui::Corner::BottomLeft, false}
          : OverlayPlacement{
                {x, l.bounds.top() + l.line_height * static_cast<float>(edit.region_end.line + 1) -
                        e.scroll_y + 8 * s},
                gui::Corner::TopLeft,
                true};
  if (edit.detached) {
    return wrap(ui::popup::surface(8).child(inline_chip(edit, ctrl_k, cx)), "inline-chip-enter",
                above ? 4.f : -4.f, placement);
  }
  // The clamp works in design px and the result is scaled back. At a 20 px rem, a 1000 px area
  // gives 800 - 56 = 744, limited to 620, so the bar is 775 px wide.
  const float width = std::clamp(l.bounds.size.width / s - 56, 280.f, 620.f) * s;
  return wrap(prompt_bar(edit, width, cx), "inline-bar-enter", above ? 6.f : -6.f, placement);
}

}  // namespace editor
