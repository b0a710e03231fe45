// GitHub behind a project's remote: the "owner/repo" of a remote address and the web
// addresses of a commit and of a branch's compare page.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace git {

// The GitHub web host, matched in remote addresses and gh's output.
inline constexpr std::string_view kGithubHost = "github.com";
// The GitHub web site's address, the start of every web link.
inline constexpr std::string_view kGithubWeb = "https://github.com";

// "owner/repo" of an https, http, scp-like ssh, ssh:// or git:// address on GitHub (with
// or without ".git" and trailing "/", the URL forms also with a port); none for anything
// else.
std::optional<std::string> parse_github_remote(std::string_view address);

// The commit's page on GitHub; none without a GitHub remote.
std::optional<std::string> github_commit_url(const std::filesystem::path& folder,
                                             std::string_view hash);

// The branch's compare page on GitHub (which offers to open a pull request).
std::optional<std::string> github_compare_url(const std::filesystem::path& folder,
                                              std::string_view branch);

}  // namespace git
