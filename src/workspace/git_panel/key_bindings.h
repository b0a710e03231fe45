// The git panel's key bindings: the branch palette and the history everywhere, and
// Ctrl+Enter in the commit box.
#pragma once

#include <string_view>

namespace gui {
class App;
}

namespace workspace::git_panel {

// The key context of the commit box around its input.
inline constexpr std::string_view kCommitBoxContext = "CommitBox";

// Binds "secondary-alt-b" to `git::SwitchBranch` and "secondary-alt-h" to
// `git::ShowHistory`, without a key context so they work everywhere, and
// "secondary-enter" in the commit box's input to its submit. Called once at start-up
// with the other parts' bindings.
void key_bindings(gui::App& app);

}  // namespace workspace::git_panel
