// Typed text: bracket, quote and closer pairing, backspace, and the platform's text input
// in UTF-16 on the cursor line (typing.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "editor/forward.h"
#include "gui/forward.h"
#include "text/buffer.h"

namespace gui {
struct Utf16Range;
struct Utf16Selection;
}  // namespace gui

namespace editor::pairs {
struct BracketPair;
}

namespace editor {

// One typed character's bracket, quote and closer rules; false leaves it to plain typing.
bool type_pair_char(Editor& e, char32_t c, gui::Context<Editor>& cx);
void backspace(Editor& e, gui::Context<Editor>& cx);
std::optional<pairs::BracketPair> bracket_pair_at_cursor(Editor& e);
// Committed text from the input method, replacing `range` (UTF-16 on the cursor line),
// the composition, or the selection.
void replace_text_in_range(Editor& e, std::optional<gui::Utf16Range> range, std::string_view text,
                           gui::Context<Editor>& cx);
void replace_and_mark_text_in_range(Editor& e, std::optional<gui::Utf16Range> range,
                                    std::string_view text, std::optional<gui::Utf16Range> selected,
                                    gui::Context<Editor>& cx);
std::optional<text::TextRange> resolve_input_range(const Editor& e,
                                                   std::optional<gui::Utf16Range> range);
gui::Utf16Selection input_selected_range(const Editor& e);
std::optional<gui::Utf16Range> input_marked_range(const Editor& e);
std::pair<std::string, gui::Utf16Range> input_text_for_range(const Editor& e,
                                                             gui::Utf16Range range);
void input_unmark(Editor& e);
bool close_markup_tag(Editor& e, gui::Context<Editor>& cx);

}  // namespace editor
