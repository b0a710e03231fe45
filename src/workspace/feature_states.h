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
enum class FontPickerKind : uint8_t;
struct OverlayState;

struct FeatureStates {
  FeatureStates();
  ~FeatureStates();

  // The side panel's features.
  core::Boxed<ExplorerState> explorer;

  // The editor area's features.

  // The bottom panel's features.

  // The overlays and pages.

  // The window's own records.
  std::optional<FontPickerKind> font_picker;
  core::Boxed<OverlayState> overlays;
};

}  // namespace workspace
