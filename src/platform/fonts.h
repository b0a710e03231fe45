// The system's fonts as Qt's font database sees them (fontconfig on Linux). Both need the
// application object (a QGuiApplication); without one they report nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Every font family name the text system can use, in the order it reports them.
std::vector<std::string> installed_font_families();

// The family the system uses for a generic name ("monospace", "sans-serif"); empty
// when it cannot tell.
std::string generic_font_family(std::string_view generic);

}  // namespace platform
