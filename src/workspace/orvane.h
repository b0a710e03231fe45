// The root view of the one window and the single owner of the workspace's state: the
// projects with their tabs and panes, the panel flags and zoom, the image shown, the
// pages and overlays, the side panels' inputs and the language servers in use. Every
// path is opened through `open_path`; the session is restored when the view is built,
// saved every 2 s when it changed, and once more when the window closes or the program
// quits, which first asks about unsaved editors. The render is the root view's
// (workspace/root_view.h). The methods are defined by feature: each feature folder's
// root.cpp holds its part, the orvane*.cpp files what serves the whole window; each
// group below names its file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/boxed.h"
#include "editor/forward.h"
#include "gui/element.h"
#include "gui/window.h"
#include "lsp/diagnostic.h"
#include "lsp/file_watch.h"
#include "workspace/folders.h"
#include "workspace/git_refresh.h"
#include "workspace/git_trust.h"
#include "workspace/kept_copies.h"
#include "workspace/mcp_trust.h"
#include "workspace/project.h"
#include "workspace/project_list.h"
#include "workspace/server_trust.h"
#include "workspace/session.h"
#include "workspace/states.h"

namespace workspace {

struct StatusBarView;
namespace bottom_panel {
struct BottomPanelView;
}

// The state of features held by pointer, so that their headers reach only the files that
// use them.
namespace git_panel {
struct GitOp;
struct GitOutcome;
enum class GitBusy : uint8_t;
struct PanelState;
}  // namespace git_panel
namespace project_search {
struct SearchState;
struct WalkResult;
}  // namespace project_search
namespace saved_panel {
struct SavedTarget;
enum class SavedMenuAction : uint8_t;
}  // namespace saved_panel
namespace servers {
class ServerRegistry;
}  // namespace servers
struct FeatureStates;
struct SavedPanelState;
// Its values are in workspace/side_view.h.
enum class SideView : uint8_t;

class Orvane {
 public:
  static constexpr int32_t kMinZoom = 50;
  static constexpr int32_t kMaxZoom = 200;
  static constexpr gui::Duration kTreeRefreshInterval = gui::milliseconds(1500);

  // orvane.cpp: construction, the render and the active project
  // `path`: the first command-line argument: a folder becomes the active project, a
  // file opens in the project with the deepest root holding it.
  Orvane(std::optional<std::filesystem::path> path, gui::Window& window, gui::Context<Orvane>& cx);
  ~Orvane();
  gui::AnyElement render(gui::Window& window, gui::Context<Orvane>& cx);
  const std::optional<std::filesystem::path>& initial_path() const { return initial_path_; }
  const gui::FocusHandle& focus_handle() const { return focus; }
  // The active project's record and its active tab, if any.
  const Project* active() const;
  Project* active();
  std::optional<Tab> active_editor() const;

  // orvane_projects.cpp: projects
  // The roots of the projects in list order.
  std::vector<std::filesystem::path> project_roots() const;

  // orvane_closing.cpp
  // The modified editors of every project, in project and tab order.
  std::vector<Tab> modified_editors(const gui::App& app) const;

  // orvane_file_edits.cpp
  // Every tab of every project, in project and tab order.
  std::vector<Tab> all_tabs() const;

  // orvane_refresh.cpp: the refreshes of what derives from the disk and from git
  // After an editor wrote its file: its folder is listed again, its project's git
  // state read again.
  void refresh_git_for_editor(const Tab& editor, gui::Context<Orvane>& cx);
  // Everything may have changed on disk.
  void refresh_projects(gui::Context<Orvane>& cx);
  // Files changed behind the editors and the servers (a git operation): unmodified editors
  // reload, and the servers hear of the files that changed.
  void reload_editors_from_disk(gui::Context<Orvane>& cx);
  // A project's git state came back; older than one applied already, it is dropped.
  void apply_git_refresh(GitRefresh result, gui::Context<Orvane>& cx);
  // A status ran without commands of the repository's own configuration: asks once per
  // run whether they may run, and reads the repository again with a yes.
  void ask_git_trust(const std::filesystem::path& root, const git::RepositoryConfig& untrusted,
                     gui::Context<Orvane>& cx);
  // Reads the active project's repository again: its git summary and the git panel's data.
  void refresh_active_git(gui::Context<Orvane>& cx);
  // What the periodic pass reads of the active repository now: its Changes signature while
  // a Changes view is shown, its HEAD signature while the history is shown; none when
  // neither is.
  std::optional<RepositoryProbe> repository_probe() const;
  // A pass found the repository moved: the views that show what moved read it again.
  void take_repository_probe(RepositoryProbe probe, gui::Context<Orvane>& cx);
  // Folders of the tree that another program changed, listed again in the background:
  // their listings are kept and the tree and the git state follow.
  void take_relisted(std::vector<ChangedListing> listings, gui::Context<Orvane>& cx);
  void start_git_refresh(const std::filesystem::path& root, gui::Context<Orvane>& cx);

