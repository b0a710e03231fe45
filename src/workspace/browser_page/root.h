// The browser page's operations over the root view: the page view and ask bar made with
// the window, opening and closing the page, and sending the ask bar's request (defined
// in browser_page/root.cpp). The features whose row of the feature table names the
// browser page, and the files of workspace/, call them.
#pragma once

#include "gui/forward.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::browser_page {

void new_browser_inputs(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
void open_browser_page(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// Drops the Browser tab and closes its browser; the caller moves the focus.
void close_browser_page(Orvane& ws, gui::Context<Orvane>& cx);
void submit_page_ask(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace::browser_page
