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
#include "format/table.h"
#include "gui/element.h"
#include "gui/window.h"
#include "lsp/diagnostic.h"
#include "lsp/file_watch.h"
#include "platform/pty.h"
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
namespace assistant {
class AssistantPanel;
struct AssistantEvent;
}  // namespace assistant
namespace bottom_panel {
struct ProblemsPanelState;
enum class ProblemsTab : uint8_t;
}  // namespace bottom_panel
namespace dock {
struct PanelVisibility;
enum class Placement : uint8_t;
}  // namespace dock
namespace palette {
struct PaletteState;
struct ProjectFiles;
struct CommandShortcuts;
}  // namespace palette
namespace history_panel {
struct HistoryTabState;
}  // namespace history_panel
namespace problems {
struct ProblemGroup;
struct ProblemsListState;
}  // namespace problems
namespace servers {
class BusyDot;
class Installs;
class ServerRegistry;
}  // namespace servers
struct FeatureStates;
struct LauncherState;
enum class LauncherTile : uint8_t;
struct OverlayState;
enum class FontPickerKind : uint8_t;
// Its values are in workspace/side_view.h.
enum class SideView : uint8_t;

class Orvane {
 public:
  static constexpr int32_t kMinZoom = 50;
  static constexpr int32_t kMaxZoom = 200;
  static constexpr gui::Duration kSessionSaveInterval = gui::milliseconds(2000);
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
  void set_side_view(SideView view, gui::Context<Orvane>& cx);

  // tabs/root.cpp: opening (every path goes through `open_path`), closing and activating
  // tabs, panes and dragged tabs
  std::optional<Tab> open_path(std::filesystem::path path, gui::Window& window,
                               gui::Context<Orvane>& cx);
  // Opens and puts the cursor at the start of 1-based `line`.
  std::optional<Tab> open_path_at_line(std::filesystem::path path, std::optional<size_t> line,
                                       gui::Window& window, gui::Context<Orvane>& cx);
  // Opens and selects `length` bytes from byte `column` of 0-based `line`.
  std::optional<Tab> open_path_event(std::filesystem::path path, size_t line, size_t column,
                                     size_t length, gui::Window& window, gui::Context<Orvane>& cx);
  // Opens the location's file and selects its range there.
  std::optional<Tab> open_location(const lsp::Location& location, gui::Window& window,
                                   gui::Context<Orvane>& cx);
  void add_item(Tab editor, gui::Window& window, gui::Context<Orvane>& cx);
  void new_file(gui::Window& window, gui::Context<Orvane>& cx);
  void activate_tab_clicked(gui::EntityId editor, gui::Window& window, gui::Context<Orvane>& cx);
  void close_active_item(gui::Window& window, gui::Context<Orvane>& cx);
  // Asks "Save changes to …?" first when the editor is modified.
  void close_tab(const Tab& tab, gui::Window& window, gui::Context<Orvane>& cx);
  void close_editor(const Tab& tab, gui::Window& window, gui::Context<Orvane>& cx);
  void activate_tab(size_t index, gui::Window& window, gui::Context<Orvane>& cx);
  // Next (+1) or previous (−1) tab, wrapping; needs two tabs and an active one.
  void cycle_tab(int delta, gui::Window& window, gui::Context<Orvane>& cx);
  void focus_active_item(gui::Window& window, gui::App& app);
  void split_active(SplitDirection direction, gui::Window& window, gui::Context<Orvane>& cx);
  void join_panes(gui::Window& window, gui::Context<Orvane>& cx);
  void focus_pane(PaneId pane, gui::Window& window, gui::Context<Orvane>& cx);
  void drop_tab(const Tab& dragged, const Tab& target, gui::Window& window,
                gui::Context<Orvane>& cx);
  void move_tab_to_pane(const Tab& tab, PaneId pane, gui::Window& window, gui::Context<Orvane>& cx);
  void split_tab_to_pane(const Tab& tab, std::optional<PaneId> pane, SplitDirection direction,
                         gui::Window& window, gui::Context<Orvane>& cx);
  // A tab dropped on the empty part of a strip (of `pane` when the project is split).
  void drop_tab_on_strip(const Tab& tab, std::optional<PaneId> pane, gui::Window& window,
                         gui::Context<Orvane>& cx);
  // A dragged tab moved; `over` is the tab listening, with its bounds.
  void drag_over_tab(gui::EntityId dragged, gui::EntityId over, gui::Point pointer,
                     gui::Bounds bounds, gui::Context<Orvane>& cx);
  void record_press(std::string key, gui::Point position);
  // A release over the pressed tab within 8 px of the press while a drag runs is a
  // click: the drag ends without a drop and the tab activates. True when it did.
  bool tab_press_released(const std::string& key, gui::EntityId tab, gui::Point position,
                          gui::Window& window, gui::Context<Orvane>& cx);

