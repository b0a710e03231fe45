// What the root view keeps for the browser page of the editor area. The operations are
// the root view's (workspace/browser_page/root.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gui/entity.h"
#include "gui/executor.h"
#include "ui/text_input/text_input.h"

namespace workspace {

class Orvane;

namespace browser_page {
class BrowserView;
}  // namespace browser_page

// The browser page of the editor area: its ask input, a request waiting to be sent and
// the two flags; the page's view, whether a request sent from the ask bar still runs,
// when the bar last saw its run end, and how often the page came into view.
struct BrowserPageState {
  gui::Entity<ui::text_input::TextInput> page_ask_input;
  std::optional<std::string> pending_request;
  bool open = false;
  bool shown = false;
  gui::Entity<browser_page::BrowserView> view;
  bool page_reload_pending = false;
  std::optional<gui::Instant> page_reloaded_at;
  uint64_t reveal_count = 0;
};

namespace browser_page {
// The browser page's state in the root view.
BrowserPageState& state(Orvane& ws);
const BrowserPageState& state(const Orvane& ws);
}  // namespace browser_page

}  // namespace workspace
