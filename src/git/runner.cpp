#include "git/runner.h"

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
  auto output = run_tool(git_command(program, folder, args));
  if (!output.ok() || !output->status.success()) return std::nullopt;
  return std::move(output->out);
}

Result<std::string> run_checked_program(std::string_view program,
                                        const std::filesystem::path& folder, const Args& args) {
  ToolCommand command = git_command(program, folder, args);
  command.env = {{"GIT_TERMINAL_PROMPT", "0"}};
  command.time_limit = kChangeTimeLimit;
  ToolFailure failure{};
  auto output = run_tool(command, &failure);
  if (!output.ok()) {
    if (failure == ToolFailure::TimedOut) return output.error();
    return err("Couldn't run git: " + output.message());
  }
  if (!output->status.success())
    return err(error_line(git::output_text(output->err), git::output_text(output->out)));
  return git::output_text(std::move(output->out));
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
