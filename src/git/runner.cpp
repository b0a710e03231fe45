#include "git/runner.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include "git/output_text.h"
#include "platform/thread_name.h"
#include "platform/tool_lookup.h"

namespace git {
namespace {

std::string limit_text(std::chrono::milliseconds limit) {
  auto minutes = std::chrono::duration_cast<std::chrono::minutes>(limit).count();
  if (minutes >= 1) return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// git's words when a lock file it must create is there already: another git holds it.
bool met_a_held_lock(std::string_view error_output) {
  return error_output.find(".lock': File exists") != std::string_view::npos;
}

// What a read adds to git's environment so that it never takes the index lock: no
// optional lock (the status's refreshed stats), and no refresh that "diff" against the
// working tree makes on its own. Entries the user gave git through GIT_CONFIG_COUNT stay.
std::vector<std::pair<std::string, std::string>> read_environment() {
  unsigned long given = 0;
  if (const char* count = std::getenv("GIT_CONFIG_COUNT")) given = std::strtoul(count, nullptr, 10);
  const std::string ours = std::to_string(given);
  return {{"GIT_OPTIONAL_LOCKS", "0"},
          {"GIT_CONFIG_COUNT", std::to_string(given + 1)},
          {"GIT_CONFIG_KEY_" + ours, "diff.autoRefreshIndex"},
          {"GIT_CONFIG_VALUE_" + ours, "false"}};
}

std::mutex lock_wait_mutex;
std::function<void(int)> lock_wait;

void wait_for_lock(int attempt) {
  std::function<void(int)> wait;
  {
    std::lock_guard<std::mutex> hold(lock_wait_mutex);
    wait = lock_wait;
  }
  if (wait) {
    wait(attempt);
    return;
  }
  // 100, 200, 400, 800 and 1,600 ms: most of the user's own commands end well within.
  std::this_thread::sleep_for(std::chrono::milliseconds(100) * (1 << attempt));
}

ToolCommand git_command(std::string_view program, const std::filesystem::path& folder,
                        const Args& args) {
  ToolCommand command;
  command.program = std::string(program);
  command.args.reserve(args.size() + 2);
  command.args.push_back("-C");
  command.args.push_back(folder.native());
  command.args.insert(command.args.end(), args.begin(), args.end());
  return command;
}

}  // namespace

Result<platform::Output> run_tool(const ToolCommand& command, ToolFailure* failure) {
  auto fail = [&](ToolFailure kind, std::string text) {
    if (failure) *failure = kind;
    return Result<platform::Output>(err(std::move(text)));
  };
  auto program = platform::find_executable(command.program);
  if (!program)
    return fail(ToolFailure::NotStarted, "it isn't installed or isn't on the search path");
  platform::SpawnOptions options;
  options.argv.reserve(command.args.size() + 1);
  options.argv.push_back(program->native());
  options.argv.insert(options.argv.end(), command.args.begin(), command.args.end());
  options.cwd = command.cwd;
  options.env = command.env;
  platform::use_tool_path(options);
  platform::RunOptions run_options;
  run_options.timeout = command.time_limit;
  auto output = platform::run(options, run_options);
  if (!output.ok()) return fail(ToolFailure::NotStarted, output.message());
  if (output->timed_out) {
    return fail(ToolFailure::TimedOut, command.program + " didn't finish within " +
                                           limit_text(command.time_limit) + ", so it was stopped.");
  }
  return output;
}

namespace detail {

std::optional<std::string> run_program(std::string_view program,
                                       const std::filesystem::path& folder, const Args& args) {
  ToolCommand command = git_command(program, folder, args);
  command.env = read_environment();
  auto output = run_tool(command);
  if (!output.ok() || !output->status.success()) return std::nullopt;
  return std::move(output->out);
}

Result<std::string> run_checked_program(std::string_view program,
                                        const std::filesystem::path& folder, const Args& args) {
  ToolCommand command = git_command(program, folder, args);
  command.env = {{"GIT_TERMINAL_PROMPT", "0"}};
  command.time_limit = kChangeTimeLimit;
  for (int attempt = 0;; ++attempt) {
    ToolFailure failure{};
    auto output = run_tool(command, &failure);
    if (!output.ok()) {
      if (failure == ToolFailure::TimedOut) return output.error();
      return err("Couldn't run git: " + output.message());
    }
    if (output->status.success()) return git::output_text(std::move(output->out));
    std::string error_output = git::output_text(output->err);
    // git gave up at the lock; the same command once the other git ends is what the
    // user would run.
    if (attempt < kLockRetries && met_a_held_lock(error_output)) {
      wait_for_lock(attempt);
      continue;
    }
    return err(error_line(error_output, git::output_text(output->out)));
  }
}

void set_lock_wait(std::function<void(int attempt)> wait) {
  std::lock_guard<std::mutex> hold(lock_wait_mutex);
  lock_wait = std::move(wait);
}

}  // namespace detail

std::optional<std::string> run(const std::filesystem::path& folder, const Args& args) {
  return detail::run_program("git", folder, args);
}

std::pair<std::optional<std::string>, std::optional<std::string>> run_pair(
    const std::filesystem::path& folder, const Args& first, const Args& second) {
  // The second runs beside the first; when no thread can start (a memory or task
  // limit), after it.
  std::optional<std::string> second_out;
  Result<std::thread> beside =
      platform::try_spawn_named_thread("git-pair", [&] { second_out = run(folder, second); });
  // Joined however the first run ends: a thread left running would end the program.
  struct Join {
    Result<std::thread>& thread;
    ~Join() {
      if (thread.ok() && thread->joinable()) thread->join();
    }
  };
  std::optional<std::string> first_out;
  {
    Join join{beside};
    first_out = run(folder, first);
  }
  if (!beside.ok()) second_out = run(folder, second);
  return {std::move(first_out), std::move(second_out)};
}

Result<std::string> run_checked(const std::filesystem::path& folder, const Args& args) {
  return detail::run_checked_program("git", folder, args);
}

}  // namespace git
