/*
 * Fills the summary from several git reads, led by the branch status: without one the rest stays
 * empty, and without a remote the address and default branch are not asked for.
 */
#include "git/repo_info.h"

#include "git/github.h"
#include "git/output_text.h"
#include "git/reads.h"
#include "git/runner.h"
#include "text/unicode.h"

namespace git {

RepoInfo repo_info(const std::filesystem::path& folder) {
  RepoInfo info;
  info.status = git::branch_status(folder);
  if (!info.status) return info;
  info.in_progress = git::in_progress(folder, info.status->upstream.has_value());
  info.stashes = git::git_stash_list(folder);
  if (!info.status->has_remote) return info;
  if (auto url = git::git_remote_url(folder)) info.github = parse_github_remote(*url);
  if (auto out = run(folder, {"symbolic-ref", "--short", "refs/remotes/origin/HEAD"})) {
    std::string text(text::trim(git::output_text(std::move(*out))));
    size_t slash = text.find('/');
    // Cut at the first slash only: "origin/release/2.0" gives "release/2.0".
    info.default_branch = slash == std::string::npos ? text : text.substr(slash + 1);
  }
  return info;
}

}  // namespace git
