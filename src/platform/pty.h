// Pseudo-terminals: a master side the editor reads and writes, and a shell started on
// the slave side as the leader of its own session, with the slave as its controlling
// terminal. The shell gets a clean signal mask and dispositions and no descriptor of
// ours beyond its three standard streams. Ending a shell is SIGHUP, then SIGKILL, to its
// whole process group.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "platform/process.h"

namespace platform {

// An owned file descriptor; closed when dropped.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_ = -1;
};

// The size of a pseudo-terminal in character cells.
struct PtySize {
  uint16_t rows = 24;
  uint16_t cols = 80;
};

// What to start on the slave side.
struct PtyCommand {
  // A program without "/" is looked up on the PATH the child will see.
  std::string program;
  std::vector<std::string> args;
  std::optional<std::filesystem::path> cwd;
  // Variables set (or replaced) on top of our own environment.
  std::vector<std::pair<std::string, std::string>> env;
};

// A shell running on a pseudo-terminal; move-only. Dropping one that still runs ends it.
class PtyChild {
 public:
  PtyChild() = default;
  PtyChild(PtyChild&& o) noexcept;
  PtyChild& operator=(PtyChild&& o) noexcept;
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;
  ~PtyChild();

  pid_t pid() const { return pid_; }
  // The status once the child has ended, else none; never blocks. Fails when the
  // child's state cannot be read.
  Result<std::optional<ExitStatus>> try_wait();
  // Blocks until the child ends.
  Result<ExitStatus> wait();
  // SIGHUP to the child's process group; when the child is still there after
  // `grace`, SIGKILL to the group. Does not reap the child.
  void kill(std::chrono::milliseconds grace = std::chrono::milliseconds(100));

 private:
  friend class Pty;
  bool has_exited_unreaped(int timeout_ms) const;
  void release();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<ExitStatus> status_;
};

// The master side of an open pseudo-terminal.
class PtyMaster {
 public:
  PtyMaster() = default;
  explicit PtyMaster(UniqueFd fd) : fd_(std::move(fd)) {}

  // A descriptor of its own for reading the shell's output.
  Result<UniqueFd> clone_reader() const;
  // A descriptor of its own for writing the shell's input.
  Result<UniqueFd> take_writer() const;
  Result<void> resize(PtySize size) const;
  // The size the kernel holds for the terminal.
  Result<PtySize> size() const;
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

// A freshly opened pseudo-terminal: both sides, before a program runs on it.
class Pty {
 public:
  // Opens a pseudo-terminal of the given size.
  static Result<Pty> open(PtySize size);

  // Starts `command` with the slave side as its controlling terminal and standard
  // streams. Fails when the program cannot be executed.
  Result<PtyChild> spawn(const PtyCommand& command);
  // Closes our copy of the slave side; the child keeps its own.
  void drop_slave() { slave_.reset(); }

  PtyMaster& master() { return master_; }
  PtyMaster take_master() { return std::move(master_); }

 private:
  PtyMaster master_;
  UniqueFd slave_;
};

}  // namespace platform
