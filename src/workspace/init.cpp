#include "workspace/init.h"

#include "terminal/terminal.h"
#include "workspace/git_panel/key_bindings.h"

namespace workspace {

void init(gui::App& app) {
  terminal::key_bindings(app);
  git_panel::key_bindings(app);
}

}  // namespace workspace
