// The Problems tab's rows: one foldable section per file with a row per diagnostic,
// each with its message, related places, source line and position.
#include <algorithm>
#include <memory>
#include <string_view>

#include "settings/fonts.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "ui/file_icons.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/uikit.h"
#include "workspace/assistant/view_kit.h"
#include "workspace/git_panel/view.h"
#include "workspace/kit.h"
#include "workspace/orvane.h"
#include "workspace/problems/list.h"

namespace workspace::problems {

namespace fs = std::filesystem;
using gui::px;
using gui::rems;
using gui::rgb;
using ui::icon::IconName;
using Cx = gui::Context<Orvane>;

namespace {

using git_panel::on_root;

// Where a file's source lines come from: an open editor of the file (its unsaved text),
// else the file on disk through the line cache.
struct LineSource {
  const text::Buffer* text = nullptr;
  std::shared_ptr<const std::vector<std::string>> lines;

  std::optional<std::string_view> line(size_t index) const {
    if (text) {
      if (index >= text->line_count()) return std::nullopt;
      return text->line(index);
    }
    if (!lines || index >= lines->size()) return std::nullopt;
    return (*lines)[index];
  }
};

LineSource source_of(const Orvane& ws, const fs::path& path, const gui::App& app) {
  for (const Project& p : ws.projects)
    for (const Tab& tab : p.tabs) {
      const editor::Editor& e = tab.read(app);
      if (e.path && editor::same_file_path(*e.path, path)) return {&e.buffer, nullptr};
    }
  auto& cache = ws.problems_panel.problem_lines;
  (void)cached_line(cache, path, 0);
  return {nullptr, cache.at(path)};
}

bool has_snippet(const LineSource& source, const lsp::Diagnostic& d) {
  auto line = source.line(d.range.start.line);
  return line && !text::is_blank(*line);
}

bool folded(const Orvane& ws, const ProblemGroup& group) {
  return ws.problems_panel.collapsed_problem_files.count(group.path) > 0;
}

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
    if (r.path) {
      const std::string name = text::to_utf8_lossy(r.path->filename().native());
      entry.child(gui::div()
                      .flex_none()
                      .text_color(rgb(ui::theme::faint))
                      .child(name + ":" + std::to_string(r.line + 1)));
      entry = assistant::hover_header(std::move(entry).cursor_pointer())
                  .on_click(on_root(cx.weak_self(), [path = *r.path, line = r.line](
                                                        Orvane& o, gui::Window& w, Cx& cx) {
                    o.open_path_at_line(path, size_t(line) + 1, w, cx);
                  }));
    }
    out.push_back(std::move(entry));
  }
  return out;
}

void open_at_diagnostic(Orvane& o, const fs::path& path, const lsp::Position& start, gui::Window& w,
                        Cx& cx) {
  auto tab = o.open_path(path, w, cx);
  if (!tab) return;
  tab->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
    const auto pos = e.position_from_utf16(start.line, start.character.value);
    e.select_in_line(pos.line, pos.column, 0, ecx);
  });
}

