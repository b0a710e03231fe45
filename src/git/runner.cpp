#include "git/runner.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include "git/output_text.h"
#include "git/repository.h"
#include "git/repository_config.h"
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

// The configuration every git the program starts runs with, whatever the repository's
// own files say: no bare repository that git would find by itself in a folder (one
// written into the project), and no file-system monitor, a program the configuration
// names that git would run on every look at the work tree (it only saves time).
constexpr std::pair<std::string_view, std::string_view> kAlwaysConfig[] = {
    {"safe.bareRepository", "explicit"},
    {"core.fsmonitor", "false"},
};
// What a read adds: no refresh that "diff" against the working tree makes on its own
// (it takes the index lock), and no signature checks, which run the configured gpg.
constexpr std::pair<std::string_view, std::string_view> kReadConfig[] = {
    {"diff.autoRefreshIndex", "false"},
    {"log.showSignature", "false"},
};

// The entries as GIT_CONFIG_COUNT variables after those the user gave git that way,
// which stay: git reads them after every file, so they win. `extra` follows (what keeps
// a repository's own commands off). git hands them on to the gits it starts itself
// (submodules).
void add_config(EnvEntries& env, bool read, const EnvEntries& extra) {
  unsigned long given = 0;
  if (const char* count = std::getenv("GIT_CONFIG_COUNT")) given = std::strtoul(count, nullptr, 10);
  unsigned long n = given;
  auto add = [&](const auto& entries) {
    for (const auto& [key, value] : entries) {
      env.emplace_back("GIT_CONFIG_KEY_" + std::to_string(n), std::string(key));
      env.emplace_back("GIT_CONFIG_VALUE_" + std::to_string(n), std::string(value));
      ++n;
    }
  };
  add(kAlwaysConfig);
  if (read) add(kReadConfig);
  add(extra);
  env.emplace_back("GIT_CONFIG_COUNT", std::to_string(n));
}

// What a read adds to git's environment so that it never takes the index lock: no
// optional lock (the status's refreshed stats) and the read configuration.
EnvEntries read_environment(const EnvEntries& extra = {}) {
  EnvEntries env{{"GIT_OPTIONAL_LOCKS", "0"}};
  add_config(env, true, extra);
  return env;
}

EnvEntries change_environment(const EnvEntries& extra = {}) {
  EnvEntries env{{"GIT_TERMINAL_PROMPT", "0"}};
  add_config(env, false, extra);
  return env;
}

// The commands that reach a remote, where the repository's ssh, credential and proxy
// settings act: the user is asked before they run with them.
bool reaches_a_remote(const Args& args) {
  if (args.empty()) return false;
  const std::string& sub = args.front();
  return sub == "fetch" || sub == "pull" || sub == "push" || sub == "ls-remote";
}

// What keeps the repository's own commands off for a call of `args`: nothing when it
// brings none or the user trusted them. None when its configuration can't be read, so
// nothing is run with it unseen.
struct Guard {
  EnvEntries config;
  EnvEntries env;
  std::vector<std::string> options;  // after the subcommand
};
std::optional<Guard> guard_of(const Repository& repository, const Args& args) {
  std::optional<RepositoryConfig> config = repository_config(repository);
  if (!config) return std::nullopt;
  if (config->commands.empty()) return Guard{};
  std::shared_ptr<ConfigTrust> trust = installed_config_trust();
  if (trust && (reaches_a_remote(args) ? trust->ask(*config) : trust->trusted(*config)))
    return Guard{};
  const bool pushes = !args.empty() && args.front() == "push";
  std::vector<std::string> options = pushes                   ? config->off_push_options
                                     : reaches_a_remote(args) ? config->off_fetch_options
                                                              : std::vector<std::string>{};
  return Guard{std::move(config->off_config), std::move(config->off_env), std::move(options)};
}

