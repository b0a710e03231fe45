// The extensions page's operations over the root view: its model and the install toast's
// made with the window, and showing the page (defined in extensions_page/root.cpp). The
// features whose row of the feature table names the extensions page, and the files of
// workspace/, call them.
#pragma once

#include "gui/forward.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::extensions_page {

// Makes the extensions page's model and the install toast's, and listens to both.
void new_extension_services(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// Shows the extensions page, loading the catalogue unless it is loaded.
void open_extensions_page(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace::extensions_page