  // orvane_projects.cpp: projects
  // The roots of the projects in list order.
  std::vector<std::filesystem::path> project_roots() const;
  // Applies a change of `active_project` made by the caller.
  void activate_project(gui::Window& window, gui::Context<Orvane>& cx);
  void add_project(const std::filesystem::path& path, gui::Window& window,
                   gui::Context<Orvane>& cx);
  void remove_project(size_t index, gui::Window& window, gui::Context<Orvane>& cx);
  // Asks before removing; the answer acts on the project with this root.
  void confirm_remove_project(size_t index, gui::Window& window, gui::Context<Orvane>& cx);
  void save_project_list() const;
  // sidebar-layout.txt from `dock_layout`; a failure is kept for the session loop.
  void save_dock_layout() const;

  // orvane_session.cpp: the session
  Session snapshot(const gui::App& app) const;
  // Writes session.json when the snapshot differs from the last one written; true when
  // it wrote.
  bool save_session(const gui::App& app);
  // Writes the project's saved groups. A failure is said once, and the session loop
  // writes the groups again until a write works: what the sidebar shows is kept.
  void save_saved_groups(Project& p, gui::Context<Orvane>& cx);
  // The session loop's second chance for what could not be written, and its word on a
  // session that could not be.
  void retry_state_writes(gui::Context<Orvane>& cx);
  // Before the window closes: every state file not yet written is written once more, and
  // the sentences of those that still are not ("Couldn't save …: reason"), each once.
  std::vector<std::string> unwritten_state(gui::Context<Orvane>& cx);
  // Says in a dialog that a state file could not be written ("Couldn't save …: reason").
  void report_state_failure(const std::string& sentence, gui::Context<Orvane>& cx);
  // Says once where each state file of the settings folder that could not be read went
  // when it was set aside (by any thread since the last time).
  void report_set_asides(gui::Context<Orvane>& cx);

  // orvane_closing.cpp: closing the window
  // The window's close (title bar, window manager, secondary-q): true when it may close
  // now. With modified editors it asks "Save All", "Don't Save" or "Cancel" first, and
  // then, with state files that could not be written, "Quit anyway" or "Cancel"; it
  // closes the window itself once the answers allow it.
  bool should_close(gui::Window& window, gui::Context<Orvane>& cx);
  // A signal ends the program: every modified editor's text goes to the recovery folder.
  void keep_unsaved_for_recovery(const gui::App& app) const;
  // Sets the modified editors' texts as those a fatal error keeps; `queue_fatal_keep`
  // does it once soon, however many editors changed meanwhile (at once after a pause,
  // at most every 200 ms while typing).
  void set_fatal_keep(const gui::App& app) const;
  void queue_fatal_keep(gui::Context<Orvane>& cx);
  // What the last signal kept, said once at the start.
  void report_kept_unsaved(gui::Context<Orvane>& cx) const;
  // The modified editors of every project, in project and tab order.
  std::vector<Tab> modified_editors(const gui::App& app) const;
  // The quit question was answered; "Don't Save" lets the next close go through.
  void close_question_answered(bool drop_changes);
  // The question about unwritten state was answered; "Quit anyway" lets the next close go
  // through.
  void unwritten_question_answered(bool quit);

  // kept_copies.cpp: the card naming what an interrupted save left beside a file
  void answer_kept_copy(KeptCopyAnswer answer, gui::Window& window, gui::Context<Orvane>& cx);

  // orvane_file_edits.cpp: edits across files
  // Applies edits for several files: a file open in a tab of any project changes in its
  // editor (one undo step, not saved); any other file is changed on disk, never outside
  // the projects' roots. Failed files are named in an error notice.
  void apply_file_edits(std::vector<lsp::FileEdits> files, gui::Window& window,
                        gui::Context<Orvane>& cx, const std::optional<Tab>& origin = std::nullopt);
  // Every tab of every project, in project and tab order.
  std::vector<Tab> all_tabs() const;
  // An error sentence as a notice of the active tab, else of `origin`, else as a dialog.
  void report_failure(std::string sentence, const std::optional<Tab>& origin, gui::Window& window,
                      gui::Context<Orvane>& cx);

