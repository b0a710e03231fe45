// The toolkit's application object, created so that a machine without a window system
// (over ssh, DISPLAY unset or wrong) gets one line saying what is missing and exit code 1,
// instead of the toolkit's advice to reinstall and an abort that reads as a crash; a start
// that ran out of memory first says so instead.
#pragma once

#include <QApplication>
#include <memory>
#include <string>
#include <string_view>

namespace gui::qt {

std::unique_ptr<QApplication> create_application(int& argc, char** argv);

// The line printed, with exit code 1, when memory ran out before the window system was
// reached.
inline constexpr const char* kOutOfMemoryAtStart =
    "Orvane ran out of memory before its window could open.";

// The line printed when no window system could be reached: `display_failure` is what the
// toolkit said of the display it tried (empty when it said nothing), `display` and
// `wayland_display` the variables as set (null when unset).
std::string no_display_message(std::string_view display_failure, const char* display,
                               const char* wayland_display);

}  // namespace gui::qt