gui::AnyElement problem_row(const ProblemGroup& group, size_t index, const lsp::Diagnostic& d,
                            const LineSource& source, Cx& cx) {
  const std::string id = "problem-" + group.display_path + "-" + std::to_string(index);
  const SeverityLook look = severity_look(d.severity);
  const MessageLines lines = split_message(d.message);
  const auto weak = cx.weak_self();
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
  trailing.child(
      ai_button(id + "-fix", "Fix")
          .invisible()
          .group_hover(id, [](gui::StyleRefinement& s) { s.style().visible = true; })
          .on_click(on_root(weak, [path = group.path, d](Orvane& o, gui::Window& w, Cx& cx) {
            o.fix_diagnostic_in_editor(path, d, w, cx);
          })));
  if (label) trailing.child(gui::div().text_color(rgb(ui::theme::muted)).child(*label));
  trailing.child(gui::div()
                     .text_color(rgb(ui::theme::faint))
                     .child("Ln " + std::to_string(d.range.start.line + 1) + ", Col " +
                            std::to_string(d.range.start.character.value + 1)));

  return style::hover_bg_232323(gui::div()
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

gui::AnyElement file_header(const ProblemGroup& group, bool is_folded, Cx& cx) {
  const std::string& shown = group.display_path;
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
                              auto& s = o.problems_panel;
                              if (s.collapsed_problem_files.erase(path)) {
                                s.unfolded_problem_file = std::pair(path, cx.now());
                              } else {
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
  const std::string id = "problem-rows-" + group.display_path;
  gui::Div rows = gui::div().id(id).flex().flex_col();
  for (size_t i = first; i < end; ++i)
    rows.child(problem_row(group, i, group.diagnostics[i], source, cx));
  if (!enter) return std::move(rows);
  return ui::motion::animate_in(id, -5, std::move(rows));
}

// The entrance of the rows of a file just unfolded (as long as it plays).
bool entering(const Orvane& ws, const ProblemGroup& group, gui::Instant now) {
  const auto& unfolded = ws.problems_panel.unfolded_problem_file;
  return unfolded && unfolded->first == group.path &&
         now - unfolded->second < gui::milliseconds(170);
}

}  // namespace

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
  return gui::div().flex_none().h(px(height));
}

LineSpan visible_span(const std::vector<float>& heights, float offset, float viewport,
                      float beyond) {
  const float from = offset - beyond, to = offset + viewport + beyond;
  LineSpan span;
  float top = 0;
  size_t i = 0;
  for (; i < heights.size() && top + heights[i] <= from; ++i) top += heights[i];
  span.first = i;
  span.above = top;
  for (; i < heights.size() && top < to; ++i) top += heights[i];
  span.end = i;
  for (; i < heights.size(); ++i) span.below += heights[i];
  return span;
}

std::vector<gui::AnyElement> render_problem_list(const Orvane& ws,
                                                 const std::vector<ProblemGroup>& groups, float rem,
                                                 Cx& cx) {
  // One line per file header and per row shown, with the height it is laid out at.
  struct Line {
    size_t group;
    size_t row;
    bool header;
  };
  std::vector<Line> lines;
  std::vector<float> heights;
  std::vector<LineSource> sources(groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    lines.push_back({g, 0, true});
    heights.push_back(kProblemHeaderRems * rem);
    if (folded(ws, groups[g])) continue;
    sources[g] = source_of(ws, groups[g].path, cx.app());
    const size_t n = std::min(groups[g].diagnostics.size(), kMaxRowsPerFile);
    for (size_t i = 0; i < n; ++i) {
      const lsp::Diagnostic& d = groups[g].diagnostics[i];
      lines.push_back({g, i, false});
      heights.push_back(problem_row_height(d, has_snippet(sources[g], d), rem));
    }
  }
  const gui::ScrollHandle& scroll = ws.problems_panel.problems_scroll;
  float viewport = scroll.viewport().size.height;
  // Before the first frame the viewport is unknown: a screenful of any window will do.
  if (viewport <= 0) viewport = 2000;
  const float top_padding = 0.25f * rem;
  const LineSpan span = visible_span(heights, scroll.offset().y - top_padding, viewport, 20 * rem);

  std::vector<gui::AnyElement> out;
  if (span.above > 0) out.push_back(spacer(span.above));
  for (size_t i = span.first; i < span.end;) {
    const ProblemGroup& group = groups[lines[i].group];
    gui::Div section = gui::div().flex_none().flex().flex_col();
    if (lines[i].header) {
      section.child(file_header(group, folded(ws, group), cx));
      ++i;
    }
    const size_t first = i;
    while (i < span.end && !lines[i].header) ++i;
    if (i > first)
      section.child(rows_stack(group, lines[first].row, lines[i - 1].row + 1,
                               sources[lines[first].group], entering(ws, group, cx.now()), cx));
    out.push_back(std::move(section));
  }
  if (span.below > 0) out.push_back(spacer(span.below));
  return out;
}

}  // namespace workspace::problems
