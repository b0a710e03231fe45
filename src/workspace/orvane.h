// The root view of the one window and the single owner of the workspace's state: the
// projects with their tabs and panes, the panel flags and zoom, the image shown, the
// pages and overlays, the side panels' inputs and the language servers in use. Every
// path is opened through `open_path`; the session is restored when the view is built,
// saved every 2 s when it changed, and once more when the window closes or the program
// quits, which first asks about unsaved editors. Until the window views exist the
// render shows the active pane's active editor alone.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "gui/element.h"
#include "gui/window.h"
#include "workspace/assistant/panel.h"
#include "workspace/lsp_host.h"
#include "workspace/project.h"
#include "workspace/session.h"
#include "workspace/states.h"

namespace workspace {

class Orvane {
 public:
  static constexpr int32_t kMinZoom = 50;
  static constexpr int32_t kMaxZoom = 200;
  static constexpr gui::Duration kSessionSaveInterval = gui::milliseconds(2000);
  static constexpr gui::Duration kTreeRefreshInterval = gui::milliseconds(1500);
  static constexpr float kTerminalPanelHeight = 280;

  // `path`: the first command-line argument: a folder becomes the active project, a
  // file opens in the project with the deepest root holding it.
  Orvane(std::optional<std::filesystem::path> path, gui::Window& window, gui::Context<Orvane>& cx);
  gui::AnyElement render(gui::Window& window, gui::Context<Orvane>& cx);

  const std::optional<std::filesystem::path>& initial_path() const { return initial_path_; }
  const gui::FocusHandle& focus_handle() const { return focus; }
  // The active project's record and its active tab, if any.
  const Project* active() const;
  Project* active();
  std::optional<Tab> active_editor() const;
  // The roots of the projects in list order.
  std::vector<std::filesystem::path> project_roots() const;

  // ---- opening (every path goes through `open_path`) ----
  std::optional<Tab> open_path(std::filesystem::path path, gui::Window& window,
                               gui::Context<Orvane>& cx);
  // Opens and puts the cursor at the start of 1-based `line`.
  std::optional<Tab> open_path_at_line(std::filesystem::path path, std::optional<size_t> line,
                                       gui::Window& window, gui::Context<Orvane>& cx);
  // Opens and selects `length` bytes from byte `column` of 0-based `line`.
  std::optional<Tab> open_path_event(std::filesystem::path path, size_t line, size_t column,
                                     size_t length, gui::Window& window, gui::Context<Orvane>& cx);
  void add_item(Tab editor, gui::Window& window, gui::Context<Orvane>& cx);
  void new_file(gui::Window& window, gui::Context<Orvane>& cx);
  void activate_tab_clicked(gui::EntityId editor, gui::Window& window, gui::Context<Orvane>& cx);
  void close_active_item(gui::Window& window, gui::Context<Orvane>& cx);

  // ---- closing and activating ----
  // Asks "Save changes to …?" first when the editor is modified.
  void close_tab(const Tab& tab, gui::Window& window, gui::Context<Orvane>& cx);
  void close_editor(const Tab& tab, gui::Window& window, gui::Context<Orvane>& cx);
  void activate_tab(size_t index, gui::Window& window, gui::Context<Orvane>& cx);
  // Next (+1) or previous (−1) tab, wrapping; needs two tabs and an active one.
  void cycle_tab(int delta, gui::Window& window, gui::Context<Orvane>& cx);
  // Applies a change of `active_project` made by the caller.
  void activate_project(gui::Window& window, gui::Context<Orvane>& cx);
  void focus_active_item(gui::Window& window, gui::App& app);
  void sync_assistant_project(gui::App& app);
  // Makes the assistant panel and listens to what it asks of the workspace.
  void new_assistant_panel(gui::Window& window, gui::Context<Orvane>& cx);
  void handle_assistant_event(const assistant::AssistantEvent& event, gui::Context<Orvane>& cx);

