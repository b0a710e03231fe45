// The root view's session: restored when the view is built, and written when it changed
// (the construction starts the loop that asks every 2 s).
#include <algorithm>

#include "editor/facts.h"
#include "editor/file_path.h"
#include "editor/operations.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "settings/update.h"
#include "text/utf8.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/state.h"
#include "workspace/dock/root.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/orvane_overlays.h"
#include "workspace/orvane_projects.h"
#include "workspace/orvane_session.h"
#include "workspace/saved_panel/store.h"
#include "workspace/servers/lsp_host.h"

namespace workspace {

namespace fs = std::filesystem;

namespace {

// Copies out what session.json holds. restore_session takes one as its baseline and save_session
// takes one on each pass to compare, so a field added to the session has to be filled here or its
// changes go unnoticed.
Session snapshot(const Orvane& ws, const gui::App& app) {
  Session s;
  s.zoom = ws.zoom_percent;
  s.panel_open = ws.workspace_open;
  s.assistant_open = ws.assistant_open;
  for (const Project& p : ws.projects) s.projects.push_back(to_session(p, app));
  return s;
}

// The saved groups, the project list and the layout are written again only when a failure is on
// record. The session is not among them: after a failed write save_session leaves last_saved as it
// was, so its next pass still compares with the last write that worked.
void write_unwritten_state(Orvane& ws, gui::Context<Orvane>& cx) {
  for (Project& p : ws.projects) {
    if (p.groups_failure) save_saved_groups(ws, p, cx);
  }
  if (ws.project_list_write.failure) save_project_list(ws);
  if (ws.layout_write.failure) dock::save_dock_layout(ws);
  // The settings are written through the window, so this step is passed over once the window is
  // gone.
  if (gui::Window* window = cx.app().window(ws.window_id)) {
    settings::WindowTarget target(*window);
    settings::write_unwritten(target);
  }
}

}  // namespace

// ws.projects must be filled beforehand: the loop walks that list and looks each root up in the
// session, so a record whose root is not in the list is ignored.
void restore_session(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  Session session = Session::load();
  if (session.zoom) set_zoom(ws, *session.zoom, window);
  if (session.panel_open) ws.workspace_open = *session.panel_open;
  if (session.assistant_open) ws.assistant_open = *session.assistant_open;
  // Kept because the loop makes each restored project the active one in turn, as add_item is given
  // no project. The choice is put back after the loop.
  const std::optional<size_t> chosen = ws.active_project;
  for (size_t i = 0; i < ws.projects.size(); ++i) {
    const ProjectSession* record = session.project(ws.projects[i].root);
    if (!record) continue;
    FolderSet expanded;
    restore_expanded(expanded, record->expanded);
    ws.projects[i].expanded = std::move(expanded);
    ws.active_project = i;
    // With project 1 chosen the flag is true for 0 and 2 and false for 1. With none chosen it is
    // true for every restored project, since an empty optional differs from any index.
    ws.restoring_inactive = chosen != i;
    const fs::path root = ws.projects[i].root;
    for (const OpenFile& file : record->files) {
      auto made = create_file_editor(file.path, root, cx);
      // A file for which no editor can be made loses its tab, and the restore goes on with the
      // next file.
      if (!made) continue;
      Tab editor = *made;
      editor.update(cx.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
        editor::select_in_line(e, file.row, file.col, 0, ecx);
      });
      add_item(ws, std::move(editor), window, cx);
    }
    // Looked up by path and not by position, because files passed over above shift the tabs: of a,
    // b and c with b gone, c is tab 1, not 2. Without a match no tab is activated here.
    if (record->active_file) {
      Project& p = ws.projects[i];
      for (size_t k = 0; k < p.tabs.size(); ++k) {
        const auto& tab_path = editor::path_of(p.tabs[k].read(cx.app()));
        if (tab_path && editor::same_file_path(*tab_path, *record->active_file)) {
          p.activate_tab(k);
          break;
        }
      }
    }
  }
  ws.active_project = chosen;
  ws.restoring_inactive = false;
  // Taken once the tabs, the folders and the chosen project are back. Until a write of this window
  // succeeds, save_session hands it to save_merged as the state to compare with; taken earlier,
  // the restored tabs would count as changes made here.
  ws.restored_session = snapshot(ws, cx.app());
  ws.reveal_item = {0, 0};
  focus_active_item(ws, window, cx.app());
  cx.notify();
}

