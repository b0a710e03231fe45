// The git panel's runners: `run_git` for changes whose arguments carry paths or names,
// and `run_gh`, the one way the GitHub command-line tool is started.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"
#include "git/runner.h"

namespace workspace::git_panel {

// The host of the GitHub CLI's web site, named in the message shown when gh is missing.
inline constexpr std::string_view kGhSiteHost = "cli.github.com";

// What publishing and the pull-request lookup read when gh cannot be started.
std::string gh_install_message();

// Exactly `git::run_checked`, for argument lists built from paths and names.
Result<std::string> run_git(const std::filesystem::path& folder, const git::Args& args);

// "gh <args…>" in `folder` with GH_PROMPT_DISABLED=1, GIT_TERMINAL_PROMPT=0 and NO_COLOR=1.
// The standard output as text on exit code 0; otherwise the first non-blank line of the
// error output without gh's "X " markers ("gh failed" when there is none), the install
// message when gh cannot start, or a sentence saying it ran out of time.
Result<std::string> run_gh(const std::filesystem::path& folder, const git::Args& args);

// The sentence to show for gh's error output.
std::string gh_error_line(std::string_view text);

namespace detail {
Result<std::string> run_gh_program(std::string_view program, const std::filesystem::path& folder,
                                   const git::Args& args);
}  // namespace detail

}  // namespace workspace::git_panel
