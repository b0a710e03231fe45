// The code editor of one open file: its text, cursor and selection, the one edit path
// (undo step, buffer change, after-edit step) with merged undo, cursor motion, the
// editing commands, bracket and tag pairing while typing, the platform text-input
// operations in UTF-16 on the cursor line, find and replace, and the default key
// bindings. The text area that paints it and turns pointer input into calls builds on
// this model; everything here runs on the UI thread inside updates of the `Editor`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/boxed.h"
#include "core/result.h"
#include "editor/columns.h"
#include "editor/complete.h"
#include "editor/diagnostic.h"
#include "editor/event.h"
#include "editor/file_path.h"
#include "editor/find.h"
#include "editor/forward.h"
#include "editor/language.h"
#include "editor/line_index.h"
#include "editor/line_part.h"
#include "editor/line_shapes.h"
#include "editor/navigate.h"
#include "editor/notice.h"
#include "editor/operations.h"
#include "editor/pairs.h"
#include "editor/strip.h"
#include "format/runner.h"
#include "gui/app.h"
#include "gui/dispatch.h"
#include "gui/focus.h"
#include "gui/geometry.h"
#include "gui/input.h"
#include "gui/text.h"
#include "gui/transition.h"
#include "gui/window.h"
#include "lsp/navigation.h"
#include "platform/fs.h"
#include "syntax/language.h"
#include "text/buffer.h"
#include "ui/text_input/text_input.h"

namespace ai::client {
struct StreamEvent;
}

namespace editor {

using text::Buffer;
using text::BufferPos;
using text::BufferSnapshot;
using text::TextRange;

// The composition (marked text) of the input method: byte columns on the cursor line.
struct MarkedRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const MarkedRange&) const = default;
};

// Where the ghost suggestion sits in a laid-out text area.
struct GhostPlacement {
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t inline_len = 0;
  float block_height = 0;
};

// What the last layout of the text area measured; written by the text area each frame
// and read by hit testing, page moves, the overlays and the visible-line tests.
struct TextAreaLayout {
  std::optional<GhostPlacement> ghost;
  // The visible lines as shaped (tabs shown as four spaces); the first is `first_line`.
  std::vector<std::shared_ptr<const gui::ShapedLine>> lines;
  // Per line of `lines`, the bytes that were shaped: a long line is shaped in part.
  std::vector<LinePart> parts;
  // The element's bounds; the text's top edge is bounds.y.
  gui::Bounds bounds;
  std::size_t first_line = 0;
  float text_origin_x = 0;
  float char_width = 0;
  float line_height = 0;
};

// The caret's slide between two positions; a none start makes the caret jump.
struct CaretAnimation {
  gui::Point from;
  gui::Point to;
  std::optional<gui::Instant> start;
};

// The formatting request of an editor while it runs in the background.
struct FormatRequest {
  // Waits for the result and applies it; dropping it drops the result.
  gui::Task<> task;
  // The 4-second limit of a request made by a save.
  gui::Task<> save_timer;
  std::uint64_t generation = 0;
  // The file is written when the request ends, whatever its outcome.
  bool on_save = false;
};

// One text field of the find bar: its input, that input's focus, and its text as of the
// input's last change (kept here so the find state reads it without the app).
struct FindField {
  gui::Entity<ui::text_input::TextInput> input;
  gui::FocusHandle focus;
  std::string text;
};

// What the last match computation was made for.
struct SearchKey {
  std::string query;
  find::FindOptions options;
  std::uint64_t revision = 0;
  bool operator==(const SearchKey&) const = default;
};

// The find bar's state while it is open (or fading out after closing).
struct FindState {
  std::optional<std::size_t> current;
  // In document order, each within one line and non-empty; at most the match limit.
  std::vector<TextRange> matches;
  std::optional<SearchKey> last_search;
  gui::Instant opened_at;
  std::optional<gui::Instant> replace_toggled_at;
  // Set when asked to close: counts as closed, removed 130 ms later.
  std::optional<gui::Instant> closing_since;
  FindField find_input;
  FindField replace_input;
  // The pattern the matches came from; none while the query is empty or invalid.
  std::optional<find::Pattern> pattern;
  bool replace_visible = false;
  find::FindOptions options;
  bool invalid_pattern = false;
  // The inputs' change, submit and cancel subscriptions; they end with the state.
  std::vector<gui::Subscription> subscriptions;

  bool is_open() const { return !closing_since; }
};

// Which find option a toggle flips.
enum class FindOption { CaseSensitive, WholeWord, RegularExpression };

// The cached bracket pair at the cursor and what it was looked up for.
struct BracketCache {
  BufferPos cursor;
  std::uint64_t revision = 0;
  std::optional<pairs::BracketPair> pair;
};

