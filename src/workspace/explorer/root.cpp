// The explorer's operations over the root view: selecting and opening entries, the inline
// name editor, the context menu's commands, the explorer clipboard, moves, copies and the
// Trash. How open tabs and folders follow each change is the root's (path_moves.cpp).
#include <algorithm>
#include <set>

#include "editor/facts.h"
#include "editor/file_path.h"
#include "editor/operations.h"
#include "gui/transition.h"
#include "terminal/terminal.h"
#include "text/unicode.h"
#include "workspace/dialogs.h"
#include "workspace/explorer/ops.h"
#include "workspace/explorer/root.h"
#include "workspace/explorer/state.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/orvane_refresh.h"
#include "workspace/path_moves.h"
#include "workspace/project_list.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/side_panel.h"
#include "workspace/side_view.h"
#include "workspace/trash.h"

namespace workspace {

namespace fs = std::filesystem;
using explorer::MenuAction;
using explorer::NamingKind;
using servers::is_inside;
using ui::text_input::TextInput;

namespace {

// How often the view is repainted while a folder animates.
constexpr gui::Duration kTick = gui::milliseconds(16);
// How long the repaints go on after a folder opens; a closing one gets the shorter time below.
constexpr gui::Duration kOpenWindow = gui::milliseconds(360);
constexpr gui::Duration kCloseWindow = gui::milliseconds(160);

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The byte length of a name's stem: before its last ".", the whole name for a folder
// or when the only dot leads.
size_t stem_length(const std::string& name, bool folder) {
  // "main.cpp" gives 4 and "a.tar.gz" gives 5, while ".env" gives its full 4.
  const size_t dot = name.rfind('.');
  if (folder || dot == std::string::npos || dot == 0) return name.size();
  return dot;
}

void show_explorer_error(const std::string& title, const std::string& detail, gui::Window& window) {
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  request.message = title;
  request.detail = detail;
  request.buttons = {"OK"};
  // Nothing waits for the answer.
  (void)window.prompt(request);
}

// Selects `path` and opens the folders above it inside the active project.
void select_explorer_path(Orvane& ws, const fs::path& path) {
  explorer::state(ws).selection = path;
  Project* p = active(ws);
  if (!p) return;
  // Opens the parent folders one by one until the walk leaves the project. The file system's root
  // is its own parent, so the check at the end stops the loop when the project root is "/".
  for (fs::path folder = path.parent_path(); is_inside(folder, p->root);
       folder = folder.parent_path()) {
    p->expanded.insert(folder);
    if (folder == folder.parent_path()) break;
  }
}

void trash_explorer_entry(Orvane& ws, const fs::path& path, gui::Window& window,
                          gui::Context<Orvane>& cx) {
  // The workspace forgets the path only once the entry is in the Trash; on failure the tabs and
  // folders stay as they are.
  if (auto trashed = move_to_trash(path); !trashed) {
    show_explorer_error("Can't move this item to the Trash", trashed.message(), window);
    return;
  }
  forget_removed_path(ws, path, window, cx);
}

// Shared by pasting a copy and by Duplicate. The selection goes to the path that copy_entry
// returns, since its name may differ from the source's.
void copy_entry_into(Orvane& ws, const fs::path& source, const fs::path& folder,
                     gui::Window& window, gui::Context<Orvane>& cx) {
  auto copied = explorer::copy_entry(source, folder);
  if (!copied) {
    show_explorer_error("Can't copy this item", copied.message(), window);
    return;
  }
  select_explorer_path(ws, *copied);
  refresh_projects(ws, cx);
}

// Asks for a repaint on each tick until the given time, then clears the animation and repaints
// once more so that the folder is drawn at rest. The workspace is held weakly, and the loop ends
// at the first tick that finds it gone.
gui::Task<> ticker_loop(gui::WeakEntity<Orvane> self, gui::App& app, gui::Instant until) {
  while (app.now() < until) {
    auto tick = app.timer(kTick);
    co_await tick;
    if (!self.update(app, [](Orvane&, gui::Context<Orvane>& cx) { cx.notify(); })) co_return;
  }
  self.update(app, [](Orvane& o, gui::Context<Orvane>& cx) {
    explorer::state(o).animation.reset();
    cx.notify();
  });
}

// The path is taken by value because the coroutine runs on after its caller has returned.
gui::Task<> trash_question(gui::Reply<size_t> answer, fs::path path, gui::WeakEntity<Orvane> weak,
                           gui::WindowId id, gui::App& app) {
  std::optional<size_t> choice = co_await answer;
  // Button 0 is "Move to Trash" in confirm_trash_entry, so the order of the buttons there matters.
  // An empty answer is also unequal to 0 and leaves the entry alone.
  if (choice != 0u) co_return;
  gui::Window* w = app.window(id);
  if (!w) co_return;
  weak.update(app,
              [&](Orvane& o, gui::Context<Orvane>& cx) { trash_explorer_entry(o, path, *w, cx); });
}

gui::Task<> move_to_question(gui::Reply<std::vector<fs::path>> answer, fs::path path,
                             gui::WeakEntity<Orvane> weak, gui::WindowId id, gui::App& app) {
  std::optional<std::vector<fs::path>> chosen = co_await answer;
  if (!chosen || chosen->empty()) co_return;
  // Looked up only after the wait, as the window may have closed while the folder picker was open.
  gui::Window* w = app.window(id);
  if (!w) co_return;
  const fs::path folder = chosen->front();
  weak.update(app, [&](Orvane& o, gui::Context<Orvane>& cx) {
    explorer::move_entry_into(o, path, folder, *w, cx);
  });
}

}  // namespace

// Drops what points into the project being left. The explorer clipboard is kept, so an entry
// copied in one project can be pasted in another.
void ExplorerState::leave_project() {
  selection.reset();
  close_naming_and_menu();
}

void ExplorerState::close_naming_and_menu() {
  naming.reset();
  menu.reset();
}

namespace explorer {

// ---- selecting and opening ----

void activate_explorer_entry(Orvane& ws, const fs::path& path, bool is_dir, gui::Window& window,
                             gui::Context<Orvane>& cx) {
  explorer::state(ws).selection = path;
  explorer::state(ws).menu.reset();
  if (is_dir) {
    explorer::state(ws).focus.focus(window);
    if (Project* p = active(ws)) {
      // erase returns how many entries it removed: 1 means the folder was open and is now closed,
      // 0 means it was closed and is added on the next line.
      const bool expanding = !p->expanded.erase(path);
      if (expanding) p->expanded.insert(path);
      explorer::state(ws).animation = explorer::ExplorerAnimation{path, cx.now(), expanding};
      // The ticker runs just long enough for this direction, 360 ms for opening and 160 ms for
      // closing.
      explorer::state(ws).ticker = ticker_loop(cx.weak_self(), cx.app(),
                                               cx.now() + (expanding ? kOpenWindow : kCloseWindow));
      explorer::state(ws).ticker.start();
    }
  } else {
    open_path(ws, path, window, cx);
  }
  cx.notify();
}

// Decides where new and pasted entries go: into the selected folder, or into the folder that holds
// the selected file. Without a selection inside the project it is the project's root, and without
// a project there is none.
std::optional<fs::path> explorer_target_folder(const Orvane& ws) {
  const Project* p = active(ws);
  if (!p) return std::nullopt;
  const auto& selected = explorer::state(ws).selection;
  if (!selected || !is_inside(*selected, p->root)) return p->root;
  if (is_folder(*selected)) return *selected;
  return selected->has_parent_path() ? selected->parent_path() : p->root;
}

// ---- naming ----

void new_explorer_entry(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  if (auto folder = explorer_target_folder(ws)) {
    begin_explorer_naming(ws, NamingKind::NewFile, *folder, window, cx);
    return;
  }
  // With no project open there is nowhere to create a file, so the user is asked for a folder
  // instead.
  pick_folder(window, cx);
}

// Brings the explorer into view, since the name input is part of it and would otherwise take
// typing unseen.
void prepare_sidebar_naming(Orvane& ws, gui::Context<Orvane>& cx) {
  ws.inbox_open = false;
  ws.workspace_open = true;
  set_side_view(ws, SideView::Explorer, cx);
}

// The target means two things: for a rename it is the entry itself, for a new file or folder it is
// the folder that will hold it. apply_explorer_naming reads it the same way.
void begin_explorer_naming(Orvane& ws, NamingKind kind, fs::path target, gui::Window& window,
                           gui::Context<Orvane>& cx) {
  prepare_sidebar_naming(ws, cx);
  explorer::state(ws).menu.reset();
  std::string name;
  if (kind == NamingKind::Rename) name = explorer::display_name(target);
  auto input =
      TextInput::create(cx.app(), "Name…", ui::text_input::TextInputOptions().with_text(name));
  if (kind == NamingKind::Rename) {
    // The stem is selected, so typing replaces the name and keeps the extension.
    const size_t stem = stem_length(name, is_folder(target));
    input.update(cx.app(), [&](TextInput& t, gui::Context<TextInput>& tcx) {
      t.doc_start(tcx);
      while (t.selection().end < stem) t.select_right(tcx);
    });
  }
  // Opens the folder that holds the input and those above it, so that its row can be seen. For a
  // rename this starts at the entry's parent, so a renamed folder isn't itself opened.
  if (Project* p = active(ws)) {
    const fs::path folder = kind == NamingKind::Rename ? target.parent_path() : target;
    for (fs::path f = folder; is_inside(f, p->root); f = f.parent_path()) {
      p->expanded.insert(f);
      if (f == f.parent_path()) break;
    }
  }
  // The target is moved away here, so everything that reads it has to come before. The
  // subscriptions are stored with the naming and go when it is reset or replaced, which keeps an
  // old input from acting on a newer one.
  explorer::ExplorerNaming naming{kind, std::move(target), std::nullopt, input, {}};
  const gui::WindowId id = window.id();
  naming.subscriptions.push_back(cx.subscribe<ui::text_input::SubmitEvent>(
      input, [id](Orvane& o, auto, const ui::text_input::SubmitEvent&, gui::Context<Orvane>& cx) {
        if (gui::Window* w = cx.app().window(id)) apply_explorer_naming(o, *w, cx);
      }));
  naming.subscriptions.push_back(cx.subscribe<ui::text_input::CancelEvent>(
      input, [id](Orvane& o, auto, const ui::text_input::CancelEvent&, gui::Context<Orvane>& cx) {
        if (gui::Window* w = cx.app().window(id)) dismiss_explorer(o, *w, cx);
      }));
  naming.subscriptions.push_back(
      cx.observe(input, [](Orvane&, auto, gui::Context<Orvane>& cx) { cx.notify(); }));
  input.read(cx.app()).focus_handle().focus(window);
  explorer::state(ws).naming = std::move(naming);
  cx.notify();
}

void apply_explorer_naming(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  if (!explorer::state(ws).naming) return;
  auto& naming = *explorer::state(ws).naming;
  const std::string typed = naming.input.read(cx.app()).text().str();
  // Copied out because the naming is reset below, before the target and the kind are used for the
  // last time.
  const fs::path target = naming.target;
  const NamingKind kind = naming.kind;
  Result<fs::path> made = kind == NamingKind::NewFile     ? explorer::create_file(target, typed)
                          : kind == NamingKind::NewFolder ? explorer::create_folder(target, typed)
                                                          : explorer::rename_entry(target, typed);
  // On failure the naming stays open with the message and the typed text, and the input gets the
  // focus again, so the user can correct the name and submit once more.
  if (!made) {
    naming.error = made.message();
    naming.input.read(cx.app()).focus_handle().focus(window);
    cx.notify();
    return;
  }
  explorer::state(ws).naming.reset();
  // Open tabs are pointed at the new path before the projects are refreshed, so the refresh
  // doesn't find them still on the old one.
  if (kind == NamingKind::Rename) retarget_open_paths(ws, target, *made, cx);
  select_explorer_path(ws, *made);
  refresh_projects(ws, cx);
  // The explorer takes the focus before a new file is opened, so any focus that opening sets comes
  // last and stays.
  explorer::state(ws).focus.focus(window);
  if (kind == NamingKind::NewFile) open_path(ws, *made, window, cx);
}

// Closes the name input and the menu alike, without touching the disk, and hands the keys back to
// the tree.
void dismiss_explorer(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  explorer::state(ws).close_naming_and_menu();
  explorer::state(ws).focus.focus(window);
  cx.notify();
}

// ---- the menu and its commands ----

void open_explorer_menu(Orvane& ws, fs::path path, gui::Point position, gui::Window& window,
                        gui::Context<Orvane>& cx) {
  // An unfinished name is dropped, so the input and the menu are never open together.
  explorer::state(ws).naming.reset();
  explorer::state(ws).selection = path;
  // The path is moved here, so the selection above has to be set first.
  explorer::state(ws).menu = std::move(path);
  explorer::state(ws).menu_position = position;
  explorer::state(ws).focus.focus(window);
  // The event that opened the menu must not go on to other handlers, which could act on it again.
  window.stop_propagation();
  cx.notify();
}

void run_explorer_menu_item(Orvane& ws, MenuAction action, const fs::path& path, size_t group,
                            gui::Window& window, gui::Context<Orvane>& cx) {
  explorer::state(ws).menu.reset();
  // Several commands below take no path and work on the selection, so it has to name the clicked
  // entry before they run.
  explorer::state(ws).selection = path;
  switch (action) {
    case MenuAction::NewFile:
      new_explorer_entry(ws, window, cx);
      break;
    case MenuAction::NewFolder:
      if (auto folder = explorer_target_folder(ws))
        begin_explorer_naming(ws, NamingKind::NewFolder, *folder, window, cx);
      break;
    case MenuAction::Rename:
      rename_selected_entry(ws, window, cx);
      break;
    case MenuAction::MoveTo: {
      gui::PathPromptOptions options;
      options.files = false;
      options.directories = true;
      options.prompt = "Move Here";
      auto answer = cx.app().prompt_for_paths(options);
      // The question is kept in the explorer's state because the coroutine must live until the
      // picker answers. The Trash prompt uses the same field.
      explorer::state(ws).question =
          move_to_question(std::move(answer), path, cx.weak_self(), window.id(), cx.app());
      explorer::state(ws).question.start();
      break;
    }
    case MenuAction::Copy:
      set_explorer_clipboard(ws, false, cx);
      break;
    case MenuAction::Cut:
      set_explorer_clipboard(ws, true, cx);
      break;
    case MenuAction::Paste:
      paste_explorer_entry(ws, window, cx);
      break;
    case MenuAction::Duplicate:
      // Copies the entry into its own folder, where its name is taken, so the copy gets a " copy"
      // name.
      if (path.has_parent_path()) copy_entry_into(ws, path, path.parent_path(), window, cx);
      break;
    case MenuAction::CopyPath:
      cx.app().write_to_clipboard(gui::ClipboardItem::of_text(path.string()));
      break;
    case MenuAction::SaveToGroup:
    case MenuAction::SaveToNewGroup:
      // The handler is optional; without one both commands do nothing. The group's index is used
      // by no other command.
      if (explorer::state(ws).save_to_group)
        explorer::state(ws).save_to_group(ws, path, action == MenuAction::SaveToNewGroup, group,
                                          window, cx);
      break;
    case MenuAction::Delete:
      confirm_trash_entry(ws, window, cx);
      break;
  }
  cx.notify();
}

// Only notes the path and whether it was cut; the disk changes when it is pasted. The project's
// root is refused, as it is for renaming and for the Trash, because the open project rests on it.
void set_explorer_clipboard(Orvane& ws, bool cut, gui::Context<Orvane>& cx) {
  const Project* p = active(ws);
  if (!p || !explorer::state(ws).selection ||
      editor::same_file_path(*explorer::state(ws).selection, p->root))
    return;
  explorer::state(ws).clipboard = explorer::Clipboard{*explorer::state(ws).selection, cut};
  cx.notify();
}

void paste_explorer_entry(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  const auto folder = explorer_target_folder(ws);
  if (!folder || !explorer::state(ws).clipboard) return;
  // A copy of the held entry, so that it stays valid whatever happens to the clipboard below.
  const explorer::Clipboard held = *explorer::state(ws).clipboard;
  // A copied entry stays on the clipboard and can be pasted again, for instance into several
  // folders.
  if (!held.cut) {
    copy_entry_into(ws, held.path, *folder, window, cx);
    return;
  }
  auto moved = explorer::move_entry(held.path, *folder);
  if (!moved) {
    show_explorer_error("Can't move this item", moved.message(), window);
    return;
  }
  retarget_open_paths(ws, held.path, *moved, cx);
  // A cut entry is gone from its old path, so it can be pasted only once. After a failed move the
  // clipboard is kept and another folder can be tried.
  explorer::state(ws).clipboard.reset();
  select_explorer_path(ws, *moved);
  refresh_projects(ws, cx);
}

void rename_selected_entry(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  const Project* p = active(ws);
  if (!p || !explorer::state(ws).selection ||
      editor::same_file_path(*explorer::state(ws).selection, p->root))
    return;
  begin_explorer_naming(ws, NamingKind::Rename, *explorer::state(ws).selection, window, cx);
}

void confirm_trash_entry(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  const Project* p = active(ws);
  if (!p || !explorer::state(ws).selection ||
      editor::same_file_path(*explorer::state(ws).selection, p->root))
    return;
  const fs::path path = *explorer::state(ws).selection;
  // Counts the modified tabs whose file lies under the path, so trashing a folder also warns about
  // edits deep inside it. With two such tabs the prompt's detail begins "2 open file(s) have
  // unsaved changes".
  size_t unsaved = 0;
  for (const Tab& tab : all_tabs(ws)) {
    const editor::Editor& e = tab.read(cx.app());
    const std::optional<fs::path>& file = editor::path_of(e);
    if (file && is_inside(*file, path) && editor::is_modified(e)) ++unsaved;
  }
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  request.message = "Move \u201c" + (path.has_filename() ? explorer::display_name(path) : "") +
                    "\u201d to the Trash?";
  request.detail = unsaved > 0 ? std::to_string(unsaved) +
                                     " open file(s) have unsaved changes that will be lost. You "
                                     "can recover the saved files from the Trash."
                               : "You can recover this item from the Trash.";
  request.buttons = {"Move to Trash", "Cancel"};
  // The path goes along with the question, so the answer applies to the entry that was asked about
  // even if the selection has moved on.
  explorer::state(ws).question =
      trash_question(window.prompt(request), path, cx.weak_self(), window.id(), cx.app());
  explorer::state(ws).question.start();
}

// Moves at once, without asking, and leaves the explorer clipboard alone. Tabs, selection and
// project list follow only after the move succeeded, so a refused one, such as a folder into
// itself, shows its message and changes nothing.
void move_entry_into(Orvane& ws, const fs::path& source, const fs::path& folder,
                     gui::Window& window, gui::Context<Orvane>& cx) {
  auto moved = explorer::move_entry(source, folder);
  if (!moved) {
    show_explorer_error("Can't move this item", moved.message(), window);
    return;
  }
  retarget_open_paths(ws, source, *moved, cx);
  select_explorer_path(ws, *moved);
  refresh_projects(ws, cx);
}

}  // namespace explorer

}  // namespace workspace
