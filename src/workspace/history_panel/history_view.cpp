/*
 * Draws the commit list with its graph, and holds the row actions that unfold a commit's files or
 * undo the newest commit. `render_history_tab` collects the values shared by a frame, asks
 * `visible_rows` which commits and which files are near the view, and builds those alone, with
 * spacers keeping the full scroll height. A click goes through a weak handle to `toggle_commit`,
 * which changes the selection and, on the first unfolding, loads the files in the background;
 * `cx.notify` then asks for a render that reads the result.
 */
#include "workspace/history_panel/history_view.h"

#include "ui/theme.h"
#include "workspace/history_panel/history_list.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include "git/age.h"
#include "git/github.h"
#include "gui/elements/canvas.h"
#include "gui/elements/div.h"
#include "settings/fonts.h"
#include "settings/settings.h"
#include "ui/file_icons.h"
#include "ui/motion.h"
#include "ui/uikit.h"
#include "workspace/change_rows.h"
#include "workspace/confirm.h"
#include "workspace/facts.h"
#include "workspace/git_panel/ops.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/history_panel/graph.h"
#include "workspace/history_panel/state.h"
#include "workspace/kit.h"
#include "workspace/on_root.h"
#include "workspace/opening.h"
#include "workspace/palette/root.h"
#include "workspace/project.h"

