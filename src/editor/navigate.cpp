#include "editor/navigate.h"

#include "actions.h"
#include "gui/app.h"

namespace editor_navigate {

void key_bindings(gui::App& app) {
  app.bind_keys({
      gui::KeyBinding::make<GoToDefinition>("f12", "Editor"),
      gui::KeyBinding::make<FindReferences>("shift-f12", "Editor"),
      gui::KeyBinding::make<RenameSymbol>("f2", "Editor"),
  });
}

}  // namespace editor_navigate
