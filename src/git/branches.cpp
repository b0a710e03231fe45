/*
 * Lists a repository's branches and cleans typed text into a branch name. list_branches runs git
 * and hands the output to parse_branch_list, which reads it line by line, separates local from
 * remote branches and drops the remote ones a local branch already stands for. Nothing is sorted
 * here, so the order within each group is the one git printed. sanitize_branch_name is independent
 * of the listing.
 */
#include "git/branches.h"

#include <unordered_set>

#include "core/split.h"
#include "git/output_text.h"
#include "git/runner.h"
#include "git/text.h"
#include "text/unicode.h"

namespace git {
namespace {

// "ahead 2, behind 1" sets both counts; other pieces, such as "gone" for a deleted upstream, match
// neither prefix and leave them at 0.
void apply_track(std::string_view track, Branch& branch) {
  for (std::string_view piece : core::split(track, ", ")) {
    if (piece.starts_with("ahead ")) branch.ahead = parse_u32(piece.substr(6)).value_or(0);
    if (piece.starts_with("behind ")) branch.behind = parse_u32(piece.substr(7)).value_or(0);
  }
}

std::optional<Branch> parse_branch_line(std::string_view line) {
  auto fields = core::split(line, std::string_view("\0", 1));
  if (fields.size() < 5) return std::nullopt;
  Branch branch;
  std::string_view ref = fields[0];
  // A remote's HEAD entry only points at another remote branch, so it is dropped below along with
  // refs outside the two folders.
  if (ref.starts_with("refs/heads/")) {
    branch.name = ref.substr(11);
  } else if (ref.starts_with("refs/remotes/") && !ref.ends_with("/HEAD")) {
    branch.name = ref.substr(13);
    branch.remote = true;
  } else {
    return std::nullopt;
  }
  branch.current = fields[1] == "*";
  if (!fields[2].empty()) branch.upstream = std::string(fields[2]);
  apply_track(fields[3], branch);
  branch.committer_date = parse_i64(fields[4]).value_or(0);
  if (fields.size() > 5) branch.subject = fields[5];
  return branch;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // Searches from the start after each replacement, so that runs collapse fully: "a...b" becomes
  // "a..b", then "a.b". The loop ends only if `to` doesn't contain `from`.
  for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
}

}  // namespace

std::vector<Branch> parse_branch_list(std::string_view output) {
  std::vector<Branch> local, remote;
  for (std::string_view line : core::split_lines(output)) {
    if (auto branch = parse_branch_line(line))
      (branch->remote ? remote : local).push_back(std::move(*branch));
  }
  // Both sets must be complete before the next loop, which appends remote branches to the local
  // list.
  std::unordered_set<std::string> upstreams, local_names;
  for (const Branch& b : local) {
    if (b.upstream) upstreams.insert(*b.upstream);
    local_names.insert(b.name);
  }
  for (Branch& b : remote) {
    size_t slash = b.name.find('/');
    // Only the remote's name is cut off, at the first slash: "origin/feature/x" gives "feature/x".
    std::string short_name = slash == std::string::npos ? b.name : b.name.substr(slash + 1);
    if (!upstreams.contains(b.name) && !local_names.contains(short_name))
      local.push_back(std::move(b));
  }
  return local;
}

std::vector<Branch> list_branches(const std::filesystem::path& folder) {
  auto output = run(folder, {"for-each-ref", "--sort=-committerdate",
                             "--format=%(refname)%00%(HEAD)%00%(upstream:short)%00%(upstream:"
                             "track,nobracket)%00%(committerdate:unix)%00%(subject)",
                             "refs/heads", "refs/remotes"});
  if (!output) return {};
  return parse_branch_list(git::output_text(std::move(*output)));
}

std::string sanitize_branch_name(std::string_view text) {
  text = text::trim(text);
  std::string name;
  while (!text.empty()) {
    auto [c, len] = text::decode_at(text, 0);
    std::string_view ch = text.substr(0, len);
    text.remove_prefix(len);
    if (text::is_white_space(c) || c == '-') {
      if (!name.ends_with('-')) name += '-';
    } else if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) {
      continue;
    } else if (c < 0x80 &&
               std::string_view("~^:?*[\\").find(static_cast<char>(c)) != std::string_view::npos) {
      continue;
    } else {
      name += ch;
    }
  }
  // Has to follow the loop, because dropped characters can bring dots together: "a.~.b" turns into
  // "a..b" there and into "a.b" here.
  replace_all(name, "..", ".");
  replace_all(name, "//", "/");
  size_t first = name.find_first_not_of("-./");
  if (first == std::string::npos) return {};
  // A first usable character was found, so the search from the end finds one too and the length is
  // at least 1.
  name = name.substr(first, name.find_last_not_of("-./") - first + 1);
  while (name.ends_with(".lock")) name.resize(name.size() - 5);
  return name;
}

}  // namespace git
