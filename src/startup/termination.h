// The program's answer to SIGTERM and SIGHUP (a logout, a session manager, `kill`): the
// application's own quit, which saves the session and drains the chat store's queue,
// without the question about unsaved editors that nobody is there to answer.
#pragma once

#include "gui/forward.h"

namespace startup {

// Quits `app` on the first of those signals that arrives once its loop runs (one
// caught earlier with `platform::catch_termination_signals` counts too).
void quit_on_termination_signals(gui::App& app);

}  // namespace startup
