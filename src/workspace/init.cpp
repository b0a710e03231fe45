#include "workspace/init.h"

#include "actions/commands.h"
#include "actions/orvane_commands.h"
#include "actions/saved_commands.h"
#include "gui/app.h"
#include "terminal/terminal.h"
#include "workspace/browser_page/view.h"
#include "workspace/explorer/state.h"
#include "workspace/git_panel/key_bindings.h"
#include "workspace/launcher/view.h"
#include "workspace/palette/palette.h"
#include "workspace/palette/view.h"

namespace workspace {

std::vector<Result<gui::KeyBinding>> key_bindings() {
  return actions::default_bindings(
      actions::Feature::Workspace,
      {gui::KeyBinding::make<orvane::CloseSettings>("escape", "Settings")});
}

void init(gui::App& app) {
  // The explorer, palette, launcher and browser page register theirs here, in this
  // order, once they exist; selectable text binds with the widgets.
  app.bind_keys({gui::KeyBinding::make<saved::SaveToGroup>("secondary-alt-s", "Editor")});
  explorer::key_bindings(app);
  app.bind_keys(palette::key_bindings());
  app.bind_keys(launcher::launcher_key_bindings());
  terminal::key_bindings(app);
  git_panel::key_bindings(app);
  browser_page::key_bindings(app);
  app.bind_keys(key_bindings());
}

}  // namespace workspace
