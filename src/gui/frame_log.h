// The frames windows draw and the caret blinks they present, each with its time and the
// pixels it repainted, handed to a sink when one is set (the frame probe writes them to a
// file for bench/typing.sh). Off, it costs a test of one flag a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace gui::frame_log {

// One frame: drawn (rendered, laid out and painted) or only a caret's blink presented.
struct Entry {
  bool drawn = true;
  int64_t start_us = 0;  // the steady clock's, from the start of the draw
  int64_t end_us = 0;    // after the platform showed it
  double pixels = 0;     // the area of the rectangles repainted
  size_t rects = 0;
};

void set_sink(std::function<void(const Entry&)> sink);
bool enabled();
void record(const Entry& entry);
// The steady clock now, in microseconds, as entries give it.
int64_t now_us();

}  // namespace gui::frame_log
