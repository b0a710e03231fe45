// The terminal backend: one shell on a pseudo-terminal and the three worker threads
// that connect it to the terminal view. "terminal-output" reads the shell's output,
// "terminal-input" writes queued input, "terminal-child" watches the shell and ends it
// when the backend is dropped. The threads reach the view only through a bounded queue
// of 64 events, so a shell that prints faster than the view applies its output waits
// instead of growing memory.
#pragma once

#include <string>
#include <variant>

#include "core/result.h"
#include "gui/channel.h"
#include "platform/pty.h"

namespace terminal {

// The program, arguments, folder and added variables of a terminal's shell.
using ShellCommand = platform::PtyCommand;
// Rows and columns of a terminal.
using TerminalSize = platform::PtySize;

// What the worker threads report.
struct TerminalEvent {
  // Exactly the bytes of one read of the shell's output (1 to 16,384).
  struct Output {
    std::string bytes;
  };
  // How the shell ended: "Success", "Exited with code 3", "Terminated by SIGKILL".
  struct Exit {
    std::string status;
  };
  // The system's text of a failed read or write.
  struct Error {
    std::string text;
  };
  std::variant<Output, Exit, Error> value;
};

inline constexpr size_t kEventQueueBound = 64;
inline constexpr size_t kReadBlockSize = 16384;

// The text of a finished shell's status.
std::string describe_exit(const platform::ExitStatus& status);

// A running shell. Move-only; dropping it ends the input thread, then closes the stop
// queue (the watcher ends a shell that still runs), then closes the master side.
class TerminalBackend {
 public:
  // Opens a pseudo-terminal, starts the shell on it and starts the worker threads.
  // Blocks while the shell starts: call it off the UI thread. Short of memory on the way,
  // it fails with a sentence like any other failure.
  static Result<TerminalBackend> spawn(const ShellCommand& command, TerminalSize size);

  TerminalBackend(TerminalBackend&&) noexcept = default;
  TerminalBackend& operator=(TerminalBackend&&) noexcept = default;

  // Queues bytes for the shell; never blocks. Fails once the input thread has ended.
  Result<void> write(std::string bytes);
  // Resizes the pseudo-terminal.
  Result<void> resize(TerminalSize size);
  // The events of the worker threads; taken once, by the view's event task.
  gui::Receiver<TerminalEvent> take_events() { return std::move(events_); }

 private:
  static Result<TerminalBackend> start(const ShellCommand& command, TerminalSize size);
  TerminalBackend() = default;

  // Declared in reverse order of release.
  gui::Receiver<TerminalEvent> events_;
  platform::PtyMaster master_;
  gui::Sender<std::monostate> stop_;
  gui::Sender<std::string> input_;
};

}  // namespace terminal
