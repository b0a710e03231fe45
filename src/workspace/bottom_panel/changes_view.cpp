/*
 * Draws the list of changed files without building what lies far outside the view. Section heights
 * are computed from the data alone, a span of sections is picked from them, and a second span
 * picks the rows inside each section, with spacers standing in for the rest. This works only while
 * the computed heights agree with the styles used for drawing. Rows left out of the list are read
 * in the background when a file is unfolded and kept in the panel state by path, and both
 * measuring and drawing fetch them through shown_rows. When a new list arrives,
 * reread_deferred_rows has to drop the old reads.
 */
#include "workspace/bottom_panel/changes_view.h"

#include "editor/ghost.h"
#include "settings/fonts.h"
#include "ui/file_icons.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/uikit.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/change_rows.h"
#include "workspace/kit.h"
#include "workspace/opening.h"
#include "workspace/problems/list.h"

namespace workspace::bottom_panel {

using problems::header_row;
using problems::kProblemHeaderRems;
using problems::LineSpan;
using problems::spacer;
using problems::visible_span;

namespace fs = std::filesystem;
using git::DiffRowKind;
using gui::px;
using gui::rems;
using gui::rgb;
using Cx = gui::Context<Orvane>;

namespace {

// How one row is drawn. An empty `background` leaves the row untinted, as for unchanged lines.
struct RowLook {
  const char* sign;
  uint32_t sign_color;
  uint32_t text_color;
  std::optional<uint32_t> background;
};

// The rows to draw: the file's own, or those read for a file whose rows were deferred;
// none while they are read.
const std::vector<git::DiffRow>* shown_rows(const Orvane& ws, const git::FileDiff& file) {
  // Null means the rows are still being read, while an empty vector means there are none; callers
  // show a different notice for each. The pointer leads into `file` or into the panel state, so it
  // must not be kept after either changes.
  if (!file.rows_deferred) return &file.rows;
  const auto& read = state(ws).deferred_rows;
  const auto found = read.find(file.file.path);
  return found == read.end() ? nullptr : &found->second->rows;
}

// An unfolded body's margin and padding above its rows, and below them, in rems.
constexpr float kBodyAbove = 0.125f + 0.375f;
// These sums repeat the mt, mb and py values set in diff_body: 0.5 rem above and 0.75 rem below.
// Change them together, or the spacers and the scroll position drift away from what is drawn.
constexpr float kBodyBelow = 0.375f + 0.375f;

// The rows of `file`, its section beginning `top` px down the list, that lie in or near
// the view: its rows are 1 rem each below the header and the body's top.
LineSpan rows_in_view(const Orvane& ws, const git::FileDiff& file, float top, float offset,
                      float viewport, float rem) {
  // A folded section gets a span here too, but render_diff_view uses it only when it draws the
  // body.
  const std::vector<git::DiffRow>* rows = shown_rows(ws, file);
  if (file.binary || !rows || rows->empty()) return {};
  const float rows_top = top + (kProblemHeaderRems + kBodyAbove) * rem;
  // Subtracting `rows_top` turns the list offset into one measured from the first row: with an
  // offset of 500 px and rows starting at 300 px, the view begins 200 px into the rows.
  return visible_span(std::vector<float>(rows->size(), rem), offset - rows_top, viewport, 20 * rem);
}

RowLook row_look(DiffRowKind kind) {
  switch (kind) {
    case DiffRowKind::Added:
      return {"+", ui::theme::success, ui::theme::text_secondary, ui::theme::success};
    case DiffRowKind::Removed:
      return {"\u2212", ui::theme::error, ui::theme::text_secondary, ui::theme::error};
    default:
      return {" ", ui::theme::faint, ui::theme::text_dim, std::nullopt};
  }
}

gui::AnyElement diff_row(const git::FileDiff& file, const std::string& rel, size_t n,
                         const git::DiffRow& row, Cx& cx) {
  // A gap stands for skipped lines, so it has no number, sign or click. Its height is set to 1 rem
  // by hand because the height sums count it as one row.
  if (row.kind == DiffRowKind::Gap)
    return gui::div().h(rems(1)).pl(rems(2.375)).text_color(rgb(ui::theme::faint)).child("⋯");
  const RowLook look = row_look(row.kind);
  // Removed rows leave the number column blank, but the click handler below still passes on
  // `row.line` whatever the kind.
  const bool numbered = row.kind != DiffRowKind::Removed && row.line;
  // The id uses the row's index in the whole file, not in the visible span, so a row keeps its id
  // while scrolling changes which rows are built. The nowrap setting holds long text to the one
  // line that the height sums assume.
  gui::Div el = gui::div()
                    .id(gui::ElementId(gui::SharedString("diff-row-" + rel), int64_t(n)))
                    .flex()
                    .flex_row()
                    .px(rems(0.25))
                    .rounded(rems(0.125))
                    .whitespace_nowrap()
                    .overflow_hidden()
                    .text_color(rgb(look.text_color))
                    .child(gui::div()
                               .flex_none()
                               .w(rems(1.875))
                               .pr(rems(0.5))
                               .text_right()
                               .text_color(rgb(ui::theme::faint))
                               .child(numbered ? std::to_string(*row.line) : std::string()))
                    .child(gui::div()
                               .flex_none()
                               .w(rems(0.75))
                               .text_color(rgb(look.sign_color))
                               .child(look.sign))
                    .child(gui::div().child(row.text));
  if (look.background) el.bg(rgb(*look.background).with_alpha(0.13f));
  // A deleted file has nothing to open, so its rows get no pointer, hover or click.
  if (file.file.kind == git::FileChangeKind::Deleted) return std::move(el);
  return std::move(el)
      .cursor_pointer()
      .hover([](gui::StyleRefinement& s) { s.bg(ui::theme::wash_soft); })
      .on_click([weak = cx.weak_self(), path = file.file.path, line = row.line](
                    const gui::ClickEvent&, gui::Window& w, gui::App& app) {
        // The path and line were copied into the handler because it runs long after the `file` and
        // `row` references of this drawing pass.
        weak.update(app, [&](Orvane& o, Cx& cx) {
          open_path_at_line(o, path, line ? std::optional<size_t>(*line) : std::nullopt, w, cx);
        });
      });
}

gui::AnyElement diff_body(const Orvane& ws, const git::FileDiff& file, const std::string& rel,
                          const LineSpan& shown, Cx& cx) {
  const std::vector<git::DiffRow>* rows = shown_rows(ws, file);
  gui::Div body = gui::div()
                      .flex()
                      .flex_col()
                      .mt(rems(0.125))
                      .mr(rems(0.625))
                      .mb(rems(0.375))
                      .ml(rems(1.875))
                      .py(rems(0.375))
                      .px(rems(0.3125))
                      .rounded(rems(0.375))
                      .bg(rgb(ui::theme::inset))
                      .font_family(settings::code_font())
                      .text_size(rems(0.6875))
                      .line_height(rems(1));
  // The order of the tests matters: `rows` may be null until the second one has ruled that out.
  // Each notice takes one line, which diff_view_rems counts as one row.
  if (file.binary) {
    body.child(gui::div().text_color(rgb(ui::theme::muted)).child("Binary file"));
  } else if (!rows) {
    body.child(gui::div().text_color(rgb(ui::theme::muted)).child("Reading the file\u2026"));
  } else if (rows->empty()) {
    body.child(gui::div().text_color(rgb(ui::theme::muted)).child("No line changes to show"));
  } else {
    if (shown.above > 0) body.child(spacer(shown.above));
    // `n` indexes the full row list. The spacers before and after stand in for the rows left out,
    // so the body keeps its full height.
    for (size_t n = shown.first; n < shown.end; ++n)
      body.child(diff_row(file, rel, n, (*rows)[n], cx));
    if (shown.below > 0) body.child(spacer(shown.below));
  }
  return ui::motion::animate_in("diff-body-" + rel, -5, std::move(body));
}

}  // namespace

uint64_t changes_fingerprint(const std::vector<git::FileDiff>& files) {
  // Every field is written with its length first, so no two lists share a feed.
  std::string feed;
  const auto put_number = [&feed](uint64_t n) {
    // The eight bytes go in the machine's own byte order, so fingerprints are comparable only
    // between machines that share it.
    feed.append(reinterpret_cast<const char*>(&n), 8);
  };
  const auto put_text = [&](std::string_view text) {
    // Without the length, the texts "ab", "c" and "a", "bc" would add the same bytes.
    put_number(text.size());
    feed += text;
  };
  for (const git::FileDiff& f : files) {
    put_text(f.file.rel_path.str());
    // A file whose rows are not kept is told apart by its counts.
    if (f.rows_deferred) put_number((uint64_t(f.added) << 32) | 1);
    put_number(f.rows.size());
    for (const git::DiffRow& row : f.rows) {
      put_number(uint64_t(row.kind));
      put_number(row.line ? uint64_t(*row.line) + 1 : 0);
      put_text(row.text.str());
    }
  }
  return editor::ghost::siphash13(feed);
}

void read_deferred_rows(Orvane& ws, const fs::path& path, Cx& cx) {
  auto& loads = state(ws).deferred_loads;
  // A path that is already read or being read is left alone, so folding and unfolding a file again
  // starts no second read.
  if (state(ws).deferred_rows.contains(path) || loads.contains(path)) return;
  // The map entry owns the running task and also marks the path as started for the test above.
  loads[path] = cx.spawn([path](gui::WeakEntity<Orvane> weak, gui::App& app) -> gui::Task<> {
    // The file is read off the main thread, and the lambda holds its own copy of the path because
    // the caller's reference may be gone by then.
    auto record = co_await app.background(
        [path] { return std::make_shared<const git::DiffRecord>(git::read_review_file(path)); });
    weak.update(app, [&](Orvane& o, Cx& cx) {
      // The finished task stays in `deferred_loads` until the next list drops them all.
      state(o).deferred_rows[path] = std::move(record);
      cx.notify();
    });
  });
}

void reread_deferred_rows(Orvane& ws, Cx& cx) {
  auto& s = state(ws);
  // Both maps must be emptied before the loop, since read_deferred_rows returns early for a path
  // found in either.
  s.deferred_rows.clear();
  s.deferred_loads.clear();
  if (!s.changes.loaded()) return;
  // Folded files are skipped; their rows are read when a click unfolds them.
  for (const git::FileDiff& file : s.changes.files)
    if (file.rows_deferred && s.expanded_diff_files.contains(file.file.path))
      read_deferred_rows(ws, file.file.path, cx);
}

std::string count_label(size_t count, std::string_view noun) {
  // The qualified name is needed: a plain count_label here would find this very function and
  // recurse without end.
  return workspace::count_label(count, noun);
}

std::string review_label(size_t count) {
  return "Review " + count_label(count, "changed file");
}

float diff_view_rems(const Orvane& ws, const git::FileDiff& file, bool expanded) {
  if (!expanded) return kProblemHeaderRems;
  // The body's margins and padding, then one 1 rem line per row (or for its notice).
  const std::vector<git::DiffRow>* rows = shown_rows(ws, file);
  // At least one line is counted, for the notice shown when there are no rows. A file with 10 rows
  // comes to the header plus 0.5 + 0.75 + 10, which is 11.25 rem for the body.
  const size_t lines = file.binary || !rows ? 1 : std::max<size_t>(1, rows->size());
  return kProblemHeaderRems + kBodyAbove + kBodyBelow + static_cast<float>(lines);
}

std::vector<gui::AnyElement> render_changes_list(const Orvane& ws,
                                                 const std::vector<git::FileDiff>& files, float rem,
                                                 Cx& cx) {
  const auto& open = state(ws).expanded_diff_files;
  std::vector<float> heights;
  // Heights are needed for all files, not just the visible ones, because the spacers must add up
  // to the full length of the list.
  heights.reserve(files.size());
  for (const git::FileDiff& file : files)
    heights.push_back(diff_view_rems(ws, file, !open.empty() && open.contains(file.file.path)) *
                      rem);
  const gui::ScrollHandle& scroll = state(ws).changes_scroll;
  float viewport = scroll.viewport().size.height;
  // Before the first frame the viewport is unknown: a screenful of any window will do.
  if (viewport <= 0) viewport = 2000;
  // Takes off the list's top padding so that the offset counts from the first section: at 16 px
  // per rem, 100 px scrolled becomes 96.
  const float offset = scroll.offset().y - 0.25f * rem;
  const LineSpan span = visible_span(heights, offset, viewport, 20 * rem);
  std::vector<gui::AnyElement> out;
  if (span.above > 0) out.push_back(spacer(span.above));
  // `top` tracks where each section begins. If 400 px are skipped and the first section drawn is
  // 30 px high, the next one starts at 430.
  float top = span.above;
  for (size_t i = span.first; i < span.end; ++i) {
    out.push_back(
        render_diff_view(ws, files[i], rows_in_view(ws, files[i], top, offset, viewport, rem), cx));
    top += heights[i];
  }
  if (span.below > 0) out.push_back(spacer(span.below));
  return out;
}

gui::AnyElement render_diff_view(const Orvane& ws, const git::FileDiff& file, const LineSpan& shown,
                                 Cx& cx) {
  const std::string rel(file.file.rel_path.str());
  const bool expanded = state(ws).expanded_diff_files.count(file.file.path) > 0;
  const std::string header_id = "diff-file-" + rel;
  const auto weak = cx.weak_self();
  gui::Div header =
      header_row(header_id)
          .group(header_id)
          .on_click([weak, path = file.file.path, deferred = file.rows_deferred](
                        const gui::ClickEvent&, gui::Window&, gui::App& app) {
            weak.update(app, [&](Orvane& o, Cx& cx) {
              auto& open = state(o).expanded_diff_files;
              // erase returns how many entries it removed. Zero means the file was folded, so it
              // is unfolded now and its rows are requested if the list left them out; otherwise
              // the erase itself has folded it.
              if (!open.erase(path)) {
                open.insert(path);
                if (deferred) read_deferred_rows(o, path, cx);
              }
              cx.notify();
            });
          })
          .child(ui::motion::disclosure_chevron("diff-chevron-" + rel, expanded, 0.625f,
                                                ui::uikit::opaque(ui::theme::muted)))
          .child(kind_mark(file.file.kind));
  if (auto icon = ui::file_icons::file_icon(rel)) header.child(std::move(*icon));
  header.child(
      truncated_label(file.file.rel_path, 1.125f).text_color(rgb(ui::theme::text_secondary)));
  // The button stays invisible until the pointer is over the header, which it follows through the
  // group named `header_id`. Deleted files get none.
  if (file.file.kind != git::FileChangeKind::Deleted)
    header.child(
        style::hover_raised(gui::div()
                                .id("diff-open-" + rel)
                                .flex_none()
                                .size(rems(1.125))
                                .flex()
                                .items_center()
                                .justify_center()
                                .rounded(rems(0.3125)))
            .invisible()
            .group_hover(header_id, [](gui::StyleRefinement& s) { s.style().visible = true; })
            .on_click([weak, path = file.file.path](const gui::ClickEvent&, gui::Window& w,
                                                    gui::App& app) {
              // The button sits inside the clickable header, so without this the click would also
              // fold or unfold the section.
              w.stop_propagation();
              weak.update(app, [&](Orvane& o, Cx& cx) { open_path(o, path, w, cx); });
            })
            .child(ui::icon::icon(ui::icon::IconName::file_text, 0.6875f,
                                  ui::uikit::opaque(ui::theme::text_dim))));
  gui::Div counts =
      gui::div().flex_none().flex().flex_row().gap(rems(0.375)).text_size(rems(0.6875));
  // Zero counts are left out, so a file with only additions shows no "−0".
  if (file.added > 0)
    counts.child(
        gui::div().text_color(rgb(ui::theme::success)).child("+" + std::to_string(file.added)));
  if (file.removed > 0)
    counts.child(gui::div()
                     .text_color(rgb(ui::theme::error))
                     .child("\u2212" + std::to_string(file.removed)));
  header.child(std::move(counts));
  gui::Div column = gui::div().flex_none().flex().flex_col().child(std::move(header));
  if (expanded) column.child(diff_body(ws, file, rel, shown, cx));
  return std::move(column);
}

}  // namespace workspace::bottom_panel
