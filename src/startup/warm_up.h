// The start-up warm-up: work done once on a background thread at start so that neither
// the first frame nor the first child process the editor starts waits for it.
#pragma once

#include <cstddef>

#include "gui/forward.h"

namespace startup {

// The heap kept ready for the first frames (`platform::reserve_heap`): about what they
// fill with a file open, the layer of its reveal included.
inline constexpr std::size_t kWarmHeapBytes = std::size_t{32} << 20;

// Gives the warm heap back a few seconds after the start, when the first frames no
// longer need it; the release may wait for a wake that something else causes.
void release_warm_heap_later(gui::App& app);

// Body of the warm-up thread: loads the font configuration, then computes the extra tool
// folders of the search path.
void warm_up();

}  // namespace startup
