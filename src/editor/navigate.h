// Navigation from the editor: go to definition, find references and rename through the
// document's language server. One definition is jumped to; several, and every reference
// list, go to the workspace as a list of locations; a rename's edits go to the workspace,
// which applies them across files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "editor/forward.h"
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

// A document's server and path for a request.
struct ServerLink {
  gui::Entity<lsp::LanguageServer> server;
  std::filesystem::path path;
};

// ---- definitions, references and rename of an editor: navigate.cpp ----
// The server for `action` ("find definitions", "find references", "rename") after the
// pending text went out; none after a notice saying why not.
std::optional<ServerLink> language_server_for(Editor& e, std::string_view action,
                                              bool (*capable)(const lsp::LanguageServer&),
                                              gui::Context<Editor>& cx);
// The name at a position: a run of word characters; none elsewhere.
std::optional<text::TextRange> identifier_at(const Editor& e, text::BufferPos pos);
// The identifier at the cursor, or the one just before it (a cursor right after a name).
std::optional<text::TextRange> identifier_near_cursor(const Editor& e);
void go_to_definition(Editor& e, text::BufferPos pos, gui::Context<Editor>& cx);
void find_references(Editor& e, gui::Context<Editor>& cx);
void show_definitions(Editor& e, Result<std::vector<lsp::Location>> answer,
                      gui::Context<Editor>& cx);
void show_references(Editor& e, Result<std::vector<lsp::Location>> answer, const std::string& word,
                     gui::Context<Editor>& cx);
// Selects a place of this file, or asks the workspace to open another file.
void open_location(Editor& e, const lsp::Location& location, gui::Context<Editor>& cx);
void start_rename(Editor& e, gui::Window& window, gui::Context<Editor>& cx);
gui::Entity<ui::text_input::TextInput> new_rename_input(gui::App& app, std::string_view name);
void confirm_rename(Editor& e, gui::Context<Editor>& cx);
void cancel_rename(Editor& e, gui::Context<Editor>& cx);
void finish_rename(Editor& e, Result<lsp::WorkspaceEdit> answer, gui::Context<Editor>& cx);
std::optional<gui::AnyElement> render_rename_card(Editor& e, gui::Window& window,
                                                  gui::Context<Editor>& cx);

}  // namespace editor
