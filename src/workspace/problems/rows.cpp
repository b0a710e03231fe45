// The Problems tab's rows: one foldable section per file with a row per diagnostic,
// each with its message, related places, source line and position.
#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "editor/facts.h"
#include "editor/file_path.h"
#include "editor/language.h"
#include "editor/operations.h"
#include "settings/fonts.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "ui/file_icons.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/uikit.h"
#include "workspace/facts.h"
#include "workspace/kit.h"
#include "workspace/on_root.h"
#include "workspace/opening.h"
#include "workspace/problems/fix.h"
#include "workspace/problems/list.h"
#include "workspace/problems/state.h"
#include "workspace/project.h"

namespace workspace::problems {

namespace fs = std::filesystem;
using gui::px;
using gui::rems;
using gui::rgb;
using ui::icon::IconName;
using Cx = gui::Context<Orvane>;

namespace {

// Looks through the tabs of every project, not just the active one, and takes the first editor
// whose file matches, so snippets follow unsaved text. The buffer pointer is borrowed: a kept
// LineSource holds good only while that tab lives, which is why layout_of measures again as soon
// as the set of tabs differs.
LineSource source_of(const Orvane& ws, const fs::path& path, const gui::App& app) {
  for (const Project& p : projects(ws))
    for (const Tab& tab : p.tabs) {
      const editor::Editor& e = tab.read(app);
      const std::optional<fs::path>& file = editor::path_of(e);
      if (file && editor::same_file_path(*file, path)) return {&editor::buffer_of(e), nullptr};
    }
  // cached_line is called only to fill the cache entry. at() throws on a missing key, so this
  // counts on an entry being left even for a file that could not be read; LineSource::line copes
  // with a null pointer there.
  auto& cache = state(ws).problem_lines;
  (void)cached_line(cache, path, 0);
  return {nullptr, cache.at(path)};
}

// Tells, without building any element, whether snippet() will draw a box. The two have to agree:
// measure turns this answer into the row's height, and a mismatch would shift the lines below it.
bool has_snippet(const LineSource& source, const lsp::Diagnostic& d) {
  auto line = source.line(d.range.start.line);
  return line && !text::is_blank(*line);
}

// A file is open unless its path is in the set, so files that gain their first problem start
// unfolded.
bool folded(const Orvane& ws, const ProblemGroup& group) {
  return state(ws).collapsed_problem_files.count(group.path) > 0;
}

// Gives nothing when the diagnostic's line lies past the end of the text, as it can after lines
// were deleted, or when snippet_parts finds nothing to show. The strings are copies, so the
// element does not depend on the source afterwards.
std::optional<gui::AnyElement> snippet(const LineSource& source, const lsp::Diagnostic& d) {
  auto line = source.line(d.range.start.line);
  if (!line) return std::nullopt;
  auto parts = snippet_parts(*line, d.range);
  if (!parts) return std::nullopt;
  const uint32_t color = severity_look(d.severity).color;
  gui::Div box = gui::div()
                     .flex()
                     .flex_row()
                     .mt(rems(0.1875))
                     .py(rems(0.25))
                     .px(rems(0.5))
                     .rounded(rems(0.3125))
                     .bg(rgb(ui::theme::inset))
                     .overflow_hidden()
                     .whitespace_nowrap()
                     .font_family(settings::code_font())
                     .text_size(rems(0.71875))
                     .line_height(rems(1.0625))
                     .text_color(rgb(ui::theme::text_dim));
  box.child(gui::div()
                .flex_none()
                .w(rems(2.25))
                .pr(rems(0.625))
                .text_right()
                .text_color(rgb(ui::theme::faint))
                .child(std::to_string(d.range.start.line + 1)));
  box.child(gui::div().flex_none().child(std::move(parts->before)));
  // An empty range gets no box at all, otherwise its bottom border would be added around no text.
  if (!parts->marked.empty())
    box.child(gui::div()
                  .flex_none()
                  .text_color(rgb(ui::theme::text))
                  .bg(rgb(color).with_alpha(0.16f))
                  .rounded(rems(0.125))
                  .border_b(px(1))
                  .border_color(rgb(color))
                  .child(std::move(parts->marked)));
  box.child(gui::div().flex_none().child(std::move(parts->after)));
  return gui::AnyElement(std::move(box));
}

// Builds one entry per related place. Its id joins the row's id and the entry's index, as in
// "problem-src/a.c-3-related-0", which keeps it distinct across the rows of the list.
std::vector<gui::AnyElement> render_related(const std::vector<lsp::RelatedInformation>& related,
                                            const std::string& row_id, Cx& cx) {
  std::vector<gui::AnyElement> out;
  for (size_t j = 0; j < related.size(); ++j) {
    const lsp::RelatedInformation& r = related[j];
    gui::Div entry = gui::div()
                         .id(row_id + "-related-" + std::to_string(j))
                         .flex()
                         .flex_row()
                         .gap(rems(0.375))
                         .text_size(rems(0.71875))
                         .line_height(rems(1.0625))
                         .text_color(rgb(ui::theme::muted))
                         .child(gui::div().flex_none().text_color(rgb(ui::theme::faint)).child("↳"))
                         .child(gui::div().min_w(px(0)).child(r.message));
    // The path is optional: an entry without one stays plain text, with neither a place nor a
    // click handler.
    if (r.path) {
      const std::string name = text::to_utf8_lossy(r.path->filename().native());
      entry.child(gui::div()
                      .flex_none()
                      .text_color(rgb(ui::theme::faint))
                      .child(name + ":" + std::to_string(r.line + 1)));
      entry = style::hover_header(std::move(entry).cursor_pointer())
                  .on_click(on_root(cx.weak_self(), [path = *r.path, line = r.line](
                                                        Orvane& o, gui::Window& w, Cx& cx) {
                    // The stored line counts from zero while the call is given a count from one,
                    // so a stored 4 is passed as 5.
                    open_path_at_line(o, path, size_t(line) + 1, w, cx);
                  }));
    }
    out.push_back(std::move(entry));
  }
  return out;
}

// Opens the file first and converts the position afterwards, because turning a UTF-16 offset into
// a column needs the text of the line. When no tab comes back, nothing is selected.
void open_at_diagnostic(Orvane& o, const fs::path& path, const lsp::Position& start, gui::Window& w,
                        Cx& cx) {
  auto tab = open_path(o, path, w, cx);
  if (!tab) return;
  tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
    // Runs against the editor's present buffer, which may hold edits made since the diagnostic was
    // reported.
    const auto pos =
        editor::position_from_utf16(editor::buffer_of(e), start.line, start.character.value);
    // A length of zero places the caret without selecting text.
    editor::select_in_line(e, pos.line, pos.column, 0, ecx);
  });
}