// The indentation unit a text uses: a tab when more of its first lines start with one
// than with two spaces, else four spaces.
std::string detect_indent_unit(const text::Buffer& buffer);

// The display width of the widest line, which bounds the horizontal scroll.
std::uint64_t widest_line_columns(const text::Buffer& buffer);

struct Preloaded;
struct CompletionPopupView;
// The AI parts' state (ghost.h, inline_edit.h), held boxed so that this header needs none
// of the AI client.
struct GhostState;
struct GhostSuggestion;
struct LeavingSuggestion;
struct SuggestionRequest;
struct GhostDisplay;
struct InlineEdit;
using SuggestionCacheEntry = std::pair<std::uint64_t, std::string>;

// The code-editor view of one file.
// The state comes first, in groups by concern; then the operations, each group naming the
// .cpp file that holds it (a method kept elsewhere is named with its file), short ones
// inline here.
class Editor : public gui::EventEmitter<EditorEvent> {
 public:
  // ---- making one: editor.cpp (key_bindings: keys.cpp) ----
  // Neither copied nor moved: the boxed parts stay where they were made.
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;
  ~Editor();
  // Builds the editor of a file's text (or of a new file without a path) in the
  // project folder `root`, and starts its caret blink loop.
  static Editor create(std::optional<std::filesystem::path> path, std::string_view text,
                       std::filesystem::path root, gui::Context<Editor>& cx);
  // The same for a file made ready ahead (`take_preloaded`).
  static Editor create(Preloaded file, std::filesystem::path root, gui::Context<Editor>& cx);

  // Registers the default key bindings of the editor, once at start-up.
  static void key_bindings(gui::App& app);

  // ---- text and file ----
  Buffer buffer;
  std::optional<std::filesystem::path> path;
  std::filesystem::path root;
  const syntax::Language* language = nullptr;
  std::string indent_unit;
  std::uint64_t saved_revision = 0;
  // The file as it was when loaded, last saved or reloaded (none: there was no file), so
  // a save notices that someone else changed it since.
  std::optional<platform::FileStamp> disk_stamp;
  // A save made the file too large to open again, and the editor said so (once).
  bool warned_over_open_limit = false;

  // ---- selection ----
  BufferPos cursor;
  BufferPos anchor;
  std::optional<DisplayColumn> goal_column;
  std::optional<MarkedRange> marked_range;
  // The selection (anchor, cursor) a jump to a definition or a listed place made: it marks
  // where the jump landed, so the "Edit with AI" hint stays away until the user changes it.
  std::optional<std::pair<BufferPos, BufferPos>> jumped_selection;
  // Positions of closers inserted automatically, in the order inserted.
  std::vector<BufferPos> auto_closed;

  // ---- history ----
  std::deque<BufferSnapshot> undo_stack;
  std::vector<BufferSnapshot> redo_stack;
  EditKind last_edit_kind = EditKind::Command;
  std::optional<gui::Instant> last_edit_at;
  std::uint64_t revision = 0;
  std::uint64_t edit_count = 0;

  // ---- caches derived from the text ----
  // The outline of the file's context at a revision (file_context_outline), for the context
  // published each time the user leaves the editor (for a palette, say): in a file of few
  // declarations it is a walk to the file's end.
  std::optional<std::pair<std::uint64_t, std::string>> context_outline;
  pairs::LineStates line_states;
  // The scan off the UI thread that makes the states a frame guessed (text_area.cpp).
  gui::Task<> line_state_scan;
  LineIndex long_lines;
  LineShapes line_shapes;
  bool longest_line_valid = false;
  std::uint64_t longest_line_columns = 0;
  std::optional<BracketCache> bracket_cache;

  // ---- language server ----
  std::optional<LspDocument> lsp_document;
  // The server's copy of the text is behind the buffer.
  bool lsp_dirty = false;
  gui::Task<> lsp_sync_task;
  gui::Task<> lsp_repaint_task;
  // Sorted by start, then severity; moved by whole lines with edits.
  std::vector<EditorDiagnostic> diagnostics;
  // The buffer's line count at the previous buffer-change note.
  std::size_t synced_line_count = 0;
  // The lines of the latest edits, oldest first, at most 8.
  std::deque<std::size_t> recent_edit_lines;
  std::optional<HoverCard> hover;
  // The 380 ms rest, then the wait for the server's answer: one slot for both.
  gui::Task<> hover_task;

