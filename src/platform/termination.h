// Ending cleanly when asked to by a signal: SIGTERM and SIGHUP (a logout, a session
// manager, `kill`). The handler does only async-signal-safe work, writing the signal's
// number to a pipe; a thread of the program waits on that pipe and ends the program
// the way its own quit does.
#pragma once

namespace platform {

// Catches SIGTERM and SIGHUP from now on; a signal that arrives before anyone waits is
// kept for the first wait. False when the pipe cannot be made (the signals then keep
// their default action). Calling it again changes nothing.
bool catch_termination_signals();

// Blocks until SIGTERM or SIGHUP has arrived since the last wait, and returns its
// number; 0 when the signals are not caught.
int wait_for_termination_signal();

// Gives both signals their default action again; one that arrives later ends the
// process. A thread waiting stays blocked.
void release_termination_signals();

}  // namespace platform
