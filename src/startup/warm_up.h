// The start-up warm-up: work done once on a background thread at start so that neither
// the first frame nor the first child process the editor starts waits for it.
#pragma once

namespace startup {

// Body of the warm-up thread: loads the font configuration, then computes the extra tool
// folders of the search path.
void warm_up();

}  // namespace startup