void open_start_path(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  const std::optional<fs::path>& initial = initial_path(ws);
  if (!initial) return;
  std::error_code ec;
  // Made absolute against the working folder before a project is picked for it.
  fs::path path = platform::simplified(fs::canonical(*initial, ec));
  // A path that is not there is passed over; one that is there but leads nowhere (a
  // loop of links, a folder that may not be entered) would leave an empty window that
  // says nothing of what was asked.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    (void)window.prompt(gui::PromptRequest{gui::PromptLevel::Warning,
                                           "Can't open \u201c" +
                                               text::to_utf8_lossy(initial->native()) +
                                               "\u201d: " + ec.message() + ".",
                                           std::nullopt,
                                           {"OK"}});
  }
  // Both failures end here, the missing path without a word.
  if (ec) return;
  if (fs::is_directory(path, ec)) {
    add_project(ws, path, window, cx);
    return;
  }
  if (auto root = servers::project_of(path, project_roots(ws))) {
    auto it = std::find_if(ws.projects.begin(), ws.projects.end(),
                           [&](const Project& p) { return editor::same_file_path(p.root, *root); });
    const size_t index = static_cast<size_t>(it - ws.projects.begin());
    // An empty active_project differs from the index too, so the project is then activated as
    // well. If it is already active, the project list is not written again.
    if (ws.active_project != index) {
      ws.active_project = index;
      activate_project(ws, window, cx);
      save_project_list(ws);
      cx.notify();
    }
  } else {
    // A file outside the projects brings its folder in as a new one. A path that is its own
    // parent, as a file system root is, has no folder to add.
    if (!path.has_parent_path() || path.parent_path() == path) return;
    add_project(ws, path.parent_path(), window, cx);
  }
  open_path(ws, path, window, cx);
}

// False means either that nothing changed or that the write failed; with a settings folder,
// ws.session_write tells the two apart.
bool save_session(Orvane& ws, const gui::App& app) {
  // The start's write of the project list comes first when it is still to come.
  if (ws.project_list_due) save_project_list(ws);
  Session s = snapshot(ws, app);
  // Without a last_saved this test cannot hold, so the first pass writes even when the state
  // equals the restored one.
  if (ws.last_saved && ws.last_saved->zoom && ws.last_saved->same_as(s)) return false;
  // A failed write is not remembered as written, so the next pass tries again. Other
  // windows write the same file: only what changed here since goes over theirs.
  Result<void> written =
      Session::save_merged(s, ws.last_saved ? *ws.last_saved : ws.restored_session);
  // No settings folder: there is nothing to tell, and nothing the user can do.
  if (Session::path()) note_state_write(ws.session_write, written, "the session", "session.json");
  if (!written) return false;
  ws.last_saved = std::move(s);
  return true;
}

void note_state_write(Orvane::UnsavedFile& file, const Result<void>& written, std::string_view what,
                      std::string_view name) {
  if (written) {
    // Clears the said flag along with the sentence, so a later failure is reported afresh. The
    // failure path below leaves the flag alone, which keeps a write that fails on every pass from
    // opening a dialog each time.
    file = {};
    return;
  }
  file.failure = "Couldn't save " + std::string(what) + ": " +
                 platform::failure_reason(written.message(), name);
}