  // ---- completion and ghost text ----
  std::optional<CompletionMenu> completion;
  // The menu most recently closed while it showed rows, kept for its fade-out.
  std::optional<CompletionMenu> closing_completion;
  gui::Instant completion_closed_at{};
  // The view the menu's popup draws in, made on first use: the rows' motion and the
  // popup's overlay redraw it alone, while the text under it is replayed.
  gui::Entity<CompletionPopupView> completion_view;
  // Bumped by every request, re-request and close; older replies are dropped.
  std::uint64_t completion_generation = 0;
  // The wait for a server reply, or the re-request timer of an incomplete list.
  gui::Task<> completion_task;
  // The pending resolve of the selected item.
  gui::Task<> resolve_task;
  std::optional<BufferPos> pending_completion_start;
  // The cursor of the latest request: the reply's edit ranges were measured there.
  BufferPos completion_request_cursor;
  std::optional<CompletionWordCache> completion_words;
  // The ghost suggestion's state (ghost.h); the names below are its parts.
  core::Boxed<GhostState> ghost;
  std::optional<GhostSuggestion>& suggestion;
  std::optional<LeavingSuggestion>& leaving_suggestion;
  std::optional<SuggestionRequest>& suggestion_request;
  // The pause after typing before a request.
  gui::Task<>& suggestion_timer;
  std::uint64_t& suggestion_generation;
  // Finished suggestions, oldest first.
  std::vector<SuggestionCacheEntry>& suggestion_cache;

  // ---- rename ----
  std::optional<RenameState> rename;

  // ---- the inline AI edit ----
  // The open edit (inline_edit.h), none while no edit is open; `inline_edit` names it.
  core::Boxed<std::optional<InlineEdit>> inline_edit_slot;
  std::optional<InlineEdit>& inline_edit;

  // ---- find and notices ----
  std::optional<FindState> find;
  find::FindOptions last_find_options;
  std::optional<Notice> notice;

  // ---- formatting ----
  std::optional<FormatRequest> format_request;
  std::uint64_t format_generation = 0;

  // ---- view ----
  gui::FocusHandle focus_handle;
  std::optional<TextAreaLayout> layout;
  float scroll_x = 0;
  float scroll_y = 0;
  float max_scroll_x = 0;
  float max_scroll_y = 0;
  float viewport_height = 600;
  bool scroll_to_cursor = false;
  bool center_cursor = false;
  bool cursor_visible = true;
  gui::Task<> blink_task;
  gui::Task<> notice_task;
  CaretAnimation caret_animation;
  bool focused = false;
  bool dragging = false;
  std::optional<ScrollAnimation> scroll_animation;

  // ---- the minimap and scrollbar strip ----
  gui::Tween scrollbar_emphasis;
  gui::Tween minimap_emphasis;
  std::optional<gui::Tween> minimap_reveal_tween;
  float strip_grab_offset = 0;
  std::optional<StripTarget> strip_drag;
  std::optional<ScrollStripLayout> strip_layout;
  std::optional<StripTarget> strip_hover;

  // ---- state and lifecycle: editor.cpp (on_actions, on_find_bar_actions: keys.cpp) ----
  bool is_modified() const { return revision != saved_revision; }
  // Rewrites `root` and `path` after `old_path` was moved to `new_path` on disk.
  void retarget(const std::filesystem::path& old_path, const std::filesystem::path& new_path,
                gui::Context<Editor>& cx);
  // The key context of the text area: "Editor" with "completing", "ghost", "finding".
  gui::KeyContext key_context() const;
  // Attaches one listener per editor action to the current node of a dispatch tree.
  static void on_actions(gui::DispatchTree& tree, gui::WeakEntity<Editor> editor);
  // The find bar's own listeners: the find actions, replace-all and the option toggles.
  static void on_find_bar_actions(gui::DispatchTree& tree, gui::WeakEntity<Editor> editor);

  // ---- selection helpers: inline (selected_lines: editor.cpp) ----
  bool has_selection() const { return cursor != anchor; }
  BufferPos selection_start() const { return std::min(cursor, anchor); }
  BufferPos selection_end() const { return std::max(cursor, anchor); }
  // The first and last line of the selected line block.
  std::pair<std::size_t, std::size_t> selected_lines() const;
  std::string_view line_text(std::size_t line) const {
    return buffer.line(line).value_or(std::string_view());
  }
  BufferPos line_end(std::size_t line) const { return {line, line_text(line).size()}; }
  BufferPos text_end() const { return line_end(buffer.line_count() - 1); }

