// The code editor of one open file as state: its text and file, cursor and selection,
// undo history, the caches derived from the text, the language server's link, the menus,
// cards and AI parts it shows, find, and the view's measures, with the undo step and the
// after-edit step that every change to the text passes between. A file includes this to
// read or write that state; the operations on it are in the headers of their topics.
// Everything here runs on the UI thread inside updates of the `Editor`.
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
#include "editor/facts.h"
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
struct InlineEdit;

// The code-editor view of one file: its state, in groups by concern, the two steps every
// edit passes through, and the render a view must have. What works on that state is free
// functions over `Editor&` by topic, each declared in the header beside the .cpp that
// defines it (README.md).
class Editor : public gui::EventEmitter<EditorEvent> {
 public:
  // ---- making one: editor.cpp ----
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
  // The ghost suggestion's state (ghost.h): what shows, what fades out, the request.
  core::Boxed<GhostState> ghost;

  // ---- rename ----
  std::optional<RenameState> rename;

  // ---- the inline AI edit ----
  // The open edit (inline_edit.h), none while no edit is open.
  core::Boxed<std::optional<InlineEdit>> inline_edit;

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

  // ---- the edit path: history.cpp ----
  // Every change to the text comes between these two: the undo step before it (merged
  // with the last one when of the same kind and close in time), then the step after it
  // that tells the tokenizer, the language server, the AI parts and the view.
  void push_undo(EditKind kind, gui::Context<Editor>& cx);
  void after_edit(std::size_t start_line, gui::Context<Editor>& cx);

  // ---- the view: view.cpp ----
  // The element tree of the editor: the text area in its root, then the overlays.
  gui::AnyElement render(gui::Window& window, gui::Context<Editor>& cx);

 private:
  // ---- making one: editor.cpp ----
  // The editor of a file's buffer, whatever made it: the one place an editor is built.
  Editor(std::optional<std::filesystem::path> path, Buffer buffer, std::string indent_unit,
         std::optional<platform::FileStamp> disk_stamp, std::filesystem::path root,
         gui::Context<Editor>& cx);
  // The same for a file made ready ahead, with what its preloading already found.
  Editor(Preloaded file, std::filesystem::path root, gui::Context<Editor>& cx);
};

}  // namespace editor
