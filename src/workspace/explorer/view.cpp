// The explorer's tree: the cached child view, the root row, the rows with their icons,
// git marks, drags and drops, the inline name editor row and the context menu.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

#include "actions/explorer_commands.h"
#include "editor/facts.h"
#include "editor/file_path.h"
#include "gui/entity_actions.h"
#include "gui/transition.h"
#include "platform/paths.h"
#include "ui/file_icons.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/popup.h"
#include "ui/theme.h"
#include "workspace/dialogs.h"
#include "workspace/explorer/ops.h"
#include "workspace/explorer/root.h"
#include "workspace/explorer/rows.h"
#include "workspace/explorer/state.h"
#include "workspace/explorer/tree.h"
#include "workspace/explorer/view.h"
#include "workspace/kit.h"
#include "workspace/orvane.h"
#include "workspace/servers/lsp_host.h"

namespace workspace {

namespace fs = std::filesystem;
using explorer::DraggedEntry;
using explorer::MenuAction;
using explorer::NamingKind;
using explorer::TreeRow;
using gui::rems;
using gui::rgb;
using servers::is_inside;
using ui::icon::IconName;
using Cx = gui::Context<Orvane>;

namespace {

// Declared ahead because ExplorerView::render calls it from above its definition; both unnamed
// namespaces in this file are the same one, so this names the function defined further down.
gui::AnyElement render_explorer(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);

// Rows are sized in rems here, while row_window and rows_in_view count in pixels as 24 times the
// scale. The two agree because the scale is the rem size over 16: 1.5 rem of 16 px is 24 px.
// Changing this height alone would make the tree build the wrong rows for a scroll position.
constexpr float kRowRem = 1.5f;

bool is_folder(const fs::path& path) {
  // The error_code overload keeps a missing or unreadable path from throwing in the middle of a
  // draw; such a path counts as not a folder.
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::optional<gui::AnyElement> entry_icon(std::string_view name, bool is_dir, bool open) {
  return is_dir ? ui::file_icons::folder_icon(name, open) : ui::file_icons::file_icon(name);
}

// A drag of an entry may land in `folder` unless the folder is the entry or inside it,
// or the entry lies in that folder already.
bool droppable(const DraggedEntry& dragged, const fs::path& folder) {
  // The order of the arguments matters: this asks whether the target folder lies in the dragged
  // entry, which would move a folder into itself. Dragging /p/a onto /p/a/b is refused here, and
  // dragging /p/a onto /p is refused below, since it already lies there.
  if (is_inside(folder, dragged.path)) return false;
  return !dragged.path.has_parent_path() ||
         !editor::same_file_path(dragged.path.parent_path(), folder);
}

gui::Div folder_drop_target(gui::Div el, fs::path folder, gui::WeakEntity<Orvane> weak) {
  // Makes `el` accept dragged entries and hand them to move_entry_into. The folder and the weak
  // handle are captured by value, because the listeners run long after the draw that built them.
  return std::move(el)
      .can_drop([folder](const gui::ActiveDrag& d, gui::Window&, gui::App&) {
        // The payload is an untyped pointer, so the type has to be compared before the cast on the
        // next line.
        if (d.type != typeid(DraggedEntry)) return false;
        return droppable(*static_cast<const DraggedEntry*>(d.payload.get()), folder);
      })
      .drag_over<DraggedEntry>([](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::drop_target)); })
      .on_drop<DraggedEntry>(
          [folder, weak](const DraggedEntry& dragged, gui::Window& w, gui::App& app) {
            // The same rule is applied once more at the drop itself. A refused drop returns before
            // stop_propagation, so it is not swallowed here.
            if (!droppable(dragged, folder)) return;
            w.stop_propagation();
            weak.update(app, [&](Orvane& o, Cx& cx) {
              explorer::move_entry_into(o, dragged.path, folder, w, cx);
            });
          });
}

// The tree is a cached view and its recording does not follow the list's scroll offset:
// a wheel over the rows asks the view to draw again. (Children hear the wheel before
// the list scrolls, so the next frame builds the rows for the new offset.)
gui::Div redraw_on_wheel(gui::Div el, gui::WeakEntity<Orvane> weak) {
  return std::move(el).on_scroll_wheel(
      [weak](const gui::ScrollWheelEvent&, gui::Window&, gui::App& app) {
        weak.update(app, [](Orvane& o, Cx& cx) {
          // Only the child view that draws the tree is notified; the update of the root view
          // serves to reach its handle.
          explorer::state(o).view.update(cx.app(), [](auto&, auto& vcx) { vcx.notify(); });
        });
      });
}

// `rows` rows high (a part of a row for each that is growing or shrinking).
gui::AnyElement rows_spacer(float rows, gui::WeakEntity<Orvane> weak) {
  // The height uses the same unit as the built rows, so the rows after a spacer stand where they
  // would if all were built. Without flex_none the column could squeeze the spacer and shift them.
  return redraw_on_wheel(gui::div().h(rems(kRowRem * rows)).flex_none(), std::move(weak));
}

// The status letter and colour of a changed file.
std::pair<const char*, uint32_t> git_mark(git::FileChangeKind kind) {
  switch (kind) {
    case git::FileChangeKind::Modified:
      return {"M", ui::theme::modified};
    case git::FileChangeKind::Added:
      return {"A", ui::theme::success};
    case git::FileChangeKind::Deleted:
      return {"D", ui::theme::error};
    case git::FileChangeKind::Renamed:
      return {"R", ui::theme::modified};
    case git::FileChangeKind::Untracked:
      return {"U", ui::theme::success};
    case git::FileChangeKind::Conflicted:
      return {"!", ui::theme::error};
  }
  // Reached only by a value without a case above: an empty letter and colour 0.
  return {"", 0};
}

// Identifies the row a left press began on. The press and the release both go through this
// function, so their ids match only for the same path.
std::string press_id(const fs::path& path) {
  return "explorer-" + platform::to_slash(path);
}

// ---- opening and closing folders ----

constexpr float kOpenSeconds = 0.22f;
// active_animation repeats this length as its closing window of 0.16 s, so the two have to change
// together.
constexpr float kCloseSeconds = 0.16f;

float since(gui::Instant start, gui::Instant now) {
  return std::chrono::duration<float>(now - start).count();
}

// The folder opening or closing now; none once its active window has passed.
const explorer::ExplorerAnimation* active_animation(const Orvane& o, gui::Instant now) {
  // The pointer leads into the root view's state, so it holds only until the animation there is
  // replaced or reset. The callers use it within one draw.
  const auto& a = explorer::state(o).animation;
  if (!a) return nullptr;
  // The opening window is the longest row delay plus one row's growth: 10 × 0.014 s + 0.22 s =
  // 0.36 s. A shorter window would end the animation while the last rows are still growing, and
  // they would jump to full height.
  return since(a->start, now) < (a->expanding ? 0.36f : 0.16f) ? &*a : nullptr;
}

float chevron_angle(const explorer::ExplorerAnimation* a, const fs::path& folder, bool open,
                    gui::Instant now) {
  constexpr float kQuarter = std::numbers::pi_v<float> / 2;
  // A folder that is not animating shows its resting angle: a quarter turn when open, none when
  // closed. For the animating one `open` is ignored and the direction comes from `expanding`.
  if (!a || a->folder != folder) return open ? kQuarter : 0;
  const float e = since(a->start, now);
  // The chevron finishes after 0.22 s although an opening stays active for 0.36 s, so the ratio
  // passes 1 and depends on the easing being clamped.
  return (a->expanding ? ui::motion::ease_out_quint_clamped(e / kOpenSeconds)
                       : 1 - ui::motion::ease_out_quint_clamped(e / kCloseSeconds)) *
         kQuarter;
}

// How much of its height row `index` among the animating folder's rows has: they grow in
// one after another (14 ms apart for the first ten) and shrink away all together.
float folding_part(const explorer::ExplorerAnimation& a, size_t index, gui::Instant now) {
  // For an opening folder, the row at index 3 waits 0.042 s and is full at 0.262 s. Indexes of 10
  // and above share the 0.14 s delay, so a folder with hundreds of entries takes no longer to open
  // than one with eleven. On closing the index plays no part.
  const float e = since(a.start, now);
  if (!a.expanding) return 1 - ui::motion::ease_out_quint_clamped(e / kCloseSeconds);
  const float delay = static_cast<float>(std::min<size_t>(index, 10)) * 0.014f;
  return ui::motion::ease_out_quint_clamped(e < delay ? 0 : (e - delay) / kOpenSeconds);
}

// Row `index` among the animating folder's rows, revealed from the top as it grows in or
// shrinks away.
gui::AnyElement folding(gui::AnyElement row, const explorer::ExplorerAnimation& a, size_t index,
                        gui::Instant now) {
  // tree_rows adds up the same folding_part values for its row positions. The height here must
  // come from the same index and the same `now`, or the spacers and the scroll window would
  // disagree with what is drawn. The row inside keeps its full height and is clipped.
  const float p = folding_part(a, index, now);
  return gui::div()
      .h(rems(p * kRowRem))
      .flex_none()
      .overflow_hidden()
      .opacity(p)
      .child(std::move(row));
}

// Mouse handling shared by rows: a click opens, a right press opens the menu, a short
// accidental drag released over its own row counts as a click. The row's path is held
// once by all of its listeners: a tree draws many rows at every redraw.
gui::Div row_listeners(gui::Div el, fs::path path, bool is_dir, gui::WeakEntity<Orvane> weak) {
  struct Target {
    fs::path path;
    std::string id;
    bool is_dir = false;
  };
  // The id is taken before the path is moved into the shared target; the other way round it would
  // be built from a moved-from path.
  std::string id = press_id(path);
  const auto target =
      std::make_shared<const Target>(Target{std::move(path), std::move(id), is_dir});
  return std::move(el)
      .on_click([weak, target](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
        weak.update(app, [&](Orvane& o, Cx& cx) {
          explorer::activate_explorer_entry(o, target->path, target->is_dir, w, cx);
        });
      })
      .on_mouse_down(gui::MouseButton::Left,
                     [weak, target](const gui::MouseDownEvent& e, gui::Window&, gui::App& app) {
                       weak.update(app, [&](Orvane& o, Cx&) {
                         explorer::state(o).press = explorer::RowPress{target->id, e.position};
                       });
                     })
      .on_mouse_up(gui::MouseButton::Left,
                   [weak, target](const gui::MouseUpEvent& e, gui::Window& w, gui::App& app) {
                     weak.update(app, [&](Orvane& o, Cx& cx) {
                       // The press is taken out of the state whatever follows, so it can't be
                       // matched against a later release.
                       auto press = std::exchange(explorer::state(o).press, std::nullopt);
                       // A release without an active drag is left to on_click above; activating
                       // here as well would handle one click twice. A release over a row other
                       // than the pressed one is not a click either.
                       if (!press || press->id != target->id || !cx.app().has_active_drag()) return;
                       const float dx = e.position.x - press->position.x;
                       const float dy = e.position.y - press->position.y;
                       // The distance is in window pixels. A drift of 3 across and 4 down is 5 and
                       // still counts as a click; 6 and 6 is about 8.5 and stays a drag.
                       if (std::hypot(dx, dy) >= 8) return;
                       cx.app().stop_active_drag();
                       explorer::activate_explorer_entry(o, target->path, target->is_dir, w, cx);
                     });
                   })
      .on_mouse_down(gui::MouseButton::Right,
                     [weak, target](const gui::MouseDownEvent& e, gui::Window& w, gui::App& app) {
                       weak.update(app, [&](Orvane& o, Cx& cx) {
                         explorer::open_explorer_menu(o, target->path, e.position, w, cx);
                       });
                     });
}

// Builds one entry's row: the ground and indent, the chevron, the icon, the name and the git
// marks, then the listeners. `now` and `animation` are passed in so that every row of a draw shows
// the same moment.
gui::AnyElement tree_row(const Orvane& o, const TreeRow& row, const Project& project,
                         const std::optional<fs::path>& active_file, const GitFileStatus* git,
                         const explorer::ExplorerAnimation* animation, gui::Instant now,
                         gui::WeakEntity<Orvane> weak) {
  // The entry lives in a listing of the cache, so it may be read during this draw only. What
  // outlives the draw, the listeners and the drag value, gets its own copy of the path and the
  // name.
  const DirEntry& entry = *row.entry;
  const bool open = entry.is_dir && project.expanded.contains(entry.path);
  bool highlighted = explorer::state(o).selection && *explorer::state(o).selection == entry.path;
  // The selection and the active file are highlighted alike, so two rows can be lit at once: a
  // folder selected in the tree and the file shown in the editor.
  if (active_file && editor::same_file_path(*active_file, entry.path)) highlighted = true;
  // The test is on being inside the cut path, so when a folder is cut the entries shown below it
  // fade along with it. A copied entry isn't faded.
  const bool cut = explorer::state(o).clipboard && explorer::state(o).clipboard->cut &&
                   is_inside(entry.path, explorer::state(o).clipboard->path);
  std::optional<std::pair<const char*, uint32_t>> mark;
  bool changed_folder = false;
  if (git) {
    // Letters are looked up by the entry's own path, while a folder that holds changes is found in
    // a separate set and gets the dot further down.
    if (auto k = git->kinds.find(entry.path); k != git->kinds.end()) mark = git_mark(k->second);
    changed_folder = entry.is_dir && git->changed_folders.contains(entry.path);
  }

  // The id is the path rather than the row's position, so a row keeps its identity when rows above
  // it appear or vanish. The indent is 6 px plus 12 px a level, in rems: 0.375 at depth 0 and
  // 1.875 at depth 2.
  gui::Div el = explorer::row_base(gui::ElementId(platform::to_slash(entry.path)),
                                   (12.0f * static_cast<float>(row.depth) + 6) / 16);
  if (highlighted)
    el.bg(rgb(ui::theme::selected)).text_color(rgb(ui::theme::text));
  else
    el = style::hover_ground(std::move(el));
  if (cut) el.opacity(0.45f);

  // The box is added for files too, left empty, so that the icons and names of files and folders
  // at one depth line up.
  gui::Div chevron = gui::div().w(rems(0.75f)).flex_none().flex().items_center();
  if (entry.is_dir)
    chevron.child(
        ui::icon::icon(IconName::chevron_right, 0.6875f, ui::uikit::opaque(ui::theme::muted))
            .with_transformation(
                gui::Transformation::rotate(chevron_angle(animation, entry.path, open, now))));
  el.child(std::move(chevron));
  if (auto picture = entry_icon(entry.name, entry.is_dir, open)) el.child(std::move(*picture));
  // A name reads in file order ("שלום.md"), whatever script it starts with.
  gui::Div label = truncated_label(entry.name, 1.125f).text_ltr();
  // The colour is set on the label itself, so the git colour shows also on a highlighted row,
  // whose own text colour is set on the row.
  if (mark) label.text_color(rgb(mark->second));
  el.child(std::move(label));
  if (mark)
    el.child(gui::div()
                 .flex_none()
                 .text_size(rems(0.65625f))
                 .font_weight(ui::theme::weight_semibold)
                 .text_color(rgb(mark->second))
                 .child(gui::SharedString(mark->first)));
  if (changed_folder)
    el.child(gui::div()
                 .flex_none()
                 .size(rems(0.3125f))
                 .mr(rems(0.125f))
                 .rounded(gui::px(9999))
                 .bg(rgb(ui::theme::modified))
                 .opacity(0.7f));

  el = redraw_on_wheel(row_listeners(std::move(el), entry.path, entry.is_dir, weak), weak);
  el.on_drag<DraggedEntry>(
      DraggedEntry{entry.name, entry.path, entry.is_dir},
      [](const DraggedEntry& d, gui::Point, gui::Window&, gui::App&) { return d.render(); });
  // Only folder rows take drops; a file's row doesn't stand in for the folder it lies in.
  if (entry.is_dir) el = folder_drop_target(std::move(el), entry.path, weak);
  return std::move(el);
}

gui::AnyElement naming_row(const explorer::ExplorerNaming& naming, uint32_t depth, gui::App& app,
                           gui::WeakEntity<Orvane> weak) {
  // The typed text is read again at each draw, so the icon follows the name: typing another
  // extension can change the picture before the name is applied.
  const std::string typed = naming.input.read(app).text().str();
  // For a new entry the kind settles whether it is a folder, as nothing exists on disk yet; for a
  // rename the disk is asked about the target.
  const bool folder = naming.kind == NamingKind::NewFolder ||
                      (naming.kind == NamingKind::Rename && is_folder(naming.target));
  gui::Div line = gui::div()
                      .h(rems(kRowRem))
                      .flex()
                      .flex_row()
                      .items_center()
                      .gap(rems(0.3125f))
                      .child(gui::div().w(rems(0.75f)).flex_none());
  if (auto picture = entry_icon(typed, folder, false)) line.child(std::move(*picture));
  line.child(gui::div()
                 .id("name-box")
                 .flex_1()
                 .min_w(gui::px(0))
                 .px(rems(0.25f))
                 .h(rems(kRowRem))
                 .border(gui::px(1))
                 .border_color(rgb(naming.error ? ui::theme::error : ui::theme::focus))
                 .rounded(rems(0.1875f))
                 .text_size(rems(0.8125f))
                 .line_height(rems(1.375f))
                 .child(naming.input));
  line.child(gui::div()
                 .id("name-save")
                 .px(rems(0.25f))
                 .cursor_pointer()
                 .text_size(rems(0.8125f))
                 .text_color(rgb(ui::theme::success))
                 .child(gui::SharedString("\u2713"))
                 .on_click([weak](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                   weak.update(
                       app, [&](Orvane& o, Cx& cx) { explorer::apply_explorer_naming(o, w, cx); });
                 }));
  line.child(icon_button("name-cancel", IconName::close, 0.6875f, ui::theme::text_secondary)
                 .on_click([weak](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                   weak.update(app,
                               [&](Orvane& o, Cx& cx) { explorer::dismiss_explorer(o, w, cx); });
                 }));
  // The indent puts the editor in line with the rows around it. A row at depth d has a margin of 6
  // px and a padding of 12d + 6 px, together the 12d + 12 px used here; at depth 1 that is 24 px,
  // or 1.5 rem. With its vertical padding and the error sentence the box is taller than one row,
  // which tree_rows allows for in its margin.
  gui::Div box = gui::div()
                     .id("explorer-naming")
                     .flex_none()
                     .ml(rems((12.0f * static_cast<float>(depth) + 12) / 16))
                     .mr(rems(0.5f))
                     .py(rems(0.1875f))
                     .flex()
                     .flex_col()
                     .child(std::move(line));
  if (naming.error)
    box.child(gui::div()
                  .ml(rems(2.0625f))
                  .mt(rems(0.1875f))
                  .text_size(rems(0.6875f))
                  .text_color(rgb(ui::theme::error))
                  .child(gui::SharedString(*naming.error)));
  return std::move(box);
}

// The editor row of a new entry in `folder`, when one is being named there.
void naming_row_for_folder(const Orvane& o, const fs::path& folder, uint32_t depth,
                           std::vector<gui::AnyElement>& out, gui::App& app,
                           gui::WeakEntity<Orvane> weak) {
  const auto& naming = explorer::state(o).naming;
  // A rename is drawn in place of the entry's own row by tree_rows, so only the two kinds that
  // create an entry get a row of their own here.
  if (!naming || naming->kind == NamingKind::Rename ||
      !editor::same_file_path(naming->target, folder))
    return;
  out.push_back(naming_row(*naming, depth, app, weak));
}

gui::AnyElement root_row(const Project& p, gui::WeakEntity<Orvane> weak) {
  gui::Div row = gui::div()
                     .id("explorer-root")
                     .h(rems(1.875f))
                     .px(rems(0.75f))
                     .flex_none()
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(rems(0.375f))
                     .text_size(rems(0.75f))
                     .text_color(rgb(ui::theme::text_secondary));
  if (auto picture = ui::file_icons::root_icon()) row.child(std::move(*picture));
  // Copied out of the project, because the listeners below keep it after this draw.
  const fs::path root = p.root;
  return folder_drop_target(
      std::move(row)
          .child(truncated_label(gui::SharedString(p.name), 1.125f))
          .child(icon_button("explorer-new-file", IconName::file_plus, 0.875f,
                             ui::theme::text_secondary)
                     .on_click([weak](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                       // The button lies inside the row, whose own click selects the root and
                       // focuses the tree. Letting the click through would change the selection
                       // that decides where the new entry goes, and would pull the focus from the
                       // name input.
                       w.stop_propagation();
                       weak.update(
                           app, [&](Orvane& o, Cx& cx) { explorer::new_explorer_entry(o, w, cx); });
                     }))
          .child(icon_button("explorer-new-folder", IconName::folder_plus, 0.875f,
                             ui::theme::text_secondary)
                     .on_click([weak](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                       w.stop_propagation();
                       weak.update(app, [&](Orvane& o, Cx& cx) {
                         // Without a target folder the click does nothing.
                         if (auto folder = explorer::explorer_target_folder(o))
                           explorer::begin_explorer_naming(o, NamingKind::NewFolder, *folder, w,
                                                           cx);
                       });
                     }))
          .on_click([weak, root](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
            weak.update(app, [&](Orvane& o, Cx& cx) {
              // Selecting the root makes it the target for new and pasted entries. Unlike a
              // folder's row, this one doesn't open or close.
              explorer::state(o).selection = root;
              explorer::state(o).focus.focus(w);
              cx.notify();
            });
          })
          .on_mouse_down(gui::MouseButton::Right,
                         [weak, root](const gui::MouseDownEvent& e, gui::Window& w, gui::App& app) {
                           weak.update(app, [&](Orvane& o, Cx& cx) {
                             explorer::open_explorer_menu(o, root, e.position, w, cx);
                           });
                         }),
      root, weak);
}

gui::AnyElement no_project(gui::WeakEntity<Orvane> weak) {
  return gui::div()
      .flex()
      .flex_col()
      .items_center()
      .child(empty_state("Open a folder to browse its files", open_folder_picture()))
      .child(text_button("explorer-open-folder")
                 .mt(rems(1.125f))
                 .px(rems(0.625f))
                 .gap(rems(0.375f))
                 .text_size(rems(0.75f))
                 .child(ui::icon::icon(IconName::folder_plus, 0.8125f,
                                       ui::uikit::opaque(ui::theme::text_secondary)))
                 .child(gui::SharedString("Open Folder\u2026"))
                 .on_click([weak](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                   weak.update(app, [&](Orvane&, Cx& cx) { pick_folder(w, cx); });
                 }));
}

// The rows, with the name editor rows where they stand and spacers for the rows of a
// long tree that lie far out of view.
std::vector<gui::AnyElement> tree_rows(Orvane& o, const Project& p, gui::Window& w, gui::App& app,
                                       gui::WeakEntity<Orvane> weak) {
  // Read once for the whole draw: the row positions, the clipped heights and the chevrons all
  // derive from it and have to show the same instant.
  const gui::Instant now = app.now();
  const explorer::ExplorerAnimation* animation = active_animation(o, now);
  // A closing folder's rows are still listed while they shrink away.
  std::optional<FolderSet> closing;
  if (animation && !animation->expanding) {
    // The folder is added to a copy, so the project's own set keeps saying that it is closed.
    closing = p.expanded;
    closing->insert(animation->folder);
  }
  std::vector<TreeRow> rows;
  // The rows point into listings held by dir_cache, so that cache must not drop a listing before
  // this function returns. Folders not yet in it are read from disk here, during the draw.
  explorer::collect_tree_rows(p.root, 0, closing ? *closing : p.expanded, o.dir_cache, rows);

  // The rows that grow or shrink with the folder opening or closing now.
  const auto folds = [&](const fs::path& path) {
    // The animating folder's own row keeps its full height; only the rows below it at any depth
    // fold.
    return animation && path != animation->folder && is_inside(path, animation->folder);
  };
  // While a folder grows or shrinks, its rows take a part of a row each.
  std::vector<float> tops;
  // With a folder, its two children at 0.5 and 0.25 of their height and a file after them, the
  // tops are 0, 1, 1.5, 1.75 and 2.75. The extra last value is the end of the final row;
  // row_window ignores a list whose size isn't the row count plus one and falls back to even rows.
  if (animation) {
    tops.reserve(rows.size() + 1);
    float y = 0;
    size_t index = 0;
    for (const TreeRow& row : rows) {
      tops.push_back(y);
      y += folds(row.entry->path) ? folding_part(*animation, index++, now) : 1;
    }
    tops.push_back(y);
  }
  const auto rows_between = [&](size_t from, size_t to) {
    // Measured in rows, and `to` may equal the row count, which the closing value of `tops` makes
    // a valid index.
    return tops.empty() ? static_cast<float>(to - from) : tops[to] - tops[from];
  };

  explorer::RowWindow window{0, rows.size()};
  explorer::RowWindow shown = window;
  {
    const auto& scroll = explorer::state(o).scroll;
    const auto& children = scroll.child_bounds();
    // The handle keeps children relative to the list and the offset as the distance
    // scrolled down; the window wants the rows' unscrolled top in the window.
    gui::Bounds viewport = scroll.viewport();
    std::optional<float> rows_top;
    // Child 2 of the list is where the rows begin, after the Saved section and the root row. A
    // child added or removed ahead of the rows in render_explorer has to be matched here, or the
    // window is computed from the wrong top. Two children or fewer means that the rows have no
    // layout yet.
    if (children.size() > 2 && viewport.size.height > 0) {
      rows_top = viewport.top() + children[2].top();
    } else {
      // Before the list's first layout: as if the rows began at the top of a list as tall
      // as the window, so a first frame builds no more than a screenful and the margin.
      viewport = gui::Bounds{{0, 0}, w.viewport_size()};
      rows_top = 0;
    }
    // At scale 1, with the rows starting 60 px below the top of a 480 px viewport and the list
    // scrolled down by 1260, the view begins at row (1260 − 60) / 24 = 50 and ends at 70. Of 1000
    // rows, 10 up to 110 are then built and 49 up to 71 count as shown. Below 300 rows all are
    // built.
    window = explorer::row_window(rows.size(), viewport, rows_top, -scroll.offset().y,
                                  explorer::state(o).scale, tops);
    shown = explorer::rows_in_view(rows.size(), viewport, rows_top, -scroll.offset().y,
                                   explorer::state(o).scale, tops);
  }
  // The row being named is built wherever it stands, as it holds the focus; the margin
  // around the view takes the little it adds.
  if (const auto& naming = explorer::state(o).naming) {
    // For a rename the target is the entry itself, for a new entry the folder it goes into. When
    // that folder is the project root no row matches; its editor row is put before the first
    // spacer and is built in any case.
    const auto named = std::find_if(rows.begin(), rows.end(), [&](const TreeRow& row) {
      return editor::same_file_path(row.entry->path, naming->target);
    });
    const auto at = static_cast<size_t>(named - rows.begin());
    // A named row outside the window makes the whole tree be built while the editor is open,
    // rather than adding a lone row between two spacers.
    if (named != rows.end() && (at < window.start || at >= window.end))
      window = shown = {0, rows.size()};
    // The name's row and its sentence move the rows below by up to a few rows.
    shown = {shown.start > 3 ? shown.start - 3 : 0, std::min(shown.end + 3, rows.size())};
  }

  const GitFileStatus* git = nullptr;
  // A project without a git status leaves the pointer null, and its rows are drawn without letters
  // or dots.
  if (auto found = o.git_file_status.find(p.root); found != o.git_file_status.end())
    git = found->second.get();
  // Only the active file's path is read of its editor: typing in it leaves the tree as
  // it was.
  std::optional<fs::path> active_file;
  if (const auto tab = p.active())
    active_file = app.read_part(*tab, [](const editor::Editor& e) { return editor::path_of(e); });
  explorer::state(o).drawn_active_file = active_file;
  // Rows built out of view show nothing: a scroll draws the tree again before they do.
  explorer::state(o).drawn_rows.clear();
  // Only rows that are both built and in view are recorded. A short tree is built whole, yet the
  // rows scrolled out of it are left out here, so a tab switch between two such files need not
  // draw the tree again.
  for (size_t i = std::max(window.start, shown.start); i < std::min(window.end, shown.end); ++i)
    explorer::state(o).drawn_rows.push_back(rows[i].entry->path);
  std::vector<gui::AnyElement> out;
  naming_row_for_folder(o, p.root, 0, out, app, weak);
  if (window.start > 0) out.push_back(rows_spacer(rows_between(0, window.start), weak));
  const auto& naming = explorer::state(o).naming;
  // The folding rows count from the first of them, built or not.
  size_t folding_index = 0;
  // Counts the folding rows above the window, so that the first one built continues with the index
  // it had when the tops were added up. Starting from 0 would give it another row's delay and
  // height.
  for (size_t i = 0; i < window.start; ++i) folding_index += folds(rows[i].entry->path);
  for (size_t i = window.start; i < window.end; ++i) {
    const TreeRow& row = rows[i];
    const fs::path& path = row.entry->path;
    gui::AnyElement element = naming && naming->kind == NamingKind::Rename && naming->target == path
                                  ? naming_row(*naming, row.depth, app, weak)
                                  : tree_row(o, row, p, active_file, git, animation, now, weak);
    if (folds(path)) element = folding(std::move(element), *animation, folding_index++, now);
    out.push_back(std::move(element));
    // The project's own set is asked, not the copy with the closing folder, so a folder that is
    // shrinking away gets no editor row below it.
    if (row.entry->is_dir && p.expanded.contains(path))
      naming_row_for_folder(o, path, row.depth + 1, out, app, weak);
  }
  if (window.end < rows.size())
    out.push_back(rows_spacer(rows_between(window.end, rows.size()), weak));
  return out;
}

struct MenuRow {
  std::string label;
  MenuAction action;
  size_t group = 0;  // of a "Save to" row
};

// The largest number of saved groups offered as rows of their own, which keeps the menu's height
// bounded in a project with many groups.
inline constexpr size_t kSaveToRows = 6;

// The closing menu keeps its last rows: built from the held entry, not the live state.
std::vector<MenuRow> menu_rows(const Orvane& o, const fs::path& path) {
  const Project* p = active(o);
  // On the project root the menu leaves out what would rename, move, copy or delete it; the new
  // entries, Copy Path and, with a filled clipboard, Paste remain.
  const bool root = p && editor::same_file_path(path, p->root);
  std::vector<MenuRow> rows;
  const auto add = [&](const char* label, MenuAction action, bool shown = true) {
    if (shown) rows.push_back({label, action});
  };
  add("New File\u2026", MenuAction::NewFile);
  add("New Folder\u2026", MenuAction::NewFolder);
  add("Rename\u2026", MenuAction::Rename, !root);
  add("Move to\u2026", MenuAction::MoveTo, !root);
  add("Copy", MenuAction::Copy, !root);
  add("Cut", MenuAction::Cut, !root);
  add("Duplicate", MenuAction::Duplicate, !root);
  add("Paste", MenuAction::Paste, explorer::state(o).clipboard.has_value());
  add("Copy Path", MenuAction::CopyPath);
  if (!is_folder(path)) {
    // With eight groups the first six are offered. `g` is the group's position in the project's
    // list and travels with the row to run_explorer_menu_item, so the rows have to follow the
    // list's order.
    const size_t groups = p ? std::min(p->groups.size(), kSaveToRows) : 0;
    for (size_t g = 0; g < groups; ++g)
      rows.push_back({"Save to \u201c" + p->groups[g].name + "\u201d", MenuAction::SaveToGroup, g});
    add("Save to New Group\u2026", MenuAction::SaveToNewGroup);
  }
  add("Delete", MenuAction::Delete, !root);
  return rows;
}

// These are labels only; the keys themselves are bound in key_bindings, and a change has to be
// made in both places. An action that falls to the default gets an empty string, and menu_item
// then draws no hint.
const char* menu_hint(MenuAction action) {
  switch (action) {
    case MenuAction::NewFolder:
      return "\u21e7\u2318N";
    case MenuAction::Rename:
      return "F2";
    case MenuAction::Copy:
      return "\u2318C";
    case MenuAction::Cut:
      return "\u2318X";
    case MenuAction::Paste:
      return "\u2318V";
    case MenuAction::Delete:
      return "Del";
    default:
      return "";
  }
}

gui::AnyElement menu_item(const MenuRow& item, size_t index, const fs::path& path,
                          gui::WeakEntity<Orvane> weak) {
  const MenuAction action = item.action;
  gui::Div row =
      explorer::menu_row(gui::ElementId("explorer-menu-item", static_cast<int64_t>(index)),
                         gui::SharedString(item.label), action == MenuAction::Delete)
          .justify_between();
  if (const char* hint = menu_hint(action); *hint) row.child(shortcut_hint(hint));
  // The action, path and group are copied into the listener, since the rows built by menu_rows are
  // gone once the draw ends. The click therefore acts on the entry the menu was drawn for,
  // whatever is selected by then.
  return std::move(row).on_click([weak, action, path, group = item.group](
                                     const gui::ClickEvent&, gui::Window& w, gui::App& app) {
    weak.update(app, [&](Orvane& o, Cx& cx) {
      explorer::run_explorer_menu_item(o, action, path, group, w, cx);
    });
  });
}

}  // namespace

