// The explorer's operations over the root view: selecting and opening entries, the inline
// name editor, the context menu's commands, the explorer clipboard, moves, copies and the
// Trash (defined in explorer/root.cpp). The features whose row of the feature table names
// the explorer, and the files of workspace/, call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "gui/forward.h"

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::explorer {

enum class NamingKind : uint8_t;
enum class MenuAction : uint8_t;

// A click on a row: selects it; a folder opens or closes, a file opens in a tab.
void activate_explorer_entry(Orvane& ws, const std::filesystem::path& path, bool is_dir,
                             gui::Window& window, gui::Context<Orvane>& cx);
// Where new and pasted entries go: the selected folder, the selected file's folder,
// else the project root.
std::optional<std::filesystem::path> explorer_target_folder(const Orvane& ws);
void new_explorer_entry(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// Before a name input opens in the sidebar: the inbox is left and the side panel shows
// its file view.
void prepare_sidebar_naming(Orvane& ws, gui::Context<Orvane>& cx);
void begin_explorer_naming(Orvane& ws, NamingKind kind, std::filesystem::path target,
                           gui::Window& window, gui::Context<Orvane>& cx);
void apply_explorer_naming(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// Escape: the name editor and the menu close, the explorer keeps the focus.
void dismiss_explorer(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
void open_explorer_menu(Orvane& ws, std::filesystem::path path, gui::Point position,
                        gui::Window& window, gui::Context<Orvane>& cx);
// `group` is the saved group of a "Save to" row.
void run_explorer_menu_item(Orvane& ws, MenuAction action, const std::filesystem::path& path,
                            size_t group, gui::Window& window, gui::Context<Orvane>& cx);
void set_explorer_clipboard(Orvane& ws, bool cut, gui::Context<Orvane>& cx);
void paste_explorer_entry(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
void rename_selected_entry(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// Asks first; the answer acts on the entry selected when asked.
void confirm_trash_entry(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
void move_entry_into(Orvane& ws, const std::filesystem::path& source,
                     const std::filesystem::path& folder, gui::Window& window,
                     gui::Context<Orvane>& cx);

}  // namespace workspace::explorer