  // project_search/root.cpp: project search and replace
  static constexpr gui::Duration kSearchDebounce = gui::milliseconds(140);
  // The search input changed: a new trimmed query starts a debounced search.
  void on_search_query_changed(gui::Context<Orvane>& cx);
  // (Re)starts the search of the query in the active project, or clears the results.
  void schedule_project_search(gui::Context<Orvane>& cx);
  void apply_search_results(project_search::WalkResult results, gui::Context<Orvane>& cx);
  // Enter in the search input: opens the first result of the current query, at once when
  // its results are in, else when they come (while the input keeps the keyboard).
  void submit_search(gui::WindowId window, gui::Context<Orvane>& cx);
  // Opens result `index` with its match selected.
  void open_search_result(size_t index, gui::Window& window, gui::Context<Orvane>& cx);
  void focus_search(gui::Window& window, gui::Context<Orvane>& cx);
  void toggle_replace_row(gui::Window& window, gui::Context<Orvane>& cx);
  core::Boxed<project_search::SearchState> search;

  // True while the child views hear the notify of a tab switch (activate_tab).
  bool tab_switch_notify = false;

  // git_panel/root.cpp: the git panel: one operation at a time for the window
  // Reloads the git panel's changed files of the active project, in place of a load
  // still running.
  void refresh_history(gui::Context<Orvane>& cx);
  // Starts `op` in the active project; ignored while another one runs.
  void run_git_op(git_panel::GitOp op, gui::Context<Orvane>& cx);
  void finish_git_op(git_panel::GitOutcome outcome, git_panel::GitBusy kind,
                     gui::Context<Orvane>& cx);
  // Commits the commit box's message: the staged files, or everything when none is; while
  // a merge, cherry-pick or revert is under way, concludes it with what is staged.
  void commit_changes(gui::Context<Orvane>& cx);
  // Enter in the commit box: what the commit button shows, unless a message is being
  // written.
  void commit_on_confirm(gui::Context<Orvane>& cx);
  void confirm_discard(git::ChangedFile file, gui::Window& window, gui::Context<Orvane>& cx);
  void confirm_drop_stash(std::string reference, gui::Window& window, gui::Context<Orvane>& cx);
  void confirm_publish(gui::Window& window, gui::Context<Orvane>& cx);
  void open_on_github(gui::Context<Orvane>& cx);
  void pull_request_clicked(gui::Context<Orvane>& cx);
  // Starts writing the commit message with the model, or stops the job writing it.
  void toggle_commit_message(gui::Context<Orvane>& cx);
  // A reply so far of the job with this flag: false when the job should end.
  bool apply_commit_message_progress(const std::shared_ptr<std::atomic<bool>>& job,
                                     std::string text, std::optional<std::string> error,
                                     gui::Context<Orvane>& cx);
  void finish_commit_message(const std::shared_ptr<std::atomic<bool>>& job, std::string_view reply,
                             gui::Context<Orvane>& cx);
  void apply_git_data(GitDataLoad load, gui::Context<Orvane>& cx);
  void apply_repo_info(git::RepoInfo info, gui::Context<Orvane>& cx);
  // Another project became active: nothing of the old one's git state stays, and its
  // own is loaded.
  void reset_git_view(gui::Context<Orvane>& cx);
  core::Boxed<git_panel::PanelState> git_panel;

  // The features' states (workspace/feature_states.h), each reached by its feature's
  // `state(ws)`.
  core::Boxed<FeatureStates> features;

  // saved_panel/root.cpp: saved groups
  // The active editor's selected lines (or its whole file) into the current group.
  void save_selection_to_group(gui::Context<Orvane>& cx);
  // Adds `item` to group `group` of the active project; the group's name, or none.
  std::optional<std::string> add_to_group(size_t group, SavedItem item, gui::Context<Orvane>& cx);
  // Into group `group`, or (`new_group`) into a group named first.
  void save_entry_to_group(const std::filesystem::path& entry, bool new_group, size_t group,
                           gui::Window& window, gui::Context<Orvane>& cx);
  // Opens the entry with its lines found again and selected.
  void open_saved_item(size_t group, size_t item, gui::Window& window, gui::Context<Orvane>& cx);
  void toggle_saved_fold(const std::string& key, gui::Context<Orvane>& cx);
  // The Saved section at the top of the explorer.
  gui::AnyElement render_saved_section(gui::Context<Orvane>& cx);
  // The Saved menu, open or fading out by its closing hold; none when not drawn.
  std::optional<gui::AnyElement> render_saved_menu(gui::Window& window, gui::Context<Orvane>& cx);
  void open_saved_menu(saved_panel::SavedTarget target, gui::Point position, gui::Window& window,
                       gui::Context<Orvane>& cx);
  void close_saved_menu(gui::Context<Orvane>& cx);
  void saved_menu_action(saved_panel::SavedMenuAction action, saved_panel::SavedTarget target,
                         gui::Window& window, gui::Context<Orvane>& cx);
  // Opens the name input of a new group (which takes `item` once named) or of a rename.
  void begin_group_naming(bool new_group, std::optional<SavedItem> item,
                          saved_panel::SavedTarget target, gui::Window& window,
                          gui::Context<Orvane>& cx);
  void commit_group_naming(gui::Window& window, gui::Context<Orvane>& cx);
  void cancel_group_naming(gui::Window& window, gui::Context<Orvane>& cx);
  core::Boxed<SavedPanelState> saved_panel;

