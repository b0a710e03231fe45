// The ghost-text suggestion as the editor keeps it, and the ghost-text key bindings. The
// suggestion subsystem requests and stores suggestions; the editor clears them on moves
// and edits and inserts them when they are accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gui {
class App;
}

namespace editor {

// A suggested continuation at the position where it was stored.
struct GhostSuggestion {
  // Lines separated by "\n".
  std::string text;
  std::size_t line = 0;
  std::size_t column = 0;
  // The editor's revision when it was stored.
  std::uint64_t revision = 0;
};

}  // namespace editor

namespace editor_ghost {
// Registers "alt-\" to suggest, and tab, escape and ctrl-right while a suggestion shows.
void key_bindings(gui::App& app);
}  // namespace editor_ghost
