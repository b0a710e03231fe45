/*
 * Connects each feature's accessor to its member of FeatureStates, so a feature reaches its state
 * through the root view without knowing how it is stored. Accessors come in pairs, for a mutable
 * and a const root, and return references into ws.features, so writes through the mutable one
 * change the window's state directly. They check nothing: ws.features must already point to a live
 * FeatureStates.
 */
#include "workspace/feature_states.h"

#include "workspace/assistant/state.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/browser_page/state.h"
#include "workspace/dock/state.h"
#include "workspace/explorer/state.h"
#include "workspace/extensions_page/state.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/history_panel/state.h"
#include "workspace/launcher/state.h"
#include "workspace/orvane.h"
#include "workspace/overlays.h"
#include "workspace/palette/palette.h"
#include "workspace/problems/state.h"
#include "workspace/project_search/state.h"
#include "workspace/saved_panel/state.h"
#include "workspace/servers/state.h"
#include "workspace/tabs/state.h"
#include "workspace/terminal_panel/state.h"

namespace workspace {

// Defined here, where the state headers are included, because the main header only
// forward-declares the boxed types, and making or destroying them needs their full definitions.
FeatureStates::FeatureStates() = default;
FeatureStates::~FeatureStates() = default;

// The qualified name defines a function that the feature's state header has already declared.
// Without that include the definition does not compile, so a new accessor needs its header above.
project_search::SearchState& project_search::state(Orvane& ws) {
  return *ws.features->search;
}
const project_search::SearchState& project_search::state(const Orvane& ws) {
  return *ws.features->search;
}

git_panel::PanelState& git_panel::state(Orvane& ws) {
  return *ws.features->git_panel;
}
const git_panel::PanelState& git_panel::state(const Orvane& ws) {
  return *ws.features->git_panel;
}

// ExplorerState belongs to workspace itself, not to the explorer namespace, so only the function
// name is qualified. The saved panel, browser page, extensions page and launcher follow the same
// pattern.
ExplorerState& explorer::state(Orvane& ws) {
  return *ws.features->explorer;
}
const ExplorerState& explorer::state(const Orvane& ws) {
  return *ws.features->explorer;
}

SavedPanelState& saved_panel::state(Orvane& ws) {
  return *ws.features->saved_panel;
}
const SavedPanelState& saved_panel::state(const Orvane& ws) {
  return *ws.features->saved_panel;
}

// The editor area's features.
dock::DockState& dock::state(Orvane& ws) {
  return *ws.features->dock;
}
const dock::DockState& dock::state(const Orvane& ws) {
  return *ws.features->dock;
}

tabs::TabsState& tabs::state(Orvane& ws) {
  return *ws.features->tabs;
}
const tabs::TabsState& tabs::state(const Orvane& ws) {
  return *ws.features->tabs;
}

// The bottom panel's features.
terminal_panel::TerminalsState& terminal_panel::state(Orvane& ws) {
  return *ws.features->terminals;
}
const terminal_panel::TerminalsState& terminal_panel::state(const Orvane& ws) {
  return *ws.features->terminals;
}
bottom_panel::BottomPanelState& bottom_panel::state(Orvane& ws) {
  return *ws.features->bottom_panel;
}
const bottom_panel::BottomPanelState& bottom_panel::state(const Orvane& ws) {
  return *ws.features->bottom_panel;
}
// The member is called problems_list, not problems after its namespace; likewise history_panel
// reads commit_history and terminal_panel reads terminals.
problems::ProblemsListState& problems::state(Orvane& ws) {
  return *ws.features->problems_list;
}
const problems::ProblemsListState& problems::state(const Orvane& ws) {
  return *ws.features->problems_list;
}
history_panel::HistoryTabState& history_panel::state(Orvane& ws) {
  return *ws.features->commit_history;
}
const history_panel::HistoryTabState& history_panel::state(const Orvane& ws) {
  return *ws.features->commit_history;
}

// The overlays and pages.

assistant::RootState& assistant::state(Orvane& ws) {
  // The assistant, servers and palette each have their own RootState, so the namespace in the
  // return type is what tells the three apart.
  return *ws.features->assistant;
}
const assistant::RootState& assistant::state(const Orvane& ws) {
  return *ws.features->assistant;
}

BrowserPageState& browser_page::state(Orvane& ws) {
  return *ws.features->browser_page;
}
const BrowserPageState& browser_page::state(const Orvane& ws) {
  return *ws.features->browser_page;
}

// The page's open and shown flags, its input and its model are all changed through this reference,
// as open_extensions_page does.
ExtensionsPageState& extensions_page::state(Orvane& ws) {
  return *ws.features->extensions_page;
}
const ExtensionsPageState& extensions_page::state(const Orvane& ws) {
  return *ws.features->extensions_page;
}

// Also used outside its feature: new_extension_services stores the installs model here.
servers::RootState& servers::state(Orvane& ws) {
  return *ws.features->servers;
}
const servers::RootState& servers::state(const Orvane& ws) {
  return *ws.features->servers;
}

palette::RootState& palette::state(Orvane& ws) {
  return *ws.features->palette;
}
const palette::RootState& palette::state(const Orvane& ws) {
  return *ws.features->palette;
}

LauncherState& launcher::state(Orvane& ws) {
  return *ws.features->launcher;
}
const LauncherState& launcher::state(const Orvane& ws) {
  return *ws.features->launcher;
}

// The window's own records.
OverlayState& overlay_state(Orvane& ws) {
  return *ws.features->overlays;
}
const OverlayState& overlay_state(const Orvane& ws) {
  return *ws.features->overlays;
}
// Returns the optional itself, not its content, so callers can set or reset the choice, and an
// empty value is a normal result. It is held without a box because an enum declared with its
// underlying type is already complete.
std::optional<FontPickerKind>& font_picker(Orvane& ws) {
  return ws.features->font_picker;
}
const std::optional<FontPickerKind>& font_picker(const Orvane& ws) {
  return ws.features->font_picker;
}

}  // namespace workspace
