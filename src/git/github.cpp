/*
 * Builds GitHub web links from the remote address of a folder. Both link functions get
 * "owner/repo" from github_repo, which passes the remote's address to parse_github_remote, and
 * they return nothing when that finds no GitHub repository. The parsing works on the text alone.
 */
#include "git/github.h"

#include "core/percent_encoding.h"
#include "git/reads.h"

namespace git {
namespace {

std::optional<std::string> github_repo(const std::filesystem::path& folder) {
  auto url = git_remote_url(folder);
  if (!url) return std::nullopt;
  return parse_github_remote(*url);
}

// The repository path of an address of the URL forms: the start (scheme, user, host),
// an optional port ("ssh://git@github.com:22/…" is as good as the plain form), then "/".
std::optional<std::string_view> path_after_host(std::string_view address, std::string_view start) {
  if (!address.starts_with(start)) return std::nullopt;
  std::string_view rest = address.substr(start.size());
  if (rest.starts_with(':')) {
    // The search starts behind the colon, so 1 means there are no digits and npos means nothing
    // follows them. ":22/owner/repo" leaves "/owner/repo".
    size_t end = rest.find_first_not_of("0123456789", 1);
    if (end == 1 || end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end);
  }
  // The host has to end here, which rejects a longer host name that merely begins with the same
  // text.
  if (!rest.starts_with('/')) return std::nullopt;
  return rest.substr(1);
}

}  // namespace

std::optional<std::string> parse_github_remote(std::string_view address) {
  const std::string host(kGithubHost);
  std::optional<std::string_view> path;
  if (address.starts_with("git@" + host + ":")) {
    // The 5 covers "git@" and the ":" around the host.
    path = address.substr(host.size() + 5);
  } else {
    for (const std::string& start :
         {"https://" + host, "http://" + host, "ssh://git@" + host, "git://" + host}) {
      if ((path = path_after_host(address, start))) break;
    }
  }
  if (!path) return std::nullopt;
  while (path->ends_with('/')) path->remove_suffix(1);
  // Comes after the slashes are removed, so that "owner/repo.git/" loses its ".git" too.
  if (path->ends_with(".git")) path->remove_suffix(4);
  size_t slash = path->find('/');
  // Exactly two non-empty parts may remain: "owner", "/repo", "owner/" and "owner/repo/tree" are
  // all refused.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == path->size() ||
      path->find('/', slash + 1) != std::string_view::npos)
    return std::nullopt;
  return std::string(*path);
}

std::optional<std::string> github_commit_url(const std::filesystem::path& folder,
                                             std::string_view hash) {
  auto repo = github_repo(folder);
  if (!repo) return std::nullopt;
  // The hash goes into the link unchanged.
  return std::string(kGithubWeb) + "/" + *repo + "/commit/" + std::string(hash);
}

std::optional<std::string> github_compare_url(const std::filesystem::path& folder,
                                              std::string_view branch) {
  auto repo = github_repo(folder);
  if (!repo) return std::nullopt;
  // A branch name can hold characters such as "#" that would end the path of a link, so it is
  // encoded.
  return std::string(kGithubWeb) + "/" + *repo + "/compare/" + core::percent_encode(branch, "/") +
         "?expand=1";
}

}  // namespace git
