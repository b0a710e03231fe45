// Navigation from the editor: go to definition, find references and rename through the
// document's language server. One definition is jumped to; several, and every reference
// list, go to the workspace as a list of locations; a rename's edits go to the workspace,
// which applies them across files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/app.h"
#include "lsp/navigation.h"
#include "lsp/server.h"
#include "text/buffer.h"
#include "ui/text_input/text_input.h"

namespace editor {

// An open rename card: the new-name input and the name it renames.
struct RenameState {
  std::vector<gui::Subscription> subscriptions;
  gui::Instant started_at{};
  // Waits for the server's answer; dropping it abandons the answer.
  gui::Task<> task;
  gui::Entity<ui::text_input::TextInput> input;
  text::BufferPos start;
  text::BufferPos end;
  // The editor's revision when the card opened.
  std::uint64_t revision = 0;
  bool busy = false;
  // The window the card was opened in, where the focus returns when it closes.
  gui::WindowId window = 0;
};

// The server is ready and announced the feature.
bool supports_definition(const lsp::LanguageServer& server);
bool supports_references(const lsp::LanguageServer& server);
bool supports_rename(const lsp::LanguageServer& server);

// "Renamed {} place{} in {} file{}", or none when no file has an edit.
std::optional<std::string> rename_summary(const lsp::WorkspaceEdit& edit);

}  // namespace editor
