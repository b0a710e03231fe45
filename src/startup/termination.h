// The program's answer to SIGTERM and SIGHUP (a logout, a session manager, `kill`): the
// application's own quit, which saves the session and drains the chat store's queue,
// without the question about unsaved editors that nobody is there to answer.
#pragma once

#include <chrono>
#include <optional>

#include "gui/forward.h"

namespace startup {

// How long the application's quit may take after a signal before the process ends
// without it: a quit that writes a large unsaved text on a busy disk takes seconds.
inline constexpr std::chrono::milliseconds kQuitGrace{15'000};

// Starts the thread that reads the signals `platform::catch_termination_signals` caught:
// each goes to the application once one listens. With a `grace`, a process still running
// that long after a signal (its UI thread stuck for good, say in the window system) keeps
// its unsaved texts as a fatal error does and ends by the signal; without one (a test's
// process, which goes on) it only forwards. Best called before the window system is
// reached; the first call decides.
void watch_termination_signals(std::optional<std::chrono::milliseconds> grace);

// Quits `app` on the first of those signals that arrives once its loop runs (one
// caught earlier with `platform::catch_termination_signals` counts too); starts the
// thread, without a grace, unless `watch_termination_signals` did.
void quit_on_termination_signals(gui::App& app);

}  // namespace startup
