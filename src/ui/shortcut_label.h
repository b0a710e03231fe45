// Shortcuts as the user reads them: the program's texts write shortcuts with key glyphs
// (⌘L, ⇧↵); on screen they appear in the platform's words (Ctrl+L, Shift+Enter).
// Pure functions on UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// The name of a key glyph ("↵" → "Enter", "⎋" → "Esc"); any other text unchanged.
std::string key_glyph_name(std::string_view key);

// One shortcut's label: its modifier words in the fixed order Ctrl, Shift, Alt, then the
// key's name, joined with "+" ("⇧⌘P" → "Ctrl+Shift+P").
std::string modifier_label(std::string_view shortcut);

// `text` with every shortcut (a run of modifier glyphs and its key) replaced by its label.
std::string shortcut_label(std::string_view text);

}  // namespace ui
