/*
 * Turns the changed files and stashes of the root view into one flat run of lines and builds the
 * elements for them. lines_of takes a snapshot of the order, counts and heights, and change_lists
 * hands it to a list that asks for a range of rows at a time. For each line asked for,
 * item_element reads the files and stashes from the root view again, so the snapshot holds
 * positions and not the data itself. Clicks travel back through a weak handle to the panel's
 * operations, and what they change shows up once a new snapshot is taken.
 */
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "git/age.h"
#include "gui/elements/div.h"
#include "gui/elements/list.h"
#include "ui/file_icons.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/uikit.h"
#include "workspace/facts.h"
#include "workspace/git_panel/root.h"
#include "workspace/git_panel/view.h"
#include "workspace/git_refresh.h"
#include "workspace/kit.h"
#include "workspace/opening.h"

namespace workspace::git_panel {

using gui::rems;
using gui::rgb;
using ui::icon::IconName;

namespace {

// A file or stash row; a section's header is taller and stands a little apart.
constexpr float kItemRem = 1.5f;
constexpr float kHeaderRem = 1.625f;
// Added to the header's own height, so a header line takes 0.25 + 1.625 = 1.875 rem. lines_of
// announces that sum to the list and header_line draws it; the two must stay equal or the rows
// below would be misplaced.
constexpr float kHeaderGapRem = 0.25f;

// One line of the list: a section header, a file of one of the two lists, the stash
// header or the block of all stashes, which comes in as one.
struct Item {
  // Staged and Unstaged are the kinds that use `index`; the others stand for a whole section and
  // leave it at 0.
  enum class Kind : uint8_t {
    StagedHeader,
    UnstagedHeader,
    Staged,
    Unstaged,
    StashHeader,
    Stashes
  };
  Kind kind;
  uint32_t index = 0;  // into the files
};

// What the rows are built from; the files and stashes are read from the root view
// when the list asks for its visible rows. The headers and the stash block are the
// lines of heights of their own, in rem.
struct Lines {
  // The lines from top to bottom; a position in here is the index the list asks for.
  std::vector<Item> items;
  // Position in `items` and height, in rising order of position. With two staged files, one
  // unstaged and no stashes the lines are header, file, file, header, file, and this holds
  // positions 0 and 3, each at 1.875 rem.
  std::vector<std::pair<size_t, float>> sized;
  size_t staged = 0;
  size_t unstaged = 0;
  // Seconds since the epoch, from which the ages of the stashes are told; stays 0 when there are
  // no stashes.
  int64_t now = 0;
};

// Empty sections leave out their header too, so the result may hold no lines at all. The caller
// gets it as const because the list's callback goes on sharing it after the render is over.
std::shared_ptr<const Lines> lines_of(const Orvane& ws) {
  auto lines = std::make_shared<Lines>();
  const auto& files = git_changes(ws).files;
  std::vector<Item> staged, unstaged;
  for (uint32_t i = 0; i < files.size(); ++i) {
    // The two tests are independent: a file with staged and further unstaged changes gets a row in
    // both sections and counts in both headers. The counts can therefore add up to more than the
    // number of files.
    if (files[i].staged) staged.push_back({Item::Kind::Staged, i});
    if (files[i].unstaged) unstaged.push_back({Item::Kind::Unstaged, i});
  }
  lines->staged = staged.size();
  lines->unstaged = unstaged.size();
  auto& items = lines->items;
  // The 4 covers the lines that aren't files: two section headers, the stash header and the stash
  // block.
  items.reserve(staged.size() + unstaged.size() + 4);
  // Notes the position before the push, while items.size() is still the index the new line is
  // about to get. Lines with a height of their own have to be added through this.
  const auto sized = [&](Item item, float rem) {
    lines->sized.push_back({items.size(), rem});
    items.push_back(item);
  };
  if (!staged.empty()) {
    sized({Item::Kind::StagedHeader}, kHeaderGapRem + kHeaderRem);
    items.insert(items.end(), staged.begin(), staged.end());
  }
  if (!unstaged.empty()) {
    sized({Item::Kind::UnstagedHeader}, kHeaderGapRem + kHeaderRem);
    items.insert(items.end(), unstaged.begin(), unstaged.end());
  }
  const PanelState& panel = state(ws);
  const auto& stashes = panel.repo.stashes;
  if (!stashes.empty()) {
    sized({Item::Kind::StashHeader}, kHeaderGapRem + kHeaderRem);
    // All stashes form a single line as tall as its rows together: three of them make 4.5 rem.
    // When collapsed, only the header remains.
    if (panel.stashes_expanded)
      sized({Item::Kind::Stashes}, kItemRem * static_cast<float>(stashes.size()));
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before the epoch would give a negative number, so it is held at 0.
    lines->now =
        std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
  }
  return lines;
}

}  // namespace

namespace {

using Weak = gui::WeakEntity<Orvane>;

// A header's row under the gap that sets it apart from what is above it.
gui::AnyElement header_line(gui::Div row) {
  // The gap is padding inside the line and not a margin around it, so it belongs to the height
  // that lines_of states for the header.
  return gui::div().pt(rems(kHeaderGapRem)).child(std::move(row).h(rems(kHeaderRem)));
}

// The count's box takes the free width and so pushes the button to the right edge. The click acts
// on the whole section.
gui::AnyElement section_header(const char* id, const char* label, size_t count, IconName icon,
                               gui::Div::ClickFn click) {
  return header_line(
      gui::div()
          .flex()
          .items_center()
          .gap(rems(0.375))
          .pl(rems(0.875))
          .pr(rems(0.5625))
          .text_size(rems(0.71875))
          .text_color(rgb(ui::theme::muted))
          .child(label)
          .child(gui::div().flex_1().text_color(rgb(ui::theme::faint)).child(std::to_string(count)))
          .child(icon_button(id, icon).on_click(std::move(click))));
}

// The group name lets parts inside the row react when the pointer is anywhere over it; change_row
// and stash_row use it to reveal their buttons.
gui::Div row_frame(std::string id, std::string group) {
  return style::hover_ground(gui::div()
                                 .id(std::move(id))
                                 .group(std::move(group))
                                 .relative()
                                 .h(rems(kItemRem))
                                 .mx(rems(0.375))
                                 .pl(rems(0.5))
                                 .pr(rems(0.1875))
                                 .flex()
                                 .items_center()
                                 .gap(rems(0.5))
                                 .rounded(rems(0.3125))
                                 .text_size(rems(0.78125))
                                 .text_color(rgb(ui::theme::text_secondary)));
}

gui::AnyElement change_row(const git::ChangedFile& file, bool in_staged, const Weak& weak) {
  // The prefix keeps the ids apart when one file has a row in both sections. For src/a.cpp they
  // are "git-staged-src/a.cpp" and "git-unstaged-src/a.cpp", and the row's buttons, hover group
  // and entrance derive theirs from these.
  const std::string base =
      std::string(in_staged ? "git-staged-" : "git-unstaged-") + file.rel_path.str();
  gui::Div row = row_frame(base, base + "-row");
  // A deleted file has nothing left to open, so its row gets neither the click nor the pointer
  // cursor. The path is copied into the handler, which can run after the file list has been
  // replaced.
  if (file.kind != git::FileChangeKind::Deleted)
    row.cursor_pointer().on_click(on_root(
        weak,
        [path = file.path](Orvane& o, gui::Window& w, Cx& cx) { open_path(o, path, w, cx); }));
  row.child(kind_mark(file.kind));
  if (auto icon = ui::file_icons::file_icon(file.rel_path.view())) row.child(std::move(*icon));
  row.child(truncated_label(file.rel_path, 1.125));
  // The buttons are transparent rather than absent until the row is hovered, so they keep their
  // place and the label doesn't shift.
  gui::Div actions = gui::div()
                         .flex()
                         .items_center()
                         .gap(rems(0.0625))
                         .opacity(0)
                         .group_hover(base + "-row", [](gui::StyleRefinement& s) { s.opacity(1); });
  // Discarding is offered for unstaged rows only, and not for renamed or conflicted files. A file
  // with changes in both sections therefore has the button on its unstaged row alone.
  const bool discardable = !in_staged && file.kind != git::FileChangeKind::Renamed &&
                           file.kind != git::FileChangeKind::Conflicted;
  if (discardable)
    actions.child(icon_button(base + "-discard", IconName::undo)
                      .on_click(on_root(weak, [file](Orvane& o, gui::Window& w, Cx& cx) {
                        // The whole file entry is captured, not its index, so the question
                        // concerns the file that was clicked even if the list has changed since.
                        confirm_discard(o, file, w, cx);
                      })));
  actions.child(
      icon_button(base + "-toggle", in_staged ? IconName::minus : IconName::plus)
          .on_click(on_root(weak, [path = file.path, in_staged](Orvane& o, gui::Window&, Cx& cx) {
            // The same button works in opposite directions, decided by the section the row stands
            // in and not by the file's flags, which can both be set. The operation gets a list
            // holding just this path.
            if (in_staged) {
              run_git_op(o, GitOp::Unstage{{path}}, cx);
            } else {
              run_git_op(o, GitOp::Stage{{path}}, cx);
            }
          })));
  row.child(std::move(actions));
  // The list places its items where they stand: the row slides inside one.
  return gui::div().child(
      ui::motion::slide_in(base + "-enter", std::move(row), ui::motion::kGitRow));
}

// `expanded` only turns the chevron; whether the rows follow is decided in lines_of from the same
// panel flag.
gui::AnyElement stash_header(size_t count, bool expanded, const Weak& weak) {
  return header_line(
      gui::div()
          .id("git-stashes")
          .flex()
          .items_center()
          .gap(rems(0.3125))
          .pl(rems(0.625))
          .pr(rems(0.5625))
          .text_size(rems(0.71875))
          .text_color(rgb(ui::theme::muted))
          .cursor_pointer()
          .on_click(on_root(weak,
                            [](Orvane& o, gui::Window&, Cx& cx) {
                              PanelState& panel = state(o);
                              // The block of stashes is a line of the snapshot, so the toggle
                              // shows only after a new render; notify asks for it.
                              panel.stashes_expanded = !panel.stashes_expanded;
                              cx.notify();
                            }))
          .child(ui::motion::disclosure_chevron("git-stashes-chevron", expanded, 0.5625,
                                                ui::uikit::opaque(ui::theme::muted)))
          .child("Stashed")
          .child(gui::div().text_color(rgb(ui::theme::faint)).child(std::to_string(count))));
}

// The age and the buttons share the right end of the row: on hover the age fades out and the
// buttons appear over it. They are positioned absolutely, so they take no width from the subject,
// and their background is the hover colour to blend in with the row.
gui::Div stash_row(const git::StashEntry& entry, int64_t now, const Weak& weak) {
  const std::string id = "git-" + entry.reference + "-row";
  gui::Div actions =
      gui::div()
          .absolute()
          .right(rems(0.1875))
          .flex()
          .items_center()
          .gap(rems(0.0625))
          .bg(rgb(ui::theme::hover))
          .opacity(0)
          .group_hover(id, [](gui::StyleRefinement& s) { s.opacity(1); })
          .child(icon_button(entry.reference + "-drop", IconName::trash)
                     .on_click(on_root(weak,
                                       [ref = entry.reference](Orvane& o, gui::Window& w, Cx& cx) {
                                         // Dropping goes through a confirmation first, while
                                         // popping below starts at once.
                                         confirm_drop_stash(o, ref, w, cx);
                                       })))
          .child(
              icon_button(entry.reference + "-pop", IconName::undo)
                  .on_click(on_root(weak, [ref = entry.reference](Orvane& o, gui::Window&, Cx& cx) {
                    run_git_op(o, GitOp::StashPop{ref}, cx);
                  })));
  return row_frame(id, id)
      .child(ui::icon::icon(IconName::inbox, 0.75, ui::uikit::opaque(ui::theme::muted)))
      .child(truncated_text(entry.subject, 1.125))
      .child(gui::div()
                 .flex_none()
                 .text_size(rems(0.6875))
                 .text_color(rgb(ui::theme::faint))
                 .group_hover(id, [](gui::StyleRefinement& s) { s.opacity(0); })
                 .child(git::relative_age(entry.time, now)))
      .child(std::move(actions));
}

// Every stash, in git's order, coming in together when the section opens.
gui::AnyElement stash_rows(const std::vector<git::StashEntry>& stashes, int64_t now,
                           const Weak& weak) {
  // The rows have no gap between them, so the column is as tall as the count times kItemRem, the
  // height lines_of gives this line.
  gui::Div column = gui::div().flex().flex_col();
  for (const git::StashEntry& entry : stashes) column.child(stash_row(entry, now, weak));
  return ui::motion::animate_in("git-stash-rows", 5, std::move(column));
}

// Builds the element for one line. The section counts and the time come from the snapshot, the
// files, stashes and expanded flag from the root view as it is now.
gui::AnyElement item_element(const Item& item, const Lines& lines, const Orvane& ws,
                             const Weak& weak) {
  const auto& files = git_changes(ws).files;
  const PanelState& panel = state(ws);
  const auto& stashes = panel.repo.stashes;
  switch (item.kind) {
    case Item::Kind::StagedHeader:
      return section_header("staged", "Staged", lines.staged, IconName::minus,
                            on_root(weak, [](Orvane& o, gui::Window&, Cx& cx) {
                              run_git_op(o, GitOp::UnstageAll{}, cx);
                            }));
    case Item::Kind::UnstagedHeader:
      return section_header("unstaged", "Changes", lines.unstaged, IconName::plus,
                            on_root(weak, [](Orvane& o, gui::Window&, Cx& cx) {
                              run_git_op(o, GitOp::StageAll{}, cx);
                            }));
    case Item::Kind::Staged:
    case Item::Kind::Unstaged:
      // The files may have been reloaded with fewer entries since the snapshot was taken. An index
      // past the end then falls through to the blank line below, as tall as a file row, so the
      // rows around it keep their places.
      if (item.index < files.size())
        return change_row(files[item.index], item.kind == Item::Kind::Staged, weak);
      break;
    case Item::Kind::StashHeader:
      return stash_header(stashes.size(), panel.stashes_expanded, weak);
    case Item::Kind::Stashes:
      return stash_rows(stashes, lines.now, weak);
  }
  return gui::div().h(rems(kItemRem));
}

}  // namespace

// Both ways of building the column start from the same lines: a clean tree gets a plain scrolling
// column, otherwise the list builds rows on demand and does the scrolling.
gui::AnyElement change_lists(const Orvane& ws, Cx& cx) {
  std::shared_ptr<const Lines> lines = lines_of(ws);
  gui::Div column =
      gui::div().id("changes").flex_1().min_h(gui::px(0)).flex().flex_col().pb(rems(0.5));
  // Without files the lines can only be the stash header and its block, so the loop below builds
  // at most two.
  if (git_changes(ws).files.empty()) {
    column.overflow_y_scroll().child(empty_state("No changes. The working tree is clean."));
    // A clean tree may still have stashes; they are few, so they are built whole.
    for (const Item& item : lines->items)
      column.child(item_element(item, *lines, ws, cx.weak_self()));
    return std::move(column);
  }
  const size_t count = lines->items.size();
  // The callback outlives this render, so it shares ownership of the lines but holds the root view
  // weakly. Should the view be gone, it returns no rows.
  auto rows = [lines, weak = cx.weak_self()](size_t first, size_t end, gui::Window&,
                                             gui::App& app) {
    std::vector<gui::AnyElement> out;
    auto root = weak.upgrade();
    if (!root) return out;
    const Orvane& ws = root->read(app);
    // The range is cut off at the end of the snapshot, whatever end is asked for.
    for (size_t i = first; i < end && i < lines->items.size(); ++i)
      out.push_back(item_element(lines->items[i], *lines, ws, weak));
    return out;
  };
  std::vector<std::pair<size_t, gui::Length>> sized;
  // The snapshot keeps plain rem numbers; the list wants lengths.
  for (const auto& [ix, rem] : lines->sized) sized.push_back({ix, rems(rem)});
  return std::move(column).child(gui::uniform_list("git-change-list", count, std::move(rows))
                                     .sized_items(std::move(sized))
                                     .flex_1()
                                     .min_h(gui::px(0)));
}

}  // namespace workspace::git_panel