// `index` is the place in group.diagnostics, not in the slice being drawn, so a row keeps its id
// while scrolling changes which rows exist. The paddings, gaps and line heights here, in snippet
// and in render_related are what problem_row_height has to add up; change them together.
gui::AnyElement problem_row(const ProblemGroup& group, size_t index, const lsp::Diagnostic& d,
                            const LineSource& source, Cx& cx) {
  const std::string id = "problem-" + group.display_path + "-" + std::to_string(index);
  const SeverityLook look = severity_look(d.severity);
  const MessageLines lines = split_message(d.message);
  const auto weak = cx.weak_self();
  // The zero basis and zero minimum width let the message column shrink below the width of its
  // text, so a long message cannot push the trailing column out of the row.
  gui::Div text = gui::div()
                      .flex_grow()
                      .flex_shrink()
                      .flex_basis(px(0))
                      .min_w(px(0))
                      .flex()
                      .flex_col()
                      .gap(rems(0.125))
                      .child(gui::div()
                                 .line_height(rems(1.1875))
                                 .text_color(rgb(ui::theme::text_secondary))
                                 .child(lines.title));
  for (const std::string& detail : lines.details)
    text.child(gui::div()
                   .text_size(rems(0.71875))
                   .line_height(rems(1.0625))
                   .text_color(rgb(ui::theme::text_dim))
                   .child(detail));
  text.children(render_related(d.related, id, cx));
  if (auto s = snippet(source, d)) text.child(std::move(*s));

  // With source "clang" and code "unused" the label reads "clang unused"; with just one of them it
  // is that one, and with neither no label is added.
  std::optional<std::string> label;
  if (d.source && d.code) {
    label = *d.source + " " + *d.code;
  } else if (d.source) {
    label = d.source;
  } else if (d.code) {
    label = d.code;
  }
  gui::Div trailing = gui::div()
                          .flex_none()
                          .h(rems(1.1875))
                          .flex()
                          .flex_row()
                          .items_center()
                          .gap(rems(0.5))
                          .text_size(rems(0.6875));
  // The button shows while the pointer is over the group named `id`, which is the whole row. Its
  // handler holds copies of the path and the diagnostic, since the groups may have been rebuilt by
  // the time of the click.
  trailing.child(
      ai_button(id + "-fix", "Fix")
          .invisible()
          .group_hover(id, [](gui::StyleRefinement& s) { s.style().visible = true; })
          .on_click(on_root(weak, [path = group.path, d](Orvane& o, gui::Window& w, Cx& cx) {
            fix_diagnostic_in_editor(o, path, d, w, cx);
          })));
  if (label) trailing.child(gui::div().text_color(rgb(ui::theme::muted)).child(*label));
  trailing.child(gui::div()
                     .text_color(rgb(ui::theme::faint))
                     .child("Ln " + std::to_string(d.range.start.line + 1) + ", Col " +
                            std::to_string(d.range.start.character.value + 1)));

  return style::hover_ground(gui::div()
                                 .id(id)
                                 .group(id)
                                 .flex()
                                 .flex_row()
                                 .gap(rems(0.5))
                                 .mx(rems(0.375))
                                 .pl(rems(1.75))
                                 .pr(rems(0.375))
                                 .py(rems(0.3125))
                                 .rounded(rems(0.3125))
                                 .cursor_pointer()
                                 .text_size(rems(0.78125)))
      .on_click([weak, path = group.path, start = d.range.start](const gui::ClickEvent&,
                                                                 gui::Window& w, gui::App& app) {
        weak.update(app, [&](Orvane& o, Cx& cx) { open_at_diagnostic(o, path, start, w, cx); });
      })
      .child(gui::div()
                 .flex_none()
                 .h(rems(1.1875))
                 .flex()
                 .items_center()
                 .child(ui::icon::icon(look.icon, 0.75f, ui::uikit::opaque(look.color))))
      .child(std::move(text))
      .child(std::move(trailing));
}

