// The root view's command palette: opening it in each mode, rebuilding its rows when the
// text changes, moving the selection, acting on the chosen row, closing it after its
// fade, and the background work it owns (the file walk, the branch listing, the lines
// of a location list); branch changes go through the window's one git operation runner.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "core/overloaded.h"
#include "editor/facts.h"
#include "editor/operations.h"
#include "gui/window.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "workspace/confirm.h"
#include "workspace/files.h"
#include "workspace/git_panel/ops.h"
#include "workspace/git_panel/root.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/palette/palette.h"
#include "workspace/palette/root.h"

using workspace::palette::FileEntry;
using workspace::palette::FileList;
using workspace::palette::FilesSource;
using workspace::palette::LineTarget;
using workspace::palette::LocationItem;
using workspace::palette::LocationsSource;
using workspace::palette::PaletteBranches;
using workspace::palette::PaletteRow;
using workspace::palette::PaletteState;
using workspace::palette::SelectionSlide;

namespace workspace::palette {

namespace fs = std::filesystem;
using Cx = gui::Context<Orvane>;
using ui::text_input::TextInput;

namespace {

// Returns early while the input's text equals `last_query`, so code that changes the data behind
// the rows but not the text must reset `last_query` before calling this, or the old rows stay.
void apply_palette_query(Orvane& ws, Cx& cx);

// A change of the palette alone draws only the root's overlays: the window under them is
// not notified, so it replays its last frame.
void redraw_overlay(gui::App& app, gui::WindowId id) {
  // The id is looked up at the time of the call, as callers such as the closing timer run later,
  // when the window may be gone.
  if (gui::Window* window = app.window(id)) window->refresh();
}

// What a background listing brought, kept for the next opening when that could show it,
// and shown unless the palette closed meanwhile; the rows of ">" and ":" list no files.
void files_arrived(Orvane& o, std::shared_ptr<const palette::ProjectFiles> walked, Cx& cx) {
  RootState& s = state(o);
  const size_t read = walked->folders.size();
  // No folders means the list cannot be kept, and `still_current` refuses more than 256 by
  // default, so holding such a list would gain nothing. A walk of 300 folders therefore stores
  // null and the next opening walks again.
  s.palette_files = read > 0 && read <= palette::kCheckedFolders ? walked : nullptr;
  if (!s.palette) return;
  s.palette->files = walked->files;
  const std::optional<std::string>& query = s.palette->last_query;
  // The new list is already in the state, so deleting the prefix later changes the text and ranks
  // against it. Returning here also spares the selection and scroll, which a rebuild puts back to
  // 0.
  if (query && !query->empty() && (query->front() == '>' || query->front() == ':')) return;
  // The text has not changed since the last ranking, only the list has; without the reset the call
  // below would do nothing.
  s.palette->last_query.reset();
  apply_palette_query(o, cx);
}

// Branch rows hold indices into `branches`, so the rows are rebuilt right after the vector is
// replaced. `loaded` tells a finished listing that found nothing from one still running. A palette
// that is not in branch mode only has its rows built again.
void branches_arrived(Orvane& o, std::vector<git::Branch> branches, Cx& cx) {
  auto& palette = state(o).palette;
  if (!palette) return;
  palette->last_query.reset();
  if (palette->branches) {
    palette->branches->branches = std::move(branches);
    palette->branches->loaded = true;
  }
  apply_palette_query(o, cx);
}

// Swaps the label-only items for those with line text and ranks them against whatever was typed
// meanwhile. If the palette is gone or now has another source, the items are dropped.
void locations_arrived(Orvane& o, std::vector<LocationItem> items, Cx& cx) {
  auto& palette = state(o).palette;
  if (!palette) return;
  auto* source = std::get_if<LocationsSource>(&palette->source);
  if (!source) return;
  source->items = std::move(items);
  palette->last_query.reset();
  apply_palette_query(o, cx);
}

// The walk gets its own copy of the root, since it runs in the background while the view may
// change projects. The weak handle keeps a long walk from holding the view alive.
gui::Task<> file_listing_task(fs::path root, gui::WeakEntity<Orvane> self, gui::App& app) {
  auto job = app.background([root = std::move(root)] {
    return std::make_shared<const palette::ProjectFiles>(palette::walk_project_files(root));
  });
  std::shared_ptr<const palette::ProjectFiles> walked = co_await job;
  self.update(app, [&](Orvane& o, Cx& cx) { files_arrived(o, std::move(walked), cx); });
}

gui::Task<> branch_listing_task(fs::path root, gui::WeakEntity<Orvane> self, gui::App& app) {
  auto job = app.background([root = std::move(root)] { return git::list_branches(root); });
  std::vector<git::Branch> branches = co_await job;
  self.update(app, [&](Orvane& o, Cx& cx) { branches_arrived(o, std::move(branches), cx); });
}

// The lines of a location list are read off the UI thread; open editors' texts were
// taken before, so unsaved edits show.
gui::Task<> location_lines_task(std::vector<lsp::Location> locations, std::optional<fs::path> root,
                                std::map<fs::path, std::string> editor_texts,
                                gui::WeakEntity<Orvane> self, gui::App& app) {
  auto job = app.background([locations = std::move(locations), root = std::move(root),
                             editor_texts = std::move(editor_texts)] {
    return palette::location_items(
        locations, root, [&](const fs::path& path) -> std::optional<std::string> {
          // An open editor's text wins over the file on disk. A file that cannot be read yields no
          // text, so one failure does not stop the rest of the list.
          if (auto it = editor_texts.find(path); it != editor_texts.end()) return it->second;
          Result<std::string> text = read_text_file(path);
          if (!text) return std::nullopt;
          return std::move(*text);
        });
  });
  std::vector<LocationItem> items = co_await job;
  self.update(app, [&](Orvane& o, Cx& cx) { locations_arrived(o, std::move(items), cx); });
}

gui::Task<> close_delay_task(gui::WeakEntity<Orvane> self, gui::App& app, gui::WindowId window) {
  auto pause = app.timer(palette::kCloseTime);
  co_await pause;
  self.update(app, [window](Orvane& o, Cx& cx) {
    auto& palette = state(o).palette;
    // A palette opened anew during the wait has no `closing_since`, so this timer leaves it alone.
    if (palette && palette->closing()) {
      palette.reset();
      redraw_overlay(cx.app(), window);
    }
  });
}

int64_t unix_now() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  // A system clock set before 1970 counts as 0 rather than a negative time.
  return std::max<int64_t>(seconds, 0);
}

// The open editors' paths, last first, the active one moved to the end.
std::vector<fs::path> open_editor_paths(const Project& project, const gui::App& app) {
  // With tabs a, b, c and b active, the loop gives c, b, a, and moving the active one yields c, a,
  // b. Editors without a path are left out, and an active one without a path moves nothing.
  std::vector<fs::path> paths;
  for (auto it = project.tabs.rbegin(); it != project.tabs.rend(); ++it)
    if (const auto& path = editor::path_of(it->read(app))) paths.push_back(*path);
  if (auto active = project.active()) {
    if (const auto& path = editor::path_of(active->read(app))) {
      auto found = std::find(paths.begin(), paths.end(), *path);
      if (found != paths.end()) paths.erase(found);
      paths.push_back(*path);
    }
  }
  return paths;
}

// The cursor on a line and a character of it, both kept inside the text.
void go_to_line(editor::Editor& e, LineTarget target, gui::Context<editor::Editor>& cx) {
  const size_t line = std::min(target.line, editor::buffer_of(e).line_count() - 1);
  const std::string_view text = editor::buffer_of(e).line(line).value_or(std::string_view());
  // The target column counts characters, so it is converted against the text of the line actually
  // reached; this is why the line is limited first.
  editor::go_to_position(e, {line, text::prefix_of_chars(text, target.column)}, cx);
}

// The input shows its placeholder only while empty, and an empty text keeps the mode's
// first placeholder, so it is chosen once here.
void new_palette(Orvane& ws, std::string_view prefix, std::string placeholder, gui::Window& window,
                 Cx& cx);

}  // namespace

