/*
 * Opens a pseudo-terminal pair and runs a child on its slave end as the leader of a new session,
 * with the terminal as its controlling one. The parent prepares everything before the fork, then
 * learns from a close-on-exec pipe whether the exec worked. The child's process id doubles as its
 * process group id, so signals go to the group, and they must be sent before the child is reaped,
 * while that id cannot be reused. The first successful wait stores the status, which later calls
 * return.
 */
#include "platform/pty.h"
#include "platform/process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/child_common.h"

namespace platform {
namespace {

std::string system_text(int error) {
  return std::strerror(error);
}

bool set_cloexec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  return flags >= 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void exec_child(int slave, int error_pipe, const char* program, char* const* argv,
                             char* const* envp, const char* cwd) {
  // Hands errno to the parent, which is blocked reading the pipe, and leaves by _exit so that no
  // exit handlers or buffers copied from the parent run.
  auto fail = [&]() {
    int e = errno;
    ssize_t ignored = ::write(error_pipe, &e, sizeof e);
    (void)ignored;
    ::_exit(127);
  };
  // The order matters: only a session leader can take a controlling terminal. setsid also makes
  // this process the leader of its own group, which killing by negative process id relies on.
  if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) < 0) fail();
  for (int fd = 0; fd < 3; ++fd)
    if (::dup2(slave, fd) < 0) fail();
  if (slave > 2) ::close(slave);
  // Nothing of ours survives the exec; the error pipe stays usable until then.
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    // Reached when the kernel does not offer the call or the flag: marks descriptors one by one,
    // up to 1023 when the limit is unknown.
    long max = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (max > 0 ? max : 1024); ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // Straight to the kernel: the C library refuses to touch the signals it keeps for
  // itself, and those may arrive ignored from whoever started us.
  struct {
    // The fields follow the layout the raw system call reads, not the C library's struct
    // sigaction.
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
  } dfl{SIG_DFL, 0, nullptr, 0};
  // The kernel refuses SIGKILL and SIGSTOP, so results are not checked. An ignored signal would
  // otherwise stay ignored across the exec.
  for (int sig = 1; sig <= 64; ++sig)
    ::syscall(SYS_rt_sigaction, sig, &dfl, nullptr, sizeof(unsigned long));
  unsigned long no_signals = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &no_signals, nullptr, sizeof no_signals);
  // Comes before the exec, so a program path that is still relative is resolved from the new
  // folder.
  if (cwd && ::chdir(cwd) != 0) fail();
  ::execve(program, argv, envp);
  fail();
  ::_exit(127);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    reset();
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// The duplicate has its own lifetime but shares the open file description, so status flags such as
// O_NONBLOCK set on one apply to both.
Result<UniqueFd> PtyMaster::clone_reader() const {
  int fd = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return err(system_text(errno));
  return UniqueFd(fd);
}

// A master descriptor carries both directions, so a writer is another duplicate; the master keeps
// its own.
Result<UniqueFd> PtyMaster::take_writer() const {
  return clone_reader();
}

Result<void> PtyMaster::resize(PtySize size) const {
  winsize ws{};
  ws.ws_row = size.rows;
  ws.ws_col = size.cols;
  if (::ioctl(fd_.get(), TIOCSWINSZ, &ws) != 0) return err(system_text(errno));
  return {};
}

Result<PtySize> PtyMaster::size() const {
  winsize ws{};
  if (::ioctl(fd_.get(), TIOCGWINSZ, &ws) != 0) return err(system_text(errno));
  return PtySize{ws.ws_row, ws.ws_col};
}

Result<Pty> Pty::open(PtySize size) {
  winsize ws{};
  ws.ws_row = size.rows;
  ws.ws_col = size.cols;
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return err(system_text(errno));
  // Both ends get an owner before the next step that can fail, so an early return closes them.
  Pty pty;
  pty.master_ = PtyMaster(UniqueFd(master));
  pty.slave_ = UniqueFd(slave);
  if (!set_cloexec(master) || !set_cloexec(slave)) return err(system_text(errno));
  return pty;
}

