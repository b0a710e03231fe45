// The toolkit drops every key while it holds no keymap, and it compiles one only as it
// connects and when the server says the keyboard changed: one compile that fails (no room
// for it where memory is short) would leave the window deaf to keys for good. A failed
// compile is noticed in the toolkit's own warning; the next key pressed then has the
// toolkit compile again (a keymap change sent to our own window) and comes after it.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// Before the application object exists, so that the compile it makes as it connects is
// watched too.
void notice_keymap_failures();

// Once the application object exists; nothing off X11 or without its keyboard extension.
void retry_keymap_at_keys();

// The toolkit reads its table of compose sequences (dead keys, the compose key) as the
// first key press reaches a text input: milliseconds, on the first key the user waits
// for. Sends `window` a press and a release of a key that stands for nothing, so that the
// table is read now; the key's code, for the window to drop, or nothing off X11 or where
// every key stands for something.
std::optional<std::uint8_t> send_key_of_no_symbol(std::uint32_t window);

}  // namespace platform