// The side margin of 0.375 rem is part of the indent that naming_row works out, so changing it
// here would put the name editor out of line with the rows.
gui::Div explorer::row_base(gui::ElementId id, float padding_left) {
  return gui::div()
      .id(std::move(id))
      .h(rems(kRowRem))
      .flex_none()
      .mx(rems(0.375f))
      .pl(rems(padding_left))
      .pr(rems(0.5f))
      .flex()
      .flex_row()
      .items_center()
      .gap(rems(0.3125f))
      .rounded(rems(0.3125f))
      .text_size(rems(0.8125f))
      .text_color(rgb(ui::theme::text_secondary))
      .cursor_pointer();
}

gui::Div explorer::menu_surface(gui::ElementId id, float width) {
  return ui::popup::surface(10)
      .id(std::move(id))
      .w(rems(width))
      .p(rems(0.25f))
      .text_size(rems(0.78125f))
      .text_color(rgb(ui::theme::text))
      .flex()
      .flex_col();
}

gui::Div explorer::menu_row(gui::ElementId id, gui::SharedString label, bool destroys) {
  gui::Div text = truncated_label(std::move(label), 1.125f);
  // `destroys` only colours the label; asking before a deletion is left to the command.
  if (destroys) text.text_color(rgb(ui::theme::error));
  return style::hover_selected(gui::div()
                                   .id(std::move(id))
                                   .h(rems(1.6875f))
                                   .px(rems(0.5f))
                                   .rounded(rems(0.25f))
                                   .flex()
                                   .flex_row()
                                   .items_center()
                                   .cursor_pointer())
      .child(std::move(text));
}

