#include "workspace/feature_states.h"

#include "workspace/dock/state.h"
#include "workspace/explorer/state.h"
#include "workspace/orvane.h"
#include "workspace/tabs/state.h"

namespace workspace {

FeatureStates::FeatureStates() = default;
FeatureStates::~FeatureStates() = default;

ExplorerState& explorer::state(Orvane& ws) {
  return *ws.features->explorer;
}
const ExplorerState& explorer::state(const Orvane& ws) {
  return *ws.features->explorer;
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

// The overlays and pages.

// The window's own records.

}  // namespace workspace
