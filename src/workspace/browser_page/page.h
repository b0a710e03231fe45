// The browser page in the editor area: the page view over the ask bar, which sends a
// request about the page to the assistant and shows its progress; and the workspace's
// side of an element pick (find the element's code in the active project and open it).
#pragma once

#include <optional>

#include "browser/locate.h"
#include "browser/pick.h"
#include "gui/element.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::browser_page {

// Tells the page view whether the browser page is shown; every draw of the editor area.
void sync_visible(Orvane& ws, gui::Context<Orvane>& cx);
// The shown page of the editor surface: the browser page while it is shown, else the
// placeholder the other page fills.
gui::AnyElement render_page(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);

void locate_picked(Orvane& ws, const ::browser::Picked& picked, gui::Window& window,
                   gui::Context<Orvane>& cx);
void reveal_location(Orvane& ws, gui::Window& window,
                     const std::optional<::browser::locate::ElementLocation>& location,
                     gui::Context<Orvane>& cx);

}  // namespace workspace::browser_page
