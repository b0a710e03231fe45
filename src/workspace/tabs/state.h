// What the root view keeps for the tabs: the marker of a tab dragged over another, each
// strip's scroll and the tabs it showed, the count of activations, the pane zone a
// dragged tab is over and the last press on a tab. The operations are in
// workspace/tabs/root.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "gui/elements/scroll.h"
#include "gui/entity.h"
#include "gui/executor.h"
#include "workspace/split_tree.h"
#include "workspace/states.h"

namespace workspace {

class Orvane;

namespace tabs {

// Where a dragged tab would go on the tab under the pointer.
enum class TabDropSide : uint8_t { Before = 0, After = 1, Middle = 2, None = 255 };
struct TabDropTarget {
  gui::EntityId tab = 0;
  TabDropSide side = TabDropSide::None;
};

// One tab strip's sideways scroll and the tab it last brought into view, with the
// activation count then: a tab activated since is scrolled into the strip.
struct TabStripView {
  gui::ScrollHandle scroll;
  std::optional<gui::EntityId> shown;
  uint64_t activation = 0;
  // When each tab of the strip first showed in it, built or not: its entrance plays from
  // then, so a tab built again as it scrolls back into view does not enter again.
  std::unordered_map<gui::EntityId, gui::Instant> entered;
};

// The last left press on a tab: its key and where, in window pixels.
struct PressedItem {
  std::string key;
  float x = 0;
  float y = 0;
};

struct TabsState {
  TabDropTarget tab_drop_target;
  // By pane; none for the strip of a project that is not split.
  std::map<std::optional<PaneId>, TabStripView> tab_strips;
  // Counts tab activations, so that activating the tab already active shows it too.
  uint64_t tab_activations = 0;
  PaneDropTarget pane_drop_target;
  std::optional<PressedItem> pressed_item;
};

// The tabs' state in the root view.
TabsState& state(Orvane& ws);
const TabsState& state(const Orvane& ws);

}  // namespace tabs

}  // namespace workspace