  // orvane_editor_events.cpp: the editors' events
  // What the workspace does with an editor's events.
  void on_editor_event(const Tab& editor, const editor::EditorEvent& event, gui::Window* window,
                       gui::Context<Orvane>& cx);

  // dock/root.cpp: the docked panels and the dividers between panes
  void toggle_workspace(gui::Context<Orvane>& cx);
  // Which panels are drawn at `now`: open, or still animating closed.
  dock::PanelVisibility panel_visibility(gui::Instant now) const;
  // The drawn panels with their sizes fitted to the window; the stored layout stays.
  std::vector<DockedPanel> effective_dock_layout(gui::Window& window) const;
  void reset_layout(gui::Window& window, gui::Context<Orvane>& cx);
  // A press on a panel's resize handle at (x, y) in window pixels; a hidden panel does
  // not start one.
  void start_dock_resize(PanelKind kind, gui::Point pointer, gui::Window& window);
  void resize_dock_panel(const gui::MouseMoveEvent& move, gui::Window& window,
                         gui::Context<Orvane>& cx);
  void end_dock_resize(gui::Context<Orvane>& cx);
  // A double click on a resize handle: the default size on the handle's axis.
  void reset_panel_size(PanelKind kind, gui::Context<Orvane>& cx);
  // A panel header's drag started.
  void start_panel_drag(PanelKind kind, gui::Context<Orvane>& cx);
  // A panel header dropped on a side target (`dock::Placement::End`) or next to `anchor`.
  void drop_panel(PanelKind kind, DockSide side, PanelKind anchor, dock::Placement placement,
                  gui::Context<Orvane>& cx);
  // Escape during a panel drag; false when none runs.
  bool cancel_panel_drag(gui::Context<Orvane>& cx);
  void start_split_resize(uint64_t node, size_t index, gui::Context<Orvane>& cx);
  void resize_split(const gui::MouseMoveEvent& move, gui::Context<Orvane>& cx);
  void end_split_resize(gui::Context<Orvane>& cx);
  // Redraws the window's content view alone (the root view while it has none), for what
  // only that view shows (a dragged tab's markers and drop zones, a divider moving, the
  // search list's scroll): the explorer, the editors and the other child
  // views keep their last frames unless their own sizes change.
  void redraw_window_content(gui::Context<Orvane>& cx) const;
  // Draws anew what shows problems, the bottom panel and the status bar, and nothing else.
  void redraw_problem_views(gui::Context<Orvane>& cx) const;
  std::vector<DockedPanel> dock_layout;
  std::optional<dock::DockResize> dock_resize;
  std::optional<PanelKind> panel_drag;
  std::optional<SplitResize> split_resize;
  // The bounds of every split node drawn in the last frame, in window pixels; the render
  // writes them while it lays out.
  std::shared_ptr<std::map<uint64_t, gui::Bounds>> split_bounds =
      std::make_shared<std::map<uint64_t, gui::Bounds>>();

  // orvane_overlays.cpp: the settings modal and zoom, the project menu and editor, the
  // image panel
  // Zoom by `delta` percentage points (0 with `reset` sets 100), kept within 50..200.
  void change_zoom(int32_t delta, bool reset, gui::Window& window, gui::Context<Orvane>& cx);
  void set_zoom(int32_t percent, gui::Window& window);
  void toggle_settings(gui::Window& window, gui::Context<Orvane>& cx);
  void close_settings(gui::Window& window, gui::Context<Orvane>& cx);
  // The menu of project `index` with its top-left corner at `position` (window pixels).
  void open_project_menu(size_t index, gui::Point position, gui::Window& window,
                         gui::Context<Orvane>& cx);
  // Row 0 "Rename…", 1 "Change Icon…", 2 "Remove from Sidebar", for the project at `root`.
  void project_menu_action(size_t row, const std::filesystem::path& root, gui::Window& window,
                           gui::Context<Orvane>& cx);
  void open_project_editor(size_t index, gui::Point position, bool select_all, gui::Window& window,
                           gui::Context<Orvane>& cx);
  // `keep` false puts back the name and icon the project had when the editor opened.
  void close_project_editor(bool keep, gui::Window& window, gui::Context<Orvane>& cx);
  // The name field changed: the edited project takes the name at once (saved on close).
  void rename_live(gui::Context<Orvane>& cx);
  void set_project_icon(size_t choice, std::optional<std::string> icon, gui::Context<Orvane>& cx);
  void reset_project_name_and_icon(gui::Window& window, gui::Context<Orvane>& cx);
  void close_image_panel(gui::Context<Orvane>& cx);
  // Shows a ready image in the image panel, opening the panel when it is closed.
  void show_image(ImageViewState state, gui::Context<Orvane>& cx);
  // The settings modal's zoom slider: truncated, kept within 50..200.
  void zoom_slider_changed(double value, gui::Window& window, gui::Context<Orvane>& cx);
  std::optional<FontPickerKind> font_picker;
  core::Boxed<OverlayState> overlays;

