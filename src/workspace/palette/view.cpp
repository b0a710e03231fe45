/*
 * Draws the open palette as a backdrop holding a card with the query, the rows and the key hints,
 * and turns input on it into calls to the root-view operations. A draw starts in palette_overlay,
 * which first settles the scroll offset against the window's height, then places the sliding
 * highlight and builds the rows from that same offset. The state it shares with those operations
 * is the palette held in the root's state: drawing adjusts only its scroll, while listeners reach
 * it later through weak handles and check it again where they use it directly. A palette that is
 * closing is still drawn, but without its key actions and its press-outside listener.
 */
#include "workspace/palette/view.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "actions/git_commands.h"
#include "actions/palette_commands.h"
#include "gui/app.h"
#include "gui/entity_actions.h"
#include "gui/transition.h"
#include "gui/window.h"
#include "ui/file_icons.h"
#include "ui/icon.h"
#include "ui/popup.h"
#include "ui/shortcut_label.h"
#include "ui/theme.h"
#include "workspace/palette/palette.h"
#include "workspace/palette/root.h"

namespace workspace::palette {

namespace {

using Cx = gui::Context<Orvane>;
using gui::px;
using gui::rems;
using ui::icon::IconName;

// Row height in pixels at a rem of 16, the same height as the 1.875 rem given to rows and
// highlight (1.875 * 16 = 30). Changing one without the other makes the highlight drift away from
// its row, further with each row down.
constexpr float kRowPx = 30;

// Picks the icon by the row's kind. Kinds not tested by name fall through to a lookup on the
// label, and an empty div stands in when that finds nothing.
gui::AnyElement row_icon(const PaletteRow& row) {
  const auto interface_icon = [](IconName name) -> gui::AnyElement {
    return ui::icon::icon(name, 0.75f, ui::uikit::opaque(ui::theme::muted));
  };
  return std::visit(
      [&](const auto& kind) -> gui::AnyElement {
        using K = std::decay_t<decltype(kind)>;
        // The visitor receives a const reference, so K has to be the decayed type for these
        // comparisons to match.
        if constexpr (std::is_same_v<K, palette_row::Command>) return interface_icon(IconName::zap);
        if constexpr (std::is_same_v<K, palette_row::GoToLine>)
          return interface_icon(IconName::arrow_down);
        if constexpr (std::is_same_v<K, palette_row::Branch>)
          return interface_icon(IconName::git_branch);
        if constexpr (std::is_same_v<K, palette_row::NewBranch>)
          return interface_icon(IconName::plus);
        if (auto file = ui::file_icons::file_icon(row.label.view())) return std::move(*file);
        return gui::AnyElement(gui::div());
      },
      row.kind);
}

// Only file and location rows can lack an icon. Asking first lets the row leave the icon out
// altogether, since even an empty div would cost the row's 0.5625 rem gap before the label.
bool has_icon(const PaletteRow& row) {
  const bool file_like = std::holds_alternative<palette_row::File>(row.kind) ||
                         std::holds_alternative<palette_row::Location>(row.kind);
  return !file_like || ui::file_icons::file_icon_source(row.label.view()).has_value();
}

// Gives the key label for a command row and nothing for the other kinds. A command row holds an
// index into the files source's command list, so the lookup needs that source and an index within
// it.
std::optional<std::string> command_shortcut(const Orvane& o, const PaletteRow& row,
                                            const gui::App& app) {
  const auto* c = std::get_if<palette_row::Command>(&row.kind);
  const RootState& kept = state(o);
  const FilesSource* files = kept.palette ? kept.palette->files_source() : nullptr;
  if (!c || !files || c->index >= files->commands.size()) return std::nullopt;
  // Parsed once and kept for later calls. Shortcuts are looked up for this context, not for the
  // palette's own key context.
  static const std::vector<gui::KeyContext> kContext{gui::KeyContext::parse("Workspace Editor")};
  // Without the kept shortcut table the keymap is searched directly; with it, the table is asked
  // by command index.
  if (!kept.palette_shortcuts)
    return palette::action_shortcut(app.keymap(), *files->commands[c->index].action, kContext);
  return kept.palette_shortcuts->of(c->index, *files->commands[c->index].action, app.keymap(),
                                    kContext);
}

// The rows the list shows: 12, fewer in a window too short for them at its zoom.
size_t shown_rows(const gui::Window& window) {
  return palette::rows_that_fit(window.viewport_size().height, window.rem_size());
}

// The list shows the rows the window has room for, the selected one among them.
void fit_palette_list(PaletteState& s, const gui::Window& window) {
  // With 12 rows shown, scroll 0 and row 15 selected, scroll becomes 15 + 1 - 12 = 4, which puts
  // the selection on the last visible line. Comparing by addition avoids unsigned subtraction,
  // which would wrap for small values.
  const size_t shown = shown_rows(window);
  if (s.selected >= s.scroll + shown) s.scroll = s.selected + 1 - shown;
  // The last offset that still fills the list: 20 rows with 12 shown give 8, and a list that fits
  // whole gives 0. The clamp matters when the rows become fewer or the window grows.
  const size_t last = s.rows.size() > shown ? s.rows.size() - shown : 0;
  s.scroll = std::min(s.scroll, last);
}

// Builds the visible part of the list; `slide_row` is the highlight's place counted from the first
// visible row, fractional during a slide. The wheel listener keeps the row counts of this draw and
// stops the event from travelling further.
gui::AnyElement palette_list(Orvane& o, float slide_row, gui::Window& window, Cx& cx) {
  const PaletteState& s = *state(o).palette;
  auto list = gui::div()
                  .id("palette-list")
                  .relative()
                  .p(rems(0.3125f))
                  .flex()
                  .flex_col()
                  .on_scroll_wheel(
                      [weak = cx.weak_self(), rows = s.rows.size(), shown = shown_rows(window)](
                          const gui::ScrollWheelEvent& e, gui::Window& w, gui::App& app) {
                        w.stop_propagation();
                        weak.update(app, [&](Orvane& self, Cx& cx) {
                          scroll_palette(self, e.delta, rows, w.rem_size(), cx, shown);
                        });
                      });
  // With no rows there is nothing to highlight, so a single line of text of row height takes their
  // place, its wording chosen from the state and the query.
  if (s.rows.empty()) {
    const std::string text(s.input.read(cx.app()).text().view());
    return std::move(list).child(gui::div()
                                     .h(rems(1.875f))
                                     .px(rems(0.625f))
                                     .flex()
                                     .items_center()
                                     .text_size(rems(0.75f))
                                     .text_color(gui::rgb(ui::theme::faint))
                                     .child(std::string(palette::empty_text(s, text))));
  }
  // Added before the rows so that it is painted beneath their text, and absolute so that it takes
  // no space in the column. The 5 is the list's padding: at `slide_row` 2 the top is (2 * 30 + 5)
  // / 16 = 4.0625 rem, or 65 px at a rem of 16.
  list.child(gui::div()
                 .absolute()
                 .left(px(5))
                 .right(px(5))
                 .top(rems((slide_row * kRowPx + 5) / 16))
                 .h(rems(1.875f))
                 .rounded(rems(0.375f))
                 .bg(gui::rgb(ui::theme::selected)));
  // Rows are built only for the visible range but carry their index in the whole list, which is
  // what their element ids and click listeners use.
  const size_t end = std::min(s.rows.size(), s.scroll + shown_rows(window));
  for (size_t i = s.scroll; i < end; ++i) list.child(palette_row_element(o, i, window, cx));
  return list;
}

}  // namespace

// While `closing` is empty the fade has no closing time and only the opening part applies.
gui::LayerFade overlay_fade(gui::Instant opened, std::optional<gui::Instant> closing,
                            gui::Point slide) {
  gui::LayerFade fade{opened, palette::kOpenTime, gui::ease_out_quint, slide};
  fade.closed = closing;
  fade.out = palette::kCloseTime;
  fade.slide_out = true;
  return fade;
}

// A slide's eased progress, none once it has run.
std::optional<float> slide_progress(gui::Instant started, gui::Instant now, bool& animating) {
  // `animating` is only ever raised here, never cleared, so one flag can gather several slides.
  // The caller has to start it at false.
  const float t = gui::progress(started, palette::kSlideTime, now);
  if (t >= 1) return std::nullopt;
  animating = true;
  return gui::ease_out_quint(t);
}

// The spacer is a flexible empty div that takes up the free width, which moves the last hint to
// the right. With a single hint it comes before that one.
gui::AnyElement hint_footer(std::vector<std::string> hints, bool with_spacer_before_last) {
  auto bar = gui::div()
                 .h(rems(1.75f))
                 .px(rems(0.875f))
                 .flex()
                 .flex_row()
                 .items_center()
                 .gap(rems(0.875f))
                 .border_t(px(1))
                 .border_color(ui::theme::wash)
                 .text_size(rems(0.65625f))
                 .text_color(gui::rgb(ui::theme::faint));
  for (size_t i = 0; i < hints.size(); ++i) {
    if (with_spacer_before_last && i + 1 == hints.size()) bar.child(gui::div().flex_1());
    bar.child(gui::div().whitespace_nowrap().child(std::move(hints[i])));
  }
  return bar;
}

// Requires an open palette and an `index` within its rows; neither is checked here. The selected
// row gets only a brighter text colour, because its background is the separate highlight drawn by
// palette_list.
gui::AnyElement palette_row_element(const Orvane& o, size_t index, gui::Window&, Cx& cx) {
  const PaletteState& s = *state(o).palette;
  const PaletteRow& row = s.rows[index];
  const bool selected = index == s.selected;
  const gui::Hsla colour = gui::rgb(selected ? ui::theme::text : ui::theme::text_secondary);
  // Matched parts of the label stand out by colour and weight. On the selected row the colour is
  // already the same, so the weight alone marks them.
  std::vector<gui::StyledText::Highlight> highlights;
  for (const LabelRange& r : row.ranges) {
    gui::TextStyleRefinement style;
    style.color = gui::rgb(ui::theme::text);
    style.font_weight = 530;
    highlights.push_back({r.start, r.end, style});
  }
  auto el = gui::div()
                .id(gui::ElementId("palette-row", static_cast<int64_t>(index)))
                .flex()
                .flex_row()
                .items_center()
                .flex_shrink_0()
                .h(rems(1.875f))
                .px(rems(0.625f))
                .gap(rems(0.5625f))
                .rounded(rems(0.375f))
                .cursor_pointer()
                .text_size(rems(0.78125f))
                .text_color(colour)
                // File names and paths read in file order, whatever script they start with.
                .text_ltr()
                .on_click([weak = cx.weak_self(), index](const gui::ClickEvent&, gui::Window& w,
                                                         gui::App& app) {
                  // The click arrives after the draw that captured `index`, so the palette may be
                  // gone, closing or shorter by then. The selection is set first because
                  // confirm_palette acts on the chosen row.
                  weak.update(app, [&](Orvane& self, Cx& cx) {
                    auto& palette = state(self).palette;
                    if (!palette || palette->closing() || index >= palette->rows.size()) return;
                    palette->selected = index;
                    confirm_palette(self, w, cx);
                  });
                });
  // A hover wash on the selected row would be painted over the sliding highlight beneath it.
  if (!selected) el.hover([](gui::StyleRefinement& st) { st.bg(ui::theme::wash_faint); });
  if (has_icon(row)) el.child(row_icon(row));
  // The zero minimum width lets the label shrink below its text's width and be truncated, which
  // leaves room for the detail and the shortcut, neither of which shrinks.
  el.child(gui::div().flex_1().min_w(px(0)).overflow_hidden().truncate().child(
      gui::StyledText(row.label).with_highlights(std::move(highlights))));
  if (!row.detail.empty_text())
    el.child(gui::div()
                 .flex_none()
                 .max_w(rems(13.75f))
                 .overflow_hidden()
                 .truncate()
                 .text_size(rems(0.6875f))
                 .text_color(gui::rgb(ui::theme::faint))
                 .child(row.detail));
  if (auto shortcut = command_shortcut(o, row, cx.app()))
    el.child(gui::div()
                 .flex_none()
                 .text_size(rems(0.6875f))
                 .text_color(gui::rgb(ui::theme::muted))
                 .child(std::move(*shortcut)));
  return el;
}

std::optional<gui::AnyElement> palette_overlay(Orvane& o, gui::Window& window, Cx& cx) {
  auto& palette = state(o).palette;
  if (!palette) return std::nullopt;
  // Has to come before anything reads the scroll: the highlight's row and the visible range are
  // both measured from it.
  fit_palette_list(*palette, window);
  const PaletteState& s = *palette;
  const gui::Instant now = cx.now();
  bool animating = false;
  // Both values are converted before subtracting because an unsigned difference would wrap when
  // the selection lies above the first visible row. The clamp then holds the highlight at row 0.
  const float target = static_cast<float>(s.selected) - static_cast<float>(s.scroll);
  float row_at = std::max(target, 0.f);
  if (s.selection_anim) {
    if (auto p = slide_progress(s.selection_anim->started, now, animating)) {
      // `from_row` counts from the top of the whole list, so the scroll is taken off to match the
      // target. From row 3 to row 4 with scroll 0, an eased progress of 0.5 gives 3 + 0.5 * (4 -
      // 3) = 3.5.
      const float from = s.selection_anim->from_row - static_cast<float>(s.scroll);
      row_at = from + *p * (row_at - from);
    }
  }
  // Each frame of a slide asks for the next, and the requests end by themselves once the slide has
  // run.
  if (animating) window.request_animation_frame();
  const std::string text(s.input.read(cx.app()).text().view());
  const bool branch_mode = s.in_branch_mode();
  // Branch mode takes precedence over the text, so a query starting with '>' shows the command
  // icon only outside it.
  const IconName mode_icon = branch_mode                         ? IconName::git_branch
                             : (!text.empty() && text[0] == '>') ? IconName::zap
                                                                 : IconName::search;
  const bool closing = s.closing();
  const auto weak = cx.weak_self();

  auto header =
      gui::div()
          .h(rems(2.625f))
          .px(rems(0.875f))
          .flex()
          .flex_row()
          .items_center()
          .gap(rems(0.5625f))
          .border_b(px(1))
          .border_color(ui::theme::wash)
          .text_size(rems(0.84375f))
          .line_height(rems(1.25f))
          .child(ui::icon::icon(mode_icon, 0.8125f, ui::uikit::opaque(ui::theme::placeholder)))
          .child(gui::div().flex_1().min_w(px(0)).child(s.input));
  std::vector<std::string> hints{"\u2191\u2193 choose"};
  if (branch_mode) {
    hints.insert(hints.end(), {"\u21B5 switch", ui::shortcut_label("\u2318\u232B delete"),
                               "type a new name to create a branch"});
  } else {
    hints.insert(hints.end(), {"\u21B5 open", "> commands", ": line"});
  }
  // A press inside the card stops here, otherwise it would reach the backdrop's listener and close
  // the palette. Branch mode adds a second name to the key context, so bindings can apply to that
  // mode alone.
  auto card =
      ui::popup::surface(12)
          .id("palette")
          .w(rems(35))
          // A window narrower than the panel (small, or zoomed in) keeps it whole inside.
          .max_w(gui::relative(1))
          .whitespace_nowrap()
          .text_ellipsis()
          .key_context(branch_mode ? "Palette BranchMode" : "Palette")
          .flex()
          .flex_col()
          .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w,
                                                    gui::App&) { w.stop_propagation(); })
          .child(std::move(header))
          .child(palette_list(o, row_at, window, cx))
          .child(hint_footer(std::move(hints), false));
  // During the closing fade the card stays on screen, but its keys must no longer move the
  // selection, delete a branch or start another close.
  if (!closing) {
    using gui::on;
    on<::palette::PaletteUp>(card, weak, [](Orvane& self, gui::Window&, Cx& cx) {
      move_palette_selection(self, -1, cx);
    });
    on<::palette::PaletteDown>(card, weak, [](Orvane& self, gui::Window&, Cx& cx) {
      move_palette_selection(self, 1, cx);
    });
    on<::palette::ClosePalette>(
        card, weak, [](Orvane& self, gui::Window& w, Cx& cx) { close_palette(self, w, cx); });
    on<::palette::DeleteBranch>(card, weak, [](Orvane& self, gui::Window& w, Cx& cx) {
      confirm_delete_branch(self, w, cx);
    });
  }
  // Covers the window and blocks the mouse from what lies beneath, during the closing fade too.
  // The fade sits on a wrapper around the card, so the backdrop itself does not move. Its offset
  // is 6 px upwards at a rem of 16 and grows with the zoom, to 12 px at 32.
  auto backdrop = gui::div()
                      .id("palette-backdrop")
                      .absolute()
                      .inset(px(0))
                      .flex()
                      .flex_col()
                      .items_center()
                      .pt(rems(4))
                      .px(rems(0.75))
                      .occlude()
                      .child(gui::div()
                                 .max_w(gui::relative(1))
                                 .fade(overlay_fade(s.opened_at, s.closing_since,
                                                    {0, -6 * window.rem_size() / 16}))
                                 .child(std::move(card)));
  if (!closing) {
    backdrop.on_mouse_down(
        gui::MouseButton::Left, [weak](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
          weak.update(app, [&](Orvane& self, Cx& cx) { close_palette(self, w, cx); });
        });
  }
  return gui::AnyElement(std::move(backdrop));
}

// Registers the actions that open the palette on the dispatch tree it is given, apart from those
// on the card, so they do not depend on a palette being drawn.
void on_palette_actions(gui::DispatchTree& tree, const gui::WeakEntity<Orvane>& ws) {
  using gui::on;
  on<::palette::OpenFiles>(tree, ws,
                           [](Orvane& o, gui::Window& w, Cx& cx) { open_palette(o, "", w, cx); });
  on<::palette::OpenCommands>(
      tree, ws, [](Orvane& o, gui::Window& w, Cx& cx) { open_palette(o, ">", w, cx); });
  on<::palette::GoToLine>(tree, ws,
                          [](Orvane& o, gui::Window& w, Cx& cx) { open_go_to_line(o, w, cx); });
  // Both branch actions open the same picker. Without a start reference it is not limited to
  // creating, so it can switch to a branch as well as make one from a typed name.
  const auto branches = [](Orvane& o, gui::Window& w, Cx& cx) {
    open_branch_palette(o, std::nullopt, w, cx);
  };
  on<::git::SwitchBranch>(tree, ws, branches);
  on<::git::NewBranch>(tree, ws, branches);
}

}  // namespace workspace::palette