  // ---- the edit path: history.cpp (note_buffer_change: language.cpp) ----
  void push_undo(EditKind kind, gui::Context<Editor>& cx);
  void after_edit(std::size_t start_line, gui::Context<Editor>& cx);
  // Replaces the selection by `text` as one edit of `kind`.
  void insert_text(std::string_view text, EditKind kind, gui::Context<Editor>& cx);
  void replace_all_text(std::string_view text, gui::Context<Editor>& cx);
  void undo(gui::Context<Editor>& cx);
  void redo(gui::Context<Editor>& cx);
  void restore_snapshot(BufferSnapshot snapshot, gui::Context<Editor>& cx);
  BufferPos position_from_utf16(std::uint32_t line, std::uint32_t column) const;
  std::uint64_t max_line_columns();
  // The after-edit bookkeeping from the first edited line: diagnostics and recent edit
  // lines follow the line delta, the hover card closes, the server sync is scheduled.
  void note_buffer_change(std::size_t start_line, gui::Context<Editor>& cx);

  // ---- cursor movement: motion.cpp ----
  void move_cursor(BufferPos to, bool select, gui::Context<Editor>& cx);
  void move_vertical(std::ptrdiff_t delta, bool select, gui::Context<Editor>& cx);
  void select_next_occurrence(gui::Context<Editor>& cx);
  void go_to_position(BufferPos to, gui::Context<Editor>& cx);
  void select_lines(std::size_t first, std::size_t last, gui::Context<Editor>& cx);
  void select_all(gui::Context<Editor>& cx);
  void move_line_start(bool select, gui::Context<Editor>& cx);
  void jump_to_bracket(gui::Context<Editor>& cx);
  // Lines of a page move.
  std::size_t page_lines() const;
  std::string cursor_status() const;
  // Restarts the caret blink loop: the caret shows now and first hides 530 ms later.
  void restart_blink(gui::Context<Editor>& cx);

  // ---- editing commands: commands.cpp (suggestion_insert_text: ghost.cpp) ----
  void delete_line(gui::Context<Editor>& cx);
  void move_line(bool up, gui::Context<Editor>& cx);
  void duplicate_line(bool down, gui::Context<Editor>& cx);
  void new_line_above(gui::Context<Editor>& cx);
  void new_line_below(gui::Context<Editor>& cx);
  void newline(gui::Context<Editor>& cx);
  void toggle_comment(gui::Context<Editor>& cx);
  void indent(gui::Context<Editor>& cx);
  void outdent(gui::Context<Editor>& cx);
  // Delete, DeleteWordLeft, DeleteWordRight and DeleteToLineStart: the selection, or
  // from the cursor to `other_end` when nothing is selected.
  void delete_to(BufferPos other_end, gui::Context<Editor>& cx);
  void copy(gui::Context<Editor>& cx);
  void cut(gui::Context<Editor>& cx);
  void paste(gui::Context<Editor>& cx);
  bool line_starts_with_closer(std::size_t line) const;
  std::optional<std::string> suggestion_insert_text() const;

  // ---- typing, pairing and the platform text input: typing.cpp ----
  // One typed character's bracket, quote and closer rules; false leaves it to plain typing.
  bool type_pair_char(char32_t c, gui::Context<Editor>& cx);
  void backspace(gui::Context<Editor>& cx);
  std::optional<pairs::BracketPair> bracket_pair_at_cursor();
  // Display columns before `pos` on its line, found from the nearest checkpoint on a
  // long line.
  DisplayColumn display_column_at(BufferPos pos) {
    return long_lines.display_column(pos.line, line_text(pos.line), pos.column);
  }
  void ensure_line_states(std::size_t line) { line_states.ensure(buffer, *language, line); }
  // The states of the lines a frame shows, [first, last]: guessed when they are far past
  // those known; false then.
  bool show_line_states(std::size_t first, std::size_t last) {
    return line_states.shown(buffer, *language, first, last);
  }
  // Starts the scan that replaces a guess of the line states, when one stands and none
  // runs (text_area.cpp).
  void scan_line_states(gui::Context<Editor>& cx);
  // The spans of a line that `ensure_line_states` covered, at least those ending after
  // `from` and starting before `to`.
  std::vector<syntax::HighlightSpan> line_spans(std::size_t line, std::size_t from,
                                                std::size_t to) {
    return line_states.spans(buffer, *language, line, from, to);
  }
  pairs::CodeText code() { return {buffer, *language, line_states}; }
  // Committed text from the input method, replacing `range` (UTF-16 on the cursor line),
  // the composition, or the selection.
  void replace_text_in_range(std::optional<gui::Utf16Range> range, std::string_view text,
                             gui::Context<Editor>& cx);
  void replace_and_mark_text_in_range(std::optional<gui::Utf16Range> range, std::string_view text,
                                      std::optional<gui::Utf16Range> selected,
                                      gui::Context<Editor>& cx);
  std::optional<TextRange> resolve_input_range(std::optional<gui::Utf16Range> range) const;
  gui::Utf16Selection input_selected_range() const;
  std::optional<gui::Utf16Range> input_marked_range() const;
  std::pair<std::string, gui::Utf16Range> input_text_for_range(gui::Utf16Range range) const;
  void input_unmark() { marked_range.reset(); }

