// What the root view keeps for the explorer: the selection, the open context menu with
// its closing hold, the explorer's own clipboard, the inline name editor, the folder
// opening or closing, the pending row press, the focus and scroll handles and the cached
// child view that draws the tree. The operations are the root view's
// (workspace/explorer/root.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/element.h"
#include "gui/entity.h"
#include "gui/executor.h"
#include "gui/focus.h"
#include "ui/text_input/text_input.h"
#include "workspace/project_menu/closing_hold.h"

namespace workspace {

class Orvane;

namespace explorer {

// The cached child view of the sidebar that draws the tree from the root view's state.
class ExplorerView {
 public:
  explicit ExplorerView(gui::WeakEntity<Orvane> root) : root_(std::move(root)) {}
  gui::AnyElement render(gui::Window& window, gui::Context<ExplorerView>& cx);

 private:
  gui::WeakEntity<Orvane> root_;
};

// Binds the explorer's keys in "Explorer && !TextInput", so the name input keeps them.
void key_bindings(gui::App& app);

// The value carried while an explorer entry is dragged.
struct DraggedEntry {
  gui::SharedString name;
  std::filesystem::path path;
  bool is_dir = false;
  gui::AnyElement render() const;
};

enum class NamingKind : uint8_t { NewFile, NewFolder, Rename };

// The inline name editor: a new entry in `target` (a folder), or a rename of `target`.
struct ExplorerNaming {
  NamingKind kind = NamingKind::NewFile;
  std::filesystem::path target;
  std::optional<std::string> error;
  gui::Entity<ui::text_input::TextInput> input;
  std::vector<gui::Subscription> subscriptions;
};

// The commands of the context menu.
enum class MenuAction : uint8_t {
  NewFile,
  NewFolder,
  Rename,
  MoveTo,
  Copy,
  Cut,
  Paste,
  Duplicate,
  CopyPath,
  SaveToGroup,
  SaveToNewGroup,
  Delete,
};

// An entry copied (`cut` false) or cut with the explorer's own clipboard.
struct Clipboard {
  std::filesystem::path path;
  bool cut = false;
};

// What the context menu shows: its entry and where it opened, in window pixels.
struct MenuValue {
  std::filesystem::path path;
  gui::Point position;
  bool operator==(const MenuValue&) const = default;
};

// A folder opening (`expanding`) or closing since `start`.
struct ExplorerAnimation {
  std::filesystem::path folder;
  gui::Instant start;
  bool expanding = true;
};

// A left press on a row: the row's press id and where, in window pixels.
struct RowPress {
  std::string id;
  gui::Point position;
};

}  // namespace explorer

// The explorer's state kept by the root view.
struct ExplorerState {
  std::optional<std::filesystem::path> selection;
  std::optional<std::filesystem::path> menu;
  gui::Point menu_position;
  // Written while the window draws the menu.
  mutable project_menu::ClosingHold<explorer::MenuValue> menu_hold;
  std::optional<explorer::Clipboard> clipboard;
  std::optional<explorer::ExplorerNaming> naming;
  std::optional<explorer::ExplorerAnimation> animation;
  std::optional<explorer::RowPress> press;
  gui::FocusHandle focus;
  gui::ScrollHandle scroll;
  float scale = 1.0f;
  gui::Entity<explorer::ExplorerView> view;
  // The files of the rows the tree last drew in view and the active file it drew them
  // for: a tab switch draws the tree again only when one of them is the file left or
  // the file shown.
  std::vector<std::filesystem::path> drawn_rows;
  std::optional<std::filesystem::path> drawn_active_file;
  // The ticker that redraws while a folder opens or closes, and the wait for the Trash
  // question or the folder picker.
  gui::Task<> ticker;
  gui::Task<> question;
  // What the explorer draws and does for the saved groups, given by the root view when it
  // is made: the saved panel stands above the explorer in the feature table. The Saved
  // section at the top of the tree, and "Save to" a group (`new_group`: a group named
  // first) from the menu.
  std::function<gui::AnyElement(Orvane&, gui::Context<Orvane>&)> saved_section;
  std::function<void(Orvane&, const std::filesystem::path& entry, bool new_group, size_t group,
                     gui::Window&, gui::Context<Orvane>&)>
      save_to_group;

  // What no other project or view keeps: the selection, the name editor and the menu.
  void leave_project();
  void close_naming_and_menu();
};

namespace explorer {
// The explorer's state in the root view.
ExplorerState& state(Orvane& ws);
const ExplorerState& state(const Orvane& ws);
}  // namespace explorer

}  // namespace workspace