  // assistant/root.cpp: the assistant panel
  void sync_assistant_project(gui::App& app);
  // Makes the assistant panel and listens to what it asks of the workspace.
  void new_assistant_panel(gui::Window& window, gui::Context<Orvane>& cx);
  void handle_assistant_event(const assistant::AssistantEvent& event, gui::Context<Orvane>& cx);
  void toggle_assistant(gui::Context<Orvane>& cx);
  // Whether the keyboard focus is in one of the assistant panel's inputs.
  bool assistant_has_focus(const gui::Window& window, const gui::App& app) const;
  gui::Entity<assistant::AssistantPanel> assistant;

  // browser_page/root.cpp: the browser page
  void new_browser_inputs(gui::Window& window, gui::Context<Orvane>& cx);
  void open_browser_page(gui::Window& window, gui::Context<Orvane>& cx);
  // Drops the Browser tab and closes its browser; the caller moves the focus.
  void close_browser_page(gui::Context<Orvane>& cx);
  void submit_page_ask(gui::Window& window, gui::Context<Orvane>& cx);
  BrowserPageState browser_page;

  // extensions_page/root.cpp: the extensions page
  // Makes the extensions page's model and the install toast's, and listens to both.
  void new_extension_services(gui::Window& window, gui::Context<Orvane>& cx);
  // Shows the extensions page, loading the catalogue unless it is loaded.
  void open_extensions_page(gui::Window& window, gui::Context<Orvane>& cx);
  ExtensionsPageState extensions_page;

  // servers/root.cpp: language servers and installs
  // Links an editor to the server of its language under its project, starting and
  // sharing one server per (server root, server id); detaches it when its language has
  // none. A server whose program is missing is offered for installation once.
  // `opening`: the editor's file was just opened, which starts a server that failed to
  // start once more.
  void ensure_language_server(const Tab& editor, gui::Window& window, gui::Context<Orvane>& cx,
                              bool opening = false);
  // Links `editor` to its server again once that server's process has ended.
  void restart_language_server(const Tab& editor, gui::Context<Orvane>& cx);
  // `failure`: why the program found didn't start; none when none was found.
  void offer_install(const lsp::ServerSpec& server, const std::optional<std::string>& failure,
                     gui::Context<Orvane>& cx);
  // After an install of `server_id`: its servers go and every editor is linked anew.
  void server_installed(std::string_view server_id, gui::Window& window, gui::Context<Orvane>& cx);
  const servers::ServerRegistry& language_servers() const { return *language_servers_; }
  // The program wrote files on disk that no editor holds: the servers that read them
  // hear of it, after every editor's unsent edits, so none goes on with the old text.
  void tell_servers_of_written_files(const std::vector<lsp::FileChange>& changes,
                                     gui::Context<Orvane>& cx);
  // An editor's format command found no formatter it can use: offered in the toast.
  void offer_formatter_install(format::FormatterInstall install, const Tab& editor,
                               gui::Context<Orvane>& cx);
  // The install toast's offers of missing servers and formatters.
  gui::Entity<servers::Installs> installs;
  // The status bar's indicator of a busy or starting language server, made when first shown.
  std::optional<gui::Entity<servers::BusyDot>> busy_dot;
  // The install toast's mark while an installation runs.
  std::optional<gui::Entity<servers::BusyDot>> toast_busy_dot;

  // terminal_panel/root.cpp: terminals; each project keeps its own list, without an
  // active project the orphan list is used
  static constexpr float kTerminalPanelHeight = 280;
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
  std::function<platform::PtyCommand(const std::filesystem::path&)> terminal_shell;
  std::vector<gui::Entity<terminal::Terminal>> orphan_terminals;
  size_t orphan_terminal = 0;

