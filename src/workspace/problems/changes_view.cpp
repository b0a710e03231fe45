/*
 * Draws one changed file of a git diff as a header row and, when its path is in
 * `expanded_diff_files`, the diff lines beneath it. That set lives on the root view, so a click on
 * the header changes it through a weak handle and asks for a new frame, which then builds or
 * leaves out the body. Clicks on a line or on the open button go to the root view the same way and
 * open the file. Beside the drawing there are count labels and a hash by which two lists of diffs
 * can be compared.
 */
#include "workspace/problems/changes_view.h"

#include "editor/ghost.h"
#include "settings/fonts.h"
#include "ui/file_icons.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/uikit.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/git_panel/view.h"
#include "workspace/kit.h"
#include "workspace/orvane.h"
#include "workspace/problems/list.h"

namespace workspace::problems {

namespace fs = std::filesystem;
using git::DiffRowKind;
using gui::px;
using gui::rems;
using gui::rgb;
using Cx = gui::Context<Orvane>;

namespace {

// How a diff line is painted; without a `background` the line shows the ground of the body behind
// it.
struct RowLook {
  const char* sign;
  uint32_t sign_color;
  uint32_t text_color;
  std::optional<uint32_t> background;
};

// Added and removed lines use their sign's color for the tint as well, which `diff_row` thins to
// an alpha of 0.13. Gaps do not get here, as `diff_row` returns before asking.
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
  // A gap has no number, sign or click, so it is done before a look is chosen.
  if (row.kind == DiffRowKind::Gap)
    return gui::div().h(rems(1)).pl(rems(2.375)).text_color(rgb(ui::theme::faint)).child("⋯");
  const RowLook look = row_look(row.kind);
  // A removed line shows no number even when `line` is set, though a click still passes that line
  // on. The empty string leaves the fixed-width column in place, so the text stays aligned.
  const bool numbered = row.kind != DiffRowKind::Removed && row.line;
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
  // A deleted file cannot be opened, so its rows get no pointer, hover or click.
  if (file.file.kind == git::FileChangeKind::Deleted) return std::move(el);
  // The handler keeps its own copies of the path and line, since `file` and `row` are references
  // that need not last until the click.
  return std::move(el)
      .cursor_pointer()
      .hover([](gui::StyleRefinement& s) { s.bg(gui::hsla(0, 0, 1, 0.05f)); })
      .on_click([weak = cx.weak_self(), path = file.file.path, line = row.line](
                    const gui::ClickEvent&, gui::Window& w, gui::App& app) {
        weak.update(app, [&](Orvane& o, Cx& cx) {
          o.open_path_at_line(path, line ? std::optional<size_t>(*line) : std::nullopt, w, cx);
        });
      });
}

gui::AnyElement diff_body(const git::FileDiff& file, const std::string& rel, Cx& cx) {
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
  // The binary test comes first: a binary file without rows would otherwise be shown as having no
  // line changes.
  if (file.binary) {
    body.child(gui::div().text_color(rgb(ui::theme::muted)).child("Binary file"));
  } else if (file.rows.empty()) {
    body.child(gui::div().text_color(rgb(ui::theme::muted)).child("No line changes to show"));
  } else {
    for (size_t n = 0; n < file.rows.size(); ++n)
      body.child(diff_row(file, rel, n, file.rows[n], cx));
  }
  // The animation is keyed by the file's path, so opening one file does not share its key with
  // another.
  return ui::motion::animate_in("diff-body-" + rel, -5, std::move(body));
}

}  // namespace

