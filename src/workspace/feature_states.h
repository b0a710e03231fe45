// The features' states the root view holds: each boxed, so that this header needs only
// their declarations, and each reached by its feature's `state(ws)` (declared in the
// feature's state header, defined in feature_states.cpp). A new feature's state is one
// member here and its accessor there; orvane.h does not change.
#pragma once

#include "core/boxed.h"

namespace workspace {

struct ExplorerState;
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

  // The bottom panel's features.

  // The overlays and pages.

  // The window's own records.
};

}  // namespace workspace
