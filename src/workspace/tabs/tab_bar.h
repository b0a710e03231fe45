// The tab bar above every editor surface (the unsplit project, or each pane of a split
// one) and the stack bar below it: tabs with their icon, title, telling-apart label,
// stack count, modified dot and close button; "Welcome" when there is nothing to show;
// the Extensions and Browser tabs of the open pages; the split button. Tabs are clicked,
// closed and dragged onto tabs (before, after, or onto the middle to stack), strips and
// panes; a drag released within 8 px of its press counts as a click.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui/element.h"
#include "workspace/project.h"

namespace workspace {
class Orvane;
}

namespace workspace::tabs {

// `pane` none: the unsplit project's bar.
gui::AnyElement render_tab_bar(Orvane& ws, std::optional<PaneId> pane, bool show_split,
                               gui::Window& window, gui::Context<Orvane>& cx);
// The labels that tell apart tabs of the same file name: the shortest tail of the parent
// folder no other such tab shares ("a/src", "b/src"). Kept by this thread until its next
// call: the strip asks at each frame, and a copy of a few hundred costs their allocations.
const std::map<gui::EntityId, std::string>& tab_labels(const std::vector<Tab>& tabs,
                                                       const gui::App& app);
// The members of the stack holding `view`, under the tab bar; an empty element when the
// view is not stacked.
gui::AnyElement render_tab_stack_bar(Orvane& ws, const std::optional<Tab>& view,
                                     gui::Window& window, gui::Context<Orvane>& cx);

}  // namespace workspace::tabs
