#include "workspace/orvane.h"

#include "workspace/problems/list.h"
#include "workspace/settings_modal.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>

#include "editor/file_path.h"
#include "editor/preload.h"
#include "git/status.h"
#include "platform/dirs.h"
#include "platform/paths.h"
#include "terminal/terminal.h"
#include "text/unicode.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/root.h"
#include "workspace/assistant/state.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/browser_page/root.h"
#include "workspace/browser_page/state.h"
#include "workspace/dock/dock.h"
#include "workspace/dock/state.h"
#include "workspace/explorer/state.h"
#include "workspace/extensions_page/root.h"
#include "workspace/extensions_page/state.h"
#include "workspace/feature_states.h"
#include "workspace/files.h"
#include "workspace/folders.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/git_panel/root.h"
#include "workspace/history_panel/state.h"
#include "workspace/launcher/state.h"
#include "workspace/orvane_closing.h"
#include "workspace/orvane_projects.h"
#include "workspace/orvane_refresh.h"
#include "workspace/orvane_session.h"
#include "workspace/overlays.h"
#include "workspace/palette/palette.h"
#include "workspace/problems/state.h"
#include "workspace/project_list.h"
#include "workspace/project_search/root.h"
#include "workspace/project_search/state.h"
#include "workspace/recovery.h"
#include "workspace/root_view.h"
#include "workspace/saved_panel/root.h"
#include "workspace/saved_panel/state.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/servers/lsp_install.h"
#include "workspace/side_view.h"

using workspace::dock::DockLayout;

namespace workspace {

namespace fs = std::filesystem;
using ui::text_input::TextInput;
using ui::text_input::TextInputOptions;

namespace {

// The first start's project: the working folder, unless it is "/" or the home folder.
std::vector<fs::path> first_start_roots() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec || !fs::is_directory(cwd, ec)) return {};
  if (cwd == cwd.root_path() || !cwd.has_parent_path()) return {};
  if (auto home = platform::home_dir()) {
    fs::path canonical_home = fs::weakly_canonical(*home, ec);
    if (editor::same_file_path(cwd, ec ? *home : canonical_home)) return {};
  }
  return {cwd};
}

// The periodic loops may run this much late, so that they share the wakes of the caret's
// blink instead of adding wakes of their own.
constexpr gui::Leeway kPeriodicLeeway{gui::milliseconds(600)};

// A periodic pass on the pool from its submission to its end, however it ends (run,
// dropped by a stopped pool, short of memory on the way): `busy` holds the next pass back
// meanwhile, and it counts as a job whose result comes back.
class Pass {
 public:
  Pass(std::shared_ptr<std::atomic<bool>> busy, gui::ForegroundExecutor& fg)
      : busy_(std::move(busy)), fg_(fg.weak_from_this()) {
    busy_->store(true);
    fg.job_started();
  }
  ~Pass() {
    busy_->store(false);
    if (auto ex = fg_.lock()) ex->job_finished();
  }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;
  std::shared_ptr<gui::ForegroundExecutor> executor() const { return fg_.lock(); }

 private:
  std::shared_ptr<std::atomic<bool>> busy_;
  std::weak_ptr<gui::ForegroundExecutor> fg_;
};

// Lists the kept folders again on the background pool. Only a pass that found a change
// comes back to the UI thread, so a tree at rest costs that thread no wake; `busy` holds
// the next pass back while this one runs, so `seen`, the folders at rest, is used by one
// pass at a time.
void relist_in_background(gui::WeakEntity<Orvane> self, gui::App& app,
                          std::vector<KeptListing> folders, std::shared_ptr<SeenFolders> seen,
                          std::shared_ptr<std::atomic<bool>> busy) {
  auto pass = std::make_shared<const Pass>(std::move(busy), app.foreground());
  app.background_pool().submit(
      [self, &app, folders = std::move(folders), seen, pass = std::move(pass)]() mutable {
        auto listings = relist_changed(folders, *seen);
        folders.clear();
        auto ex = pass->executor();
        if (ex && !listings.empty()) {
          ex->post([self, &app, listings = std::move(listings)]() mutable {
            self.update(app, [&](Orvane& o, gui::Context<Orvane>& cx) {
              take_relisted(o, std::move(listings), cx);
            });
          });
        }
      });
}

// Reads the repository's signatures on the background pool; like the re-listing, only a
// look that found a change comes back to the UI thread.
void probe_in_background(gui::WeakEntity<Orvane> self, gui::App& app, RepositoryProbe probe,
                         std::shared_ptr<std::atomic<bool>> busy) {
  auto pass = std::make_shared<const Pass>(std::move(busy), app.foreground());
  app.background_pool().submit(
      [self, &app, probe = std::move(probe), pass = std::move(pass)]() mutable {
        const bool moved = probe.read();
        auto ex = pass->executor();
        if (ex && moved) {
          ex->post([self, &app, probe = std::move(probe)]() mutable {
            self.update(app, [&](Orvane& o, gui::Context<Orvane>& cx) {
              take_repository_probe(o, std::move(probe), cx);
            });
          });
        }
      });
}

}  // namespace

