#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

#include "platform/child_common.h"

namespace platform {
namespace {

// Process groups of the children still running, so quitting can end them, and which of
// them lead a terminal's session (a shell asked to end by SIGHUP passes it on to its
// jobs, which run in groups of their own). Never destroyed: detached watcher threads may
// still forget a child while the process exits.
struct LiveGroups {
  std::set<pid_t> groups;
  std::set<pid_t> terminals;
  // Set once the editor ends its children: one started after that ends at once.
  bool ending = false;
};
std::mutex& g_children_mutex = *new std::mutex;
LiveGroups& live_groups() {
  static auto* groups = new LiveGroups;
  return *groups;
}

void remember(pid_t pid, bool terminal = false) {
  std::lock_guard lock(g_children_mutex);
  LiveGroups& live = live_groups();
  if (live.ending) {
    ::kill(-pid, SIGKILL);
    return;
  }
  live.groups.insert(pid);
  if (terminal) live.terminals.insert(pid);
}

void forget(pid_t pid) {
  std::lock_guard lock(g_children_mutex);
  live_groups().groups.erase(pid);
  live_groups().terminals.erase(pid);
}

// Whether the child `pid` has ended, reaped or not; its status stays for its owner.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno == ECHILD;
  return info.si_pid == pid;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Where one stream's bytes go: its first `limit` bytes to `head`, then, with a tail
// limit, its last ones to `tail`; the rest is counted and dropped.
struct Capture {
  std::string& head;
  std::string& tail;
  size_t& dropped;
  size_t limit;
  size_t tail_limit;
  bool& truncated;

  void add(const char* bytes, size_t n) {
    const size_t room = head.size() < limit ? limit - head.size() : 0;
    const size_t kept = std::min(room, n);
    head.append(bytes, kept);
    if (kept == n) return;
    truncated = true;
    tail.append(bytes + kept, n - kept);
    // Cut back once the tail holds twice its limit, so each byte is moved about once.
    if (tail.size() >= 2 * tail_limit + 1) settle();
  }
  // Leaves the tail at its limit.
  void settle() {
    if (tail.size() <= tail_limit) return;
    const size_t extra = tail.size() - tail_limit;
    dropped += extra;
    tail.erase(0, extra);
  }
};

// Reads what is available; false at end of stream or on error.
bool drain(int fd, Capture& into) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.add(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

// Moves a close-on-exec descriptor to 10 or above, so that placing the pipe ends on the
// child's 3 and 4 never overwrites one still to be placed.
bool lift(int& fd) {
  if (fd >= 10) return true;
  int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  fd = high;
  return high >= 0;
}

// The command pipe (we write, the child reads) and the reply pipe (the child writes).
bool command_pipe_pair(int cmd[2], int rep[2]) {
  if (::pipe2(cmd, O_CLOEXEC) != 0 || ::pipe2(rep, O_CLOEXEC) != 0) return false;
  return lift(cmd[0]) && lift(cmd[1]) && lift(rep[0]) && lift(rep[1]);
}

}  // namespace

std::string ExitStatus::describe() const {
  if (signal != 0) {
    const char* abbrev = ::sigabbrev_np(signal);
    return std::string("killed by signal ") +
           (abbrev ? std::string("SIG") + abbrev : std::to_string(signal));
  }
  return "exit code " + std::to_string(code);
}

bool running_as_root() {
  return ::geteuid() == 0;
}

std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view path) {
  if (name.empty()) return std::nullopt;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view dir = path.substr(start, end - start);
    if (!dir.empty()) {
      std::filesystem::path candidate = std::filesystem::path(dir) / name;
      struct stat st;
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111))
        return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

Child::Child(Child&& o) noexcept {
  *this = std::move(o);
}

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    release();
    pid_ = std::exchange(o.pid_, -1);
    pidfd_ = std::exchange(o.pidfd_, -1);
    stdin_fd_ = std::exchange(o.stdin_fd_, -1);
    stdout_fd_ = std::exchange(o.stdout_fd_, -1);
    stderr_fd_ = std::exchange(o.stderr_fd_, -1);
    command_fd_ = std::exchange(o.command_fd_, -1);
    reply_fd_ = std::exchange(o.reply_fd_, -1);
    status_ = std::exchange(o.status_, std::nullopt);
  }
  return *this;
}

Child::~Child() {
  release();
}

