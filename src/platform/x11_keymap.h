// The toolkit drops every key while it holds no keymap, and it compiles one only as it
// connects and when the server says the keyboard changed: one compile that fails (no room
// for it where memory is short) would leave the window deaf to keys for good. A failed
// compile is noticed in the toolkit's own warning; the next key pressed then has the
// toolkit compile again (a keymap change sent to our own window) and comes after it.
#pragma once

namespace platform {

// Before the application object exists, so that the compile it makes as it connects is
// watched too.
void notice_keymap_failures();

// Once the application object exists; nothing off X11 or without its keyboard extension.
void retry_keymap_at_keys();

}  // namespace platform
