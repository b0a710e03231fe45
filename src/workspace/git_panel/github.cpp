/*
 * Turns a folder's git remote into GitHub web addresses and tracks the pull request of the
 * checked-out branch. The remote address is reduced to "owner/repo", and the commit and compare
 * links are built on that; a remote of another form gives no link. For the pull request,
 * on_repo_info decides whether the branch calls for a lookup, the job asks gh and parses its JSON,
 * and apply_lookup stores the answer if the branch is still the same.
 */
#include "workspace/git_panel/github.h"

#include <nlohmann/json.hpp>

#include "core/json_depth.h"
#include "core/percent_encoding.h"
#include "git/reads.h"
#include "workspace/git_panel/runners.h"

namespace workspace::git_panel {
namespace {

std::optional<std::string> github_repo(const std::filesystem::path& folder) {
  auto url = git::git_remote_url(folder);
  if (!url) return std::nullopt;
  return parse_github_remote(*url);
}

// The repository path of an address of the URL forms: the start (scheme, user, host),
// an optional port ("ssh://git@github.com:22/…" is as good as the plain form), then "/".
std::optional<std::string_view> path_after_host(std::string_view address, std::string_view start) {
  if (!address.starts_with(start)) return std::nullopt;
  std::string_view rest = address.substr(start.size());
  if (rest.starts_with(':')) {
    size_t end = rest.find_first_not_of("0123456789", 1);
    // Refuses a colon without digits after it (end is 1) and an address that stops after the port.
    if (end == 1 || end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  return rest.substr(1);
}

std::optional<std::string> head_of(const git::RepoInfo& info) {
  return info.status ? info.status->head : std::nullopt;
}

}  // namespace

std::optional<std::string> parse_github_remote(std::string_view address) {
  const std::string host(kGithubHost);
  std::optional<std::string_view> path;
  if (address.starts_with("git@" + host + ":")) {
    // The 5 covers "git@" and the colon around the host.
    path = address.substr(host.size() + 5);
  } else {
    for (const std::string& start :
         {"https://" + host, "http://" + host, "ssh://git@" + host, "git://" + host}) {
      if ((path = path_after_host(address, start))) break;
    }
  }
  if (!path) return std::nullopt;
  while (path->ends_with('/')) path->remove_suffix(1);
  // Trailing slashes went first, so "o/r.git/" also comes down to "o/r".
  if (path->ends_with(".git")) path->remove_suffix(4);
  size_t slash = path->find('/');
  // Exactly one slash with text on both sides is accepted: "o", "/r" and "o/r/tree" are refused,
  // as is "o/.git", which has become "o/" by now.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == path->size() ||
      path->find('/', slash + 1) != std::string_view::npos)
    return std::nullopt;
  return std::string(*path);
}

std::optional<std::string> github_commit_url(const std::filesystem::path& folder,
                                             std::string_view hash) {
  auto repo = github_repo(folder);
  if (!repo) return std::nullopt;
  return std::string(kGithubWeb) + "/" + *repo + "/commit/" + std::string(hash);
}

std::optional<std::string> github_compare_url(const std::filesystem::path& folder,
                                              std::string_view branch) {
  auto repo = github_repo(folder);
  if (!repo) return std::nullopt;
  return std::string(kGithubWeb) + "/" + *repo + "/compare/" + core::percent_encode(branch, "/") +
         "?expand=1";
}

std::optional<PullRequest> parse_pull_request(std::string_view json) {
  if (!core::json_depth_within(json, core::kMaxJsonDepth)) return std::nullopt;
  // With exceptions turned off, a syntax error comes back as a discarded value, which the next
  // line tests.
  auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto number = doc.find("number");
  auto title = doc.find("title");
  auto state = doc.find("state");
  auto url = doc.find("url");
  // The parser stores every non-negative integer as unsigned.
  if (number == doc.end() || !number->is_number_unsigned() || title == doc.end() ||
      !title->is_string() || state == doc.end() || !state->is_string() || url == doc.end() ||
      !url->is_string())
    return std::nullopt;
  PullRequest pr;
  pr.number = number->get<uint64_t>();
  pr.title = title->get<std::string>();
  pr.state = state->get<std::string>();
  pr.url = url->get<std::string>();
  auto draft = doc.find("isDraft");
  // The draft flag is optional, unlike the four fields above: missing or not a boolean, it counts
  // as false.
  pr.is_draft = draft != doc.end() && draft->is_boolean() && draft->get<bool>();
  return pr;
}

std::optional<PullRequest> current_pull_request(const std::filesystem::path& folder) {
  // The fields asked for are those parse_pull_request reads, so the two change together. Without a
  // number gh looks up the current branch's pull request; it fails when there is none, so that
  // case and a failed call both give no value.
  auto out = run_gh(folder, {"pr", "view", "--json", "number,title,state,isDraft,url"});
  if (!out.ok()) return std::nullopt;
  return parse_pull_request(*out);
}

std::optional<PullRequest> pull_request_job(const std::filesystem::path& folder) {
  return current_pull_request(folder);
}

PullRequestState::Next PullRequestState::on_repo_info(const git::RepoInfo& info, bool has_project) {
  PullRequestKey wanted{true, head_of(info)};
  // A repeated report for the same branch stops here, so refreshing the repository does not start
  // another lookup.
  if (key == wanted) return Next::Nothing;
  key = wanted;
  if (!has_project) return Next::Nothing;
  const std::optional<std::string>& head = key.branch;
  // The names "main" and "master" count only while the default branch is unknown: with "develop"
  // as the default, a checked-out "main" can still be looked up.
  bool on_default = head && (info.default_branch ? *head == *info.default_branch
                                                 : *head == "main" || *head == "master");
  if (info.github && head && !on_default) return Next::Lookup;
  // Only this path clears the pull request at once; on Lookup the previous one stays until
  // apply_lookup replaces it.
  pull_request.reset();
  return Next::Drop;
}

void PullRequestState::apply_lookup(const std::optional<std::string>& looked_up_branch,
                                    const std::optional<std::string>& head,
                                    std::optional<PullRequest> result) {
  // The user may have switched branches while gh ran; an answer for the former branch is dropped.
  // An empty result for the right branch clears the stored pull request.
  if (looked_up_branch != head) return;
  pull_request = std::move(result);
}

}  // namespace workspace::git_panel
