/*
 * Registers the asset source and both sets of key bindings on the application, in one call.
 */
#include "ui/widgets.h"

#include "gui/app.h"
#include "ui/assets.h"
#include "ui/selectable/element.h"
#include "ui/text_input/text_input.h"

namespace ui {

void init_widgets(gui::App& app) {
  app.set_asset_source(asset_source());
  text_input::key_bindings(app);
  ui::selectable::key_bindings(app);
}

}  // namespace ui
