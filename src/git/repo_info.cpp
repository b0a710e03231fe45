#include "git/repo_info.h"

#include "git/runner.h"
#include "unicode.h"
#include "workspace/git_panel/github.h"
#include "workspace/git_reads.h"
#include "workspace/output_text.h"

namespace git {

RepoInfo repo_info(const std::filesystem::path& folder) {
  RepoInfo info;
  info.status = project::branch_status(folder);
  if (!info.status) return info;
  info.stashes = workspace::git_stash_list(folder);
  if (!info.status->has_remote) return info;
  if (auto url = workspace::git_remote_url(folder))
    info.github = workspace::git_panel::parse_github_remote(*url);
  if (auto out = run(folder, {"symbolic-ref", "--short", "refs/remotes/origin/HEAD"})) {
    std::string text(unicode::trim(workspace::output_text(std::move(*out))));
    size_t slash = text.find('/');
    info.default_branch = slash == std::string::npos ? text : text.substr(slash + 1);
  }
  return info;
}

}  // namespace git
