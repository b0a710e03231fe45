// What the root view keeps for the installs and the servers' marks: the install toast's
// model and the busy dots, each an entity made when first needed, so that this header
// needs only their declarations. The operations are the root view's
// (workspace/servers/root.cpp).
#pragma once

#include <optional>

#include "gui/entity.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::servers {

class BusyDot;
class Installs;

struct RootState {
  // The install toast's offers of missing servers and formatters.
  gui::Entity<Installs> installs;
  // The status bar's indicator of a busy or starting language server, made when first shown.
  std::optional<gui::Entity<BusyDot>> busy_dot;
  // The install toast's mark while an installation runs.
  std::optional<gui::Entity<BusyDot>> toast_busy_dot;
};

// The servers' state in the root view.
RootState& state(Orvane& ws);
const RootState& state(const Orvane& ws);

}  // namespace workspace::servers
