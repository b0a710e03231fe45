// The workspace's start-up registration: the default key bindings of the panels inside
// the window, then the workspace's own bindings in one batch, in the order their
// precedence relies on (later registrations win among equally deep contexts).
#pragma once

#include <vector>

#include "core/result.h"
#include "gui/keymap.h"

namespace gui {
class App;
}

namespace workspace {

// Called once at start-up, after the text input's and the editor's bindings.
void init(gui::App& app);

// The workspace's own bindings, in registration order.
std::vector<Result<gui::KeyBinding>> key_bindings();

}  // namespace workspace