void save_saved_groups(Orvane& ws, Project& p, gui::Context<Orvane>& cx) {
  Result<void> written = saved_panel::save_groups(p.root, p.groups);
  // Read before the reset, because it tells whether the previous attempt failed too. Only the
  // first failure in a row opens a dialog; a later one just replaces the sentence, even if the
  // reason is new.
  const bool told = p.groups_failure.has_value();
  p.groups_failure.reset();
  if (written) return;
  p.groups_failure = "Couldn't save the saved groups: " +
                     platform::failure_reason(written.message(), "saved.json");
  if (!told) report_state_failure(ws, *p.groups_failure, cx);
}

void retry_state_writes(Orvane& ws, gui::Context<Orvane>& cx) {
  write_unwritten_state(ws, cx);
  (void)ws.mcp_trust.write_unsaved();
  (void)ws.git_trust.write_unsaved();
  (void)ws.server_trust.write_unsaved();
  // This loop only reports. The groups are not in it, since save_saved_groups reports its own
  // failures.
  for (Orvane::UnsavedFile* file : {&ws.session_write, &ws.project_list_write, &ws.layout_write}) {
    if (!file->failure || file->said) continue;
    file->said = true;
    report_state_failure(ws, *file->failure, cx);
  }
}

std::vector<std::string> unwritten_state(Orvane& ws, gui::Context<Orvane>& cx) {
  // One more try first: what has room now is not asked about.
  save_session(ws, cx.app());
  // Has to run before the sentences are gathered, because a write that now works clears its
  // failure.
  write_unwritten_state(ws, cx);
  std::vector<std::string> sentences;
  // A groups failure does not name its project, so two projects failing for the same reason give
  // one sentence.
  auto add = [&](const std::optional<std::string>& sentence) {
    if (sentence && std::find(sentences.begin(), sentences.end(), *sentence) == sentences.end())
      sentences.push_back(*sentence);
  };
  for (const Project& p : ws.projects) add(p.groups_failure);
  for (const Orvane::UnsavedFile* file :
       {&ws.session_write, &ws.project_list_write, &ws.layout_write})
    add(file->failure);
  add(settings::unwritten_failure());
  // These calls try the write and hand back the sentence in one step, unlike the records above,
  // which the earlier writes filled.
  add(ws.mcp_trust.write_unsaved());
  add(ws.git_trust.write_unsaved());
  add(ws.server_trust.write_unsaved());
  const gui::Entity<assistant::AssistantPanel> panel = assistant::state(ws).panel;
  for (const std::string& sentence : panel.update(
           cx.app(), [](assistant::AssistantPanel&a, auto&acx) { return a.write_unwritten(acx); }))
    add(sentence);
  return sentences;
}

void report_state_failure(Orvane& ws, const std::string& sentence, gui::Context<Orvane>& cx) {
  gui::Window* window = cx.app().window(ws.window_id);
  if (!window) return;
  gui::PromptRequest request;
  request.level = gui::PromptLevel::Critical;
  request.message = sentence;
  request.buttons = {"OK"};
  (void)window->prompt(request);
}

void report_set_asides(Orvane& ws, gui::Context<Orvane>& cx) {
  const std::vector<platform::SetAside> set = platform::take_set_asides();
  if (set.empty()) return;
  const std::optional<fs::path> config = platform::config_dir();
  gui::Window* window = cx.app().window(ws.window_id);
  if (!config || !window) return;
  const auto quoted = [](const fs::path& path) {
    return "\u201c" + text::to_utf8_lossy(path.native()) + "\u201d";
  };
  for (const platform::SetAside& s : set) {
    // What another settings folder held (an earlier window of the process) is not this
    // window's to say.
    if (!servers::is_inside(s.file, *config)) continue;
    gui::PromptRequest request;
    request.level = gui::PromptLevel::Warning;
    request.message = quoted(s.file.filename()) + " could not be read and was set aside";
    request.detail = "It is kept as " + quoted(s.aside.filename()) + " in " +
                     quoted(s.aside.parent_path()) + ".";
    request.buttons = {"OK"};
    (void)window->prompt(request);
  }
}

}  // namespace workspace