  // palette/root.cpp: the command palette
  // A wheel over the palette list of `rows` rows moves its first visible row.
  void scroll_palette(const gui::ScrollDelta& delta, size_t rows, float rem_size,
                      gui::Context<Orvane>& cx, size_t shown = 12);
  // The palette's first visible row after a wheel: rows of 30 px at zoom 100, rounded
  // half away from zero; the last page ends with the last of the `shown` rows.
  static size_t palette_first_row(size_t first, const gui::ScrollDelta& delta, size_t rows,
                                  float rem_size, size_t shown = 12);
  // Opens the file and command palette with "", ">" or ":", or gives an open one that
  // prefix in place of its own.
  void open_palette(std::string_view prefix, gui::Window& window, gui::Context<Orvane>& cx);
  void open_go_to_line(gui::Window& window, gui::Context<Orvane>& cx);
  // The palette on a list of places an editor reported.
  void set_palette_items(std::string title, std::vector<lsp::Location> locations,
                         gui::Window& window, gui::Context<Orvane>& cx);
  // The branch picker; `start` (a reference and its label) makes it create only.
  void open_branch_palette(std::optional<std::pair<std::string, std::string>> start,
                           gui::Window& window, gui::Context<Orvane>& cx);
  void apply_palette_query(gui::Context<Orvane>& cx);
  void move_palette_selection(int step, gui::Context<Orvane>& cx);
  void confirm_palette(gui::Window& window, gui::Context<Orvane>& cx);
  void close_palette(gui::Window& window, gui::Context<Orvane>& cx);
  void confirm_delete_branch(gui::Window& window, gui::Context<Orvane>& cx);
  // While the palette shows (and during its closing fade).
  std::unique_ptr<palette::PaletteState> palette;
  // The files the palette's last walk found, shown again at once while they hold.
  std::shared_ptr<const palette::ProjectFiles> palette_files;
  // The shortcut texts the rows of ">" showed, shown again without asking the keymap.
  std::shared_ptr<palette::CommandShortcuts> palette_shortcuts;
  // True while the child views hear the notify of a tab switch (activate_tab).
  bool tab_switch_notify = false;

  // launcher/root.cpp: the launcher
  // Opens a closed or closing launcher, else starts closing it.
  void toggle_launcher(gui::Window& window, gui::Context<Orvane>& cx);
  void close_launcher(gui::Window& window, gui::Context<Orvane>& cx);
  // One tile left (-1) or right (+1), wrapping.
  void move_launcher_selection(int direction, gui::Context<Orvane>& cx);
  void confirm_launcher_selection(gui::Window& window, gui::Context<Orvane>& cx);
  // Closes an open launcher and runs the tile.
  void launch_tile(LauncherTile tile, gui::Window& window, gui::Context<Orvane>& cx);
  // Whether the tile's part of the workspace is shown now.
  bool launcher_tile_active(LauncherTile tile) const;
  core::Boxed<LauncherState> launcher;

  // bottom_panel/root.cpp: the bottom panel's problems side
  // Shows or hides the problems panel; shown, it takes over from an open terminal.
  void toggle_bottom_panel(gui::Window& window, gui::Context<Orvane>& cx);
  // Brings a problems tab to the front, opening the panel on it when hidden.
  void select_bottom_tab(bottom_panel::ProblemsTab tab, gui::Window& window,
                         gui::Context<Orvane>& cx);
  // The History tab in front, its history read again.
  void show_history(gui::Window& window, gui::Context<Orvane>& cx);
  // Reads the history again while the History tab is in front of the shown panel.
  void reload_shown_history(gui::Context<Orvane>& cx);
  // Opens the terminal side from wherever the bottom area stands at `now`, from the open
  // amount `current`: the problems side gives way.
  void open_terminal_side(float current, gui::Instant now);
  // Another project became active: the changes, the review and the history of the old
  // one go.
  void forget_project_changes();
  // Whether the problems side of the bottom panel is shown (it may still be opening).
  bool problems_shown() const;
  // Reads the active project's uncommitted changes again while the panel is shown.
  void refresh_changes(gui::Context<Orvane>& cx);
  // The problems panel's open amount at `now` (0 closed, 1 open).
  float problems_open_amount(gui::Instant now) const;
  // What the bottom dock shows at `now`: 0 the terminal, else 1 + the problems tab.
  uint32_t bottom_position(gui::Instant now) const;
  core::Boxed<bottom_panel::ProblemsPanelState> problems_panel;