std::vector<DockedPanel> default_dock_layout() {
  return {{PanelKind::Workspace, DockSide::Left, 304, 320},
          {PanelKind::Image, DockSide::Right, 380, 320},
          {PanelKind::Assistant, DockSide::Right, 400, 320},
          {PanelKind::Terminal, DockSide::Bottom, 520, 280}};
}

Orvane::Orvane(std::optional<fs::path> path, gui::Window& window, gui::Context<Orvane>& cx)
    : initial_path(std::move(path)),
      // The servers' states reach the views through their editors for now, so the
      // registry keeps no observation of its own.
      language_servers(std::in_place, problems::diagnostics_observer(cx.weak_self())) {
  gui::App& app = cx.app();
  // 1. The project list, or the first start's folder. A path on the command line names
  // what to open itself: the working folder it was given relative to is no project then.
  std::optional<ProjectList> list = ProjectList::load();
  if (!list)
    list = ProjectList{
        std::nullopt, initial_path ? std::vector<fs::path>{} : first_start_roots(), {}, {}};

  // 2–3. The text inputs of the side panels, the settings modal and the pages, and what
  // redraws the workspace when they change.
  auto& search = project_search::state(*this);
  search.input = TextInput::create(app, "Search in project...");
  search.replace_input = TextInput::create(app, "Replace with…", TextInputOptions().allow_empty());
  font_filter_input = TextInput::create(app, "Search fonts…");
  extensions_page::state(*this).source_input =
      TextInput::create(app, "owner/repo, a GitHub link, or a folder");
  browser_page::state(*this).page_ask_input =
      TextInput::create(app, "Ask for a change to this page…");
  browser_page::new_browser_inputs(*this, window, cx);
  // The filter redraws the modal's list only; the window under it replays its last frame.
  subscriptions.push_back(
      cx.observe(font_filter_input, [id = window.id()](Orvane&, auto, gui::Context<Orvane>& cx) {
        if (gui::Window* w = cx.app().window(id)) w->refresh();
      }));
  settings_modal::watch_font_search(*this, window, cx);
  project_search::watch_search_inputs(*this, window, cx);
  for (const auto& input :
       {extensions_page::state(*this).source_input, browser_page::state(*this).page_ask_input})
    subscriptions.push_back(
        cx.observe(input, [](Orvane&, auto, gui::Context<Orvane>& cx) { cx.notify(); }));

  // 4. One project per root, in file order.
  saved_panel::SavedMap saved = saved_panel::load_all();
  for (const fs::path& root : list->roots)
    projects.emplace_back(root, saved_panel::take_groups(saved, root));
  if (!projects.empty())
    active_project = list->active && *list->active < projects.size() ? *list->active : 0;
  absent_projects = std::move(list->absent);

  // 5. The focus targets and the remaining child state.
  focus = gui::FocusHandle::create();
  focus.focus(window);
  explorer::state(*this).focus = gui::FocusHandle::create();
  explorer::state(*this).view =
      app.create<explorer::ExplorerView>([&](gui::Context<explorer::ExplorerView>&) {
        return explorer::ExplorerView(cx.weak_self());
      });
  explorer::state(*this).saved_section = [](Orvane& o, gui::Context<Orvane>& cx) {
    return saved_panel::render_saved_section(o, cx);
  };
  explorer::state(*this).save_to_group = [](Orvane& o, const fs::path& entry, bool new_group,
                                            size_t group, gui::Window& w,
                                            gui::Context<Orvane>& cx) {
    saved_panel::save_entry_to_group(o, entry, new_group, group, w, cx);
  };
  explorer::state(*this).save_to_group = [](Orvane& o, const fs::path& entry, bool new_group,
                                            size_t group, gui::Window& w,
                                            gui::Context<Orvane>& cx) {
    saved_panel::save_entry_to_group(o, entry, new_group, group, w, cx);
  };
  dock::state(*this).dock_layout = DockLayout::load();
  auto& git_state = git_panel::state(*this);
  git_state.commit_input =
      TextInput::create(app, "Commit message", TextInputOptions().multi_line(6));
  settings_focus = gui::FocusHandle::create();
  overlay_focus = gui::FocusHandle::create();

  // 6. Every project's git summary, in the background.
  for (const Project& p : projects) start_git_refresh(*this, p.root, cx);
  git_panel::refresh_history(*this, cx);

  // 7. The commit box redraws as it is typed into; Enter commits the staged files.
  subscriptions.push_back(cx.observe(git_state.commit_input,
                                     [](Orvane&, auto, gui::Context<Orvane>& cx) { cx.notify(); }));
  subscriptions.push_back(cx.subscribe<ui::text_input::SubmitEvent>(
      git_state.commit_input,
      [](Orvane& self, auto, const ui::text_input::SubmitEvent&, gui::Context<Orvane>& cx) {
        git_panel::commit_on_confirm(self, cx);
      }));

  // 8. The assistant panel, which learns the active project.
  assistant::new_assistant_panel(*this, window, cx);
  // The extensions page's and the install toast's state.
  extensions_page::new_extension_services(*this, window, cx);

  // 9. Names and icons from the list.
  for (Project& p : projects) {
    auto it = list->custom.find(p.root);
    if (it == list->custom.end()) continue;
    p.set_name(it->second.name.value_or(""));
    if (it->second.icon && name_in_list(*it->second.icon)) p.icon = it->second.icon;
  }

  // 11. A first start creates the file; every start leaves it normalised.
  save_project_list(*this);

  // 12–14. The session.
  restore_session(*this, window, cx);

  // 15. The periodic loops.
  save_loop_ = session_save_loop(cx.weak_self(), app);
  save_loop_.start();
  tree_loop_ = tree_refresh_loop(cx.weak_self(), app);
  tree_loop_.start();

  // 16. The window's close asks about unsaved editors and saves the session; quitting
  // saves it once more.
  subscriptions.push_back(
      window.on_should_close([weak = cx.weak_self()](gui::Window& w, gui::App& app) {
        auto may = weak.update(
            app, [&](Orvane& self, gui::Context<Orvane>& cx) { return should_close(self, w, cx); });
        return may.value_or(true);
      }));
  subscriptions.push_back(app.on_quit([weak = cx.weak_self()](gui::App& app) {
    weak.update(app, [](Orvane& self, gui::Context<Orvane>& cx) {
      // A signal's quit asks nothing: the unsaved text is kept rather than dropped.
      if (cx.app().has_global<EndedBySignal>()) keep_unsaved_for_recovery(self, cx.app());
      // What the user chose not to save is not kept by a failure on the way out.
      keep_on_fatal_error(std::nullopt, {});
      save_session(self, cx.app());
      // Every chat queued for saving reaches the disk before the program ends.
      assistant::state(self).panel.read(cx.app()).drain_store();
    });
  }));

  // 17. The command-line path.
  open_start_path(*this, window, cx);
  editor::forget_preloaded();
  report_kept_unsaved(*this, cx);
  // What the start's own reads set aside (projects.txt, say) is said at once.
  report_set_asides(*this, cx);
  // 11, for a first start or a list to normalise, and for the path's project.
  write_project_list_later(*this, window, cx);
}