  // ---- the completion menu: complete.cpp (apply_text_edits: text_edits.cpp,
  // render_completion_popup: complete_view.cpp) ----
  // Where the word before the cursor starts (on the cursor's line).
  BufferPos word_start() const;
  bool cursor_in_comment_or_string();
  // Closes the menu; one that showed rows fades out.
  void close_completions(gui::Context<Editor>& cx);
  // Ranks the open menu anew for the text from its word start to the cursor.
  void refilter_completions(gui::Context<Editor>& cx);
  // After a deletion or a move: refilter while the cursor stays in the word, else close.
  void update_completions_after_change(bool require_word, gui::Context<Editor>& cx);
  // Asks the server (or the word fallback) for completions at the cursor.
  void request_completions(std::optional<char32_t> trigger, bool manual, gui::Context<Editor>& cx);
  // Applies a reply of request `generation` for the word at `start`; no items asks the
  // word fallback.
  void show_completions(std::uint64_t generation, BufferPos start,
                        std::optional<lsp::CompletionList> items, bool manual,
                        gui::Context<Editor>& cx);
  // Moves the menu's selection over the visible rows, wrapping around.
  void move_completion_selection(std::ptrdiff_t delta, gui::Context<Editor>& cx);
  void accept_completion(gui::Context<Editor>& cx);
  // A click on a row: selects it and accepts it.
  void accept_completion_at(std::size_t row, gui::Context<Editor>& cx);
  // A wheel delta over the popup: moves the shown window of rows, not the selection.
  void scroll_completions(const gui::ScrollDelta& delta, gui::Context<Editor>& cx);
  // Asks the server for the selected item's details 70 ms after the selection settles.
  void schedule_resolve_selected(gui::Context<Editor>& cx);
  void store_resolved_completion(std::size_t index, lsp::CompletionItem item,
                                 gui::Context<Editor>& cx);
  // Applies a server's text edits, as a new undo step or joined to the current one.
  void apply_text_edits(const std::vector<lsp::TextEdit>& edits, bool join_previous,
                        gui::Context<Editor>& cx);
  // Applies the edits as a new undo step and writes the file.
  Result<void> apply_edits_and_save(const std::vector<lsp::TextEdit>& edits,
                                    gui::Context<Editor>& cx);
  // The popup of the menu shown (the open one, else the one fading out), placed at
  // its word; none when neither exists or the word's line is not laid out.
  std::optional<gui::AnyElement> render_completion_popup(gui::Window& window,
                                                         gui::Context<Editor>& cx);
  // The popup's view over the whole editor, while a menu is open or fading out.
  std::optional<gui::AnyElement> completion_popup_view(gui::Context<Editor>& cx);

  // ---- ghost-text hooks: ghost.cpp (after_text_input: complete.cpp) ----
  // Typed text: the suggestion reacts first, then the completion menu.
  void after_text_input(std::string_view text, gui::Context<Editor>& cx);
  // After a keyboard edit: consumes typed characters of the suggestion, or clears it
  // and restarts the pause before the next request.
  void schedule_suggestion(gui::Context<Editor>& cx);
  // Automatic suggestions may run: the setting, a language with keywords, a model.
  bool suggestions_enabled(const gui::App& app) const;
  void request_suggestion(bool manual, gui::Context<Editor>& cx);
  // Stops the pause and the request; a shown suggestion fades out.
  void clear_suggestion(gui::Context<Editor>& cx);
  void set_suggestion(std::string text, bool partial, gui::Context<Editor>& cx);
  // One batch of the stream of request `generation`; true when reading should stop.
  bool apply_suggestion_events(std::uint64_t generation,
                               std::vector<ai::client::StreamEvent> events,
                               gui::Context<Editor>& cx);
  void accept_suggestion(gui::Context<Editor>& cx);
  void accept_suggestion_word(gui::Context<Editor>& cx);
  // alt-\: a request even where automatic ones are off.
  void suggest(gui::Context<Editor>& cx);
  // True when the ghost suggestion lies at the cursor and may be shown or taken.
  bool suggestion_at_cursor() const;
  // The text from the cursor to the start of the 12th line below, or of the last line
  // when that comes first (nothing on the last line).
  std::string text_after_cursor() const;
  // Whether and how the suggestion shows in this frame; retires a stale one and ends a
  // finished fade-out.
  std::optional<GhostDisplay> reconcile_suggestion(bool focused, gui::Instant now);
  // The suggestion fading out at its old place, if any is still to be drawn.
  std::optional<GhostDisplay> fading_display(gui::Instant now) const;
  // The path relative to the project root, else the whole path; "Untitled" without one.
  std::string display_path() const;
  // Puts this file's context in front of the application's recent file contexts, which
  // the ghost suggestions of other files send as related files.
  void publish_active_context(gui::App& app);