void open_palette(Orvane& ws, std::string_view prefix, gui::Window& window, Cx& cx) {
  auto& palette = state(ws).palette;
  // A palette already showing files or commands is retyped instead of rebuilt, which keeps its
  // file list and any walk still running. One that is closing, in branch mode or listing locations
  // is replaced by a new one.
  if (palette && !palette->closing() && !palette->in_branch_mode() && palette->files_source()) {
    const std::string text(palette->input.read(cx.app()).text().view());
    // Leading mode characters are dropped and the rest of the typed text is carried over: ">save"
    // opened with ":" becomes ":save", and a text of only ">" becomes just the new prefix.
    const size_t kept = text.find_first_not_of(">:");
    const std::string next =
        std::string(prefix) + (kept == std::string::npos ? std::string() : text.substr(kept));
    palette->input.update(cx.app(), [&](TextInput& t, auto& icx) { t.set_text(next, icx); });
    palette->input.read(cx.app()).focus_handle().focus(window);
    return;
  }
  new_palette(ws, prefix, std::string(palette::files_placeholder("")), window, cx);
}

namespace {

// Builds the whole state in a local and stores it at the end, always as a files palette. The
// location and branch openers call this first and then overwrite the source, branches or task, so
// they must reset `last_query` and apply the query again.
void new_palette(Orvane& ws, std::string_view prefix, std::string placeholder, gui::Window& window,
                 Cx& cx) {
  RootState& kept = palette::state(ws);
  // The former palette goes first, with its subscriptions and task, whichever mode it was in.
  kept.palette.reset();
  PaletteState state;
  state.input = TextInput::create(cx.app(), std::move(placeholder),
                                  ui::text_input::TextInputOptions().allow_empty());
  state.input.update(cx.app(), [&](TextInput& t, auto& icx) { t.set_text(prefix, icx); });
  state.subscriptions.push_back(
      cx.observe(state.input, [](Orvane& o, auto, Cx& cx) { apply_palette_query(o, cx); }));
  // The handlers keep the window's id rather than a reference, since the event may come after the
  // window has gone.
  state.subscriptions.push_back(cx.subscribe<ui::text_input::SubmitEvent>(
      state.input, [id = window.id()](Orvane& o, auto, const auto&, Cx& cx) {
        if (gui::Window* w = cx.app().window(id)) confirm_palette(o, *w, cx);
      }));
  state.subscriptions.push_back(cx.subscribe<ui::text_input::CancelEvent>(
      state.input, [id = window.id()](Orvane& o, auto, const auto&, Cx& cx) {
        if (gui::Window* w = cx.app().window(id)) close_palette(o, *w, cx);
      }));
  FilesSource source;
  if (const Project* p = active(ws)) {
    state.root = p->root;
    source.open_paths = open_editor_paths(*p, cx.app());
    // Null when a folder's stamp moved or the list belongs to another root; only then is a new
    // walk started below. Until it arrives, a query has no file rows.
    if (kept.palette_files) state.files = palette::still_current(*kept.palette_files, p->root);
    if (!state.files) {
      state.task = file_listing_task(p->root, cx.weak_self(), cx.app());
      state.task.start();
    }
  }
  state.input.read(cx.app()).focus_handle().focus(window);
  source.commands = palette::commands();
  // Made once and kept across openings, so shortcut texts already found need not be looked up
  // again.
  if (!kept.palette_shortcuts)
    kept.palette_shortcuts = std::make_shared<palette::CommandShortcuts>();
  state.source = std::move(source);
  state.opened_at = cx.now();
  // Must be stored before the query is applied, because `apply_palette_query` finds the palette
  // through the root state and returns when there is none.
  kept.palette = std::make_unique<PaletteState>(std::move(state));
  // Only the root's overlays show the palette, and the query redraws them: the views
  // under it replay their last frame.
  apply_palette_query(ws, cx);
}

}  // namespace

