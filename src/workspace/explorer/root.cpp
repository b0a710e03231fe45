// The root view's explorer commands: selecting and opening entries, the inline name
// editor, the context menu's commands, the explorer clipboard, moves, copies and the
// Trash, and how open tabs and folders follow each change.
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
#include "workspace/explorer/state.h"
#include "workspace/orvane.h"
#include "workspace/project_list.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/trash.h"

namespace workspace {

namespace fs = std::filesystem;
using explorer::MenuAction;
using explorer::NamingKind;
using servers::is_inside;
using ui::text_input::TextInput;

namespace {

constexpr gui::Duration kTick = gui::milliseconds(16);
constexpr gui::Duration kOpenWindow = gui::milliseconds(360);
constexpr gui::Duration kCloseWindow = gui::milliseconds(160);

// `path` with its prefix `from` replaced by `to`; none when it does not lie under `from`.
std::optional<fs::path> rebased(const fs::path& path, const fs::path& from, const fs::path& to) {
  if (!is_inside(path, from)) return std::nullopt;
  fs::path out = to;
  auto p = path.begin();
  for (auto f = from.begin(); f != from.end() && !f->empty(); ++f) ++p;
  for (; p != path.end(); ++p)
    if (!p->empty()) out /= *p;
  return out;
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The byte length of a name's stem: before its last ".", the whole name for a folder
// or when the only dot leads.
size_t stem_length(const std::string& name, bool folder) {
  const size_t dot = name.rfind('.');
  if (folder || dot == std::string::npos || dot == 0) return name.size();
  return dot;
}

gui::Task<> ticker_loop(gui::WeakEntity<Orvane> self, gui::App& app, gui::Instant until) {
  while (app.now() < until) {
    auto tick = app.timer(kTick);
    co_await tick;
    if (!self.update(app, [](Orvane&, gui::Context<Orvane>& cx) { cx.notify(); })) co_return;
  }
  self.update(app, [](Orvane& o, gui::Context<Orvane>& cx) {
    o.explorer->animation.reset();
    cx.notify();
  });
}

gui::Task<> trash_question(gui::Reply<size_t> answer, fs::path path, gui::WeakEntity<Orvane> weak,
                           gui::WindowId id, gui::App& app) {
  std::optional<size_t> choice = co_await answer;
  if (choice != 0u) co_return;
  gui::Window* w = app.window(id);
  if (!w) co_return;
  weak.update(app,
              [&](Orvane& o, gui::Context<Orvane>& cx) { o.trash_explorer_entry(path, *w, cx); });
}

gui::Task<> move_to_question(gui::Reply<std::vector<fs::path>> answer, fs::path path,
                             gui::WeakEntity<Orvane> weak, gui::WindowId id, gui::App& app) {
  std::optional<std::vector<fs::path>> chosen = co_await answer;
  if (!chosen || chosen->empty()) co_return;
  gui::Window* w = app.window(id);
  if (!w) co_return;
  const fs::path folder = chosen->front();
  weak.update(
      app, [&](Orvane& o, gui::Context<Orvane>& cx) { o.move_entry_into(path, folder, *w, cx); });
}

}  // namespace

void ExplorerState::leave_project() {
  selection.reset();
  close_naming_and_menu();
}

void ExplorerState::close_naming_and_menu() {
  naming.reset();
  menu.reset();
}

// ---- selecting and opening ----

void Orvane::activate_explorer_entry(const fs::path& path, bool is_dir, gui::Window& window,
                                     gui::Context<Orvane>& cx) {
  explorer->selection = path;
  explorer->menu.reset();
  if (is_dir) {
    explorer->focus.focus(window);
    if (Project* p = active()) {
      const bool expanding = !p->expanded.erase(path);
      if (expanding) p->expanded.insert(path);
      explorer->animation = explorer::ExplorerAnimation{path, cx.now(), expanding};
      explorer->ticker = ticker_loop(cx.weak_self(), cx.app(),
                                     cx.now() + (expanding ? kOpenWindow : kCloseWindow));
      explorer->ticker.start();
    }
  } else {
    open_path(path, window, cx);
  }
  cx.notify();
}

void Orvane::select_explorer_path(const fs::path& path) {
  explorer->selection = path;
  Project* p = active();
  if (!p) return;
  for (fs::path folder = path.parent_path(); is_inside(folder, p->root);
       folder = folder.parent_path()) {
    p->expanded.insert(folder);
    if (folder == folder.parent_path()) break;
  }
}

std::optional<fs::path> Orvane::explorer_target_folder() const {
  const Project* p = active();
  if (!p) return std::nullopt;
  const auto& selected = explorer->selection;
  if (!selected || !is_inside(*selected, p->root)) return p->root;
  if (is_folder(*selected)) return *selected;
  return selected->has_parent_path() ? selected->parent_path() : p->root;
}

// ---- naming ----

void Orvane::new_explorer_entry(gui::Window& window, gui::Context<Orvane>& cx) {
  if (auto folder = explorer_target_folder()) {
    begin_explorer_naming(NamingKind::NewFile, *folder, window, cx);
    return;
  }
  pick_folder(window, cx);
}

void Orvane::prepare_sidebar_naming(gui::Context<Orvane>& cx) {
  inbox_open = false;
  workspace_open = true;
  set_side_view(SideView::Explorer, cx);
}

void Orvane::begin_explorer_naming(NamingKind kind, fs::path target, gui::Window& window,
                                   gui::Context<Orvane>& cx) {
  prepare_sidebar_naming(cx);
  explorer->menu.reset();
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
  if (Project* p = active()) {
    const fs::path folder = kind == NamingKind::Rename ? target.parent_path() : target;
    for (fs::path f = folder; is_inside(f, p->root); f = f.parent_path()) {
      p->expanded.insert(f);
      if (f == f.parent_path()) break;
    }
  }
  explorer::ExplorerNaming naming{kind, std::move(target), std::nullopt, input, {}};
  const gui::WindowId id = window.id();
  naming.subscriptions.push_back(cx.subscribe<ui::text_input::SubmitEvent>(
      input, [id](Orvane& o, auto, const ui::text_input::SubmitEvent&, gui::Context<Orvane>& cx) {
        if (gui::Window* w = cx.app().window(id)) o.apply_explorer_naming(*w, cx);
      }));
  naming.subscriptions.push_back(cx.subscribe<ui::text_input::CancelEvent>(
      input, [id](Orvane& o, auto, const ui::text_input::CancelEvent&, gui::Context<Orvane>& cx) {
        if (gui::Window* w = cx.app().window(id)) o.dismiss_explorer(*w, cx);
      }));
  naming.subscriptions.push_back(
      cx.observe(input, [](Orvane&, auto, gui::Context<Orvane>& cx) { cx.notify(); }));
  input.read(cx.app()).focus_handle().focus(window);
  explorer->naming = std::move(naming);
  cx.notify();
}

void Orvane::apply_explorer_naming(gui::Window& window, gui::Context<Orvane>& cx) {
  if (!explorer->naming) return;
  auto& naming = *explorer->naming;
  const std::string typed = naming.input.read(cx.app()).text().str();
  const fs::path target = naming.target;
  const NamingKind kind = naming.kind;
  Result<fs::path> made = kind == NamingKind::NewFile     ? explorer::create_file(target, typed)
                          : kind == NamingKind::NewFolder ? explorer::create_folder(target, typed)
                                                          : explorer::rename_entry(target, typed);
  if (!made) {
    naming.error = made.message();
    naming.input.read(cx.app()).focus_handle().focus(window);
    cx.notify();
    return;
  }
  explorer->naming.reset();
  if (kind == NamingKind::Rename) retarget_open_paths(target, *made, cx);
  select_explorer_path(*made);
  refresh_projects(cx);
  explorer->focus.focus(window);
  if (kind == NamingKind::NewFile) open_path(*made, window, cx);
}

void Orvane::dismiss_explorer(gui::Window& window, gui::Context<Orvane>& cx) {
  explorer->close_naming_and_menu();
  explorer->focus.focus(window);
  cx.notify();
}

// ---- the menu and its commands ----

void Orvane::open_explorer_menu(fs::path path, gui::Point position, gui::Window& window,
                                gui::Context<Orvane>& cx) {
  explorer->naming.reset();
  explorer->selection = path;
  explorer->menu = std::move(path);
  explorer->menu_position = position;
  explorer->focus.focus(window);
  window.stop_propagation();
  cx.notify();
}

void Orvane::run_explorer_menu_item(MenuAction action, const fs::path& path, size_t group,
                                    gui::Window& window, gui::Context<Orvane>& cx) {
  explorer->menu.reset();
  explorer->selection = path;
  switch (action) {
    case MenuAction::NewFile:
      new_explorer_entry(window, cx);
      break;
    case MenuAction::NewFolder:
      if (auto folder = explorer_target_folder())
        begin_explorer_naming(NamingKind::NewFolder, *folder, window, cx);
      break;
    case MenuAction::Rename:
      rename_selected_entry(window, cx);
      break;
    case MenuAction::MoveTo: {
      gui::PathPromptOptions options;
      options.files = false;
      options.directories = true;
      options.prompt = "Move Here";
      auto answer = cx.app().prompt_for_paths(options);
      explorer->question =
          move_to_question(std::move(answer), path, cx.weak_self(), window.id(), cx.app());
      explorer->question.start();
      break;
    }
    case MenuAction::Copy:
      set_explorer_clipboard(false, cx);
      break;
    case MenuAction::Cut:
      set_explorer_clipboard(true, cx);
      break;
    case MenuAction::Paste:
      paste_explorer_entry(window, cx);
      break;
    case MenuAction::Duplicate:
      if (path.has_parent_path()) copy_entry_into(path, path.parent_path(), window, cx);
      break;
    case MenuAction::CopyPath:
      cx.app().write_to_clipboard(gui::ClipboardItem::of_text(path.string()));
      break;
    case MenuAction::SaveToGroup:
    case MenuAction::SaveToNewGroup:
      save_entry_to_group(path, action == MenuAction::SaveToNewGroup, group, window, cx);
      break;
    case MenuAction::Delete:
      confirm_trash_entry(window, cx);
      break;
  }
  cx.notify();
}

void Orvane::set_explorer_clipboard(bool cut, gui::Context<Orvane>& cx) {
  const Project* p = active();
  if (!p || !explorer->selection || editor::same_file_path(*explorer->selection, p->root)) return;
  explorer->clipboard = explorer::Clipboard{*explorer->selection, cut};
  cx.notify();
}

void Orvane::paste_explorer_entry(gui::Window& window, gui::Context<Orvane>& cx) {
  const auto folder = explorer_target_folder();
  if (!folder || !explorer->clipboard) return;
  const explorer::Clipboard held = *explorer->clipboard;
  if (!held.cut) {
    copy_entry_into(held.path, *folder, window, cx);
    return;
  }
  auto moved = explorer::move_entry(held.path, *folder);
  if (!moved) {
    show_explorer_error("Can't move this item", moved.message(), window);
    return;
  }
  retarget_open_paths(held.path, *moved, cx);
  explorer->clipboard.reset();
  select_explorer_path(*moved);
  refresh_projects(cx);
}

void Orvane::rename_selected_entry(gui::Window& window, gui::Context<Orvane>& cx) {
  const Project* p = active();
  if (!p || !explorer->selection || editor::same_file_path(*explorer->selection, p->root)) return;
  begin_explorer_naming(NamingKind::Rename, *explorer->selection, window, cx);
}

void Orvane::confirm_trash_entry(gui::Window& window, gui::Context<Orvane>& cx) {
  const Project* p = active();
  if (!p || !explorer->selection || editor::same_file_path(*explorer->selection, p->root)) return;
  const fs::path path = *explorer->selection;
  size_t unsaved = 0;
  for (const Tab& tab : all_tabs()) {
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
  explorer->question =
      trash_question(window.prompt(request), path, cx.weak_self(), window.id(), cx.app());
  explorer->question.start();
}

void Orvane::trash_explorer_entry(const fs::path& path, gui::Window& window,
                                  gui::Context<Orvane>& cx) {
  if (auto trashed = move_to_trash(path); !trashed) {
    show_explorer_error("Can't move this item to the Trash", trashed.message(), window);
    return;
  }
  forget_removed_path(path, window, cx);
}

void Orvane::move_entry_into(const fs::path& source, const fs::path& folder, gui::Window& window,
                             gui::Context<Orvane>& cx) {
  auto moved = explorer::move_entry(source, folder);
  if (!moved) {
    show_explorer_error("Can't move this item", moved.message(), window);
    return;
  }
  retarget_open_paths(source, *moved, cx);
  select_explorer_path(*moved);
  refresh_projects(cx);
}

void Orvane::copy_entry_into(const fs::path& source, const fs::path& folder, gui::Window& window,
                             gui::Context<Orvane>& cx) {
  auto copied = explorer::copy_entry(source, folder);
  if (!copied) {
    show_explorer_error("Can't copy this item", copied.message(), window);
    return;
  }
  select_explorer_path(*copied);
  refresh_projects(cx);
}

// ---- following changes ----

void Orvane::retarget_open_paths(const fs::path& from, const fs::path& to,
                                 gui::Context<Orvane>& cx) {
  // Every editor hears of the move: its file or its project root may lie under `from`.
  for (const Tab& tab : all_tabs()) {
    tab.update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
      editor::retarget(e, from, to, ecx);
    });
  }
  for (Project& p : projects) {
    if (auto root = rebased(p.root, from, to)) {
      p.root = *root;
      if (!p.custom_name) p.name = path_label(p.root);
    }
    for (const auto& shell : p.terminals) {
      shell.update(cx.app(), [&](terminal::Terminal& t, auto&) { t.retarget_cwd(from, to); });
    }
    // Saved entries follow a move inside their project.
    const auto old_rel =
        is_inside(from, p.root) ? std::optional(from.lexically_relative(p.root)) : std::nullopt;
    if (old_rel && is_inside(to, p.root) &&
        saved_panel::retarget(p.groups, *old_rel, to.lexically_relative(p.root)))
      save_saved_groups(p, cx);
    FolderSet expanded;
    for (const fs::path& folder : p.expanded)
      expanded.insert(rebased(folder, from, to).value_or(folder));
    p.expanded = std::move(expanded);
  }
  if (explorer->clipboard)
    if (auto moved = rebased(explorer->clipboard->path, from, to))
      explorer->clipboard->path = *moved;
  if (explorer->selection)
    if (auto moved = rebased(*explorer->selection, from, to)) explorer->selection = *moved;
  // Moved roots outlive this run of the program.
  save_project_list();
}

void Orvane::close_editors_under(const fs::path& path, gui::Window& window,
                                 gui::Context<Orvane>& cx) {
  for (const Tab& tab : all_tabs()) {
    const auto& file = editor::path_of(tab.read(cx.app()));
    if (file && is_inside(*file, path)) close_editor(tab, window, cx);
  }
}

void Orvane::forget_removed_path(const fs::path& path, gui::Window& window,
                                 gui::Context<Orvane>& cx) {
  close_editors_under(path, window, cx);
  for (Project& p : projects)
    std::erase_if(p.expanded, [&](const fs::path& folder) { return is_inside(folder, path); });
  for (size_t i = projects.size(); i-- > 0;)
    if (is_inside(projects[i].root, path)) remove_project(i, window, cx);
  if (explorer->clipboard && is_inside(explorer->clipboard->path, path))
    explorer->clipboard.reset();
  if (path.has_parent_path())
    explorer->selection = path.parent_path();
  else
    explorer->selection.reset();
  explorer->focus.focus(window);
  refresh_projects(cx);
}

void Orvane::show_explorer_error(const std::string& title, const std::string& detail,
                                 gui::Window& window) {
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Warning;
  request.message = title;
  request.detail = detail;
  request.buttons = {"OK"};
  // Nothing waits for the answer.
  (void)window.prompt(request);
}

}  // namespace workspace