void Child::release() {
  close_fd(stdin_fd_);
  close_fd(stdout_fd_);
  close_fd(stderr_fd_);
  close_fd(command_fd_);
  close_fd(reply_fd_);
  if (pid_ > 0 && !status_) {
    signal_group(SIGKILL);
    wait();
  }
  close_fd(pidfd_);
  pid_ = -1;
}

int Child::take_stdin() {
  return std::exchange(stdin_fd_, -1);
}
int Child::take_stdout() {
  return std::exchange(stdout_fd_, -1);
}
int Child::take_stderr() {
  return std::exchange(stderr_fd_, -1);
}
int Child::take_command() {
  return std::exchange(command_fd_, -1);
}
int Child::take_reply() {
  return std::exchange(reply_fd_, -1);
}
void Child::close_stdin() {
  close_fd(stdin_fd_);
}

void Child::signal_group(int sig) const {
  // The group outlives its leader only until it is reaped; after that the id may be reused.
  if (pid_ > 0 && !status_) ::kill(-pid_, sig);
}

ExitStatus Child::wait() {
  if (status_) return *status_;
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0) {
    if (errno != EINTR) {
      status_ = ExitStatus{-1, 0};
      forget(pid_);
      return *status_;
    }
  }
  status_ = status_from_wait(raw);
  forget(pid_);
  return *status_;
}

std::optional<ExitStatus> Child::try_wait() {
  if (status_) return status_;
  int raw = 0;
  pid_t r = ::waitpid(pid_, &raw, WNOHANG);
  if (r == pid_) {
    status_ = status_from_wait(raw);
    forget(pid_);
  } else if (r < 0 && errno == ECHILD) {
    status_ = ExitStatus{-1, 0};
    forget(pid_);
  }
  return status_;
}

std::optional<ExitStatus> Child::wait_for(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto s = try_wait()) return s;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
    } else {
      ::usleep(static_cast<useconds_t>(std::min<long>(left.count(), 10) * 1000));
    }
  }
}

