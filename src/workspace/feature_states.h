// The features' states the root view holds: each boxed, so that this header needs only
// their declarations, and each reached by its feature's `state(ws)` (declared in the
// feature's state header, defined in feature_states.cpp). A new feature's state is one
// member here and its accessor there; orvane.h does not change.
#pragma once

#include "core/boxed.h"

namespace workspace {

struct ExplorerState;
namespace terminal_panel {
struct TerminalsState;
}  // namespace terminal_panel
namespace bottom_panel {
struct ProblemsPanelState;
}  // namespace bottom_panel
namespace problems {
struct ProblemsListState;
}  // namespace problems
namespace history_panel {
struct HistoryTabState;
}  // namespace history_panel

struct FeatureStates {
  FeatureStates();
  ~FeatureStates();

  // The side panel's features.
  core::Boxed<ExplorerState> explorer;

  // The editor area's features.

  // The bottom panel's features.
  core::Boxed<terminal_panel::TerminalsState> terminals;
  core::Boxed<bottom_panel::ProblemsPanelState> problems_panel;
  core::Boxed<problems::ProblemsListState> problems_list;
  core::Boxed<history_panel::HistoryTabState> commit_history;

  // The overlays and pages.

  // The window's own records.
};

}  // namespace workspace
