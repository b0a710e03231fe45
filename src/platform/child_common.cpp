#include "platform/child_common.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

extern char** environ;

namespace platform {
namespace {

std::string path_of(const std::vector<std::string>& env) {
  for (auto& e : env)
    if (e.rfind("PATH=", 0) == 0) return e.substr(5);
  return "/usr/local/bin:/usr/bin:/bin";
}

}  // namespace

std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& set,
    const std::vector<std::string>& remove) {
  std::vector<std::string> result;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view key = entry.substr(0, entry.find('='));
    bool drop = false;
    for (auto& r : remove) drop = drop || key == r;
    for (auto& kv : set) drop = drop || key == kv.first;
    if (!drop) result.emplace_back(entry);
  }
  for (auto& [k, v] : set) result.push_back(k + "=" + v);
  return result;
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
