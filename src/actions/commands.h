// The program's command records: one per action type of actions/, saying what the user
// sees of it (its label in the command palette and the app menu), whether it needs an
// editor, its default keys and which feature handles it. The action registry, the
// palette, the app menu, the launcher and the features' key tables all read them.
//
// A record carries the keys of a listed command and every global key. A widget's own
// keys (editing in a text input, moving in a list) stay in the widget's table, where
// their order settles the overlaps between its contexts.
//
// A new command is its type in the actions header of its namespace
// (actions/<namespace>_commands.h), its record in commands.cpp and a listener in the feature its
// record names.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "gui/action.h"
#include "gui/keymap.h"

namespace actions {

// The feature whose listeners run a command, named by where they live; the feature's
// key table also binds the command's keys.
enum class Feature : uint8_t {
  App,             // startup/start.cpp
  TextInput,       // ui/text_input
  SelectableText,  // ui/selectable and the views that list such text
  Editor,          // editor/keys.cpp and the editor's parts
  Terminal,        // terminal/view.cpp
  Workspace,       // the root view: workspace/orvane_actions.cpp and its modals
  Palette,         // workspace/palette/view.cpp
  Launcher,        // workspace/launcher/root.cpp
  Explorer,        // workspace/explorer/view.cpp
  GitPanel,        // workspace/git_panel/git_actions.cpp
  BrowserPage,     // workspace/browser_page/render.cpp
};

// One default key binding: its keystrokes, its key context ("" for everywhere) and the
// feature whose table binds it when that is not the handling one.
struct DefaultKey {
  std::string_view keys;
  std::string_view context = {};
  std::optional<Feature> bound_by = std::nullopt;
};

// What a record says beyond its action and feature.
struct CommandDetails {
  std::string_view label = {};       // the palette's row and the menu's item
  std::string_view menu_label = {};  // the menu's wording, where it differs
  bool in_palette = true;            // listed by the palette when it has a label
  bool needs_editor = false;         // runs only while an editor is active
  std::vector<DefaultKey> keys = {};
};

// One action of the program and what the user sees of it.
struct Command {
  std::shared_ptr<const gui::Action> action;
  Feature handled_by = Feature::Workspace;
  CommandDetails details;

  bool listed() const { return details.in_palette && !details.label.empty(); }
  std::string_view menu_label() const;
};

// Every record: the palette's commands in the palette's order, then the rest.
const std::vector<Command>& commands();

// The record of an action type; every action type of actions/ has one.
const Command& command_of(const gui::ActionTypeId& type);
template <class A>
const Command& command_of() {
  static const Command& record = command_of(A::static_type_id());
  return record;
}

// The keys a feature's table binds: the records' keys it binds, in the records' order,
// then the table's own rows (its widget keys) in theirs.
std::vector<Result<gui::KeyBinding>> default_bindings(
    Feature table, std::vector<Result<gui::KeyBinding>> own = {});

}  // namespace actions