  // ---- definitions, references and rename: navigate.cpp ----
  // A document's server and path for a request.
  struct ServerLink {
    gui::Entity<lsp::LanguageServer> server;
    std::filesystem::path path;
  };
  // The server for `action` ("find definitions", "find references", "rename") after the
  // pending text went out; none after a notice saying why not.
  std::optional<ServerLink> language_server_for(std::string_view action,
                                                bool (*capable)(const lsp::LanguageServer&),
                                                gui::Context<Editor>& cx);
  // The name at a position: a run of word characters; none elsewhere.
  std::optional<TextRange> identifier_at(BufferPos pos) const;
  // The identifier at the cursor, or the one just before it (a cursor right after a name).
  std::optional<TextRange> identifier_near_cursor() const;
  void go_to_definition(BufferPos pos, gui::Context<Editor>& cx);
  void find_references(gui::Context<Editor>& cx);
  void show_definitions(Result<std::vector<lsp::Location>> answer, gui::Context<Editor>& cx);
  void show_references(Result<std::vector<lsp::Location>> answer, const std::string& word,
                       gui::Context<Editor>& cx);
  // Selects a place of this file, or asks the workspace to open another file.
  void open_location(const lsp::Location& location, gui::Context<Editor>& cx);
  // Selects a one-line range (a longer one puts the cursor at its start) and centres it.
  void select_lsp_range(const lsp::Range& range, gui::Context<Editor>& cx);
  void start_rename(gui::Window& window, gui::Context<Editor>& cx);
  static gui::Entity<ui::text_input::TextInput> new_rename_input(gui::App& app,
                                                                 std::string_view name);
  void confirm_rename(gui::Context<Editor>& cx);
  void cancel_rename(gui::Context<Editor>& cx);
  void finish_rename(Result<lsp::WorkspaceEdit> answer, gui::Context<Editor>& cx);
  std::optional<gui::AnyElement> render_rename_card(gui::Window& window, gui::Context<Editor>& cx);

  // ---- the inline AI edit: inline_edit.cpp (render_inline_edit: inline_edit_view.cpp) ----
  // Opens the prompt bar on the selection (or at the cursor); with an edit open, only
  // brings its bar back and focuses it.
  void open_inline_edit(gui::Window& window, gui::Context<Editor>& cx);
  static gui::Entity<ui::text_input::TextInput> new_inline_prompt_input(gui::App& app,
                                                                        bool has_selection);
  // Enter in the prompt: starts, refines or retries; a blank prompt in review accepts.
  void submit_inline_prompt(gui::Context<Editor>& cx);
  void start_inline_edit(const std::string& instruction, gui::Context<Editor>& cx);
  // One batch of the stream of request `generation`; true when reading should stop.
  bool apply_inline_reply(std::uint64_t generation, std::vector<ai::client::StreamEvent> events,
                          gui::Context<Editor>& cx);
  // Ends a reviewed edit keeping the model's text.
  void accept_inline_edit(gui::Context<Editor>& cx);
  // Stops the request, takes the preview back and ends the edit.
  void cancel_inline_edit(gui::Context<Editor>& cx);
  // Takes a shown preview out of the text.
  void revert_inline_preview(gui::Context<Editor>& cx);
  // The after-edit step's part: the region follows edits before it; an edit inside it
  // ends the inline edit.
  void follow_inline_edit();
  // A press in the text while an edit is open; returns the press position as it reads
  // after a preview was taken back.
  BufferPos inline_edit_press(BufferPos pos, gui::Context<Editor>& cx);
  // The selection hint, the prompt bar or the chip; none when nothing shows.
  std::optional<gui::AnyElement> render_inline_edit(gui::Window& window, gui::Context<Editor>& cx);

  // Cancels an open inline edit, selects the item around the problem at the given
  // language-server range (zero-based lines, UTF-16 characters) and starts an inline edit
  // of it with `instruction`.
  void fix_problem_with_ai(std::uint32_t start_line, std::uint32_t start_character,
                           std::uint32_t end_line, std::uint32_t end_character,
                           const std::string& instruction, gui::Window& window,
                           gui::Context<Editor>& cx);
  // The first and last line of the code a fix of a problem on lines `start`..`end` edits:
  // the top-level item around it, or three lines either side when none fits.
  std::pair<std::size_t, std::size_t> problem_fix_lines(std::size_t start, std::size_t end) const;

