#include "workspace/feature_states.h"

#include "workspace/explorer/state.h"
#include "workspace/orvane.h"
#include "workspace/overlays.h"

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

// The bottom panel's features.

// The overlays and pages.

// The window's own records.
OverlayState& overlay_state(Orvane& ws) {
  return *ws.features->overlays;
}
const OverlayState& overlay_state(const Orvane& ws) {
  return *ws.features->overlays;
}
std::optional<FontPickerKind>& font_picker(Orvane& ws) {
  return ws.features->font_picker;
}
const std::optional<FontPickerKind>& font_picker(const Orvane& ws) {
  return ws.features->font_picker;
}

}  // namespace workspace
