// The root view of the one window and the single owner of the workspace's state: the
// projects with their tabs and panes, the panel flags and zoom, the image shown, the side
// view, the session records and the language servers in use, with every feature's state
// boxed in `features` (workspace/feature_states.h). Every path is opened through
// `open_path` (workspace/opening.h); the session is restored when the view is built, saved
// every 2 s when it changed, and once more when the window closes or the program quits,
// which first asks about unsaved editors. The render is the root view's
// (workspace/root_view.h). The operations are free functions over the root: a feature's
// in its folder's root.h, what serves the whole window in the root headers beside this
// one; the members left here are the construction and a few facts, each group naming the
// file that defines it.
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
#include "workspace/facts.h"
#include "workspace/folders.h"
#include "workspace/git_refresh.h"
#include "workspace/git_trust.h"
#include "workspace/kept_copies.h"
#include "workspace/mcp_trust.h"
#include "workspace/project.h"
#include "workspace/project_list.h"
#include "workspace/server_trust.h"
#include "workspace/session.h"
#include "workspace/window_records.h"

namespace ui::text_input {
class TextInput;
}  // namespace ui::text_input

namespace workspace {

struct StatusBarView;
namespace bottom_panel {
struct BottomPanelView;
}

// The state of features held by pointer, so that their headers reach only the files that
// use them.
namespace servers {
class ServerRegistry;
}  // namespace servers
struct FeatureStates;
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

  // The features' states (workspace/feature_states.h), each reached by its feature's
  // `state(ws)`.
  core::Boxed<FeatureStates> features;

  // The state of the whole window: the window views read it; the operations of the
  // features and of the root headers change it. Each feature's own state is in `features`.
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
  // True while the child views hear the notify of a tab switch (activate_tab).
  bool tab_switch_notify = false;
  gui::FocusHandle focus;
  // The first command-line argument.
  std::optional<std::filesystem::path> initial_path;
  gui::FocusHandle settings_focus;
  gui::FocusHandle overlay_focus;

 private:
  // orvane.cpp: the periodic loops the construction starts
  static gui::Task<> session_save_loop(gui::WeakEntity<Orvane> self, gui::App& app);
  static gui::Task<> tree_refresh_loop(gui::WeakEntity<Orvane> self, gui::App& app);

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