// `args` with the guard's options after the subcommand.
Args guarded_args(const Args& args, const Guard& guard) {
  if (guard.options.empty() || args.empty()) return args;
  Args out{args.front()};
  out.insert(out.end(), guard.options.begin(), guard.options.end());
  out.insert(out.end(), args.begin() + 1, args.end());
  return out;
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

// The commands that make a repository rather than use one.
bool makes_a_repository(const Args& args) {
  return !args.empty() && (args.front() == "init" || args.front() == "clone");
}

// The commands whose output may show file content through a program the configuration
// names for it (an external diff, a textconv driver): they show git's own text instead.
bool shows_content(const Args& args) {
  if (args.empty()) return false;
  const std::string& sub = args.front();
  return sub == "diff" || sub == "log" || sub == "show" || sub == "blame";
}

// "git -C <folder>" pointed at `repository` (when given), then `args`. A repository of
// another account is left to git's own search, which checks safe.directory, but that
// search stops at its top.
ToolCommand git_command(std::string_view program, const std::filesystem::path& folder,
                        const std::optional<Repository>& repository, const Args& args) {
  ToolCommand command;
  command.program = std::string(program);
  command.args.reserve(args.size() + 6);
  command.args.push_back("-C");
  command.args.push_back(folder.native());
  command.env_remove = {"GIT_DIR", "GIT_WORK_TREE", "GIT_EXTERNAL_DIFF"};
  if (repository && repository->owned) {
    command.args.push_back("--git-dir=" + repository->git_entry.native());
    command.args.push_back("--work-tree=" + repository->work_tree.native());
  } else if (repository) {
    command.env.emplace_back("GIT_CEILING_DIRECTORIES",
                             repository->work_tree.parent_path().native());
  }
  auto rest = args.begin();
  if (shows_content(args)) {
    command.args.push_back(*rest++);
    command.args.push_back("--no-ext-diff");
    command.args.push_back("--no-textconv");
  }
  command.args.insert(command.args.end(), rest, args.end());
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
  options.env_remove = command.env_remove;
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
  // A folder in no repository has no status, history or diff to read.
  std::optional<Repository> repository = find_repository(folder);
  if (!repository) return std::nullopt;
  std::optional<Guard> guard = guard_of(*repository, args);
  if (!guard) return std::nullopt;
  ToolCommand command = git_command(program, folder, repository, guarded_args(args, *guard));
  auto env = read_environment(guard->config);
  command.env.insert(command.env.end(), env.begin(), env.end());
  command.env.insert(command.env.end(), guard->env.begin(), guard->env.end());
  auto output = run_tool(command);
  if (!output.ok() || !output->status.success()) return std::nullopt;
  return std::move(output->out);
}

Result<std::string> run_checked_program(std::string_view program,
                                        const std::filesystem::path& folder, const Args& args) {
  std::optional<Repository> repository =
      makes_a_repository(args) ? std::nullopt : find_repository(folder);
  std::optional<Guard> guard = repository ? guard_of(*repository, args) : Guard{};
  if (!guard) return err("git couldn't read this repository's configuration.");
  ToolCommand command = git_command(program, folder, repository, guarded_args(args, *guard));
  auto env = change_environment(guard->config);
  command.env.insert(command.env.end(), env.begin(), env.end());
  command.env.insert(command.env.end(), guard->env.begin(), guard->env.end());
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

std::optional<std::string> run_unguarded(const Repository& repository, const Args& args) {
  ToolCommand command = git_command("git", repository.work_tree, repository, args);
  auto env = read_environment();
  command.env.insert(command.env.end(), env.begin(), env.end());
  auto output = run_tool(command);
  if (!output.ok() || !output->status.success()) return std::nullopt;
  return std::move(output->out);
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

std::optional<EnvEntries> guard_environment(const std::filesystem::path& folder, const Args& args) {
  std::optional<Repository> repository = find_repository(folder);
  std::optional<Guard> guard = repository ? guard_of(*repository, args) : Guard{};
  if (!guard) return std::nullopt;
  EnvEntries env = change_environment(guard->config);
  env.insert(env.end(), guard->env.begin(), guard->env.end());
  return env;
}

}  // namespace git