  // ---- find and replace: find_state.cpp ----
  void open_find(bool replace, gui::Window& window, gui::Context<Editor>& cx);
  void close_find(gui::Window& window, gui::Context<Editor>& cx);
  void refresh_find(bool jump, gui::Context<Editor>& cx);
  void find_next(bool forward, gui::Window& window, gui::Context<Editor>& cx);
  void select_match(TextRange match, gui::Context<Editor>& cx);
  void replace_next(gui::Window& window, gui::Context<Editor>& cx);
  void replace_all_matches(gui::Context<Editor>& cx);
  void toggle_find_option(FindOption option, gui::Context<Editor>& cx);
  void toggle_replace_row(gui::Window& window, gui::Context<Editor>& cx);
  void select_in_line(std::size_t line, std::size_t start, std::size_t length,
                      gui::Context<Editor>& cx);
  std::size_t replace_pattern(const find::Pattern& pattern, std::string_view text,
                              gui::Context<Editor>& cx);
  // Puts a text in the find input and refreshes the matches with a jump.
  void set_find_query(std::string text, gui::Context<Editor>& cx);
  // Puts a text in the replace input.
  void set_replace_text(std::string text, gui::Context<Editor>& cx);
  // The bar's two inputs: placeholders "Find" and "Replace"; Enter in the replace input
  // submits also an empty replacement.
  static gui::Entity<ui::text_input::TextInput> new_find_input(gui::App& app);
  static gui::Entity<ui::text_input::TextInput> new_replace_input(gui::App& app);
  find::MatchLabel find_label() const;

  // ---- language server: language.cpp ----
  // Opens the file in `server` (closing it in any previous one) and takes its diagnostics.
  void open_in_language_server(gui::Entity<lsp::LanguageServer> server, gui::Context<Editor>& cx);
  // Closes the document in its server, drops the link and the pending requests.
  void detach_language_server(gui::Context<Editor>& cx);
  // Sends the whole text when the server's copy is behind.
  void flush_lsp_changes(gui::Context<Editor>& cx);
  // Copies the server's diagnostics for the file; redraws only when they changed.
  void refresh_diagnostics(gui::Context<Editor>& cx);
  // Pointer movement over the text area: extends a drag selection, or schedules,
  // keeps or closes the hover card.
  void on_mouse_move(const gui::MouseMoveEvent& event, gui::Context<Editor>& cx);
  // Opens the hover card at `pos` and asks the server about the word there.
  void request_hover(BufferPos pos, gui::Context<Editor>& cx);
  // Closes the card (redrawing when one was shown) and cancels the hover task.
  void close_hover(gui::Context<Editor>& cx);

  // ---- the view: pointer.cpp (render: view.cpp, render_hover_card: hover_card.cpp) ----
  // The element tree of the editor: the text area in its root, then the overlays.
  gui::AnyElement render(gui::Window& window, gui::Context<Editor>& cx);
  // The hover card hanging from its word, deferred over the rest of the window; none
  // while no card is open.
  std::optional<gui::AnyElement> render_hover_card(gui::Window& window, gui::Context<Editor>& cx);
  // The text position under a window point (the cursor before the first layout).
  BufferPos position_for_point(gui::Point point) const;
  // A left press on the text: click, shift-click, double and triple click, ctrl-click.
  void mouse_down(const gui::MouseDownEvent& event, gui::Window& window, gui::Context<Editor>& cx);
  // With the left button held during a selection drag, extends the selection to the point.
  void drag_selection_to(gui::Point point, gui::Context<Editor>& cx);
  // The window rectangle of a UTF-16 range of the cursor line, when that line is laid out.
  std::optional<gui::Bounds> input_bounds_for_range(gui::Utf16Range range) const;
  // The UTF-16 offset on the cursor line under a window point; none off that line.
  std::optional<std::size_t> input_index_for_point(gui::Point point) const;

  // ---- the minimap and scrollbar strip, and the wheel: scrollbar.cpp ----
  // A left press on the strip: a jump or a grab of the thumb or the minimap's box.
  void strip_press(gui::Point at, gui::Context<Editor>& cx);
  // A pointer move; true when the strip used it (a drag, or hovering the strip).
  bool strip_move(const gui::MouseMoveEvent& event, bool over_strip, gui::Context<Editor>& cx);
  // Scrolls by a wheel delta; a delta in lines counts lines of the current font size.
  void scroll_wheel(const gui::ScrollDelta& delta, float rem_size, gui::Context<Editor>& cx);

