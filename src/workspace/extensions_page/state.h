// What the root view keeps for the extensions page of the editor area. The operations are
// the root view's (workspace/extensions_page/root.cpp).
#pragma once

#include "gui/entity.h"
#include "ui/text_input/text_input.h"

namespace workspace {

class Orvane;

namespace extensions_page {
class ExtensionsModel;
}  // namespace extensions_page

// The extensions page of the editor area: its source input, the catalogue and install
// state it shows, and whether its tab stands in the strip (open) and fills the editor
// surface (shown).
struct ExtensionsPageState {
  gui::Entity<ui::text_input::TextInput> source_input;
  gui::Entity<extensions_page::ExtensionsModel> model;
  bool open = false;
  bool shown = false;
};

namespace extensions_page {
// The extensions page's state in the root view.
ExtensionsPageState& state(Orvane& ws);
const ExtensionsPageState& state(const Orvane& ws);
}  // namespace extensions_page

}  // namespace workspace
