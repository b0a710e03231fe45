// The workspace's answers to the events of its editors, of the side panel's search and
// replace inputs, of the zoom slider and of the wheel over the palette list.
#include <algorithm>
#include <cmath>

#include "workspace/orvane.h"
#include "workspace/project_replace.h"

namespace workspace {

namespace {

// Merges several lambdas into one visitor: each base brings its own call operator, and overload
// resolution picks the one that takes the event at hand.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// The handlers keep the window's id, not a reference, and look it up on each event, so a submit
// that arrives after the window closed does nothing. Submitting the search opens the first result;
// submitting the replacement runs it for all of them.
void Orvane::watch_search_inputs(gui::Window& window, gui::Context<Orvane>& cx) {
  using ui::text_input::SubmitEvent;
  subscriptions.push_back(cx.observe(
      search_input,
      [](Orvane& self, auto, gui::Context<Orvane>& cx) { self.on_search_query_changed(cx); }));
  subscriptions.push_back(cx.subscribe<SubmitEvent>(
      search_input,
      [id = window.id()](Orvane& self, auto, const SubmitEvent&, gui::Context<Orvane>& cx) {
        if (gui::Window* w = cx.app().window(id)) self.open_search_result(0, *w, cx);
      }));
  subscriptions.push_back(cx.subscribe<SubmitEvent>(
      replace_input,
      [id = window.id()](Orvane& self, auto, const SubmitEvent&, gui::Context<Orvane>& cx) {
        if (gui::Window* w = cx.app().window(id)) project_replace::replace_all(self, *w, cx);
      }));
}

void Orvane::toggle_replace_row(gui::Window& window, gui::Context<Orvane>& cx) {
  // Opening sends the focus to the replace input and closing sends it back to the search input, so
  // typing doesn't go on into a closed row.
  replace_open = !replace_open;
  replace_toggled_at = cx.now();
  (replace_open ? replace_input : search_input).read(cx.app()).focus_handle().focus(window);
  cx.notify();
}

void Orvane::zoom_slider_changed(double value, gui::Window& window, gui::Context<Orvane>& cx) {
  // NaN has to go first, since clamp would let it through and casting it to an integer is
  // undefined. The fraction is cut, not rounded: 109.9 gives 109. The clamp runs on the double,
  // before the cast, so a huge value can't overflow int32_t.
  const double whole = std::isnan(value) ? 0.0 : std::trunc(value);
  // A resize under way measured the pointer at the old zoom; it ends unsaved.
  dock_resize.reset();
  set_zoom(static_cast<int32_t>(std::clamp<double>(whole, kMinZoom, kMaxZoom)), window);
  cx.notify();
}

size_t Orvane::palette_first_row(size_t first, const gui::ScrollDelta& delta, size_t rows,
                                 float rem_size) {
  // With 40 rows the last allowed first row is 40 - 12 = 28, and with 12 rows or fewer it is 0. At
  // a rem size of 16 a row is 30 px high, so a pixel delta of 60 is 2 steps and takes first from 5
  // to 3; a line delta of -3 takes it from 5 to 8. The sum is signed so that scrolling above the
  // top gives 0 and doesn't wrap.
  constexpr int64_t kShownRows = 12;
  const float row_height = 30.0f * rem_size / 16.0f;
  const float moved =
      delta.kind == gui::ScrollDelta::Pixels ? delta.value.y / row_height : delta.value.y;
  const auto steps = static_cast<int64_t>(std::round(moved));
  const int64_t last = std::max<int64_t>(static_cast<int64_t>(rows) - kShownRows, 0);
  return static_cast<size_t>(std::clamp<int64_t>(static_cast<int64_t>(first) - steps, 0, last));
}

void Orvane::scroll_palette(const gui::ScrollDelta& delta, size_t rows, float rem_size,
                            gui::Context<Orvane>& cx) {
  if (!palette) return;
  const size_t first = palette_first_row(palette->scroll, delta, rows, rem_size);
  // At either end of the list, or for a move under half a row, nothing changes and no repaint is
  // asked for.
  if (first == palette->scroll) return;
  palette->scroll = first;
  cx.notify();
}

void Orvane::on_editor_event(const Tab& editor, const editor::EditorEvent& event,
                             gui::Window* window, gui::Context<Orvane>& cx) {
  using E = editor::EditorEvent;
  // Each kind of event needs its own handler here, or the visit doesn't compile. The window may be
  // null: what needs one is then skipped, while a list of locations is still stored.
  std::visit(Overloaded{
                 [&](const E::Saved&) { refresh_git_for_editor(editor, cx); },
                 [&](const E::PathChanged&) {
                   if (window) ensure_language_server(editor, *window, cx);
                 },
                 [&](const E::ServerNeeded&) { restart_language_server(editor, cx); },
                 [&](const E::OfferFormatterInstall& offer) {
                   offer_formatter_install(offer.offer, editor, cx);
                 },
                 [&](const E::ApplyFileEdits& edits) {
                   if (window) apply_file_edits(edits.files, *window, cx, editor);
                 },
                 [&](const E::OpenLocation& open) {
                   if (window) open_location(open.location, *window, cx);
                 },
                 // Lists of places are kept for the palette.
                 [&](const E::ShowLocations& list) {
                   location_list = LocationList{list.title, list.locations};
                   if (window) set_palette_items(list.title, list.locations, *window, cx);
                   cx.notify();
                 },
             },
             event.value);
}

}  // namespace workspace