// Without an active editor there is no line count to go by, so nothing opens.
void open_go_to_line(Orvane& ws, gui::Window& window, Cx& cx) {
  if (active_editor(ws)) open_palette(ws, ":", window, cx);
}

void set_palette_items(Orvane& ws, std::string title, std::vector<lsp::Location> locations,
                       gui::Window& window, Cx& cx) {
  // Cut before the editors' texts are gathered, so no text is copied for a location that would not
  // be listed.
  if (locations.size() > palette::kLocationCap) locations.resize(palette::kLocationCap);
  std::optional<fs::path> root;
  std::map<fs::path, std::string> editor_texts;
  if (const Project* p = active(ws)) {
    root = p->root;
    for (const Tab& tab : p->tabs) {
      const editor::Editor& e = tab.read(cx.app());
      const std::optional<fs::path>& path = editor::path_of(e);
      // When several tabs show the same file, the first one's text is used.
      if (!path || editor_texts.count(*path)) continue;
      // Copying a buffer's text can be costly, so only editors whose file is among the locations
      // are copied.
      const bool listed = std::any_of(locations.begin(), locations.end(),
                                      [&](const lsp::Location& l) { return l.path == *path; });
      if (listed) editor_texts.emplace(*path, editor::buffer_of(e).text());
    }
  }
  new_palette(ws, "", title, window, cx);
  auto& palette = state(ws).palette;
  // Labels show at once; the lines follow when the files have been read.
  palette->source = LocationsSource{
      title,
      palette::location_items(locations, root, [](const fs::path&) { return std::nullopt; })};
  // The labels above are built from `locations` and `root` before both are moved into the task.
  // Assigning the task also replaces the file walk `new_palette` may have started.
  palette->task = location_lines_task(std::move(locations), std::move(root),
                                      std::move(editor_texts), cx.weak_self(), cx.app());
  palette->task.start();
  // `new_palette` has already applied the empty text to its files source, so the same text must
  // count as new for the locations to show.
  palette->last_query.reset();
  apply_palette_query(ws, cx);
}

