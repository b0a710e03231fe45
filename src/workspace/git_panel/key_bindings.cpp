#include "workspace/git_panel/key_bindings.h"

#include "actions/actions.h"
#include "gui/app.h"

namespace workspace::git_panel {

void key_bindings(gui::App& app) {
  app.bind_keys({gui::KeyBinding::make<git::SwitchBranch>("secondary-alt-b"),
                 gui::KeyBinding::make<git::ShowHistory>("secondary-alt-h")});
}

}  // namespace workspace::git_panel
