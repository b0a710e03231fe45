#include "workspace/git_panel/key_bindings.h"

#include "actions/commands.h"
#include "gui/app.h"

namespace workspace::git_panel {

void key_bindings(gui::App& app) {
  app.bind_keys(actions::default_bindings(actions::Feature::GitPanel));
}

}  // namespace workspace::git_panel