void open_branch_palette(Orvane& ws, std::optional<std::pair<std::string, std::string>> start,
                         gui::Window& window, Cx& cx) {
  const Project* p = active(ws);
  if (!p) return;
  const fs::path root = p->root;
  PaletteBranches branches{{}, std::move(start), false};
  // The placeholder is made from `branches` here, before it is moved into the state below.
  new_palette(ws, "", palette::branch_placeholder(branches), window, cx);
  auto& palette = state(ws).palette;
  // Setting this is what turns on branch mode: the source is still a `FilesSource`, but `branches`
  // is looked at first when rows are built.
  palette->branches = std::move(branches);
  palette->last_query.reset();
  palette->task = branch_listing_task(root, cx.weak_self(), cx.app());
  palette->task.start();
  apply_palette_query(ws, cx);
}

namespace {

void apply_palette_query(Orvane& ws, Cx& cx) {
  // Stays empty without an active editor, and a ":" query then has no rows at all.
  std::optional<size_t> lines;
  if (auto editor = active_editor(ws))
    lines = editor::buffer_of(editor->read(cx.app())).line_count();
  auto& palette = state(ws).palette;
  if (!palette || palette->closing()) return;
  PaletteState& s = *palette;
  const std::string text(s.input.read(cx.app()).text().view());
  // A notification from the input that did not alter its text must not throw the selection and
  // scroll back to the top.
  if (s.last_query == text) return;
  s.last_query = text;
  if (s.branches) {
    s.rows = palette::branch_rows(*s.branches, text::trim(text), unix_now());
  } else if (const auto* locations = std::get_if<LocationsSource>(&s.source)) {
    s.rows = palette::rank_locations(text::trim(text), locations->items);
  } else {
    const FilesSource& files = std::get<FilesSource>(s.source);
    if (!text.empty() && text.front() == ':') {
      s.rows.clear();
      if (lines) s.rows.push_back(palette::line_row(std::string_view(text).substr(1), *lines));
    } else if (!text.empty() && text.front() == '>') {
      s.rows = palette::command_rows(text::trim(std::string_view(text).substr(1)), files.commands);
    } else {
      // The narrowing record lives in the state between calls, so going from "ma" to "mai" scores
      // only the files that "ma" matched.
      s.rows = palette::file_rows(text, files.open_paths, s.root, s.files, &s.narrowing);
    }
  }
  // The old index, scroll and slide refer to rows that no longer exist.
  s.selected = 0;
  s.scroll = 0;
  s.selection_anim.reset();
  redraw_overlay(cx.app(), ws.window_id);
}

}  // namespace

