// The one way Orvane starts a child process. Every child gets its own session (no
// controlling terminal, its own process group), a clean signal mask, no inherited
// descriptors beyond its three standard streams, and standard input from /dev/null
// unless a pipe is asked for. Live children are remembered so that quitting ends them.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "core/result.h"

namespace platform {

// How a child's standard input is connected.
enum class StdinMode { Null, Pipe };

// What to start and how.
struct SpawnOptions {
  // Program and arguments; a program without "/" is looked up on the PATH the child
  // will see (the `env` override if it sets PATH, else ours).
  std::vector<std::string> argv;
  std::optional<std::filesystem::path> cwd;
  // The environment the child starts from instead of ours, when given.
  std::optional<std::vector<std::pair<std::string, std::string>>> base_env;
  // Variables set (or replaced) in the child's environment, on top of ours (or of
  // `base_env`).
  std::vector<std::pair<std::string, std::string>> env;
  // Variables removed from the child's environment.
  std::vector<std::string> env_remove;
  StdinMode stdin_mode = StdinMode::Null;
  // The room asked for the standard input pipe (as the system allows, never below its
  // own), so that a large message goes in without the writer waiting on each reader's
  // pass; none keeps the system's.
  size_t stdin_pipe_bytes = 0;
  // The same for the standard error pipe, for a reader that reads it in pauses.
  size_t stderr_pipe_bytes = 0;
  // Standard error joins the standard output pipe.
  bool merge_stderr = false;
  // Standard output and error go to /dev/null instead of pipes (a chatty child that
  // nobody reads must never block on a full pipe).
  bool discard_output = false;
  // Two more pipes on the child's descriptors 3 (the child reads what we write) and 4
  // (the child writes what we read): the pipe pair of a peer driven over a protocol.
  bool command_pipes = false;
};

// How a child ended.
struct ExitStatus {
  int code = 0;    // exit code when it exited
  int signal = 0;  // signal number when killed by one, else 0
  bool success() const { return signal == 0 && code == 0; }
  // "exit code 2", "killed by signal SIGKILL".
  std::string describe() const;
};

// A running child process; move-only. Dropping a child that was not waited for kills
// its process group and reaps it.
class Child {
 public:
  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  // Readable once the child has ended (Linux pidfd); -1 where unsupported.
  int exit_fd() const { return pidfd_; }
  // Descriptors of the parent's ends; -1 when not piped or already taken/closed.
  int stdin_fd() const { return stdin_fd_; }
  int stdout_fd() const { return stdout_fd_; }
  int stderr_fd() const { return stderr_fd_; }
  // The parent's ends of the command pipes: we write to the child's 3, read its 4.
  int command_fd() const { return command_fd_; }
  int reply_fd() const { return reply_fd_; }
  // Hands the descriptor over to the caller, who closes it.
  int take_stdin();
  int take_stdout();
  int take_stderr();
  int take_command();
  int take_reply();
  void close_stdin();

  // Sends `sig` to the child's whole process group.
  void signal_group(int sig) const;
  void kill_group() const { signal_group(9); }

  // Blocks until the child ends; later calls return the same status.
  ExitStatus wait();
  // The status when the child has ended, else none; never blocks.
  std::optional<ExitStatus> try_wait();
  // Waits at most `limit`; none when the child is still running then.
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit);

 private:
  friend Result<Child> spawn(const SpawnOptions& options);
  void release();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  int command_fd_ = -1;
  int reply_fd_ = -1;
  std::optional<ExitStatus> status_;
};

// Starts a child with piped standard output and error.
Result<Child> spawn(const SpawnOptions& options);

// Limits and inputs of a run to completion.
struct RunOptions {
  std::optional<std::string> input;  // written to standard input, which then closes
  std::optional<std::chrono::milliseconds> timeout;
  const std::atomic<bool>* cancel = nullptr;  // checked at least every 50 ms
  size_t max_output = size_t{256} << 20;      // per stream; more is read and dropped
  // Per stream, past `max_output`: this many of the last bytes are kept too (the end of
  // a build log says how it ended), the ones between dropped.
  size_t keep_tail = 0;
};

// What a finished run produced.
struct Output {
  ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;
  bool cancelled = false;
  bool truncated = false;
  // With `keep_tail`: the last bytes of each stream that `out` and `err` could not hold,
  // and how many bytes between the two ends were dropped.
  std::string out_tail;
  std::string err_tail;
  size_t out_dropped = 0;
  size_t err_dropped = 0;
};

// Runs a child to its end, draining standard output and error concurrently. On a
// timeout or cancel the whole process group is killed. Fails only when the child
// cannot be started.
Result<Output> run(const SpawnOptions& options, const RunOptions& run_options = {});

// Our variables that say who and where the user is and how text is read and shown:
// PATH, HOME, USER, LOGNAME, SHELL, TERM, TMPDIR, LANG and LC_*, and the XDG_* folders;
// no other. A child that must not see what else we hold (keys, tokens) starts from these.
std::vector<std::pair<std::string, std::string>> basic_environment();

// Finds `name` on a ":"-separated search path: the first regular file with an execute bit.
std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view path);

// Whether the editor runs as the superuser (some children refuse to sandbox themselves then).
bool running_as_root();

// Ends the process group of every child still running (called when the editor quits):
// SIGTERM (SIGHUP to a terminal's shell), then SIGKILL to what is left half a second
// later at most. A child started after this is killed at once.
void end_all_children();
// Children started elsewhere (shells on a pseudo-terminal) join and leave that set.
void remember_child_group(int pgid);
void forget_child_group(int pgid);

// The signal dispositions a process of ours starts with: SIGPIPE ignored.
void init_process_signals();

}  // namespace platform
