// What the Saved section keeps between frames besides the groups themselves: the target
// of its menu and of a name input, the open menu with its closing hold, and the name
// input while a group or an entry is being named. The operations are the saved panel's
// (workspace/saved_panel/root.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui/entity.h"
#include "gui/geometry.h"
#include "ui/text_input/text_input.h"
#include "workspace/project_menu/closing_hold.h"
#include "workspace/saved_panel/store.h"

namespace workspace::saved_panel {

// A group of the active project, or one entry of it; indexes are checked before use.
struct SavedTarget {
  size_t group = 0;
  std::optional<size_t> item;
  bool operator==(const SavedTarget&) const = default;
};

// The rows of the Saved menu; the numbers are the rows' action codes.
enum class SavedMenuAction : uint8_t { NewGroup = 0, Rename = 1, ResetName = 2, Remove = 3 };

// The open Saved menu: what it acts on and where the right button went down.
struct SavedMenu {
  SavedTarget target;
  gui::Point position;
  bool operator==(const SavedMenu&) const = default;
};

// What the menu draws, held as it was while it fades out: the menu and whether its
// entry had a label ("Reset Name" is shown).
struct SavedMenuView {
  SavedMenu menu;
  bool labelled = false;
  bool operator==(const SavedMenuView&) const = default;
};

// What a name input names: a new group (which may receive `item` once named), or the
// group or entry `target`.
struct GroupNaming {
  bool new_group = true;
  std::optional<Item> item;
  SavedTarget target;
  gui::Entity<ui::text_input::TextInput> input;
  std::vector<gui::Subscription> subscriptions;

  bool renames(const SavedTarget& t) const { return !new_group && target == t; }
};

}  // namespace workspace::saved_panel

namespace workspace {

class Orvane;

// The sidebar's saved section: shown or not, a counter per toggled fold ("section",
// "group-{index}"), the group that last took an entry, the open menu with its closing
// hold and the name input.
struct SavedPanelState {
  bool section_shown = true;
  std::map<std::string, uint32_t> toggles;
  std::optional<size_t> last_group;
  std::optional<saved_panel::SavedMenu> menu;
  // Written while the window draws the menu.
  mutable project_menu::ClosingHold<saved_panel::SavedMenuView> menu_hold;
  std::optional<saved_panel::GroupNaming> naming;

  // Their indexes address the active project's groups.
  void leave_project() {
    menu.reset();
    naming.reset();
  }
};

namespace saved_panel {
// The saved panel's state in the root view.
SavedPanelState& state(Orvane& ws);
const SavedPanelState& state(const Orvane& ws);
}  // namespace saved_panel

}  // namespace workspace