// The fold state comes from the caller and only sets the chevron; the click handler looks at the
// set itself, so it acts on the state at the time of the click.
gui::AnyElement file_header(const ProblemGroup& group, bool is_folded, Cx& cx) {
  const std::string& shown = group.display_path;
  // Splits at the last separator of either kind: "src/a/b.c" gives the name "b.c" and the folder
  // "src/a". A path without a separator is all name and has an empty folder.
  const size_t cut = shown.find_last_of("\\/");
  const std::string name = cut == std::string::npos ? shown : shown.substr(cut + 1);
  const std::string dir = cut == std::string::npos ? std::string() : shown.substr(0, cut);
  const std::string header_id = "problem-file-" + shown;
  const auto weak = cx.weak_self();

  gui::Div header =
      header_row(header_id)
          .group(header_id)
          .on_click(on_root(weak,
                            [path = group.path](Orvane& o, gui::Window&, Cx& cx) {
                              auto& s = state(o);
                              // erase returns how many entries it removed, so it both tests for a
                              // fold and undoes it. Unfolding records the time, which entering()
                              // reads to play the entrance.
                              if (s.collapsed_problem_files.erase(path)) {
                                s.unfolded_problem_file = std::pair(path, cx.now());
                              } else {
                                // The recorded unfold time can stay, because a folded file draws
                                // no rows and the next unfolding overwrites it.
                                s.collapsed_problem_files.insert(path);
                              }
                              cx.notify();
                            }))
          .child(ui::motion::disclosure_chevron("problem-chevron-" + shown, !is_folded, 0.625f,
                                                ui::uikit::opaque(ui::theme::muted)));
  if (auto icon = ui::file_icons::file_icon(shown)) header.child(std::move(*icon));
  header.child(gui::div().flex_none().text_color(rgb(ui::theme::text_secondary)).child(name))
      .child(truncated_text(dir, 1.125f).text_size(rems(0.71875)).text_color(rgb(ui::theme::faint)))
      .child(ai_button("problem-fix-file-" + shown, "Fix file")
                 .invisible()
                 .group_hover(header_id, [](gui::StyleRefinement& s) { s.style().visible = true; })
                 .on_click(on_root(weak,
                                   [path = group.path](Orvane& o, gui::Window& w, Cx& cx) {
                                     fix_problems_with_assistant(o, path, w, cx);
                                   })))
      .child(gui::div()
                 .flex_none()
                 .text_size(rems(0.6875))
                 .text_color(rgb(ui::theme::muted))
                 .child(std::to_string(group.diagnostics.size())));
  return std::move(header);
}

