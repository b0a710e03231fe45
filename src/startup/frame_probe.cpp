#include "startup/frame_probe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "gui/frame_log.h"

namespace startup {

void start_frame_probe() {
  const char* path = std::getenv("ORVANE_FRAME_LOG");
  if (!path || !*path) return;
  std::FILE* out = std::fopen(path, "w");
  if (!out) return;
  // Unbuffered: each line is on disk once its frame is shown, for the reader beside us.
  std::setvbuf(out, nullptr, _IONBF, 0);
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
    std::fwrite(line, 1, static_cast<size_t>(at - line), out);
  });
}

}  // namespace startup
