#include "workspace/feature_states.h"

#include "workspace/bottom_panel/panel_state.h"
#include "workspace/explorer/state.h"
#include "workspace/history_panel/state.h"
#include "workspace/orvane.h"
#include "workspace/problems/state.h"
#include "workspace/terminal_panel/state.h"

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
terminal_panel::TerminalsState& terminal_panel::state(Orvane& ws) {
  return *ws.features->terminals;
}
const terminal_panel::TerminalsState& terminal_panel::state(const Orvane& ws) {
  return *ws.features->terminals;
}
bottom_panel::ProblemsPanelState& bottom_panel::state(Orvane& ws) {
  return *ws.features->problems_panel;
}
const bottom_panel::ProblemsPanelState& bottom_panel::state(const Orvane& ws) {
  return *ws.features->problems_panel;
}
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

// The window's own records.

}  // namespace workspace
