// The workspace's start-up registration: the default key bindings of the panels, then
// the workspace's own global bindings, in the order their precedence relies on.
#pragma once

namespace gui {
class App;
}

namespace workspace {

// Called once at start-up, after the editor's bindings.
void init(gui::App& app);

}  // namespace workspace
