// The launcher's tiles and what the root view keeps while the launcher shows; its
// operations are the root view's (launcher/root.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "gui/executor.h"

namespace workspace {

class Orvane;

// The launcher's five tiles in display order.
enum class LauncherTile : uint8_t {
  AiAgent = 0,
  Terminal = 1,
  Browser = 2,
  Extensions = 3,
  Inbox = 4
};

// The launcher overlay: the highlighted tile, when it opened and when its close
// started, and the highlight's slide (the tile it left, and when).
struct LauncherState {
  size_t selected = 0;
  std::optional<gui::Instant> opened;
  std::optional<gui::Instant> closed;
  std::optional<std::pair<float, gui::Instant>> slide;
};

namespace launcher {
// The launcher's state in the root view.
LauncherState& state(Orvane& ws);
const LauncherState& state(const Orvane& ws);
}  // namespace launcher

}  // namespace workspace