  // The state of the whole window: the window views read it; the operations above change
  // it. Each feature's own state stands with its operations above.
  // The change markers of each project by root, replaced whole by each git refresh.
  std::map<std::filesystem::path, std::shared_ptr<const GitFileStatus>> git_file_status;
  std::map<std::filesystem::path, GitGenerations> git_generations;
  GitChanges git_changes;
  // The active repository's Changes signature as the periodic pass last read it.
  std::optional<uint64_t> changes_signature;
  std::vector<Project> projects;
  std::optional<size_t> active_project;
  // projects.txt's lines of folders absent at start, written back with the list.
  std::vector<AbsentProject> absent_projects;
  std::vector<std::pair<gui::EntityId, gui::Subscription>> editor_subscriptions;
  bool fatal_keep_queued = false;
  std::optional<gui::Instant> fatal_keep_set_at;
  // The set-aside waiting for its pace; a key once the pace has passed takes its place.
  gui::Task<> fatal_keep_wait;
  std::vector<gui::Subscription> subscriptions;
  // Made by the first render: the child views' refresh.
  std::vector<gui::Subscription> render_subscriptions;
  // The status bar as a cached child view, made by the first render: what it reads of
  // the active editor changes with every keystroke, the rest of the window does not.
  gui::Entity<StatusBarView> status_view;
  // The bottom panel's contents as a cached child view, made by its first render: new
  // diagnostics draw it and the status bar, not the window around them.
  gui::Entity<bottom_panel::BottomPanelView> bottom_view;
  // Which panels and overlays are open (their transitions are in `panel_transitions`).
  bool workspace_open = true;
  bool assistant_open = false;
  bool image_open = false;
  bool terminal_open = false;
  bool inbox_open = false;
  bool settings_open = false;
  PanelTransitions panel_transitions;
  int32_t zoom_percent = 100;
  // Explorer, the first view, at the start.
  SideView side_view{};
  std::optional<std::pair<SideView, gui::Instant>> side_view_change;
  std::optional<ImageViewState> image_view;
  uint64_t image_generation = 0;
  uint64_t reveal_counter = 0;
  std::pair<gui::EntityId, uint64_t> reveal_item{0, 0};
  bool restoring_inactive = false;
  std::map<std::filesystem::path, Listing> dir_cache;
  std::optional<Session> last_saved;
  // A state file whose last write failed: why (a sentence for the user), and whether it
  // was said. The session loop writes it again and says it once.
  struct UnsavedFile {
    std::optional<std::string> failure;
    bool said = false;
  };
  UnsavedFile session_write;
  mutable UnsavedFile project_list_write;
  // The window is being made; a write of projects.txt it asked for waits.
  bool starting = true;
  mutable bool project_list_due = false;
  mutable UnsavedFile layout_write;
  // The session as this window had it once restored: until its first write, the records it
  // has not changed since are the file's to keep.
  Session restored_session;
  gui::Entity<ui::text_input::TextInput> font_filter_input;
  // The places a definition or reference search listed last, for the palette to show.
  std::optional<LocationList> location_list;
  KeptCopies kept_copies;
  gui::FocusHandle focus;
  gui::FocusHandle settings_focus;
  gui::FocusHandle overlay_focus;

 private:
  // orvane.cpp: the periodic loops the construction starts
  static gui::Task<> session_save_loop(gui::WeakEntity<Orvane> self, gui::App& app);
  static gui::Task<> tree_refresh_loop(gui::WeakEntity<Orvane> self, gui::App& app);

  // project_search/root.cpp
  static gui::Task<> project_search_task(std::filesystem::path root, std::string query,
                                         gui::WeakEntity<Orvane> self, gui::App& app);
  void watch_search_inputs(gui::Window& window, gui::Context<Orvane>& cx);

  std::optional<std::filesystem::path> initial_path_;

 public:
  // The language servers in use, one per (server root, server id); servers::registry
  // reads them.
  core::Boxed<servers::ServerRegistry> language_servers;
  // Set once the quit question allowed closing with unsaved editors.
  bool close_confirmed = false;
  bool close_question_open = false;
  // The same for state files that could not be written.
  bool unwritten_confirmed = false;
  bool unwritten_question_open = false;
  gui::WindowId window_id = 0;
  // A project's .mcp.json starts its servers once the user trusts it in this window.
  McpTrustInstall mcp_trust;
  // A repository's own git commands run once the user trusts them in this window.
  GitTrustInstall git_trust;
  // A project's own code runs in a language server once the user trusts it there.
  ServerTrustInstall server_trust;

 private:
  gui::Task<> save_loop_;
  gui::Task<> tree_loop_;
};

// Notes how a write of a state file went: a failure keeps its sentence, "Couldn't save
// {what}: {reason}" ({name} standing for "it" in the reason), until a write works.
void note_state_write(Orvane::UnsavedFile& file, const Result<void>& written, std::string_view what,
                      std::string_view name);

}  // namespace workspace