  // ---- projects ----
  void add_project(const std::filesystem::path& path, gui::Window& window,
                   gui::Context<Orvane>& cx);
  void remove_project(size_t index, gui::Window& window, gui::Context<Orvane>& cx);
  // Asks before removing; the answer acts on the project with this root.
  void confirm_remove_project(size_t index, gui::Window& window, gui::Context<Orvane>& cx);
  void save_project_list() const;

  // ---- panes ----
  void split_active(SplitDirection direction, gui::Window& window, gui::Context<Orvane>& cx);
  void join_panes(gui::Window& window, gui::Context<Orvane>& cx);
  void focus_pane(PaneId pane, gui::Window& window, gui::Context<Orvane>& cx);

  // ---- panels and zoom ----
  // Zoom by `delta` percentage points (0 with `reset` sets 100), kept within 50..200.
  void change_zoom(int32_t delta, bool reset, gui::Window& window, gui::Context<Orvane>& cx);
  void set_zoom(int32_t percent, gui::Window& window);
  void toggle_workspace(gui::Context<Orvane>& cx);
  void set_side_view(uint8_t view, gui::Context<Orvane>& cx);

  // ---- language servers ----
  // Links an editor to the server of its language under its project, starting and
  // sharing one server per (server root, server id); detaches it when its language has
  // none. A server whose program is missing is offered for installation once.
  void ensure_language_server(const Tab& editor, gui::Window& window, gui::Context<Orvane>& cx);
  // Links `editor` to its server again once that server's process has ended.
  void restart_language_server(const Tab& editor, gui::Context<Orvane>& cx);
  void offer_install(const lsp::ServerSpec& server, gui::Context<Orvane>& cx);
  // After an install of `server_id`: its servers go and every editor is linked anew.
  void server_installed(std::string_view server_id, gui::Window& window, gui::Context<Orvane>& cx);
  const lsp_host::ServerRegistry& language_servers() const { return language_servers_; }

  // ---- terminals (orvane_terminals.cpp): each project keeps its own list; without an
  // active project the orphan list is used ----
  // The list shown in the terminal panel and its active index.
  std::vector<gui::Entity<terminal::Terminal>>& current_terminals();
  size_t& current_terminal_index();
  // A new terminal in the active project's root (else the home folder), in no list yet.
  gui::Entity<terminal::Terminal> spawn_terminal(gui::Context<Orvane>& cx);
  gui::Entity<terminal::Terminal> new_terminal_entity(const std::filesystem::path& cwd,
                                                      gui::Context<Orvane>& cx);
  // The current list's active terminal, made when the list has none.
  gui::Entity<terminal::Terminal> active_terminal(gui::Context<Orvane>& cx);
  void new_terminal(gui::Window& window, gui::Context<Orvane>& cx);
  void restart_terminal(gui::Window& window, gui::Context<Orvane>& cx);
  void close_terminal(size_t index, gui::Window& window, gui::Context<Orvane>& cx);
  void activate_terminal(size_t index, gui::Window& window, gui::Context<Orvane>& cx);
  void toggle_terminal(gui::Window& window, gui::Context<Orvane>& cx);
  // The terminal panel's open amount now: 0 closed to 1 open, eased while it animates.
  float terminal_open_amount(gui::Instant now) const;
  // The active terminal of the project with this root; with `ensure_running` one is
  // started (or restarted after its shell exited) and the panel opens for it.
  std::optional<gui::Entity<terminal::Terminal>> project_terminal(const std::filesystem::path& root,
                                                                  bool ensure_running,
                                                                  gui::Context<Orvane>& cx);
  // The last `lines` lines of the project's active terminal; none without one.
  std::optional<std::string> terminal_recent_text(const std::filesystem::path& root, size_t lines,
                                                  gui::Context<Orvane>& cx);
  // The shell a new terminal runs in a folder; tests give their own.
  std::function<terminal::ShellCommand(const std::filesystem::path&)> terminal_shell =
      terminal::shell_command;

