// The inline AI edit as the editor keeps it: the open edit's state (prompt input, target
// region, preview bookkeeping, request), and the pure steps around it: the two prompt
// messages, the shaping of a reply to the target's indentation and line ending, the
// line-count labels and the hint's test of a selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client/cancel.h"
#include "ai/client/messages.h"
#include "ai/prompts/context.h"
#include "editor/forward.h"
#include "gui/entity.h"
#include "gui/executor.h"
#include "gui/forward.h"
#include "gui/window.h"
#include "text/buffer.h"
#include "ui/text_input/text_input.h"

namespace ai::client {
struct StreamEvent;
}

namespace editor {

// Where an inline edit stands: waiting for an instruction, streaming, showing the
// finished reply, or failed with the message the bar shows.
struct InlineStatus {
  enum class Kind : std::uint8_t { Prompting, Writing, Review, Failed };
  Kind kind = Kind::Prompting;
  std::string message;

  bool is(Kind k) const { return kind == k; }
};

// The editor's open inline AI edit.
struct InlineEdit {
  ai::prompts::EditorContext context;
  // The target's text at opening; "" when the edit inserts at the cursor.
  std::string old_text;
  std::string project_name;
  // The reply of the running request so far.
  std::string reply;
  // Buffer lines the last finished reply inserted or changed, ascending.
  std::vector<std::size_t> changed_lines;
  // The buffer as the edit last left it: user edits are found against it.
  text::Buffer synced_buffer;
  std::vector<gui::Subscription> subscriptions;
  // The last finished reply without its fence; present: the next request refines.
  std::optional<std::string> previous_reply;
  InlineStatus status;
  gui::Instant started_at{};
  gui::Task<> request_task;
  gui::Entity<ui::text_input::TextInput> prompt_input;
  text::BufferPos region_start;
  text::BufferPos region_end;
  std::size_t undo_depth_before_preview = 0;
  // The token of the preview's own undo snapshot and the revision its last write left:
  // a revert pops that snapshot only while both still stand, so no later typing is lost.
  std::uint64_t snapshot_token = 0;
  std::uint64_t preview_revision = 0;
  std::uint64_t generation = 0;
  ai::client::CancelFlag cancel_flag;
  std::size_t lines_added = 0;
  std::size_t lines_removed = 0;
  bool had_selection = false;
  bool preview_applied = false;
  // The user clicked into the text while the model wrote: the finished reply lands once.
  bool detached = false;
  // The window the edit was opened in, where the focus goes back to the text.
  gui::WindowId window = 0;

  void stop_request() {
    if (cancel_flag) cancel_flag->store(true);
    cancel_flag.reset();
  }
};

// ---- the inline edit of an editor: inline_edit.cpp (render_inline_edit:
// inline_edit_view.cpp) ----
// Opens the prompt bar on the selection (or at the cursor); with an edit open, only
// brings its bar back and focuses it.
void open_inline_edit(Editor& e, gui::Window& window, gui::Context<Editor>& cx);
gui::Entity<ui::text_input::TextInput> new_inline_prompt_input(gui::App& app, bool has_selection);
// Enter in the prompt: starts, refines or retries; a blank prompt in review accepts.
void submit_inline_prompt(Editor& e, gui::Context<Editor>& cx);
void start_inline_edit(Editor& e, const std::string& instruction, gui::Context<Editor>& cx);
// One batch of the stream of request `generation`; true when reading should stop.
bool apply_inline_reply(Editor& e, std::uint64_t generation,
                        std::vector<ai::client::StreamEvent> events, gui::Context<Editor>& cx);
// Ends a reviewed edit keeping the model's text.
void accept_inline_edit(Editor& e, gui::Context<Editor>& cx);
// Stops the request, takes the preview back and ends the edit.
void cancel_inline_edit(Editor& e, gui::Context<Editor>& cx);
// Takes a shown preview out of the text.
void revert_inline_preview(Editor& e, gui::Context<Editor>& cx);
// The after-edit step's part: the region follows edits before it; an edit inside it
// ends the inline edit.
void follow_inline_edit(Editor& e);
// A press in the text while an edit is open; returns the press position as it reads
// after a preview was taken back.
text::BufferPos inline_edit_press(Editor& e, text::BufferPos pos, gui::Context<Editor>& cx);
// The selection hint, the prompt bar or the chip; none when nothing shows.
std::optional<gui::AnyElement> render_inline_edit(Editor& e, gui::Window& window,
                                                  gui::Context<Editor>& cx);
// The first and last line of the code a fix of a problem on lines `start`..`end` edits:
// the top-level item around it, or three lines either side when none fits.
std::pair<std::size_t, std::size_t> problem_fix_lines(const Editor& e, std::size_t start,
                                                      std::size_t end);
// Writes the shaped reply over the region as the preview.
void write_inline_preview(Editor& e, const std::string& text, gui::Context<Editor>& cx);

}  // namespace editor

namespace editor::inline_edit {

// The system message of every inline edit request.
extern const std::string_view kSystemPrompt;
inline constexpr std::string_view kNoModel =
    "Connect a model first: open the assistant with \xE2\x8C\x98L and add an OpenRouter key or "
    "a local server in its settings.";
inline constexpr std::string_view kNoCode = "The model didn't return any code. Try rephrasing.";
inline constexpr std::string_view kClosed = "The connection closed unexpectedly.";

// The text before and the last reply of a refine request.
struct RefinePair {
  std::string old_text;
  std::string previous_reply;
};

// The system and user messages of a request.
std::vector<ai::client::Message> build_prompt(const ai::prompts::EditorContext& context,
                                              std::string_view instruction,
                                              std::string_view project_name,
                                              const std::optional<RefinePair>& refine);

// The stripped reply fitted to its target: for a replaced selection its final line
// break follows `old_text` and lost indentation comes back; at the cursor, indentation
// the line already has before `start` is not repeated.
std::string shape_reply(std::string text, bool had_selection, std::string_view old_text,
                        std::string_view start_line, std::size_t start_column);

// The lines of a text as a line iterator counts them (a final break adds none), at least 1.
std::size_t line_count(std::string_view text);

// The bar's context label: "{n} line{s} selected" or "Insert at line {n}".
std::string prompt_label(bool had_selection, std::string_view old_text, std::size_t start_line);

// At least two characters of `text` are not white space.
bool worth_a_hint(std::string_view text);

// The last path component of the project root, else "project".
std::string project_name(const std::filesystem::path& root);

}  // namespace editor::inline_edit
