// What a message to the assistant says about where the user works in an editor: its
// place (display path and selection) and its whole context for the prompt.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "ai/prompts/context.h"
#include "editor/forward.h"
#include "text/buffer.h"

namespace editor {

// The editor's file as shown (relative to the root, "Untitled" without a file) and its
// selection, earlier end first; (0, 0) to the cursor when nothing is selected.
struct EditorPlace {
  std::string path;
  bool selected = false;
  text::BufferPos start;
  text::BufferPos end;
  bool operator==(const EditorPlace&) const = default;
};

EditorPlace editor_display_path(const Editor& editor, const std::filesystem::path& root);

// "error", "warning" or "info"; a hint has no word (empty).
std::string_view severity_word(std::uint8_t severity);

// The editor for the prompt: place, language, whole text, cursor and problems (no hints).
ai::prompts::EditorContext editor_context(const Editor& editor, const std::filesystem::path& root);

}  // namespace editor
