// The terminal panel's operations over the root view: each project keeps its own list of
// terminals, and without an active project the orphan list is used (defined in
// terminal_panel/root.cpp). The features whose row of the feature table names the
// terminal panel, and the files of workspace/, call them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gui/executor.h"
#include "gui/forward.h"

namespace terminal {
class Terminal;
}  // namespace terminal

namespace workspace {
class Orvane;
}  // namespace workspace

namespace workspace::terminal_panel {

inline constexpr float kTerminalPanelHeight = 280;

// The list shown in the terminal panel and its active index.
std::vector<gui::Entity<terminal::Terminal>>& current_terminals(Orvane& ws);
size_t& current_terminal_index(Orvane& ws);
// The current list's active terminal, made when the list has none.
gui::Entity<terminal::Terminal> active_terminal(Orvane& ws, gui::Context<Orvane>& cx);
void new_terminal(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
void restart_terminal(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
void close_terminal(Orvane& ws, size_t index, gui::Window& window, gui::Context<Orvane>& cx);
void activate_terminal(Orvane& ws, size_t index, gui::Window& window, gui::Context<Orvane>& cx);
void toggle_terminal(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx);
// The terminal panel's open amount now: 0 closed to 1 open, eased while it animates.
float terminal_open_amount(const Orvane& ws, gui::Instant now);
// The active terminal of the project with this root; with `ensure_running` one is
// started (or restarted after its shell exited) and the panel opens for it.
std::optional<gui::Entity<terminal::Terminal>> project_terminal(Orvane& ws,
                                                                const std::filesystem::path& root,
                                                                bool ensure_running,
                                                                gui::Context<Orvane>& cx);
// The last `lines` lines of the project's active terminal; none without one.
std::optional<std::string> terminal_recent_text(Orvane& ws, const std::filesystem::path& root,
                                                size_t lines, gui::Context<Orvane>& cx);

}  // namespace workspace::terminal_panel
