/*
 * Runs git show for one commit and reads its NUL-separated pieces, a status followed by one or two
 * paths, into a list of file changes.
 */
#include "git/commit_files.h"

#include "core/split.h"
#include "git/output_text.h"
#include "git/runner.h"

namespace git {

std::vector<CommitFileChange> parse_commit_files(std::string_view output) {
  std::vector<std::string_view> pieces;
  for (std::string_view piece : core::split(output, std::string_view("\0", 1)))
    if (!piece.empty()) pieces.push_back(piece);
  std::vector<CommitFileChange> files;
  // The body advances i, by two pieces or by three for a rename; a status without a path at the
  // end is left out.
  for (size_t i = 0; i + 1 < pieces.size();) {
    const char status = pieces[i++].front();
    // Letters not handled below, such as "T" for a type change, stay Modified.
    FileChangeKind kind = FileChangeKind::Modified;
    if (status == 'A') kind = FileChangeKind::Added;
    if (status == 'D') kind = FileChangeKind::Deleted;
    if (status == 'R' || status == 'C') {
      kind = FileChangeKind::Renamed;
      // For "R100", "old.txt", "new.txt" only "new.txt" is kept; copies have the same form.
      ++i;  // the old path
      if (i >= pieces.size()) break;
    }
    files.push_back({kind, std::string(pieces[i++])});
  }
  return files;
}

std::vector<CommitFileChange> commit_files(const std::filesystem::path& folder,
                                           const std::string& hash) {
  auto out =
      run(folder, {"show", "--format=", "--name-status", "-M", "--first-parent", "-z", hash});
  if (!out) return {};
  return parse_commit_files(git::output_text(std::move(*out)));
}

}  // namespace git