Result<Child> spawn(const SpawnOptions& o) {
  if (o.argv.empty()) return err("No program to start.");
  std::vector<std::string> env = child_environment(o.env, o.env_remove, o.base_env);
  std::optional<std::string> found = program_to_run(o.argv[0], env);
  if (!found) return err("Couldn't find the program “" + o.argv[0] + "” on the search path.");
  std::string program = std::move(*found);

  int in[2] = {-1, -1}, out[2] = {-1, -1}, errp[2] = {-1, -1};
  int cmd[2] = {-1, -1}, rep[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in, out, errp, cmd, rep}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  const bool piped_output = !o.discard_output;
  if ((o.stdin_mode == StdinMode::Pipe && ::pipe2(in, O_CLOEXEC) != 0) ||
      (piped_output && ::pipe2(out, O_CLOEXEC) != 0) ||
      (piped_output && !o.merge_stderr && ::pipe2(errp, O_CLOEXEC) != 0) ||
      (o.command_pipes && !command_pipe_pair(cmd, rep))) {
    int e = errno;
    close_all();
    return err(std::string("Couldn't start “") + o.argv[0] + "”: " + std::strerror(e) + ".");
  }

  // Best effort: a limit lower than asked for leaves the pipe as it is.
  if (o.stdin_mode == StdinMode::Pipe && o.stdin_pipe_bytes > 0)
    ::fcntl(in[1], F_SETPIPE_SZ, static_cast<int>(std::min<size_t>(o.stdin_pipe_bytes, 1u << 30)));
  if (errp[0] >= 0 && o.stderr_pipe_bytes > 0)
    ::fcntl(errp[0], F_SETPIPE_SZ,
            static_cast<int>(std::min<size_t>(o.stderr_pipe_bytes, 1u << 30)));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (o.stdin_mode == StdinMode::Pipe)
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (piped_output) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, o.merge_stderr ? out[1] : errp[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (o.command_pipes) {
    posix_spawn_file_actions_adddup2(&actions, cmd[0], 3);
    posix_spawn_file_actions_adddup2(&actions, rep[1], 4);
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, o.command_pipes ? 5 : 3);
  if (o.cwd) posix_spawn_file_actions_addchdir_np(&actions, o.cwd->c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  for (auto& a : o.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv[0] = program.data();
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    close_all();
    std::string where = o.cwd && rc == ENOENT && !std::filesystem::is_directory(*o.cwd)
                            ? " (the folder " + o.cwd->string() + " does not exist)"
                            : "";
    return err("Couldn't start “" + o.argv[0] + "”: " + std::strerror(rc) + where + ".");
  }
  remember(pid);

  Child child;
  child.pid_ = pid;
  child.pidfd_ = open_pidfd(pid);
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(errp[1]);
  close_fd(cmd[0]);
  close_fd(rep[1]);
  child.command_fd_ = cmd[1];
  child.reply_fd_ = rep[0];
  child.stdin_fd_ = in[1];
  child.stdout_fd_ = out[0];
  child.stderr_fd_ = errp[0];
  return child;
}

Result<Output> run(const SpawnOptions& options, const RunOptions& ro) {
  SpawnOptions o = options;
  if (ro.input) o.stdin_mode = StdinMode::Pipe;
  auto started = spawn(o);
  if (!started) return started.error();
  Child child = std::move(started).value();
  Output result;
  Capture out_bytes{result.out,    result.out_tail, result.out_dropped,
                    ro.max_output, ro.keep_tail,    result.truncated};
  Capture err_bytes{result.err,    result.err_tail, result.err_dropped,
                    ro.max_output, ro.keep_tail,    result.truncated};

  int in = child.take_stdin();
  int out = child.take_stdout();
  int errfd = child.take_stderr();
  for (int fd : {in, out, errfd})
    if (fd >= 0) set_nonblocking(fd);
  size_t written = 0;
  const std::string input = ro.input.value_or("");
  if (in >= 0 && input.empty()) close_fd(in);

  auto deadline =
      ro.timeout ? std::optional(std::chrono::steady_clock::now() + *ro.timeout) : std::nullopt;
  bool exited = false;
  while (out >= 0 || errfd >= 0) {
    if (ro.cancel && ro.cancel->load()) {
      result.cancelled = true;
      break;
    }
    int wait_ms = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        result.timed_out = true;
        break;
      }
      wait_ms = static_cast<int>(left.count());
    }
    if (ro.cancel) wait_ms = wait_ms < 0 ? 50 : std::min(wait_ms, 50);
    if (child.exit_fd() < 0 && !exited) wait_ms = wait_ms < 0 ? 20 : std::min(wait_ms, 20);

    pollfd fds[4];
    int n = 0;
    if (out >= 0) fds[n++] = {out, POLLIN, 0};
    if (errfd >= 0) fds[n++] = {errfd, POLLIN, 0};
    if (in >= 0) fds[n++] = {in, POLLOUT, 0};
    if (child.exit_fd() >= 0 && !exited) fds[n++] = {child.exit_fd(), POLLIN, 0};
    int r = ::poll(fds, n, wait_ms);
    if (r < 0 && errno != EINTR) break;

    if (in >= 0) {
      ssize_t w = ::write(in, input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) close_fd(in);
    }
    if (out >= 0 && !drain(out, out_bytes)) close_fd(out);
    if (errfd >= 0 && !drain(errfd, err_bytes)) close_fd(errfd);
    // The child is gone but something it started still holds the pipes: what the child
    // wrote is already buffered, so stop once it is read.
    if (!exited && child.try_wait()) exited = true;
    if (exited) break;
  }
  close_fd(in);
  if (result.timed_out || result.cancelled) child.kill_group();
  if (out >= 0) drain(out, out_bytes);
  if (errfd >= 0) drain(errfd, err_bytes);
  out_bytes.settle();
  err_bytes.settle();
  close_fd(out);
  close_fd(errfd);
  result.status = child.wait();
  return result;
}

void remember_child_group(int pgid) {
  remember(pgid, true);
}

void forget_child_group(int pgid) {
  forget(pgid);
}

void end_all_children() {
  // First asked, so that a child can end its own work (a git removes its lock, a shell
  // hangs up its jobs); then killed with whatever of its group is left.
  std::set<pid_t> asked;
  {
    std::lock_guard lock(g_children_mutex);
    LiveGroups& live = live_groups();
    live.ending = true;
    for (pid_t pgid : live.groups) ::kill(-pgid, live.terminals.contains(pgid) ? SIGHUP : SIGTERM);
    asked = live.groups;
  }
  constexpr auto kGrace = std::chrono::milliseconds(500);
  const auto deadline = std::chrono::steady_clock::now() + kGrace;
  for (pid_t pgid : asked) {
    while (!has_ended(pgid) && std::chrono::steady_clock::now() < deadline) {
      const timespec step{0, 5'000'000};
      ::nanosleep(&step, nullptr);
    }
  }
  std::lock_guard lock(g_children_mutex);
  for (pid_t pgid : live_groups().groups) ::kill(-pgid, SIGKILL);
}

void init_process_signals() {
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace platform