// The rows [first, end) of a file's section, entering when `enter`.
gui::AnyElement rows_stack(const ProblemGroup& group, size_t first, size_t end,
                           const LineSource& source, bool enter, Cx& cx) {
  // `first` and `end` are indexes into group.diagnostics, and the caller must keep `end` within
  // its size. The stack's id does not depend on the range, so scrolling within a file leaves it
  // the same.
  const std::string id = "problem-rows-" + group.display_path;
  gui::Div rows = gui::div().id(id).flex().flex_col();
  for (size_t i = first; i < end; ++i)
    rows.child(problem_row(group, i, group.diagnostics[i], source, cx));
  if (!enter) return std::move(rows);
  return ui::motion::animate_in(id, -5, std::move(rows));
}

// The entrance of the rows of a file just unfolded (as long as it plays).
bool entering(const Orvane& ws, const ProblemGroup& group, gui::Instant now) {
  // There is a single slot, so unfolding a second file within the 170 ms ends the entrance of the
  // first. Later on the rows are drawn plainly, and those scrolled into view do not slide in.
  const auto& unfolded = state(ws).unfolded_problem_file;
  return unfolded && unfolded->first == group.path &&
         now - unfolded->second < gui::milliseconds(170);
}

}  // namespace

// Draws the whole section whatever the scroll position, up to kMaxRowsPerFile rows, and passes
// `enter` as true each time. A folded file returns before its source is looked up, which saves
// reading it.
gui::AnyElement render_problem_rows(const Orvane& ws, const ProblemGroup& group, Cx& cx) {
  const bool is_folded = folded(ws, group);
  gui::Div section = gui::div().flex().flex_col().child(file_header(group, is_folded, cx));
  if (is_folded) return std::move(section);
  const LineSource source = source_of(ws, group.path, cx.app());
  const size_t n = std::min(group.diagnostics.size(), kMaxRowsPerFile);
  section.child(rows_stack(group, 0, n, source, true, cx));
  return std::move(section);
}

gui::AnyElement spacer(float height) {
  // flex_none keeps a flex column from squeezing the box, which would lose the height it stands
  // for.
  return gui::div().flex_none().h(px(height));
}