  // ---- session ----
  Session snapshot(const gui::App& app) const;
  // Writes session.json when the snapshot differs from the last one written; true when
  // it wrote.
  bool save_session(const gui::App& app);

  // ---- quitting ----
  // The window's close (title bar, window manager, secondary-q): true when it may close
  // now. With modified editors it asks "Save All", "Don't Save" or "Cancel" first and
  // closes the window itself once the answer allows it.
  bool should_close(gui::Window& window, gui::Context<Orvane>& cx);
  // The modified editors of every project, in project and tab order.
  std::vector<Tab> modified_editors(const gui::App& app) const;
  // The quit question was answered; "Don't Save" lets the next close go through.
  void close_question_answered(bool drop_changes);

  // ---- state (the window views read it; the operations above change it) ----
  std::vector<Project> projects;
  std::optional<size_t> active_project;
  std::vector<std::pair<gui::EntityId, gui::Subscription>> editor_subscriptions;
  std::vector<gui::Subscription> subscriptions;
  std::vector<DockedPanel> dock_layout;
  bool workspace_open = true;
  bool assistant_open = false;
  bool image_open = false;
  bool terminal_open = false;
  bool inbox_open = false;
  bool settings_open = false;
  PanelTransitions panel_transitions;
  int32_t zoom_percent = 100;
  uint8_t side_view = 0;
  std::optional<std::pair<uint8_t, gui::Instant>> side_view_change;
  std::optional<ImageViewState> image_view;
  uint64_t image_generation = 0;
  uint64_t reveal_counter = 0;
  std::pair<gui::EntityId, uint64_t> reveal_item{0, 0};
  bool restoring_inactive = false;
  std::map<std::filesystem::path, std::vector<std::filesystem::path>> dir_cache;
  std::string search_query;
  bool searching = false;
  bool replace_open = false;
  std::optional<Session> last_saved;
  gui::Entity<ui::text_input::TextInput> search_input;
  gui::Entity<ui::text_input::TextInput> replace_input;
  gui::Entity<ui::text_input::TextInput> font_filter_input;
  GitPanelState git_panel;
  SavedPanelState saved_panel;
  ExplorerState explorer;
  BottomPanelState bottom_panel;
  ExtensionsPageState extensions_page;
  BrowserPageState browser_page;
  std::optional<PaletteState> palette;
  std::optional<InstallOffer> install_offer;
  std::set<std::string> dismissed_offers;
  gui::Entity<assistant::AssistantPanel> assistant;
  gui::FocusHandle focus;
  gui::FocusHandle settings_focus;
  gui::FocusHandle overlay_focus;
  std::optional<TabDropTarget> tab_drop_target;
  std::optional<PaneDropTarget> pane_drop_target;
  std::vector<gui::Entity<terminal::Terminal>> orphan_terminals;
  size_t orphan_terminal = 0;
  LauncherState launcher;
  std::optional<uint8_t> font_picker;

 private:
  void restore_session(gui::Window& window, gui::Context<Orvane>& cx);
  void open_start_path(gui::Window& window, gui::Context<Orvane>& cx);
  void watch_editor(const Tab& editor, gui::Context<Orvane>& cx);
  void start_git_refresh(const std::filesystem::path& root, gui::Context<Orvane>& cx);
  void reveal(const Tab& tab);
  static gui::Task<> session_save_loop(gui::WeakEntity<Orvane> self, gui::App& app);
  static gui::Task<> tree_refresh_loop(gui::WeakEntity<Orvane> self, gui::App& app);

  std::optional<std::filesystem::path> initial_path_;
  lsp_host::ServerRegistry language_servers_;
  gui::Task<> save_loop_;
  gui::Task<> tree_loop_;
  // Set once the quit question allowed closing with unsaved editors.
  bool close_confirmed_ = false;
  bool close_question_open_ = false;
  gui::WindowId window_id_ = 0;
};

}  // namespace workspace
