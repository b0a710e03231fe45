#include "workspace/history_panel/history_view.h"

#include "workspace/orvane.h"

namespace workspace::history_panel {

gui::AnyElement render_history_tab(const Orvane&, gui::Window&, gui::Context<Orvane>&) {
  return gui::div().id("history").size_full().child(gui::text("History"));
}

}  // namespace workspace::history_panel
