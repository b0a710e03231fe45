#include "workspace/feature_states.h"

#include "workspace/explorer/state.h"
#include "workspace/orvane.h"
#include "workspace/saved_panel/state.h"

namespace workspace {

FeatureStates::FeatureStates() = default;
FeatureStates::~FeatureStates() = default;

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