// Needs ascending tops. With tops {0, 24, 64, 104, 144}, offset 50, viewport 40 and beyond 10, the
// range is 40 to 100: the first end above 40 is 64, so `first` is 1; the first top at or above 100
// is 104, so `end` is 3. That leaves 24 above and 40 below.
LineSpan span_of_tops(const std::vector<float>& tops, float offset, float viewport, float beyond) {
  // A single entry is just the height of an empty list, so there is no line to find.
  if (tops.size() < 2) return {};
  const float from = offset - beyond, to = offset + viewport + beyond;
  const size_t n = tops.size() - 1;
  LineSpan span;
  // The first line that ends below `from`, then the first from it that begins at `to`.
  span.first = size_t(std::upper_bound(tops.begin() + 1, tops.end(), from) - tops.begin()) - 1;
  // The search stops before the last entry, which is the list's height and not the start of a
  // line; if no top reaches `to`, `end` becomes n. When scrolled past everything, `first` is n as
  // well and the span is empty.
  span.end = size_t(
      std::lower_bound(tops.begin() + ptrdiff_t(span.first), tops.begin() + ptrdiff_t(n), to) -
      tops.begin());
  // The two heights and the lines between them always add up to tops[n], so the scrollable height
  // does not depend on the position.
  span.above = tops[span.first];
  span.below = tops[n] - tops[span.end];
  return span;
}

LineSpan visible_span(const std::vector<float>& heights, float offset, float viewport,
                      float beyond) {
  // Running sums: heights {24, 40, 40} become tops {0, 24, 64, 104}.
  std::vector<float> tops(1, 0.f);
  for (float h : heights) tops.push_back(tops.back() + h);
  return span_of_tops(tops, offset, viewport, beyond);
}

namespace {

// The result is compared as a whole and in order, so opening, closing, moving or editing any tab
// counts as a change, even of a file without problems.
EditorsSeen editors_of(const Orvane& ws, const gui::App& app) {
  EditorsSeen out;
  for (const Project& p : projects(ws))
    for (const Tab& tab : p.tabs) {
      const editor::Editor& e = tab.read(app);
      out.emplace_back(tab.id(), editor::revision_of(e), editor::path_of(e));
    }
  return out;
}

// A file's section measured: the header's height, then each shown row's.
MeasuredSection measure(const Orvane& ws, const ProblemGroup& group, bool is_folded, float rem,
                        const gui::App& app) {
  // heights[0] is the header, so row i is at heights[i + 1]. A folded section keeps that one
  // height and an empty source.
  MeasuredSection m{group.revision, is_folded, rem, {}, {kProblemHeaderRems * rem}};
  if (is_folded) return m;
  // The source is kept with the heights so that drawing uses the same lines that were measured.
  m.source = source_of(ws, group.path, app);
  const size_t n = std::min(group.diagnostics.size(), kMaxRowsPerFile);
  m.heights.reserve(n + 1);
  for (size_t i = 0; i < n; ++i) {
    const lsp::Diagnostic& d = group.diagnostics[i];
    m.heights.push_back(problem_row_height(d, has_snippet(m.source, d), rem));
  }
  return m;
}

// Brings the kept lines up to date with `groups`: only a file whose problems, fold or
// source text changed, or every file at a new zoom, is measured again, and the lines
// are laid anew only then.
const ProblemListLayout& layout_of(const Orvane& ws, const std::vector<ProblemGroup>& groups,
                                   float rem, const gui::App& app) {
  ProblemListLayout& layout = state(ws).problems_layout;
  EditorsSeen editors = editors_of(ws, app);
  const bool same_sources = editors == layout.editors;
  if (!same_sources) layout.editors = std::move(editors);
  std::vector<MeasuredSection> old = std::move(layout.sections);
  // Old sections are found by revision, wherever they now stand. Revision 0 is left out on both
  // sides, so such a group is measured each time. A match moves the old section out, so the other
  // revisions must differ between groups.
  std::unordered_map<uint64_t, size_t> old_at;
  for (size_t i = 0; i < old.size(); ++i)
    if (old[i].revision) old_at.emplace(old[i].revision, i);
  // Catches a file dropped from the end: going from A, B to A, the section of A matches in its old
  // place and only the size tells that lines must go.
  bool changed = old.size() != groups.size();
  layout.sections.clear();
  layout.sections.reserve(groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    const ProblemGroup& group = groups[g];
    const bool is_folded = folded(ws, group);
    auto it = group.revision ? old_at.find(group.revision) : old_at.end();
    if (it != old_at.end() && same_sources && old[it->second].folded == is_folded &&
        old[it->second].rem == rem) {
      // A section that only changed place keeps its heights, but the tops of the lines depend on
      // the order, so they have to be laid again.
      changed = changed || it->second != g;
      layout.sections.push_back(std::move(old[it->second]));
      continue;
    }
    changed = true;
    layout.sections.push_back(measure(ws, group, is_folded, rem, app));
  }
  if (!changed) return layout;
  layout.lines.clear();
  // Starting with one zero gives `tops` one more entry than `lines`, as span_of_tops expects.
  layout.tops.assign(1, 0.f);
  for (size_t g = 0; g < layout.sections.size(); ++g) {
    const std::vector<float>& heights = layout.sections[g].heights;
    for (size_t j = 0; j < heights.size(); ++j) {
      // Entry 0 is the header and entry j is row j - 1, so a file with two rows gives the header,
      // row 0 and row 1.
      layout.lines.push_back({uint32_t(g), uint32_t(j == 0 ? 0 : j - 1), j == 0});
      layout.tops.push_back(layout.tops.back() + heights[j]);
    }
  }
  return layout;
}

}  // namespace