void move_palette_selection(Orvane& ws, int step, Cx& cx) {
  auto& palette = state(ws).palette;
  if (!palette || palette->closing() || palette->rows.empty()) return;
  PaletteState& s = *palette;
  // As many rows as the window shows at its zoom.
  const gui::Window* window = cx.app().window(ws.window_id);
  const size_t shown =
      window ? palette::rows_that_fit(window->viewport_size().height, window->rem_size())
             : palette::kVisibleRows;
  const auto n = static_cast<std::ptrdiff_t>(s.rows.size());
  const auto old = static_cast<std::ptrdiff_t>(s.selected);
  // The selection wraps at both ends. `%` keeps the sign of its left side, hence the added `n`:
  // with 5 rows, one step up from row 0 gives (-1 + 5) % 5 = 4, and one step down from row 4 gives
  // 0.
  const size_t next = static_cast<size_t>(((old + step) % n + n) % n);
  if (next < s.scroll) {
    s.scroll = next;
  } else if (next >= s.scroll + shown) {
    // Scrolls just enough to make the new row the last one shown: with 12 rows shown from 0,
    // moving to row 12 sets the scroll to 1. `shown` is at least 1, so the subtraction cannot
    // wrap.
    s.scroll = next - (shown - 1);
  }
  const size_t distance = next > s.selected ? next - s.selected : s.selected - next;
  // Only a move to a neighbouring row slides; wrapping round a longer list jumps. This has to be
  // worked out before `selected` is overwritten below.
  if (distance == 1) {
    s.selection_anim = SelectionSlide{static_cast<float>(s.selected), cx.now()};
  } else {
    s.selection_anim.reset();
  }
  s.selected = next;
  redraw_overlay(cx.app(), ws.window_id);
}

namespace {

// The caller must have checked that a palette exists and is not already closing. The palette stays
// in the state for its fade, but focus returns to the active item at once. The timer's task is
// detached rather than kept in the palette, since it is the one that destroys the palette.
void start_palette_close(Orvane& ws, gui::Window& window, Cx& cx) {
  state(ws).palette->closing_since = cx.now();
  focus_active_item(ws, window, cx.app());
  auto task = close_delay_task(cx.weak_self(), cx.app(), window.id());
  task.start();
  std::move(task).detach();
  redraw_overlay(cx.app(), window.id());
}

}  // namespace

void close_palette(Orvane& ws, gui::Window& window, Cx& cx) {
  auto& palette = state(ws).palette;
  // A second call during the fade must not restart it.
  if (!palette || palette->closing()) return;
  start_palette_close(ws, window, cx);
}

void confirm_palette(Orvane& ws, gui::Window& window, Cx& cx) {
  auto& palette = state(ws).palette;
  if (!palette || palette->closing() || palette->selected >= palette->rows.size()) return;
  // What the row needs is copied out before anything acts, because the action may replace the
  // palette: a command that opens it again destroys these rows and the command list.
  const PaletteRow row = palette->rows[palette->selected];
  std::shared_ptr<const gui::Action> action;
  bool needs_editor = false;
  if (const auto* c = std::get_if<palette::palette_row::Command>(&row.kind)) {
    const FilesSource* files = palette->files_source();
    if (!files || c->index >= files->commands.size()) return;
    action = files->commands[c->index].action;
    needs_editor = files->commands[c->index].needs_editor;
  }
  std::optional<git::Branch> branch;
  if (const auto* b = std::get_if<palette::palette_row::Branch>(&row.kind)) {
    if (palette->branches && b->index < palette->branches->branches.size())
      branch = palette->branches->branches[b->index];
  }
  std::optional<std::string> start;
  if (palette->branches && palette->branches->start) start = palette->branches->start->first;
  const auto* line = std::get_if<palette::palette_row::GoToLine>(&row.kind);
  // A go-to-line row whose text gives no target leaves the palette open for more typing.
  if (line && !line->target) return;
  // Closing comes before acting, so focus is already back on the active item when a command is
  // dispatched, and whatever the action opens or focuses comes after that.
  start_palette_close(ws, window, cx);
  std::visit(
      core::Overloaded{
          [&](const palette::palette_row::File& f) { open_path(ws, fs::path(f.path), window, cx); },
          [&](const palette::palette_row::Command&) {
            // By now the palette is already closing, so choosing such a command without an editor
            // just dismisses it.
            if (needs_editor && !active_editor(ws)) return;
            window.dispatch_action(*action);
          },
          [&](const palette::palette_row::GoToLine& g) {
            auto editor = active_editor(ws);
            if (!editor) return;
            editor->update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
              go_to_line(e, *g.target, ecx);
            });
          },
          [&](const palette::palette_row::Location& l) {
            open_location(ws, lsp::Location{l.path, l.range}, window, cx);
          },
          [&](const palette::palette_row::Branch&) {
            // Choosing the current branch, or one whose index no longer fits the list, closes the
            // palette and runs nothing.
            if (branch && !branch->current)
              git_panel::run_git_op(ws, git_panel::GitOp::Switch{*branch}, cx);
          },
          [&](const palette::palette_row::NewBranch& n) {
            // `start` is set only when the palette was opened from a commit; otherwise the
            // operation gets no starting reference.
            git_panel::run_git_op(ws, git_panel::GitOp::CreateBranch{n.name, start}, cx);
          },
      },
      row.kind);
}

