#include "gui/frame_log.h"

#include <chrono>
#include <utility>

namespace gui::frame_log {

namespace {
// Set once at start-up, before the first frame; used on the UI thread only.
std::function<void(const Entry&)>& sink() {
  static auto* s = new std::function<void(const Entry&)>;  // an exit handler may still draw
  return *s;
}
}  // namespace

void set_sink(std::function<void(const Entry&)> s) {
  sink() = std::move(s);
}

bool enabled() {
  return static_cast<bool>(sink());
}

void record(const Entry& entry) {
  if (auto& s = sink()) s(entry);
}

int64_t now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace gui::frame_log
