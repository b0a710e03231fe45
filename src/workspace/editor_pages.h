// The pages of the editor area, the browser page and the extensions page: each has a tab
// of its own, and one at a time fills the editor surface in place of the active tab
// (defined in editor_pages.cpp). Each page's own operations are in its folder.
#pragma once

namespace workspace {

class Orvane;

// No page fills the editor surface any more; their tabs stay in the strip.
void hide_pages(Orvane& ws);

}  // namespace workspace
