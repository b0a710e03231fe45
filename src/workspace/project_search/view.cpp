/*
 * Draws the search panel from top to bottom: the query row, the replace row while any of it is
 * open, then a body that holds either the results or a message. Everything is rebuilt from the
 * shared search state on each render, and nothing here changes that state directly. Clicks go
 * through a weak handle to `toggle_replace_row` and `replace_all`, which do the work. The opening
 * of the replace row is not stored either: it is computed from the time of the last toggle.
 */
#include "workspace/project_search/view.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "gui/transition.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "workspace/facts.h"
#include "workspace/kit.h"
#include "workspace/project_search/replace.h"
#include "workspace/project_search/results.h"
#include "workspace/project_search/root.h"
#include "workspace/project_search/state.h"
#include "workspace/side_panel.h"

namespace workspace::project_search {

using gui::rems;
using ui::icon::IconName;

namespace {

// Also the divisor in `replace_row_amount`, so it must stay above zero.
constexpr float kReplaceRowSeconds = 0.17f;

gui::AnyElement query_row(const Orvane& ws, gui::Context<Orvane>& cx) {
  const SearchState& s = state(ws);
  return side_panel_bar()
      .gap(rems(0.5))
      .pl(rems(0.9375))
      .pr(rems(0.8125))
      .text_size(rems(0.75))
      .line_height(rems(1.125))
      .child(ui::icon::icon(IconName::search, 0.8125f, ui::uikit::opaque(ui::theme::placeholder)))
      .child(gui::div().flex_1().min_w(gui::px(0)).child(s.input))
      .child(
          style::hover_ground(gui::div()
                                  .id("search-replace-toggle")
                                  .size(rems(1.375))
                                  .flex_none()
                                  .flex()
                                  .items_center()
                                  .justify_center()
                                  .rounded(rems(0.3125))
                                  .cursor_pointer())
              // The query input keeps the keyboard focus.
              .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w,
                                                        gui::App&) { w.prevent_default(); })
              .on_click(
                  [weak = cx.weak_self()](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                    weak.update(app, [&](Orvane& o, gui::Context<Orvane>& ocx) {
                      // Besides flipping the row, this moves the keyboard: to the replace input on
                      // opening, back to the query input on closing.
                      toggle_replace_row(o, w, ocx);
                    });
                  })
              .child(ui::motion::disclosure_chevron("search-replace-chevron", s.replace_open, 0.75f,
                                                    ui::uikit::opaque(ui::theme::disclosure))));
}

// How far the replace row is open (0 to 1), easing over 0.17 s after its last toggle.
float replace_row_amount(bool open, std::optional<gui::Instant> toggled, gui::Instant now) {
  // Without a toggle so far there is nothing to animate, so `t` is 1 and the row rests fully open
  // or closed. Otherwise `t` is the share of the duration that has passed, 0.5 after 0.085 s, and
  // is capped at 1 from then on.
  const float elapsed = toggled ? std::chrono::duration<float>(now - *toggled).count() : 0;
  const float t = toggled ? std::min(1.0f, elapsed / kReplaceRowSeconds) : 1;
  const float a = gui::ease_out_quint(t);
  // Closing runs the same curve downwards, so it too moves fast first and settles slowly.
  return open ? a : 1 - a;
}

// "Replace all" acts only on a query that found something.
gui::AnyElement replace_all_button(bool enabled, gui::Context<Orvane>& cx) {
  gui::Div b = gui::div()
                   .id("search-replace-all")
                   .h(rems(1.5))
                   .px(rems(0.5))
                   .flex_none()
                   .flex()
                   .items_center()
                   .rounded(rems(0.375))
                   .text_size(rems(0.71875))
                   .font_weight(ui::theme::weight_medium)
                   .bg(gui::rgb(ui::theme::control))
                   .child("Replace all");
  // The disabled button returns before a click handler or a pointer cursor is attached. This does
  // not cover Enter in the replace input, which calls `replace_all` by its own subscription.
  if (!enabled) return std::move(b).text_color(gui::rgb(ui::theme::faint));
  return style::hover_control(
             std::move(b).text_color(gui::rgb(ui::theme::text_secondary)).cursor_pointer())
      .on_click([weak = cx.weak_self()](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
        weak.update(app, [&](Orvane& o, gui::Context<Orvane>& ocx) { replace_all(o, w, ocx); });
      });
}

std::optional<gui::AnyElement> replace_row(const Orvane& ws, gui::Context<Orvane>& cx) {
  const SearchState& s = state(ws);
  const float a = replace_row_amount(s.replace_open, s.replace_toggled_at, cx.now());
  // A fully closed row is left out altogether, so neither its border nor its input takes part in
  // the layout.
  if (a <= 0) return std::nullopt;
  const bool can_replace = !s.query.empty() && !s.results.empty();
  // The full height is 36 px at 16 px per rem, or 2.25 rem: 35 px of content (2.1875 rem) and the
  // 1 px border. Halfway, at `a` = 0.5, it is 1.125 rem. The inner row keeps its full height and
  // is clipped, so its content is uncovered and not squeezed.
  return gui::AnyElement(
      gui::div()
          .flex_none()
          .h(rems(36 * a / 16))
          .overflow_hidden()
          .opacity(a)
          .border_b(gui::px(1))
          .border_color(gui::rgb(ui::theme::border))
          .child(gui::div()
                     .h(rems(2.1875))
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(rems(0.5))
                     .pl(rems(0.9375))
                     .pr(rems(0.5))
                     .text_size(rems(0.75))
                     .line_height(rems(1.125))
                     .child(ui::icon::icon(IconName::refresh, 0.75f,
                                           ui::uikit::opaque(ui::theme::placeholder)))
                     .child(gui::div().flex_1().min_w(gui::px(0)).child(s.replace_input))
                     .child(replace_all_button(can_replace, cx))));
}

// The order of the checks decides what is shown. Results come before the searching message, so the
// previous list stays visible while a new walk runs. "No results" comes last, so it is not claimed
// before the walk has ended.
gui::AnyElement search_body(const Orvane& ws, gui::Context<Orvane>& cx) {
  if (!active(ws)) return empty_state("Open a folder to search its files", std::nullopt);
  const SearchState& s = state(ws);
  if (s.query.empty()) return empty_state("Search across every file in this project", std::nullopt);
  if (!s.results.empty()) return render_search_results(ws, cx);
  if (s.searching) return muted_text("Searching…");
  gui::Div body =
      gui::div().flex().flex_col().child(muted_label("No results for \u201c" + s.query + "\u201d"));
  // With results the notes are rows of the list; without any they are added here, so that an empty
  // answer still tells which files were not searched. The temporary vector lives until the loop
  // ends, so its strings can be moved out.
  for (std::string& note : coverage_notes(s.coverage)) body.child(muted_label(std::move(note)));
  return body;
}

}  // namespace

gui::AnyElement render_search_view(const Orvane& ws, gui::Context<Orvane>& cx) {
  gui::Div view = gui::div().size_full().flex().flex_col().child(query_row(ws, cx));
  // `replace_row` gives no element at rest when closed, and the body then follows the query row
  // directly.
  if (auto row = replace_row(ws, cx)) view.child(std::move(*row));
  return std::move(view).child(search_body(ws, cx));
}

}  // namespace workspace::project_search
