/*
 * Prepares what a child process needs before it starts and reads how it ended. The list
 * child_environment returns is the one to hand to program_to_run, so that a PATH changed for the
 * child also decides which program is found. Nothing is kept between calls, but the process's own
 * environ is read afresh, so a change to it shows in the next call.
 */
#include "platform/child_common.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

extern char** environ;

namespace platform {
namespace {

// The first PATH entry wins; an empty "PATH=" gives an empty string, not the default.
std::string path_of(const std::vector<std::string>& env) {
  for (auto& e : env)
    if (e.rfind("PATH=", 0) == 0) return e.substr(5);
  return "/usr/local/bin:/usr/bin:/bin";
}

}  // namespace

std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& set,
    const std::vector<std::string>& remove,
    const std::optional<std::vector<std::pair<std::string, std::string>>>& base) {
  std::vector<std::string> result;
  auto keep = [&](std::string_view entry) {
    // Without a "=", find gives npos and the whole entry is the key.
    std::string_view key = entry.substr(0, entry.find('='));
    bool drop = false;
    for (auto& r : remove) drop = drop || key == r;
    for (auto& kv : set) drop = drop || key == kv.first;
    if (!drop) result.emplace_back(entry);
  };
  if (base) {
    for (auto& [k, v] : *base) keep(k + "=" + v);
  } else {
    for (char** e = environ; e && *e; ++e) keep(*e);
  }
  // Added unfiltered, so a name in both `remove` and `set` ends up set.
  for (auto& [k, v] : set) result.push_back(k + "=" + v);
  return result;
}

std::vector<std::pair<std::string, std::string>> basic_environment() {
  static constexpr std::string_view kNames[] = {"PATH",  "HOME", "USER",   "LOGNAME",
                                                "SHELL", "TERM", "TMPDIR", "LANG"};
  // XDG_CONFIG_HOME and XDG_DATA_DIRS pass, XDG_SESSION_TYPE does not.
  auto wanted = [](std::string_view key) {
    for (std::string_view name : kNames)
      if (key == name) return true;
    if (key.starts_with("LC_")) return true;
    return key.starts_with("XDG_") &&
           (key.ends_with("_HOME") || key.ends_with("_DIR") || key.ends_with("_DIRS"));
  };
  std::vector<std::pair<std::string, std::string>> out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    const size_t eq = entry.find('=');
    // Cut at the first "=": "A=b=c" gives the value "b=c".
    if (eq == std::string_view::npos || !wanted(entry.substr(0, eq))) continue;
    out.emplace_back(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return out;
}

std::optional<std::string> program_to_run(const std::string& program,
                                          const std::vector<std::string>& env) {
  if (program.find('/') != std::string::npos) return program;
  auto found = find_on_path(program, path_of(env));
  if (!found) return std::nullopt;
  return found->string();
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
#else
  (void)pid;
  return -1;
#endif
}

// Exit code 3 gives code 3; a child killed by SIGKILL (9) gives signal 9 and code 137.
ExitStatus status_from_wait(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) s.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) {
    s.signal = WTERMSIG(raw);
    s.code = 128 + s.signal;
  }
  return s;
}

}  // namespace platform
