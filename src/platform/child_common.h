// What starting a child on pipes and starting a shell on a pseudo-terminal share: the
// environment the child gets, the program it runs, its pidfd and how its end reads.
// For platform's own use.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace platform {

// Our environment (or `base` when given) without the variables named in `remove` or
// set in `set`, then those of `set` ("KEY=value" entries).
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& set,
    const std::vector<std::string>& remove,
    const std::optional<std::vector<std::pair<std::string, std::string>>>& base = std::nullopt);

// The file to execute for `program`: itself when it holds a "/", else the first match on
// the PATH of the child's environment `env` (a default PATH when it sets none).
std::optional<std::string> program_to_run(const std::string& program,
                                          const std::vector<std::string>& env);

// A close-on-exec pidfd for `pid`; -1 where the kernel has none.
int open_pidfd(pid_t pid);

// The status waitpid reported as `raw`; a signal also gives the shell's code 128 + signal.
ExitStatus status_from_wait(int raw);

}  // namespace platform
