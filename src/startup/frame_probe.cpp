#include "startup/frame_probe.h"

#include <cstdio>
#include <cstdlib>

#include "gui/frame_log.h"

namespace startup {

void start_frame_probe() {
  const char* path = std::getenv("ORVANE_FRAME_LOG");
  if (!path || !*path) return;
  std::FILE* out = std::fopen(path, "w");
  if (!out) return;
  gui::frame_log::set_sink([out](const gui::frame_log::Entry& e) {
    std::fprintf(out, "%s %lld %lld %.0f %zu\n", e.drawn ? "frame" : "blink",
                 static_cast<long long>(e.start_us), static_cast<long long>(e.end_us), e.pixels,
                 e.rects);
    // Read while the program runs: each line is on disk once its frame is shown.
    std::fflush(out);
  });
}

}  // namespace startup
