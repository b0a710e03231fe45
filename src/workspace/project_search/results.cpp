/*
 * Turns the matches of a search into a flat list of rows and draws those rows on demand.
 * `search_rows` lays the rows out, and `SearchResultsList::reset` stores them and gives their
 * number to the list state. `render_search_results` hands the list a callback, which asks
 * `render_row` for one row by its index. A row holds no text, just an index into the results or
 * the notes, so `reset` has to run after each change of the results or the coverage. A click on a
 * match opens its file at that match.
 */
#include "workspace/project_search/results.h"

#include <string>

#include "editor/file_path.h"
#include "ui/file_icons.h"
#include "ui/theme.h"
#include "workspace/caption_buttons.h"
#include "workspace/kit.h"
#include "workspace/opening.h"
#include "workspace/project_search/state.h"

namespace workspace::project_search {

using gui::rems;
using Cx = gui::Context<Orvane>;

namespace {

// 20000 as "20,000".
std::string grouped_digits(size_t n) {
  std::string digits = std::to_string(n);
  // Commas go in from the right, so the positions still to come keep their offsets: 1234567
  // becomes "1234,567" at 7, then "1,234,567" at 4. Stopping at 3 avoids a leading comma and an
  // unsigned wrap below zero.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

gui::AnyElement result_file_row(const SearchMatch& m) {
  gui::Div row = gui::div()
                     .h(rems(1.5))
                     .mx(rems(0.375))
                     .mt(rems(0.25))
                     .px(rems(0.5))
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(rems(0.375))
                     .text_size(rems(0.75))
                     .font_weight(ui::theme::weight_medium)
                     .text_color(gui::rgb(ui::theme::text_secondary));
  if (auto icon = ui::file_icons::file_icon(m.label)) row.child(std::move(*icon));
  return std::move(row).child(truncated_label(m.label, 1.125f));
}

// `i` is the match's index in the results, which keeps the element id distinct for each row. The
// line is stored from zero, so 1 is added for display. The click handler copies path, line and
// column, since `m` belongs to a vector that the next search replaces.
gui::AnyElement result_row(const SearchMatch& m, size_t i, size_t query_length,
                           gui::WeakEntity<Orvane> weak) {
  return style::hover_ground_bright_text(gui::div()
                                             .id(gui::ElementId("hit", int64_t(i)))
                                             .h(rems(1.375))
                                             .mx(rems(0.375))
                                             .pl(rems(1.6875))
                                             .pr(rems(0.5))
                                             .flex()
                                             .flex_row()
                                             .items_center()
                                             .gap(rems(0.5))
                                             .rounded(rems(0.3125))
                                             .text_size(rems(0.75))
                                             .text_color(gui::rgb(ui::theme::result_file))
                                             .cursor_pointer())
      .child(truncated_label(m.preview, 1.125f))
      .child(gui::div()
                 .flex_none()
                 .text_size(rems(0.6875))
                 .text_color(gui::rgb(ui::theme::faint))
                 .child(std::to_string(m.line + 1)))
      .on_click([weak = std::move(weak), path = m.path, line = m.line, column = m.column,
                 query_length](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
        weak.update(app, [&](Orvane& o, Cx& ocx) {
          open_path_event(o, path, line, column, query_length, w, ocx);
        });
      });
}

// Row `ix` of the list; the last one keeps the list's bottom padding below it.
gui::AnyElement render_row(const Orvane& ws, size_t ix, const gui::WeakEntity<Orvane>& weak) {
  const SearchState& s = state(ws);
  const std::vector<SearchRow>& rows = s.list.rows;
  if (ix >= rows.size()) return {};
  const SearchRow row = rows[ix];
  // A note's index counts notes, not results, so it is checked in its own case below. The count
  // row carries index 0, so with no results it draws nothing.
  if (row.kind != SearchRow::Kind::Note && row.match >= s.results.size()) return {};
  gui::Div item = gui::div().flex_none().flex().flex_col();
  if (ix + 1 == rows.size()) item.pb(rems(0.5));
  switch (row.kind) {
    case SearchRow::Kind::Count:
      return std::move(item).child(muted_label(result_count_text(s.results.size())));
    case SearchRow::Kind::Note: {
      // The same function gave `reset` its number of notes, so the indices agree as long as the
      // coverage is the one the rows were built from.
      std::vector<std::string> notes = coverage_notes(s.coverage);
      if (row.match >= notes.size()) return {};
      return std::move(item).child(muted_label(std::move(notes[row.match])));
    }
    case SearchRow::Kind::File:
      return std::move(item).child(result_file_row(s.results[row.match]));
    case SearchRow::Kind::Match:
      break;
  }
  return std::move(item).child(result_row(s.results[row.match], row.match, s.query.size(), weak));
}

}  // namespace

// Two matches in a.cpp and one in b.cpp with one note give seven rows: Count 0, Note 0, File 0,
// Match 0, Match 1, File 2, Match 2.
std::vector<SearchRow> search_rows(const std::vector<SearchMatch>& results, size_t notes) {
  std::vector<SearchRow> rows{{SearchRow::Kind::Count, 0}};
  for (size_t i = 0; i < notes; ++i) rows.push_back({SearchRow::Kind::Note, i});
  for (size_t i = 0; i < results.size(); ++i) {
    // Compares with the previous match alone, so a file whose matches were not adjacent would get
    // a second header.
    if (i == 0 || !editor::same_file_path(results[i].path, results[i - 1].path))
      rows.push_back({SearchRow::Kind::File, i});
    rows.push_back({SearchRow::Kind::Match, i});
  }
  return rows;
}

void SearchResultsList::reset(const std::vector<SearchMatch>& results,
                              const WalkCoverage& coverage) {
  rows = search_rows(results, coverage_notes(coverage).size());
  list.reset(rows.size());
}

std::string result_count_text(std::size_t n) {
  // The walk ends as soon as it is full and does not look for more, so exactly 500 matches also
  // read as "500+".
  if (n >= 500) return "500+ results";
  return std::to_string(n) + (n == 1 ? " result" : " results");
}

std::vector<std::string> coverage_notes(const WalkCoverage& coverage) {
  std::vector<std::string> notes;
  if (coverage.stopped_at_file_limit)
    notes.push_back("Searched the first " + grouped_digits(kMaxWalkedFiles) + " files");
  // The shift turns bytes into whole units of 1,048,576, so a limit of 2,097,152 bytes reads as 2.
  if (const size_t n = coverage.too_large_files; n > 0)
    notes.push_back(grouped_digits(n) + (n == 1 ? " file" : " files") + " over " +
                    std::to_string(kMaxSearchedFileBytes >> 20) + " MB " +
                    (n == 1 ? "was" : "were") + " not searched");
  return notes;
}

gui::AnyElement render_search_results(const Orvane& ws, Cx& cx) {
  // The callback outlives this call, so it holds a weak handle instead of `ws` and reads the
  // current state for each row; once the view is gone it returns an empty element.
  auto render = [weak = cx.weak_self()](size_t ix, gui::Window&, gui::App& app) -> gui::AnyElement {
    auto strong = weak.upgrade();
    if (!strong) return {};
    return render_row(strong->read(app), ix, weak);
  };
  return gui::list("search-results", state(ws).list.list, std::move(render))
      .flex_1()
      .min_h(gui::px(0));
}

}  // namespace workspace::project_search
