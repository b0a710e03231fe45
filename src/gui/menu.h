// The application menu model: named menus of items, each naming the action it
// dispatches, and separators.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/action.h"

namespace gui {

// One entry of a menu: an action with its label, or a dividing line.
struct MenuItem {
  std::string label;
  std::shared_ptr<const Action> action;  // none for a separator

  static MenuItem separator() { return {}; }
  template <class A>
  static MenuItem item(std::string label) {
    return {std::move(label), std::make_shared<A>()};
  }
  bool is_separator() const { return action == nullptr; }
};

// One menu of the application menu bar.
struct Menu {
  std::string name;
  std::vector<MenuItem> items;
};

}  // namespace gui
