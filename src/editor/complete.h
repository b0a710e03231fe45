// The completion menu as the editor keeps it: the word fallback used without a language
// server, snippet re-indentation for accepted items, the kinds' icons and colours of
// the popup, and the completion key bindings. The menu record and its ranking are
// completion.h; the editor operations that open, refilter, accept and draw the menu
// live in complete.cpp and complete_view.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "editor/completion.h"
#include "editor/forward.h"
#include "gui/forward.h"
#include "lsp/completion.h"
#include "text/buffer.h"
#include "ui/icon.h"
#include "ui/theme.h"

namespace gui {
struct ScrollDelta;
}

namespace editor {

using editor::completion::CompletionMenu;

// The buffer word list last built for the word fallback, and when.
struct CompletionWordCache {
  gui::Instant built_at{};
  std::uint64_t revision = 0;
  std::shared_ptr<const std::vector<editor::completion::WordCount>> words;
};

// ---- the menu over an editor: complete.cpp (render_completion_popup and
// completion_popup_view: complete_view.cpp) ----
// Where the word before the cursor starts (on the cursor's line).
text::BufferPos word_start(const Editor& e);
bool cursor_in_comment_or_string(Editor& e);
// Closes the menu; one that showed rows fades out.
void close_completions(Editor& e, gui::Context<Editor>& cx);
// Ranks the open menu anew for the text from its word start to the cursor.
void refilter_completions(Editor& e, gui::Context<Editor>& cx);
// After a deletion or a move: refilter while the cursor stays in the word, else close.
void update_completions_after_change(Editor& e, bool require_word, gui::Context<Editor>& cx);
// Asks the server (or the word fallback) for completions at the cursor.
void request_completions(Editor& e, std::optional<char32_t> trigger, bool manual,
                         gui::Context<Editor>& cx);
// Applies a reply of request `generation` for the word at `start`; no items asks the
// word fallback.
void show_completions(Editor& e, std::uint64_t generation, text::BufferPos start,
                      std::optional<lsp::CompletionList> items, bool manual,
                      gui::Context<Editor>& cx);
// Moves the menu's selection over the visible rows, wrapping around.
void move_completion_selection(Editor& e, std::ptrdiff_t delta, gui::Context<Editor>& cx);
void accept_completion(Editor& e, gui::Context<Editor>& cx);
// A click on a row: selects it and accepts it.
void accept_completion_at(Editor& e, std::size_t row, gui::Context<Editor>& cx);
// A wheel delta over the popup: moves the shown window of rows, not the selection.
void scroll_completions(Editor& e, const gui::ScrollDelta& delta, gui::Context<Editor>& cx);
// Asks the server for the selected item's details 70 ms after the selection settles.
void schedule_resolve_selected(Editor& e, gui::Context<Editor>& cx);
void store_resolved_completion(Editor& e, std::size_t index, lsp::CompletionItem item,
                               gui::Context<Editor>& cx);
// Applies the edits as a new undo step and writes the file.
Result<void> apply_edits_and_save(Editor& e, const std::vector<lsp::TextEdit>& edits,
                                  gui::Context<Editor>& cx);
// The popup of the menu shown (the open one, else the one fading out), placed at
// its word; none when neither exists or the word's line is not laid out.
std::optional<gui::AnyElement> render_completion_popup(Editor& e, gui::Window& window,
                                                       gui::Context<Editor>& cx);
// The popup's view over the whole editor, while a menu is open or fading out.
std::optional<gui::AnyElement> completion_popup_view(Editor& e, gui::Context<Editor>& cx);
// Typed text: the suggestion reacts first, then the completion menu.
void after_text_input(Editor& e, std::string_view text, gui::Context<Editor>& cx);

}  // namespace editor

namespace editor::complete {

// The kind of a buffer word: one past the protocol's 25 kinds.
inline constexpr lsp::CompletionKind kWordKind = static_cast<lsp::CompletionKind>(26);

// An item made by the editor itself: every text the given one, no JSON behind it.
lsp::CompletionItem plain_item(std::string text, lsp::CompletionKind kind);

// False when no keyword and no word can match `query`: the list need not be built.
bool fallback_may_match(const std::vector<editor::completion::WordCount>& words,
                        std::span<const std::string_view> keywords, std::string_view query);
// The language's keywords, then the buffer's words other than the query itself.
std::vector<lsp::CompletionItem> fallback_items(
    const std::vector<editor::completion::WordCount>& words,
    std::span<const std::string_view> keywords, std::string_view query);

// Tabs become the indent unit; every continuation line starts with `indentation`.
std::string reindent(std::string_view text, std::string_view indentation,
                     std::string_view indent_unit);

// The icon and colour (0xRRGGBB) of an item's kind in the popup.
struct KindLook {
  ui::icon::IconName icon = ui::icon::IconName::text;
  std::uint32_t color = ui::theme::text_dim;
};
KindLook kind_look(std::optional<lsp::CompletionKind> kind);

// The byte ranges of a label to mark for the matched character positions: each
// position's character, touching ranges merged, positions past the label ignored.
std::vector<std::pair<std::size_t, std::size_t>> marked_ranges(
    std::string_view label, const std::vector<std::uint32_t>& positions);

}  // namespace editor::complete

namespace editor_completion {
// Registers the completion keys: trigger in "Editor", the menu keys in "Editor && completing".
void key_bindings(gui::App& app);
}  // namespace editor_completion
