// The root view's small overlays: which font picker of the settings modal is unfolded,
// the project menu of a rail tile and the project editor it opens (name and icon), with
// the slide of the editor's icon highlight, and the cached view of the window beneath them.
// The root view keeps one `OverlayState`; the views of workspace/settings_modal.h and
// workspace/project_menu/menu.h draw from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gui/entity.h"
#include "gui/executor.h"
#include "gui/geometry.h"
#include "ui/text_input/text_input.h"
#include "workspace/project_menu/closing_hold.h"

namespace workspace {

class Orvane;

// Which font picker of the settings modal.
enum class FontPickerKind : uint8_t { Code = 0, Interface = 1 };

// The open menu of one project tile: the project by its root, the menu's top-left
// corner in window pixels.
struct ProjectMenu {
  std::filesystem::path root;
  gui::Point position;
};

// The open project editor: the name and icon to restore on Escape, the project by its
// root, the name field and where its top-left corner goes.
struct ProjectEditor {
  std::optional<std::string> initial_name;
  std::optional<std::string> initial_icon;
  std::filesystem::path root;
  gui::Entity<ui::text_input::TextInput> name_input;
  std::vector<gui::Subscription> subscriptions;
  gui::Point position;
};

// What a closing project editor keeps drawing: the project, the place, the name field.
struct ProjectEditorShown {
  std::filesystem::path root;
  gui::Point position;
  gui::Entity<ui::text_input::TextInput> name_input;
};

// The last change of the editor's highlighted icon: the highlight slides from
// `previous_index` while `changed_at` is recent.
struct ProjectIconChange {
  size_t previous_index = 0;
  std::optional<gui::Instant> changed_at;
};

struct RootContent;

// What the root view keeps for these overlays.
struct OverlayState {
  // The window under the overlays as a cached child view: opening or changing an overlay
  // replays its last frame instead of drawing it again. Made by the first render.
  gui::Entity<RootContent> content;
  std::optional<ProjectMenu> project_menu;
  std::optional<ProjectEditor> project_editor;
  ProjectIconChange project_icon_change;
  // The fades of the menu and the editor after they close.
  project_menu::ClosingHold<ProjectMenu> project_menu_closing;
  project_menu::ClosingHold<ProjectEditorShown> project_editor_closing;
};

// The root view's overlay records, and the font picker of the settings modal unfolded.
OverlayState& overlay_state(Orvane& ws);
const OverlayState& overlay_state(const Orvane& ws);
std::optional<FontPickerKind>& font_picker(Orvane& ws);
const std::optional<FontPickerKind>& font_picker(const Orvane& ws);

}  // namespace workspace
