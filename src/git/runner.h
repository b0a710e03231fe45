// The git command runners: the one place git is started. Each call starts one
// "git -C <folder> <args…>" child (no terminal, standard input from /dev/null, both
// streams captured whole), waits for it and reports what it printed. `run` serves reads
// whose failure only means "no answer"; `run_checked` serves changes whose failure the
// user must read, reduced to one sentence by `error_line`.
//
// What files in the project cannot make git run: every call names the repository that
// `find_repository` located (--git-dir, --work-tree), so git never takes a folder the
// project holds for a repository of its own, and runs with safe.bareRepository=explicit
// and core.fsmonitor off. Reads also turn off what shows content through a configured
// program (--no-ext-diff, --no-textconv on diff, log, show and blame) and signature
// checks (log.showSignature). And every call turns off the commands the repository's
// own configuration names (`repository_config.h`) until the user trusts them; a fetch,
// pull or push asks first (`ConfigTrust::ask`).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "platform/process.h"

namespace git {

using Args = std::vector<std::string>;
struct Repository;

// The project paths whose content git runs by their name, in the form of
// `lsp::ServerSpec::executes`: the repository folder holds the hooks and the
// configuration that names programs (core.fsmonitor, core.hooksPath, filters, diff
// drivers); a ".git" file points to one. Where git keeps them under other names it says
// itself (`git_folders`).
inline constexpr std::string_view kGitExecutes[] = {".git/"};

// Longest a read may run before its process group is killed, so a stuck repository
// never pins a background worker.
inline constexpr std::chrono::minutes kReadTimeLimit{2};
// Longest a change may run: fetches, pulls and pushes over a slow link take a while,
// but a remote that stops answering must not hold the one running operation forever.
inline constexpr std::chrono::minutes kChangeTimeLimit{10};

// The raw standard output when git exits with code 0; none when it cannot start, fails
// or runs out of time, and when `folder` lies in no repository (git is then not started).
// Error output is discarded. Runs with GIT_OPTIONAL_LOCKS=0 and diff.autoRefreshIndex
// off: a read never takes the index lock to store refreshed file stats, so a git the user
// runs at the same moment never finds the lock taken.
std::optional<std::string> run(const std::filesystem::path& folder, const Args& args);

// Two independent reads run at the same time, each as `run` would; a reader that needs
// both answers then waits only as long as the slower one.
std::pair<std::optional<std::string>, std::optional<std::string>> run_pair(
    const std::filesystem::path& folder, const Args& first, const Args& second);

// How often a change that found a lock held by another git tries again, waiting a little
// longer each time (about 3 s in all), before it reports git's sentence.
inline constexpr int kLockRetries = 5;

// The standard output as text on exit code 0; otherwise `error_line` of the error
// output, "Couldn't run git: {}" when git cannot start, or a sentence saying that it ran
// out of time. Runs with GIT_TERMINAL_PROMPT=0. A run that git refused because another
// git holds a lock it needs ("Unable to create '….lock': File exists") is tried again.
Result<std::string> run_checked(const std::filesystem::path& folder, const Args& args);

// The sentence to show for git's error output: the first "fatal:" or "error:" line
// (else the first line) without those prefixes, trimmed, with a capital first letter;
// "git failed" when nothing is left. Where that line alone leaves the user stuck, what
// git said they can act on follows it: the files a line ending in a colon lists, the
// merge conflicts (also from the standard output `out`), the hint lines and the git
// commands it suggests, shortened to what the git panel's notice can show.
std::string error_line(std::string_view text, std::string_view out = {});

// The variables a git that another tool starts in `folder` (gh, pushing) needs to run as
// `run_checked` would run `args` there: the repository's own commands off unless
// trusted, asking first as for a push. None when its configuration can't be read.
std::optional<std::vector<std::pair<std::string, std::string>>> guard_environment(
    const std::filesystem::path& folder, const Args& args);

// One child of an outside tool, as the git and gh runners start it.
struct ToolCommand {
  std::string program;  // a bare name, looked up on the widened search path
  Args args;
  std::optional<std::filesystem::path> cwd;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> env_remove;
  std::chrono::milliseconds time_limit = kReadTimeLimit;
};

// How a tool run ended when it did not produce an exit status to judge.
enum class ToolFailure { NotStarted, TimedOut };

// Starts the tool and runs it to its end. The error names why it could not start, or
// says that it ran out of time; `failure` (when given) tells the two apart.
Result<platform::Output> run_tool(const ToolCommand& command, ToolFailure* failure = nullptr);

// The runners with the git program named, for checking how a missing git reads.
namespace detail {
std::optional<std::string> run_program(std::string_view program,
                                       const std::filesystem::path& folder, const Args& args);
Result<std::string> run_checked_program(std::string_view program,
                                        const std::filesystem::path& folder, const Args& args);
// A read of `repository` without its own commands turned off: for reading its
// configuration, which runs none of them.
std::optional<std::string> run_unguarded(const Repository& repository, const Args& args);
// What a change does before its next try while another git holds a lock: `attempt`
// counts from 0. Empty puts back the wait that sleeps; tests put in one that does not.
void set_lock_wait(std::function<void(int attempt)> wait);
}  // namespace detail

}  // namespace git
