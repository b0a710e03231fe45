// Find and replace as the editor keeps it (FindState in editor.h): opening and closing the
// bar, the matches and the current one, replacing, and the option toggles
// (find_state.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/forward.h"
#include "gui/entity.h"
#include "gui/forward.h"
#include "text/buffer.h"

namespace ui::text_input {
class TextInput;
}

namespace editor::find {
struct MatchLabel;
}

namespace editor {

// Which find option a toggle flips.
enum class FindOption { CaseSensitive, WholeWord, RegularExpression };

void open_find(Editor& e, bool replace, gui::Window& window, gui::Context<Editor>& cx);
void close_find(Editor& e, gui::Window& window, gui::Context<Editor>& cx);
void refresh_find(Editor& e, bool jump, gui::Context<Editor>& cx);
void find_next(Editor& e, bool forward, gui::Window& window, gui::Context<Editor>& cx);
void select_match(Editor& e, text::TextRange match, gui::Context<Editor>& cx);
void replace_next(Editor& e, gui::Window& window, gui::Context<Editor>& cx);
void replace_all_matches(Editor& e, gui::Context<Editor>& cx);
void toggle_find_option(Editor& e, FindOption option, gui::Context<Editor>& cx);
void toggle_replace_row(Editor& e, gui::Window& window, gui::Context<Editor>& cx);
// Puts a text in the find input and refreshes the matches with a jump.
void set_find_query(Editor& e, std::string text, gui::Context<Editor>& cx);
// Puts a text in the replace input.
void set_replace_text(Editor& e, std::string text, gui::Context<Editor>& cx);
// The bar's two inputs: placeholders "Find" and "Replace"; Enter in the replace input
// submits also an empty replacement.
gui::Entity<ui::text_input::TextInput> new_find_input(gui::App& app);
gui::Entity<ui::text_input::TextInput> new_replace_input(gui::App& app);
find::MatchLabel find_label(const Editor& e);
// Replaces `matches` (from last to first) by the texts as one undo step.
void replace_ranges(Editor& e, const std::vector<text::TextRange>& matches,
                    const std::vector<std::string>& texts, gui::Context<Editor>& cx);

}  // namespace editor