namespace workspace::history_panel {

namespace fs = std::filesystem;
using gui::px;
using gui::rems;
using gui::rgb;
using ui::icon::IconName;
using Cx = gui::Context<Orvane>;
using Weak = gui::WeakEntity<Orvane>;

const HistoryViewState& list_state(const Orvane& ws) {
  return state(ws).history_view;
}

HistoryViewState& list_state(Orvane& ws) {
  return state(ws).history_view;
}

// Assigning a fresh record drops the loaded files and the scroll position together; one project's
// hashes and offsets mean nothing in the next.
void forget_list_state(Orvane& ws) {
  state(ws).history_view = {};
}

void toggle_commit(Orvane& ws, const std::string& hash, Cx& cx) {
  git::HistoryState& history = state(ws).history;
  if (history.selected_commit == hash) {
    // Folding leaves the loaded files in the map, so unfolding the same commit again needs no
    // second read.
    history.selected_commit.reset();
    cx.notify();
    return;
  }
  history.selected_commit = hash;
  cx.notify();
  auto& files = list_state(ws).commit_files;
  const Project* p = active(ws);
  if (!p || files.contains(hash)) return;
  // The null entry marks a load under way: folding and unfolding the commit before it ends finds
  // the key and starts no second read, and the renderer shows the loading line for it.
  files.emplace(hash, nullptr);
  cx.spawn([root = p->root, hash](Weak weak, gui::App& app) -> gui::Task<> {
      auto loaded = co_await app.background([root, hash] {
        // The list is shared and const, so a render takes the pointer without copying what may be
        // thousands of entries.
        return std::make_shared<const std::vector<git::CommitFileChange>>(
            git::commit_files(root, hash));
      });
      weak.update(app, [&](Orvane& o, Cx& cx) {
        list_state(o).commit_files[hash] = std::move(loaded);
        cx.notify();
      });
    }).detach();
}

void confirm_undo_commit(Orvane& ws, const std::string& subject, gui::Window& window, Cx& cx) {
  confirm_for_active_project(
      ws,
      gui::PromptRequest{
          gui::PromptLevel::Info,
          "Undo \u201c" + subject + "\u201d?",
          "The commit goes away, and its changes come back staged so nothing is lost.",
          {"Undo Commit", "Cancel"}},
      window, cx, [](size_t choice, const std::filesystem::path& root, Orvane& o, Cx& cx) {
        // `choice` counts the buttons in the order given above: 0 is "Undo Commit", and Cancel
        // does nothing. The operation gets the `root` handed to the callback, not whichever
        // project is active when the answer comes.
        if (choice == 0) run_git_op_in(o, root, git_panel::GitOp::UndoCommit{}, cx);
      });
}

namespace {

// Everything a row reads that is the same for all rows of one frame.
struct Frame {
  // The references hold only while the frame is being built, so click and paint handlers copy what
  // they need (a hash, a path, the weak handle) instead of keeping the frame.
  const Orvane& o;
  const git::HistoryState& model;
  const HistoryViewState& view;
  // Taken from all rows, not just the built ones, so that the graph column keeps one width while
  // scrolling.
  uint32_t lanes;
  int64_t now;
  bool transparent;
  gui::SharedString code_font;
  Weak weak;
};

// A text cut at the box's edge ends in "…", so a cut name does not read as another one.
gui::Div fixed_box(float width_rem, float size_rem, uint32_t color) {
  return gui::div()
      .w(rems(width_rem))
      .flex_none()
      .truncate()
      .text_size(rems(size_rem))
      .text_color(rgb(color));
}

// Takes both a row's graph and the lane strip, whatever type holds their `paths` and `dots`. Dots
// are painted last so that they lie over the lines.
template <class Prims>
void paint_prims(const Prims& prims, gui::PaintContext& cx) {
  for (const gui::PathPrim& path : prims.paths) cx.paint_path(path);
  for (const gui::Quad& dot : prims.dots) cx.paint_quad(dot);
}

// The graph is worked out once here and moved into the paint callback, which places it in its
// final bounds. Units are px at a 16 px rem, so dividing by 16 makes the cell grow with the rem
// size.
gui::AnyElement graph_cell(const git::HistoryRow& row, const Frame& f) {
  return gui::canvas([](gui::Bounds, gui::PaintContext&, gui::App&) { return std::any(); },
                     [graph = row_graph(row, f.transparent)](gui::Bounds bounds, std::any&,
                                                             gui::PaintContext& cx, gui::App&) {
                       paint_prims(paint_row_graph(bounds, graph), cx);
                     })
      .w(rems(cell_units(f.lanes) / 16))
      .h(rems(kRowPx / 16))
      .flex_none();
}

gui::AnyElement ref_chip(const Chip& chip, gui::Hsla lane_color) {
  IconName glyph = IconName::git_branch;
  uint32_t text = ui::theme::text;
  gui::Div el = gui::div()
                    .h(rems(1.0625))
                    .max_w(rems(11.25))
                    .flex_none()
                    .flex()
                    .items_center()
                    .px(px(6))
                    .gap(px(4))
                    .rounded(px(5))
                    .text_size(rems(0.65625))
                    .font_weight(ui::theme::weight_medium)
                    .overflow_hidden();
  // A Head chip is outlined in its lane's colour, tying it to the graph line; the other kinds get
  // a fill, and remotes and tags a glyph of their own.
  switch (chip.kind) {
    case git::RefKind::Head:
      el.border(px(1)).border_color(lane_color);
      break;
    case git::RefKind::Local:
      el.bg(rgb(ui::theme::control));
      text = ui::theme::text_secondary;
      break;
    case git::RefKind::Remote:
      el.bg(ui::theme::wash_faint);
      glyph = IconName::globe;
      text = ui::theme::text_dim;
      break;
    case git::RefKind::Tag:
      el.bg(ui::theme::wash_faint);
      glyph = IconName::bookmark;
      text = ui::theme::code;
      break;
  }
  el.text_color(rgb(text))
      .child(ui::icon::icon(glyph, 0.625, ui::uikit::opaque(ui::theme::muted)))
      .child(gui::div().min_w(px(0)).whitespace_nowrap().overflow_hidden().child(
          std::string(chip.name)));
  if (chip.synced)
    el.child(ui::icon::icon(IconName::globe, 0.5625, ui::uikit::opaque(ui::theme::faint)));
  return std::move(el);
}

// The pill lies over the right end of the row, taking no width from the columns, and is
// transparent until the pointer is over the group `id`. That must be the id `commit_row` passes to
// `.group`, or the buttons stay invisible.
gui::AnyElement row_buttons(size_t index, const git::Commit& commit, const std::string& id,
                            const Frame& f) {
  gui::Div pill = gui::div()
                      .absolute()
                      .top(px(0))
                      .bottom(px(0))
                      .right(px(4))
                      .flex()
                      .items_center()
                      .gap(px(1))
                      .pl(px(10))
                      .bg(rgb(ui::theme::hover))
                      .rounded(px(5))
                      .opacity(0)
                      .group_hover(id, [](gui::StyleRefinement& s) { s.opacity(1); });
  pill.child(icon_button(id + "-copy", IconName::copy)
                 .on_click(on_root(f.weak, [hash = commit.hash](Orvane&, gui::Window&, Cx& cx) {
                   cx.app().write_to_clipboard(gui::ClipboardItem::of_text(hash));
                 })));
  pill.child(icon_button(id + "-branch", IconName::git_branch)
                 .on_click(on_root(f.weak, [hash = commit.hash](Orvane& o, gui::Window& w, Cx& cx) {
                   palette::open_branch_palette(o, std::pair(hash, hash.substr(0, 7)), w, cx);
                 })));
  if (git_panel::state(f.o).repo.github)
    pill.child(icon_button(id + "-github", IconName::github)
                   .on_click(on_root(f.weak, [hash = commit.hash](Orvane& o, gui::Window&, Cx& cx) {
                     // The project is looked up at the time of the click; without one, or without
                     // a URL for the commit, the click does nothing.
                     const Project* p = active(o);
                     if (!p) return;
                     if (auto url = git::github_commit_url(p->root, hash)) cx.app().open_url(*url);
                   })));
  if (shows_undo(index, commit, git_panel::state(f.o).repo))
    pill.child(icon_button(id + "-undo", IconName::undo)
                   .on_click(on_root(f.weak,
                                     [subject = commit.subject](Orvane& o, gui::Window& w, Cx& cx) {
                                       confirm_undo_commit(o, subject, w, cx);
                                     })));
  return std::move(pill);
}

// The row's height is fixed at `kRowPx` and cannot shrink, because `visible_rows` finds rows by
// dividing the scroll offset by that height. A row of another height would put the window and its
// spacers out of step with what is drawn.
gui::AnyElement commit_row(size_t index, const git::HistoryRow& row, const Frame& f) {
  const git::Commit& commit = row.commit;
  // Keyed by hash rather than index, so the id stays with the commit when new commits push it down
  // the list.
  const std::string id = "history-" + commit.hash;
  const bool selected = f.model.selected_commit == commit.hash;
  gui::Div el = style::hover_ground(gui::div()
                                        .id(id)
                                        .group(id)
                                        .relative()
                                        .h(rems(kRowPx / 16))
                                        .flex_none()
                                        .flex()
                                        .items_center()
                                        .gap(px(8))
                                        .pr(px(8))
                                        .mx(px(6))
                                        .rounded(px(5))
                                        .cursor_pointer()
                                        .text_size(rems(0.75)));
  if (selected) el.bg(ui::theme::wash_faint);
  el.on_click(
      [weak = f.weak, hash = commit.hash](const gui::ClickEvent&, gui::Window&, gui::App& app) {
        weak.update(app, [&](Orvane& o, Cx& cx) { toggle_commit(o, hash, cx); });
      });
  el.child(graph_cell(row, f));
  const gui::Hsla lane = rgb(lane_color(row.color));
  for (const Chip& chip : ref_chips(commit)) el.child(ref_chip(chip, lane));
  el.child(truncated_text(commit.subject, 1.125)
               .text_color(rgb(commit.is_head ? ui::theme::text : ui::theme::text_secondary)));
  el.child(fixed_box(7.5, 0.71875, ui::theme::muted).child(commit.author));
  el.child(fixed_box(2.125, 0.71875, ui::theme::muted)
               .text_right()
               .child(git::relative_age(commit.time, f.now)));
  el.child(fixed_box(3.625, 0.6875, ui::theme::faint)
               .text_right()
               .font_family(f.code_font)
               .child(commit.hash.substr(0, 7)));
  el.child(row_buttons(index, commit, id, f));
  return std::move(el);
}

// A click opens the file as it is on disk now, not as it was in the commit. `path` is set only if
// `history_top` is known, the commit did not delete the file and it still exists; otherwise the
// row has no click and no hover ground.
gui::AnyElement file_row(const git::CommitFileChange& file, size_t index, const std::string& hash,
                         const Frame& f) {
  std::optional<fs::path> path;
  if (f.model.history_top && file.kind != git::FileChangeKind::Deleted) {
    std::error_code ec;
    fs::path absolute = *f.model.history_top / file.path;
    // The `error_code` overload reports an unreadable folder without throwing during a render; any
    // error counts as no file.
    if (fs::status(absolute, ec).type() != fs::file_type::not_found && !ec) path = absolute;
  }
  gui::Div el = gui::div()
                    .id(gui::ElementId(gui::SharedString("history-file-" + hash),
                                       static_cast<int64_t>(index)))
                    .h(px(kFileRowPx))
                    .px(px(6))
                    .flex()
                    .items_center()
                    .gap(px(7))
                    .rounded(px(5))
                    .text_color(rgb(ui::theme::text_secondary));
  if (path) {
    el = style::hover_ground(std::move(el).cursor_pointer());
    el.on_click(
        [weak = f.weak, path = *path](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
          weak.update(app, [&](Orvane& o, Cx& cx) { open_path(o, path, w, cx); });
        });
  }
  el.child(kind_mark(file.kind));
  if (auto icon = ui::file_icons::file_icon(file.path)) el.child(std::move(*icon));
  el.child(truncated_text(file.path, 1));
  return std::move(el);
}

gui::AnyElement spacer(float height) {
  return gui::div().flex_none().h(px(height));
}

// The file rows `shown` cuts from the commit's list, with spacers standing for the others.
gui::AnyElement files_area(const git::HistoryRow& row, const CommitFiles& files,
                           const RowSpan& shown, const Frame& f) {
  const std::string& hash = row.commit.hash;
  const auto line = [](const char* text) {
    return gui::div()
        .h(px(kFileRowPx))
        .flex()
        .items_center()
        .text_color(rgb(ui::theme::faint))
        .child(text);
  };
  gui::AnyElement content = [&]() -> gui::AnyElement {
    if (!files) return line("Reading files\u2026");
    if (files->empty()) return line("No file changes (a merge, perhaps)");
    gui::Div column = gui::div().flex().flex_col();
    if (shown.above > 0) column.child(spacer(shown.above));
    // `shown` must come from this same list, as its indices are used unchecked. The full index
    // also goes into the element id, so a row keeps its id as the window slides.
    for (size_t i = shown.first; i < shown.end; ++i)
      column.child(file_row((*files)[i], i, hash, f));
    if (shown.below > 0) column.child(spacer(shown.below));
    return std::move(column);
  }();
  const uint32_t cell = f.lanes;
  // Carries the lanes that run on past the commit down beside its files, so the graph has no gap
  // before the next row. The lanes and their count are captured by value for the later paint.
  auto strip = gui::canvas([](gui::Bounds, gui::PaintContext&, gui::App&) { return std::any(); },
                           [cell, lanes = continuing_lanes(row.edges)](
                               gui::Bounds bounds, std::any&, gui::PaintContext& cx, gui::App&) {
                             paint_prims(paint_lane_strip(bounds, cell, lanes), cx);
                           })
                   .w(rems(cell_units(cell) / 16))
                   .h(rems(files_px(files) / 16))
                   .flex_none();
  return gui::div()
      .flex()
      .flex_none()
      .mx(px(6))
      .child(std::move(strip))
      .child(gui::div()
                 .flex_1()
                 .min_w(px(0))
                 .py(px(4))
                 .pl(px(6))
                 .text_size(rems(0.75))
                 .child(ui::motion::animate_in("history-files-" + hash, -5, std::move(content))));
}

}  // namespace

gui::AnyElement render_history_tab(const Orvane& o, gui::Window& window, Cx& cx) {
  const git::HistoryState& state = history_panel::state(o).history;
  const HistoryViewState& view = list_state(o);
  // Needs a loaded history: the dereference has no check, so the caller must not come here before
  // a load has been applied.
  const std::vector<git::HistoryRow>& rows = *state.history;
  Frame f{o,
          state,
          view,
          cell_lanes(rows),
          unix_now(),
          settings::current().theme == settings::Theme::Transparent,
          settings::code_font(),
          cx.weak_self()};
  const float scale = window.rem_size() / 16;
  std::optional<size_t> expanded;
  CommitFiles files;
  // The selection may name a commit that is no longer among the rows, for example after an undo
  // and a reload; `expanded` then stays empty and nothing is unfolded.
  if (state.selected_commit) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const git::HistoryRow& row) {
      return row.commit.hash == *state.selected_commit;
    });
    if (it != rows.end()) {
      expanded = static_cast<size_t>(it - rows.begin());
      if (auto found = view.commit_files.find(*state.selected_commit);
          found != view.commit_files.end())
        files = found->second;
    }
  }
  // Takes off the list's top padding of 0.25 rem, so that 0 is the top of the first row.
  const float offset = view.scroll.offset().y - 4 * scale;
  const float viewport = view.scroll.viewport().size.height;
  const RowSpan span = visible_rows(rows.size(), kRowPx * scale, expanded, files_px(files) * scale,
                                    offset, viewport);
  // A commit may hold thousands of files: only those near the view are built, by the
  // same offset, from where they begin below the unfolded row and the area's padding.
  RowSpan shown_files;
  if (expanded && files) {
    // At scale 1, with rows of 24 px and row 2 unfolded, files begin at 3 * 24 + 4 = 76. An offset
    // of 1176 is then 1100 px into them, which is file 50 at 22 px each, so building starts at
    // file 20 below 440 px of spacer. The 4 is not scaled because the area's padding is in plain
    // px.
    const float files_top = static_cast<float>(*expanded + 1) * kRowPx * scale + 4;
    shown_files =
        visible_rows(files->size(), kFileRowPx, std::nullopt, 0, offset - files_top, viewport);
  }
  gui::Div list = gui::div()
                      .id("history")
                      .size_full()
                      .flex()
                      .flex_col()
                      .overflow_y_scroll()
                      .py(rems(0.25))
                      .track_scroll(view.scroll);
  if (span.above > 0) list.child(spacer(span.above));
  // While the view is inside the unfolded files, `visible_rows` counts their commit as seen, so
  // its row and files are built even with the row itself scrolled away. Once the commit falls
  // outside the span, the height of its files is part of a spacer.
  for (size_t i = span.first; i < span.end; ++i) {
    list.child(commit_row(i, rows[i], f));
    if (expanded == i) list.child(files_area(rows[i], files, shown_files, f));
  }
  if (span.below > 0) list.child(spacer(span.below));
  // Comes after the lower spacer, so it is reached at the end of the full list, not of the built
  // rows.
  if (auto footer = footer_text(rows.size()))
    list.child(gui::div()
                   .h(rems(1.75))
                   .flex_none()
                   .flex()
                   .items_center()
                   .pl(rems((cell_units(f.lanes) + 20) / 16))
                   .text_size(rems(0.6875))
                   .text_color(rgb(ui::theme::faint))
                   .child(std::move(*footer)));
  return std::move(list);
}

}  // namespace workspace::history_panel