gui::AnyElement explorer::place_menu(gui::ElementId enter_id, gui::Point position, gui::Div menu,
                                     bool open, float visibility, gui::Window& window) {
  return gui::AnyElement(
      gui::deferred(gui::anchored().position(position).child(project_menu::draw_held_frame(
          std::move(enter_id), -4, gui::div().occlude().child(std::move(menu)), open, visibility,
          window, project_menu::WhileClosing::Inert))));
}

gui::AnyElement explorer::ExplorerView::render(gui::Window& window,
                                               gui::Context<ExplorerView>& cx) {
  // A 16 px rem gives 1 and a 20 px rem 1.25, which makes a row 30 px in both units: 1.5 × 20 and
  // 24 × 1.25.
  const float scale = window.rem_size() / 16;
  gui::Div wrap = gui::div().size_full().flex().flex_col();
  root_.update(cx.app(), [&](Orvane& o, Cx& ocx) {
    // Stored before the tree is built, because tree_rows reads it to turn the scroll offset into
    // rows.
    explorer::state(o).scale = scale;
    wrap.child(render_explorer(o, window, ocx));
  });
  // The content fades in over 180 ms, its opacity following the animation's progress.
  return gui::with_animation<gui::Div>(
      std::move(wrap), "explorer-content", gui::Animation{gui::milliseconds(180)},
      [](gui::Div el, float t) { return std::move(el).opacity(t); });
}