  // bottom_panel/bar.cpp: the bottom panel's bar
  // The bar over the bottom panel and the body under it, for that position.
  gui::AnyElement render_bottom_panel_bar(uint32_t position,
                                          const std::vector<problems::ProblemGroup>& groups,
                                          gui::Window& window, gui::Context<Orvane>& cx);

  // bottom_panel/body.cpp: the problems panel's body
  gui::AnyElement render_problems_panel(uint32_t position,
                                        const std::vector<problems::ProblemGroup>& groups,
                                        gui::Window& window, gui::Context<Orvane>& cx);

  // bottom_panel/panel_view.cpp: the bottom panel's contents as a cached child view
  gui::AnyElement render_bottom_panel(gui::Context<Orvane>& cx);

  // problems/fix.cpp: fixing a diagnostic
  // Opens the file at a diagnostic and asks for its fix.
  void fix_diagnostic_in_editor(const std::filesystem::path& path, const lsp::Diagnostic& d,
                                gui::Window& window, gui::Context<Orvane>& cx);

  // problems/diagnostics.cpp: the Problems tab, its problems kept by file between frames
  core::Boxed<problems::ProblemsListState> problems_list;

  // history_panel/root.cpp: the History tab
  void reload_history(gui::Context<Orvane>& cx);
  // Reads the active project's history off the UI thread, in place of a load running.
  void start_history_load(gui::Context<Orvane>& cx);
  core::Boxed<history_panel::HistoryTabState> commit_history;

  // The features' states (workspace/feature_states.h), each reached by its feature's
  // `state(ws)`.
  core::Boxed<FeatureStates> features;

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
  TabDropTarget tab_drop_target;
  // By pane; none for the strip of a project that is not split.
  std::map<std::optional<PaneId>, TabStripView> tab_strips;
  // Counts tab activations, so that activating the tab already active shows it too.
  uint64_t tab_activations = 0;
  PaneDropTarget pane_drop_target;
  std::optional<PressedItem> pressed_item;

 private:
  // orvane_session.cpp: the state files whose last write failed, written again
  void write_unwritten_state(gui::Context<Orvane>& cx);

  // orvane.cpp: the periodic loops the construction starts
  static gui::Task<> session_save_loop(gui::WeakEntity<Orvane> self, gui::App& app);
  static gui::Task<> tree_refresh_loop(gui::WeakEntity<Orvane> self, gui::App& app);

  // tabs/root.cpp
  // A new editor of the file at `path` in project folder `root`: made ready ahead at start,
  // or read now; the read's error when it can't be.
  Result<Tab> create_file_editor(const std::filesystem::path& path,
                                 const std::filesystem::path& root, gui::Context<Orvane>& cx);
  void watch_editor(const Tab& editor, gui::Window& window, gui::Context<Orvane>& cx);
  void reveal(const Tab& tab);

  // orvane_session.cpp
  void restore_session(gui::Window& window, gui::Context<Orvane>& cx);
  void open_start_path(gui::Window& window, gui::Context<Orvane>& cx);

  // palette/root.cpp
  void new_palette(std::string_view prefix, std::string placeholder, gui::Window& window,
                   gui::Context<Orvane>& cx);
  void start_palette_close(gui::Window& window, gui::Context<Orvane>& cx);

  std::optional<std::filesystem::path> initial_path_;

 public:
  core::Boxed<servers::ServerRegistry> language_servers_;

 private:
  gui::Task<> save_loop_;
  gui::Task<> tree_loop_;
  // Set once the quit question allowed closing with unsaved editors.
  bool close_confirmed_ = false;
  bool close_question_open_ = false;
  // The same for state files that could not be written.
  bool unwritten_confirmed_ = false;
  bool unwritten_question_open_ = false;

 public:
  gui::WindowId window_id = 0;

 private:
  // A project's .mcp.json starts its servers once the user trusts it in this window.
  McpTrustInstall mcp_trust_;

 public:
  // A repository's own git commands run once the user trusts them in this window.
  GitTrustInstall git_trust;

 private:
  // A project's own code runs in a language server once the user trusts it there.
  ServerTrustInstall server_trust_;
};

// Notes how a write of a state file went: a failure keeps its sentence, "Couldn't save
// {what}: {reason}" ({name} standing for "it" in the reason), until a write works.
void note_state_write(Orvane::UnsavedFile& file, const Result<void>& written, std::string_view what,
                      std::string_view name);

}  // namespace workspace