void confirm_delete_branch(Orvane& ws, gui::Window& window, Cx& cx) {
  auto& palette = state(ws).palette;
  if (!palette || palette->closing() || !palette->branches) return;
  if (palette->selected >= palette->rows.size()) return;
  const auto* row =
      std::get_if<palette::palette_row::Branch>(&palette->rows[palette->selected].kind);
  if (!row || row->index >= palette->branches->branches.size()) return;
  const git::Branch& branch = palette->branches->branches[row->index];
  // Remote branches and the one checked out are not offered for deletion; the palette stays as it
  // is.
  if (branch.remote || branch.current) return;
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  request.message = "Delete the branch \u201C" + branch.name + "\u201D?";
  request.detail = "Only if it's merged somewhere; a branch with unmerged commits is kept.";
  request.buttons = {"Delete", "Cancel"};
  // The name and window id are captured by value: `branch` refers into the palette's list, which
  // may be replaced or destroyed before the prompt is answered.
  confirm_for_active_project(ws, std::move(request), window, cx,
                             [name = branch.name, id = window.id()](
                                 size_t choice, const fs::path& root, Orvane& o, Cx& cx) {
                               gui::Window* w = cx.app().window(id);
                               // Choice 0 is "Delete", the first of the buttons above. Any other
                               // answer leaves the branch and the palette alone.
                               if (choice != 0 || !w) return;
                               // Runs in the root handed over with the answer, not in whichever
                               // project is active by then.
                               run_git_op_in(o, root, git_panel::GitOp::DeleteBranch{name}, cx);
                               close_palette(o, *w, cx);
                             });
}

// Pixel deltas are turned into rows of 30 px at 16 px per rem, while line deltas already count
// rows. At that size, -65 px is about -2.2 rows, rounded to -2, so a list at row 3 moves to row 5.
// With 20 rows and 12 shown the last first row is 8; a list that fits entirely stays at 0.
size_t palette_first_row(size_t first, const gui::ScrollDelta& delta, size_t rows, float rem_size,
                         size_t shown) {
  const auto kShownRows = static_cast<int64_t>(shown);
  const float row_height = 30.0f * rem_size / 16.0f;
  const float moved =
      delta.kind == gui::ScrollDelta::Pixels ? delta.value.y / row_height : delta.value.y;
  const auto steps = static_cast<int64_t>(std::round(moved));
  const int64_t last = std::max<int64_t>(static_cast<int64_t>(rows) - kShownRows, 0);
  // The sum is done in signed numbers, so scrolling up past the top gives a negative value that is
  // limited to 0 instead of wrapping.
  return static_cast<size_t>(std::clamp<int64_t>(static_cast<int64_t>(first) - steps, 0, last));
}

void scroll_palette(Orvane& ws, const gui::ScrollDelta& delta, size_t rows, float rem_size,
                    gui::Context<Orvane>& cx, size_t shown) {
  auto& palette = state(ws).palette;
  if (!palette) return;
  const size_t first = palette_first_row(palette->scroll, delta, rows, rem_size, shown);
  // At either end of the list, or for a move that rounds to no rows, nothing is redrawn. The
  // selected row is left as it is, even when it scrolls out of sight.
  if (first == palette->scroll) return;
  palette->scroll = first;
  cx.notify();
}

}  // namespace workspace::palette