gui::AnyElement explorer::DraggedEntry::render() const {
  gui::Div row = gui::div()
                     .px(rems(0.625f))
                     .py(rems(0.3125f))
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(rems(0.375f))
                     .rounded(rems(0.3125f))
                     .bg(rgb(ui::theme::selected))
                     .text_color(rgb(ui::theme::text))
                     .text_size(rems(0.8125f));
  // A dragged folder is pictured closed, whether or not it is open in the tree.
  if (auto picture = entry_icon(name, is_dir, false)) row.child(std::move(*picture));
  return std::move(row).child(name);
}

namespace {

// The tree's body, built by the explorer's cached view inside an update of the root view.
gui::AnyElement render_explorer(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  const gui::WeakEntity<Orvane> weak = cx.weak_self();
  const Project* p = active(ws);
  if (!p) return no_project(weak);
  const fs::path root = p->root;

  gui::Div list =
      gui::div()
          .id("explorer")
          .flex_1()
          .min_h(gui::px(0))
          .flex()
          .flex_col()
          .overflow_y_scroll()
          .track_scroll(explorer::state(ws).scroll)
          .pt(rems(0.25f))
          .pb(rems(0.375f))
          .on_mouse_down(gui::MouseButton::Right,
                         [weak, root](const gui::MouseDownEvent& e, gui::Window& w, gui::App& app) {
                           weak.update(app, [&](Orvane& o, Cx& cx) {
                             explorer::open_explorer_menu(o, root, e.position, w, cx);
                           });
                         });
  // The order of the children from here on is relied on by tree_rows, which finds the first row by
  // its index among them.
  if (explorer::state(ws).saved_section) list.child(explorer::state(ws).saved_section(ws, cx));
  list.child(root_row(*p, weak));
  std::vector<gui::AnyElement> rows = tree_rows(ws, *p, window, cx.app(), weak);
  // Taken before the rows are moved into the list, as the vector can't be asked afterwards.
  const bool empty = rows.empty();
  list.children(std::move(rows));
  if (empty && !explorer::state(ws).naming)
    list.child(empty_state("This folder is empty. Create a file or folder above."));
  // A strip below the last row that takes drops into the project root, so the root can be reached
  // without scrolling back up to its row.
  list.child(folder_drop_target(redraw_on_wheel(gui::div()
                                                    .id("explorer-root-drop")
                                                    .h(rems(2.25f))
                                                    .flex_none()
                                                    .mx(rems(0.375f))
                                                    .rounded(rems(0.3125f)),
                                                weak),
                                root, weak));

  // The key context is the one key_bindings names, and the focus handle is the one the root row's
  // click focuses. The handlers below sit on this element, so the keys act while the focus is in
  // the tree.
  gui::Div tree = gui::div()
                      .key_context("Explorer")
                      .track_focus(explorer::state(ws).focus)
                      .size_full()
                      .flex()
                      .flex_col();
  gui::on<::explorer::RenameEntry>(tree, weak, [](Orvane& o, gui::Window& w, Cx& cx) {
    explorer::rename_selected_entry(o, w, cx);
  });
  gui::on<::explorer::TrashEntry>(tree, weak, [](Orvane& o, gui::Window& w, Cx& cx) {
    explorer::confirm_trash_entry(o, w, cx);
  });
  gui::on<::explorer::CopyEntry>(tree, weak, [](Orvane& o, gui::Window&, Cx& cx) {
    explorer::set_explorer_clipboard(o, false, cx);
  });
  gui::on<::explorer::CutEntry>(tree, weak, [](Orvane& o, gui::Window&, Cx& cx) {
    explorer::set_explorer_clipboard(o, true, cx);
  });
  gui::on<::explorer::PasteEntry>(tree, weak, [](Orvane& o, gui::Window& w, Cx& cx) {
    explorer::paste_explorer_entry(o, w, cx);
  });
  gui::on<::explorer::NewFolder>(tree, weak, [](Orvane& o, gui::Window& w, Cx& cx) {
    // Does the same as the root row's folder button: the new folder goes where the selection
    // points, and nothing happens without a target.
    if (auto folder = explorer::explorer_target_folder(o))
      explorer::begin_explorer_naming(o, NamingKind::NewFolder, *folder, w, cx);
  });
  gui::on<::explorer::Dismiss>(
      tree, weak, [](Orvane& o, gui::Window& w, Cx& cx) { explorer::dismiss_explorer(o, w, cx); });
  return std::move(tree).child(std::move(list));
}

}  // namespace