// Out of line: the features held by pointer are complete here.
Orvane::~Orvane() = default;

gui::AnyElement Orvane::render(gui::Window& window, gui::Context<Orvane>& cx) {
  return render_root(*this, window, cx);
}

gui::Task<> Orvane::session_save_loop(gui::WeakEntity<Orvane> self, gui::App& app) {
  for (;;) {
    auto tick = app.timer(kSessionSaveInterval, kPeriodicLeeway);
    co_await tick;
    bool alive = true;
    try {
      alive = self.update(app, [](Orvane& o, gui::Context<Orvane>& cx) {
        save_session(o, cx.app());
        retry_state_writes(o, cx);
        report_set_asides(o, cx);
        // Editors closed since are dropped from what a fatal error keeps.
        set_fatal_keep(o, cx.app());
      });
    } catch (const std::bad_alloc&) {
      // A pass with no room is skipped, not the loop: the next one writes what it could not.
    }
    if (!alive) co_return;
  }
}

gui::Task<> Orvane::tree_refresh_loop(gui::WeakEntity<Orvane> self, gui::App& app) {
  auto busy = std::make_shared<std::atomic<bool>>(false);
  auto probing = std::make_shared<std::atomic<bool>>(false);
  auto seen = std::make_shared<SeenFolders>();
  for (;;) {
    auto tick = app.timer(kTreeRefreshInterval, kPeriodicLeeway);
    co_await tick;
    // Only while the file tree is shown, and only the folders it keeps listings of. While
    // a Changes view or the history is shown its repository is looked at instead: nothing
    // else tells of changes made by other programs or in the terminal. Neither reads more
    // nor redraws unless something changed.
    try {
      auto pass = self.update(app, [](Orvane& o, gui::Context<Orvane>&) {
        std::pair<std::vector<KeptListing>, std::optional<RepositoryProbe>> pass;
        pass.second = repository_probe(o);
        if (!o.workspace_open || o.side_view != SideView::Explorer) return pass;
        for (const auto& entry : o.dir_cache) pass.first.emplace_back(entry.first, entry.second);
        return pass;
      });
      if (!pass) co_return;
      if (pass->second && !probing->load())
        probe_in_background(self, app, std::move(*pass->second), probing);
      if (pass->first.empty() || busy->load()) continue;
      relist_in_background(self, app, std::move(pass->first), seen, busy);
    } catch (const std::bad_alloc&) {
      // A pass with no room is skipped, not the loop.
    }
  }
}

}  // namespace workspace
