// What the root view keeps for the terminals beyond the projects' own lists: the shell a
// new terminal runs, and the list used while no project is active with its active index.
// The operations are the terminal panel's (workspace/terminal_panel/root.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "gui/entity.h"
#include "platform/pty.h"

namespace terminal {
class Terminal;
}  // namespace terminal

namespace workspace {

class Orvane;

namespace terminal_panel {

struct TerminalsState {
  // Starts with the user's shell.
  TerminalsState();

  // The shell a new terminal runs in a folder; tests give their own.
  std::function<platform::PtyCommand(const std::filesystem::path&)> terminal_shell;
  std::vector<gui::Entity<terminal::Terminal>> orphan_terminals;
  size_t orphan_terminal = 0;
};

// The terminals' state in the root view.
TerminalsState& state(Orvane& ws);
const TerminalsState& state(const Orvane& ws);

}  // namespace terminal_panel

}  // namespace workspace
