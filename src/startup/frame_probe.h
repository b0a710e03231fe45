// The frame probe. With ORVANE_FRAME_LOG=path in the environment the program writes one
// line per frame it draws ("frame START_US END_US PIXELS RECTS", steady-clock
// microseconds) and per caret blink it presents ("blink ..."), as they happen, so that
// bench/typing.sh can count the frames each key or wheel step cost. Zero bytes follow
// the last line.
#pragma once

namespace startup {

// Opens the log and sets the frame log's sink when the environment asks for it.
void start_frame_probe();

}  // namespace startup