// Brings the layout up to date, finds the span of lines near the view and builds elements for
// those alone. Line entries index into `groups`, so the layout has to come from this same vector.
std::vector<gui::AnyElement> render_problem_list(const Orvane& ws,
                                                 const std::vector<ProblemGroup>& groups, float rem,
                                                 Cx& cx) {
  const ProblemListLayout& layout = layout_of(ws, groups, rem, cx.app());
  const std::vector<ListLine>& lines = layout.lines;
  const gui::ScrollHandle& scroll = state(ws).problems_scroll;
  float viewport = scroll.viewport().size.height;
  // Before the first frame the viewport is unknown: a screenful of any window will do.
  if (viewport <= 0) viewport = 2000;
  // The tops count from the first line but the scroll offset from 0.25 rem above it. At rem 16,
  // offset 100 and a viewport of 600, the view starts at 96, and with 320 px to spare on each side
  // lines from -224 to 1016 are built.
  const float top_padding = 0.25f * rem;
  const LineSpan span =
      span_of_tops(layout.tops, scroll.offset().y - top_padding, viewport, 20 * rem);

  std::vector<gui::AnyElement> out;
  if (span.above > 0) out.push_back(spacer(span.above));
  // Each turn builds the section of one file and moves `i` past it: a header advances it by one,
  // and without a header the inner loop takes at least one row. A span that begins among a file's
  // rows gives a section without a header.
  for (size_t i = span.first; i < span.end;) {
    const ProblemGroup& group = groups[lines[i].group];
    gui::Div section = gui::div().flex_none().flex().flex_col();
    if (lines[i].header) {
      section.child(file_header(group, folded(ws, group), cx));
      ++i;
    }
    const size_t first = i;
    while (i < span.end && !lines[i].header) ++i;
    // No rows follow when the file is folded or the span ends at its header. Otherwise the row
    // numbers of the lines give the range: lines with rows 5, 6 and 7 pass 5 and 8.
    if (i > first)
      section.child(rows_stack(group, lines[first].row, lines[i - 1].row + 1,
                               layout.sections[lines[first].group].source,
                               entering(ws, group, cx.now()), cx));
    out.push_back(std::move(section));
  }
  if (span.below > 0) out.push_back(spacer(span.below));
  return out;
}

}  // namespace workspace::problems