Result<PtyChild> Pty::spawn(const PtyCommand& command) {
  if (!slave_.valid()) return err(system_text(EBADF));
  if (command.program.empty()) return err(system_text(ENOENT));
  // Strings and pointer arrays are built before the fork, since the child must not allocate.
  std::vector<std::string> env = child_environment(command.env, {});
  std::optional<std::string> found = program_to_run(command.program, env);
  if (!found) return err(system_text(ENOENT));
  std::string program = std::move(*found);
  // The child sees the name as the caller wrote it as argv[0], not the path that was found.
  std::vector<char*> argv{const_cast<char*>(command.program.c_str())};
  for (auto& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string cwd = command.cwd ? command.cwd->string() : std::string();

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return err(system_text(errno));
  UniqueFd error_read(pipe_fds[0]), error_write(pipe_fds[1]);

  pid_t pid = ::fork();
  if (pid < 0) return err(system_text(errno));
  if (pid == 0)
    exec_child(slave_.get(), error_write.get(), program.c_str(), argv.data(), envp.data(),
               command.cwd ? cwd.c_str() : nullptr);

  // While the parent holds a write end, the read below could never see the end of the pipe.
  error_write.reset();
  int child_errno = 0;
  ssize_t n;
  // A successful exec closes the child's end and the read returns 0. A failed step sends its
  // errno: for a missing folder, ENOENT arrives as a full int and becomes the error returned.
  do {
    n = ::read(error_read.get(), &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof child_errno)) {
    // The failed child is reaped here, or it would remain a zombie.
    int raw;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return err(system_text(child_errno));
  }

  // A shell still running when the editor quits ends with the other children.
  remember_child_group(pid);
  PtyChild child;
  child.pid_ = pid;
  child.pidfd_ = open_pidfd(pid);
  return child;
}

PtyChild::PtyChild(PtyChild&& o) noexcept {
  *this = std::move(o);
}

PtyChild& PtyChild::operator=(PtyChild&& o) noexcept {
  if (this != &o) {
    // A child this object still holds is killed and reaped before the other one is taken over.
    release();
    pid_ = std::exchange(o.pid_, -1);
    pidfd_ = std::exchange(o.pidfd_, -1);
    status_ = std::exchange(o.status_, std::nullopt);
  }
  return *this;
}

PtyChild::~PtyChild() {
  release();
}

// Blocks until a running child is gone, and so do the destructor and move assignment.
void PtyChild::release() {
  if (pid_ > 0 && !status_) {
    kill();
    (void)wait();
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  pid_ = -1;
}

// An empty optional means still running, or no child at all; only a failed waitpid is an error.
Result<std::optional<ExitStatus>> PtyChild::try_wait() {
  if (status_ || pid_ <= 0) return status_;
  int raw = 0;
  pid_t r = ::waitpid(pid_, &raw, WNOHANG);
  if (r < 0) return err(system_text(errno));
  if (r == pid_) {
    status_ = status_from_wait(raw);
    forget_child_group(pid_);
  }
  return status_;
}

Result<ExitStatus> PtyChild::wait() {
  if (status_) return *status_;
  if (pid_ <= 0) return err(system_text(ECHILD));
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0)
    if (errno != EINTR) return err(system_text(errno));
  status_ = status_from_wait(raw);
  forget_child_group(pid_);
  return *status_;
}

// True once the child has ended; it stays unreaped, so its process group id cannot be
// reused by another process yet.
bool PtyChild::has_exited_unreaped(int timeout_ms) const {
  if (pidfd_ >= 0 && timeout_ms > 0) {
    pollfd p{pidfd_, POLLIN, 0};
    while (::poll(&p, 1, timeout_ms) < 0 && errno == EINTR) {
    }
  }
  // Zeroed because waitid succeeds with WNOHANG even when nothing has ended; si_pid then stays 0
  // and the comparison below is false.
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return true;
  return info.si_pid == pid_;
}

// Hangs up the group, allows the leader up to `grace` to end, then kills the group. It does not
// reap: the status still has to be collected by wait or try_wait.
void PtyChild::kill(std::chrono::milliseconds grace) {
  if (pid_ <= 0 || status_ || has_exited_unreaped(0)) return;
  ::kill(-pid_, SIGHUP);
  // Whatever is left of the group goes too; the unreaped leader keeps the group id ours.
  has_exited_unreaped(static_cast<int>(grace.count()));
  ::kill(-pid_, SIGKILL);
}

}  // namespace platform
