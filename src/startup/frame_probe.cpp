#include "startup/frame_probe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "gui/frame_log.h"
#include "platform/mapped_log.h"

namespace startup {

void start_frame_probe() {
  const char* path = std::getenv("ORVANE_FRAME_LOG");
  if (!path || !*path) return;
  auto opened = platform::MappedLog::open(path);
  if (!opened) return;
  // Each line is in the file once its frame is shown, for the reader beside us, and
  // costs a copy, not a write to the file. The sink outlives exit handlers, which may
  // still draw, so the log stays open: zero bytes follow its last line.
  auto out = std::make_shared<platform::MappedLog>(std::move(opened).value());
  gui::frame_log::set_sink([out](const gui::frame_log::Entry& e) {
    // Formatted by hand and written at once: the log must cost the frames it counts little.
    char line[128];
    char* at = line;
    char* const end = line + sizeof line;
    const auto put = [&](std::string_view s) { at = std::copy(s.begin(), s.end(), at); };
    const auto number = [&](long long n) { at = std::to_chars(at, end, n).ptr; };
    put(e.drawn ? "frame " : "blink ");
    number(e.start_us);
    put(" ");
    number(e.end_us);
    put(" ");
    number(std::llround(e.pixels));
    put(" ");
    number(static_cast<long long>(e.rects));
    put("\n");
    out->append({line, static_cast<size_t>(at - line)});
  });
}

}  // namespace startup
