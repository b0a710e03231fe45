/*
 * Clears the shown flag of both pages and touches nothing else in their state.
 */
#include "workspace/editor_pages.h"

#include "workspace/browser_page/state.h"
#include "workspace/extensions_page/state.h"

namespace workspace {

void hide_pages(Orvane& ws) {
  extensions_page::state(ws).shown = false;
  browser_page::state(ws).shown = false;
}

}  // namespace workspace