std::optional<gui::AnyElement> explorer::render_explorer_menu(Orvane& ws, gui::Window& window,
                                                              gui::Context<Orvane>& cx) {
  std::optional<explorer::MenuValue> current;
  if (explorer::state(ws).menu)
    current = explorer::MenuValue{*explorer::state(ws).menu, explorer::state(ws).menu_position};
  // While the menu is open the hold returns the live value; after it closes it keeps returning the
  // last one, with a falling visibility, until the fade is over. The draw below therefore uses
  // `held` and not the state, whose menu is already empty by then.
  auto held = project_menu::hold_closing_value(explorer::state(ws).menu_hold, current, cx.now());
  if (!held) return std::nullopt;
  const gui::WeakEntity<Orvane> weak = cx.weak_self();
  gui::Div menu =
      explorer::menu_surface("explorer-menu", 13.125f)
          .on_mouse_down_out([weak](const gui::MouseDownEvent&, gui::Window&, gui::App& app) {
            weak.update(app, [](Orvane& o, Cx& cx) {
              // While the menu fades out it is still drawn with this listener, but the state is
              // already empty; returning here avoids a needless redraw.
              if (!explorer::state(o).menu) return;
              explorer::state(o).menu.reset();
              cx.notify();
            });
          });
  const auto rows = menu_rows(ws, held->value.path);
  for (size_t i = 0; i < rows.size(); ++i)
    menu.child(menu_item(rows[i], i, held->value.path, weak));
  return explorer::place_menu("explorer-menu-enter", held->value.position, std::move(menu),
                              held->open, held->visibility, window);
}

void explorer::key_bindings(gui::App& app) {
  using gui::KeyBinding;
  // Excluding the text input matters most for Delete and Escape: with the name editor focused,
  // Delete would otherwise ask to trash the selected entry instead of editing the name. Each
  // action bound here is handled in render_explorer, and a new one needs a handler there too.
  constexpr const char* kContext = "Explorer && !TextInput";
  app.bind_keys({
      KeyBinding::make<::explorer::RenameEntry>("f2", kContext),
      KeyBinding::make<::explorer::TrashEntry>("delete", kContext),
      KeyBinding::make<::explorer::CopyEntry>("secondary-c", kContext),
      KeyBinding::make<::explorer::CutEntry>("secondary-x", kContext),
      KeyBinding::make<::explorer::PasteEntry>("secondary-v", kContext),
      KeyBinding::make<::explorer::NewFolder>("secondary-shift-n", kContext),
      KeyBinding::make<::explorer::Dismiss>("escape", kContext),
  });
}

}  // namespace workspace