  // ---- saving and reloading: save.cpp ----
  // The save action: the save dialog for an untitled file, else a write to `path`.
  void save_command(gui::Window& window, gui::Context<Editor>& cx);
  // Saving from the close prompt: true when the file was written.
  bool save_or_prompt(gui::Window& window, gui::Context<Editor>& cx);
  // Writes to `to`; on failure shows the critical dialog and changes nothing. When `to`
  // is the editor's file and it changed on disk since, nothing is written: the warning
  // asks whether to overwrite it, reload it or cancel (or, deleted, whether to save it
  // again), and false is returned.
  bool write_to(const std::filesystem::path& to, gui::Window& window, gui::Context<Editor>& cx);
  // True when the file at `to` is this editor's own and changed on disk since it was
  // loaded or last saved, or was deleted from a folder that is still there.
  bool changed_on_disk(const std::filesystem::path& to) const;
  bool deleted_on_disk(const std::filesystem::path& to) const;
  // `write_to` without the question: the user chose to replace what is on disk.
  bool overwrite(const std::filesystem::path& to, gui::Window& window, gui::Context<Editor>& cx);
  // Writes the text to `to` (through a temporary file); the system's error text on failure.
  Result<void> save_to(const std::filesystem::path& to, gui::Context<Editor>& cx);
  // Takes the file's text from disk unless the editor is modified; true when it did.
  bool reload_from_disk(gui::Context<Editor>& cx);
  // Takes the file's text from disk even over unsaved edits, as one step that undo takes
  // back; the reason when the file can't be read as text.
  Result<void> reload_over_edits(gui::Context<Editor>& cx);

  // ---- formatting: format.cpp (apply_text_edits: text_edits.cpp) ----
  // Starts formatting the document with its formatter or language server; true when a
  // request is pending afterwards (a save request then writes the file when it ends).
  // A save arriving while a request runs drops that request and returns false, so the
  // caller writes the current text at once.
  bool format_document(bool on_save, gui::Context<Editor>& cx);
  // Applies the result of the request `generation` made at `revision`.
  void apply_formatted(std::uint64_t generation, std::uint64_t at_revision,
                       format::FormatOutcome outcome, const std::string& name,
                       gui::Context<Editor>& cx);
  // The document as it would be after a language server's edits.
  std::string text_with_edits(std::vector<lsp::TextEdit> edits) const;
  // A language server's edits applied in place, last to first, as one undo step; the
  // file is not saved.
  void apply_text_edits(std::vector<lsp::TextEdit> edits, gui::Context<Editor>& cx);
  // Writes to the file's path; the message when there is none or the write failed.
  Result<void> save(gui::Context<Editor>& cx);
  // `save`, reporting a failure as the notice "Couldn't save: {}".
  void save_and_report(gui::Context<Editor>& cx);

  // ---- notices: editor.cpp ----
  void show_notice(std::string text, bool is_error, gui::Context<Editor>& cx);

 private:
  // ---- making one: editor.cpp ----
  // The editor of a file's buffer, whatever made it: the one place an editor is built.
  Editor(std::optional<std::filesystem::path> path, Buffer buffer, std::string indent_unit,
         std::optional<platform::FileStamp> disk_stamp, std::filesystem::path root,
         gui::Context<Editor>& cx);
  // The same for a file made ready ahead, with what its preloading already found.
  Editor(Preloaded file, std::filesystem::path root, gui::Context<Editor>& cx);

  // ---- helpers: language.cpp (unlink_language_server, on_server_event, apply_hover_reply),
  // motion.cpp (finish_move, center_if_hidden), typing.cpp (close_markup_tag), history.cpp
  // (keep_auto_closed_in_step), inline_edit.cpp (write_inline_preview), find_state.cpp
  // (replace_ranges) ----
  // Closes the document in its server and forgets the link and its pending work.
  void unlink_language_server(gui::App& app);
  void on_server_event(const lsp::ServerEvent& event, gui::Context<Editor>& cx);
  // The reply to a hover request for the word `range`, drawn at `anchor`.
  void apply_hover_reply(const Result<std::optional<std::string>>& reply, TextRange range,
                         gui::Point anchor, gui::Context<Editor>& cx);
  // The ordered selection as a range.
  TextRange selection() const { return {selection_start(), selection_end()}; }
  void finish_move(gui::Context<Editor>& cx);
  // Sets `center_cursor` when `line` lies outside the visible lines (or before a layout).
  void center_if_hidden(std::size_t line);
  bool close_markup_tag(gui::Context<Editor>& cx);
  void keep_auto_closed_in_step(TextRange replaced, std::string_view text);
  // Writes the shaped reply over the region as the preview.
  void write_inline_preview(const std::string& text, gui::Context<Editor>& cx);
  // Replaces `matches` (from last to first) by the texts as one undo step.
  void replace_ranges(const std::vector<TextRange>& matches, const std::vector<std::string>& texts,
                      gui::Context<Editor>& cx);
};

}  // namespace editor
