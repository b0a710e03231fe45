#include "workspace/feature_states.h"

#include "workspace/explorer/state.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/orvane.h"
#include "workspace/project_search/state.h"
#include "workspace/saved_panel/state.h"

namespace workspace {

FeatureStates::FeatureStates() = default;
FeatureStates::~FeatureStates() = default;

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

// The bottom panel's features.

// The overlays and pages.

// The window's own records.

}  // namespace workspace
