#include "workspace/git_panel/key_bindings.h"

#include "actions/commands.h"
#include "actions/text_input_commands.h"
#include "gui/app.h"

namespace workspace::git_panel {

void key_bindings(gui::App& app) {
  app.bind_keys(actions::default_bindings(actions::Feature::GitPanel));
  // Enter submits the commit box as any input; Ctrl+Enter does there too.
  app.bind_keys({gui::KeyBinding::make<::text_input::Submit>(
      "secondary-enter", std::string(kCommitBoxContext) + " > TextInput")});
}

}  // namespace workspace::git_panel
