/*
 * Starts git and gh for the panel and reduces each run to the output as text or one sentence to
 * show. run_git passes straight through to the checked runner, while run_gh goes by way of
 * run_gh_program. That one builds the environment before the start, then sorts what went wrong: an
 * unreadable configuration, a timeout, a failed start or a non-zero exit.
 */
#include "workspace/git_panel/runners.h"

#include <algorithm>

#include "core/split.h"
#include "git/output_text.h"
#include "text/unicode.h"

namespace workspace::git_panel {

std::string gh_install_message() {
  return "Publishing needs the GitHub CLI. Install it from " + std::string(kGhSiteHost) +
         " and run gh auth login.";
}

Result<std::string> run_git(const std::filesystem::path& folder, const git::Args& args) {
  return git::run_checked(folder, args);
}

// Blank lines are passed over and repeated markers come off one by one: a blank line followed by "
// X X not found" gives "not found".
std::string gh_error_line(std::string_view text) {
  std::string_view chosen;
  for (std::string_view line : core::split_lines(text)) {
    chosen = text::trim(line);
    if (!chosen.empty()) break;
  }
  if (chosen.empty()) return "gh failed";
  while (chosen.starts_with("X ")) chosen.remove_prefix(2);
  return std::string(chosen);
}

namespace detail {

Result<std::string> run_gh_program(std::string_view program, const std::filesystem::path& folder,
                                   const git::Args& args) {
  git::ToolCommand command;
  command.program = std::string(program);
  command.args = args;
  command.cwd = folder;
  command.env = {{"GH_PROMPT_DISABLED", "1"}, {"GIT_TERMINAL_PROMPT", "0"}, {"NO_COLOR", "1"}};
  // gh runs git in the repository itself (and pushes with --push): the repository's own
  // commands stay off there as in the program's own gits.
  const bool pushes = std::find(args.begin(), args.end(), "--push") != args.end();
  // The guard depends on the subcommand, so gh arguments with --push are guarded as a push and
  // others as a status.
  auto guard = git::guard_environment(folder, pushes ? git::Args{"push"} : git::Args{"status"});
  if (!guard) return err("git couldn't read this repository's configuration.");
  command.env.insert(command.env.end(), guard->begin(), guard->end());
  command.time_limit = git::kChangeTimeLimit;
  git::ToolFailure failure{};
  auto output = git::run_tool(command, &failure);
  if (!output.ok()) {
    // Only a timeout keeps the runner's own error; other failures to run the program become the
    // install message.
    if (failure == git::ToolFailure::TimedOut) return output.error();
    return err(gh_install_message());
  }
  if (!output->status.success()) return err(gh_error_line(git::output_text(output->err)));
  return git::output_text(std::move(output->out));
}

}  // namespace detail

Result<std::string> run_gh(const std::filesystem::path& folder, const git::Args& args) {
  return detail::run_gh_program("gh", folder, args);
}

}  // namespace workspace::git_panel
