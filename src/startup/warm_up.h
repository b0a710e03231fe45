// The start-up warm-up: work done once on a background thread at start so that the
// first child process the editor starts does not wait for it.
#pragma once

namespace startup {

// Body of the warm-up thread: computes the extra tool folders of the search path.
void warm_up();

}  // namespace startup