// Feeds each file's relative path, its row count and every row's kind, line and text to one hash.
// List order counts: the same files in another order make another feed.
uint64_t changes_fingerprint(const std::vector<git::FileDiff>& files) {
  // Every field is written with its length first, so no two lists share a feed.
  std::string feed;
  // The eight bytes go in as the machine stores them, so the result depends on its byte order.
  const auto put_number = [&feed](uint64_t n) {
    feed.append(reinterpret_cast<const char*>(&n), 8);
  };
  // The length marks where a text ends: without it, "ab" then "c" would feed the same bytes as "a"
  // then "bc".
  const auto put_text = [&](std::string_view text) {
    put_number(text.size());
    feed += text;
  };
  for (const git::FileDiff& f : files) {
    put_text(f.file.rel_path.str());
    put_number(f.rows.size());
    for (const git::DiffRow& row : f.rows) {
      put_number(uint64_t(row.kind));
      put_number(row.line ? uint64_t(*row.line) + 1 : 0);
      put_text(row.text.str());
    }
  }
  return editor::ghost::siphash13(feed);
}

std::string count_label(size_t count, std::string_view noun) {
  return git_panel::count_label(count, noun);
}

std::string review_label(size_t count) {
  return "Review " + count_label(count, "changed file");
}

gui::AnyElement render_diff_view(const Orvane& ws, const git::FileDiff& file, Cx& cx) {
  const std::string rel(file.file.rel_path.str());
  const bool expanded = ws.problems_panel.expanded_diff_files.count(file.file.path) > 0;
  const auto [letter, color] = git_panel::kind_letter(file.file.kind);
  // Serves as the element's id and as the name of its hover group, through which the open button
  // learns that the pointer is over the header.
  const std::string header_id = "diff-file-" + rel;
  // A weak handle lets the click handlers reach the root view without keeping it alive.
  const auto weak = cx.weak_self();
  gui::Div header =
      header_row(header_id)
          .group(header_id)
          .on_click(
              [weak, path = file.file.path](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                weak.update(app, [&](Orvane& o, Cx& cx) {
                  auto& open = o.problems_panel.expanded_diff_files;
                  // `erase` returns 0 when the file was closed, and only then is it inserted, so
                  // one click flips the state. The set is plain data, hence the `notify` that
                  // follows to get it drawn.
                  if (!open.erase(path)) open.insert(path);
                  cx.notify();
                });
              })
          .child(ui::motion::disclosure_chevron("diff-chevron-" + rel, expanded, 0.625f,
                                                ui::uikit::opaque(ui::theme::muted)))
          .child(gui::div()
                     .flex_none()
                     .w(rems(0.625))
                     .text_size(rems(0.6875))
                     .font_weight(ui::theme::weight_bold)
                     .text_color(rgb(color))
                     .child(letter));
  if (auto icon = ui::file_icons::file_icon(rel)) header.child(std::move(*icon));
  header.child(
      truncated_label(file.file.rel_path, 1.125f).text_color(rgb(ui::theme::text_secondary)));
  // The open button stays hidden until the header is hovered, and a deleted file gets none.
  if (file.file.kind != git::FileChangeKind::Deleted)
    header.child(
        style::hover_bg_3c3c3b(gui::div()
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
              // Without this the click would go on to the header and also flip the diff open or
              // closed.
              w.stop_propagation();
              weak.update(app, [&](Orvane& o, Cx& cx) { o.open_path(path, w, cx); });
            })
            .child(ui::icon::icon(ui::icon::IconName::file_text, 0.6875f,
                                  ui::uikit::opaque(ui::theme::text_dim))));
  gui::Div counts =
      gui::div().flex_none().flex().flex_row().gap(rems(0.375)).text_size(rems(0.6875));
  // A count of zero is left out, so a file with only additions shows just the plus figure.
  if (file.added > 0)
    counts.child(
        gui::div().text_color(rgb(ui::theme::success)).child("+" + std::to_string(file.added)));
  if (file.removed > 0)
    counts.child(gui::div()
                     .text_color(rgb(ui::theme::error))
                     .child("\u2212" + std::to_string(file.removed)));
  header.child(std::move(counts));
  gui::Div column = gui::div().flex().flex_col().child(std::move(header));
  // Rows are built only for an open file; a closed one costs just its header, however long its
  // diff.
  if (expanded) column.child(diff_body(file, rel, cx));
  return std::move(column);
}

}  // namespace workspace::problems
