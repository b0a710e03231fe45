// Saving and reloading beyond what the workspace asks (operations.h): the save command
// with its dialog, the writes with their questions about the file on disk, and a reload
// over unsaved edits (save.cpp).
#pragma once

#include <filesystem>

#include "core/result.h"
#include "editor/forward.h"
#include "gui/forward.h"
#include "text/buffer.h"

namespace editor {

// The save action: the save dialog for an untitled file, else a write to `path`.
void save_command(Editor& e, gui::Window& window, gui::Context<Editor>& cx);
// Writes to `to`; on failure shows the critical dialog and changes nothing. When `to`
// is the editor's file and it changed on disk since, nothing is written: the warning
// asks whether to overwrite it, reload it or cancel (or, deleted, whether to save it
// again), and false is returned.
bool write_to(Editor& e, const std::filesystem::path& to, gui::Window& window,
              gui::Context<Editor>& cx);
// True when the file at `to` is this editor's own and changed on disk since it was
// loaded or last saved, or was deleted from a folder that is still there.
bool changed_on_disk(const Editor& e, const std::filesystem::path& to);
bool deleted_on_disk(const Editor& e, const std::filesystem::path& to);
// `write_to` without the question: the user chose to replace what is on disk.
bool overwrite(Editor& e, const std::filesystem::path& to, gui::Window& window,
               gui::Context<Editor>& cx);
// Writes the text to `to` (through a temporary file); the system's error text on failure.
Result<void> save_to(Editor& e, const std::filesystem::path& to, gui::Context<Editor>& cx);
// Takes the file's text from disk even over unsaved edits, as one step that undo takes
// back; the reason when the file can't be read as text.
Result<void> reload_over_edits(Editor& e, gui::Context<Editor>& cx);

}  // namespace editor
