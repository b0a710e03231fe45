// The start-up warm-up: work done once on a background thread at start so that neither
// the first frame nor the first child process the editor starts waits for it.
#pragma once

#include <cstddef>

#include "gui/forward.h"

namespace startup {

// The heap kept ready for the first frames (`platform::reserve_heap`): about what they
// fill with a file open in a window of the default size, the layer of its reveal
// included. No more: on the virtual machines measured, pages faulted on another thread
// while the UI thread starts slow that thread's own faults and mappings, so each
// megabyte warmed beyond what the first frame fills delayed it by about a millisecond
// (with 32 MiB the first frame came 5 to 8 ms later).
inline constexpr std::size_t kWarmHeapBytes = std::size_t{12} << 20;

// Gives the warm heap back a few seconds after the start, when the first frames no
// longer need it; the release may wait for a wake that something else causes.
void release_warm_heap_later(gui::App& app);

// Body of the warm-up thread: loads the font configuration, then computes the extra tool
// folders of the search path.
void warm_up();

}  // namespace startup
