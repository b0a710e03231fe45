// The git panel's global key bindings: the branch palette and the history.
#pragma once

namespace gui {
class App;
}

namespace workspace::git_panel {

// Binds "secondary-alt-b" to `git::SwitchBranch` and "secondary-alt-h" to
// `git::ShowHistory`, without a key context so they work everywhere. Called once at
// start-up with the other parts' bindings.
void key_bindings(gui::App& app);

}  // namespace workspace::git_panel
