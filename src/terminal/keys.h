// The keyboard as a terminal sends it: named, function, control and Alt keys encoded the
// way xterm encodes them, paste with bracketed-paste markers, and the key bindings of the
// "Terminal" key context. Plain typed text does not pass through here; it arrives as
// committed text from the input method.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace terminal {

// A key press: the key's name as the UI framework reports it ("up", "f5", "a",
// "space"), the character it produces, if any, and the modifiers held.
struct KeyPress {
  std::string key;
  std::optional<std::string> key_char;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;  // the Super (Windows) key
};

// The bytes for `press`, or nothing when the key is not the terminal's to encode (it then
// goes on to the text-input path untouched).
std::optional<std::string> encode_key(const KeyPress& press, bool application_cursor);

// The bytes of pasted text: ESC bytes removed, line ends as LF inside bracketed-paste
// markers when the program asked for them, else as CR.
std::string paste_bytes(std::string_view text, bool bracketed);

// What `terminal::Clear` feeds the screen model: erase the scrollback and the screen and
// put the cursor home.
inline constexpr std::string_view kClearScreen = "\x1b[3J\x1b[2J\x1b[H";
// The byte sent after a clear so the shell redraws its prompt (Ctrl+L).
inline constexpr std::string_view kRedrawPrompt = "\x0c";
// Ctrl+E Ctrl+U: to the end of the shell's input line, then erase it (the shells keep
// what was erased, for Ctrl+Y).
inline constexpr std::string_view kEraseTypedLine = "\x05\x15";

// The key context of the terminal's grid, and the entry it has once its shell ended.
inline constexpr std::string_view kKeyContext = "Terminal";
inline constexpr std::string_view kEndedKeyContext = "Terminal ended";
// Where the chords a live shell keeps for itself apply: an ended shell leaves them to the
// window's own bindings.
inline constexpr std::string_view kLiveShellContext = "Terminal && !ended";

}  // namespace terminal
