// The features' states the root view holds: each boxed, so that this header needs only
// their declarations, and each reached by its feature's `state(ws)` (declared in the
// feature's state header, defined in feature_states.cpp). A new feature's state is one
// member here and its accessor there; orvane.h does not change.
#pragma once

#include <cstdint>
#include <optional>

#include "core/boxed.h"

namespace workspace {

struct ExplorerState;
struct BrowserPageState;
struct ExtensionsPageState;
struct LauncherState;
namespace assistant {
struct RootState;
}  // namespace assistant
namespace palette {
struct RootState;
}  // namespace palette
namespace servers {
struct RootState;
}  // namespace servers
namespace dock {
struct DockState;
}  // namespace dock
namespace tabs {
struct TabsState;
}  // namespace tabs
enum class FontPickerKind : uint8_t;
struct OverlayState;
namespace terminal_panel {
struct TerminalsState;
}  // namespace terminal_panel
namespace bottom_panel {
struct BottomPanelState;
}  // namespace bottom_panel
namespace problems {
struct ProblemsListState;
}  // namespace problems
namespace history_panel {
struct HistoryTabState;
}  // namespace history_panel
struct SavedPanelState;
namespace git_panel {
struct PanelState;
}  // namespace git_panel
namespace project_search {
struct SearchState;
}  // namespace project_search

struct FeatureStates {
  FeatureStates();
  ~FeatureStates();

  // The side panel's features.
  core::Boxed<project_search::SearchState> search;
  core::Boxed<git_panel::PanelState> git_panel;
  core::Boxed<ExplorerState> explorer;
  core::Boxed<SavedPanelState> saved_panel;

  // The editor area's features.
  core::Boxed<dock::DockState> dock;
  core::Boxed<tabs::TabsState> tabs;

  // The bottom panel's features.
  core::Boxed<terminal_panel::TerminalsState> terminals;
  core::Boxed<bottom_panel::BottomPanelState> bottom_panel;
  core::Boxed<problems::ProblemsListState> problems_list;
  core::Boxed<history_panel::HistoryTabState> commit_history;

  // The overlays and pages.
  core::Boxed<assistant::RootState> assistant;
  core::Boxed<BrowserPageState> browser_page;
  core::Boxed<ExtensionsPageState> extensions_page;
  core::Boxed<servers::RootState> servers;
  core::Boxed<palette::RootState> palette;
  core::Boxed<LauncherState> launcher;

  // The window's own records.
  std::optional<FontPickerKind> font_picker;
  core::Boxed<OverlayState> overlays;
};

}  // namespace workspace
