/*
 * Asks gh for the pull request of the branch checked out in a folder, reads its JSON into a record
 * and holds the rules for when such an answer is wanted. Each repository summary goes through
 * on_repo_info, which compares its branch with the stored key and tells the caller to start a
 * lookup, drop one or do nothing. The lookup's job blocks on gh, and its result comes back through
 * apply_lookup, which checks the branch once more because it can have changed during the wait.
 */
#include "workspace/git_panel/pull_request.h"

#include <nlohmann/json.hpp>

#include "core/json_depth.h"
#include "workspace/git_panel/runners.h"

namespace workspace::git_panel {
namespace {

std::optional<std::string> head_of(const git::RepoInfo& info) {
  return info.status ? info.status->head : std::nullopt;
}

}  // namespace

std::optional<PullRequest> parse_pull_request(std::string_view json) {
  if (!core::json_depth_within(json, core::kMaxJsonDepth)) return std::nullopt;
  // The last argument turns exceptions off, so malformed text comes back as a discarded value,
  // tested next.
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
  // Unlike the four fields above, a missing or non-boolean isDraft does not reject the answer; it
  // reads as false.
  pr.is_draft = draft != doc.end() && draft->is_boolean() && draft->get<bool>();
  return pr;
}

std::optional<PullRequest> current_pull_request(const std::filesystem::path& folder) {
  auto out = run_gh(folder, {"pr", "view", "--json", "number,title,state,isDraft,url"});
  if (!out.ok()) return std::nullopt;
  return parse_pull_request(*out);
}

std::optional<PullRequest> pull_request_job(const std::filesystem::path& folder) {
  return current_pull_request(folder);
}

PullRequestState::Next PullRequestState::on_repo_info(const git::RepoInfo& info, bool has_project) {
  PullRequestKey wanted{true, head_of(info)};
  // Only the branch counts, so new commits on it start nothing. Resetting the key to {} forces a
  // lookup, as looked_up is then false and cannot match.
  if (key == wanted) return Next::Nothing;
  key = wanted;
  if (!has_project) return Next::Nothing;
  const std::optional<std::string>& head = key.branch;
  // With a known default of "develop", a head of "main" is looked up; with no known default,
  // "main" is dropped.
  bool on_default = head && (info.default_branch ? *head == *info.default_branch
                                                 : *head == "main" || *head == "master");
  if (info.github && head && !on_default) return Next::Lookup;
  pull_request.reset();
  return Next::Drop;
}

void PullRequestState::apply_lookup(const std::optional<std::string>& looked_up_branch,
                                    const std::optional<std::string>& head,
                                    std::optional<PullRequest> result) {
  if (looked_up_branch != head) return;
  pull_request = std::move(result);
}

}  // namespace workspace::git_panel
