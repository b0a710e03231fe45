// What wakes the UI thread. Off unless switched on (the at-rest probe does): then what
// the thread's event loop runs between two waits is one wake, put down to the first
// thing it ran (a timer, named by the line that set it; work posted from another thread,
// named by that thread; a frame; an event of the window system), so that a program that
// should be at rest can say what keeps it busy.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace gui::wake_log {

// Where a timer was set or work was posted from: a source file and line.
struct Site {
  const char* file = nullptr;
  int line = 0;
};

void enable();
bool enabled();

// The event loop is about to wait: what it ran since it last waited was one wake.
void before_wait();
// Something ran in the current wake; the first note names the wake.
void note(std::string_view what);
void note_site(std::string_view kind, Site site);

// The wakes since the last take: how many, and how many each first note named.
struct Counts {
  int64_t wakes = 0;
  std::map<std::string, int64_t> by_cause;
};
Counts take();

}  // namespace gui::wake_log
