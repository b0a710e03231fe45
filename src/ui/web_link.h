// Links in text the program shows (markdown replies, selectable text) open in the
// system browser only when they are web addresses: "http://" or "https://" and more.
#pragma once

#include <string_view>

namespace gui {
class App;
}

namespace ui {

// True for a URL that begins with "http://" or "https://" (exact case).
bool is_web_link(std::string_view url);

// Opens `url` with the system's URL opener when it is a web link; ignores anything else.
void open_web_link(gui::App& app, std::string_view url);

}  // namespace ui
