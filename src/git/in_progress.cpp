/*
 * Finds a half-done operation by its marker ref, then runs git status and cuts the sentence about
 * it out of the output. The refs are checked first, so a repository with nothing under way costs
 * no status run. They alone decide whether there is an operation; the sentence is an extra that
 * may stay empty.
 */
#include "git/in_progress.h"

#include <utility>
#include <vector>

#include "core/split.h"
#include "git/output_text.h"
#include "git/runner.h"
#include "text/unicode.h"

namespace git {

std::string parse_status_sentence(std::string_view status, bool has_upstream) {
  std::vector<std::string_view> lines = core::split_lines(status);
  size_t i = 1;  // past "On branch …" or "HEAD detached at …"
  // With no tracking block the sentence can directly follow the branch line, and this skip would
  // swallow it. With one, in "On branch main", "Your branch is ahead…", "", "All conflicts fixed…"
  // the index stops at 2 here and at 3 after the blank lines.
  if (has_upstream) {
    while (i < lines.size() && !text::trim(lines[i]).empty()) ++i;
  }
  while (i < lines.size() && text::trim(lines[i]).empty()) ++i;
  std::string sentence;
  // Only lines with a visible character get in, so front() has one to read.
  for (; i < lines.size() && !text::trim(lines[i]).empty(); ++i) {
    // A hint is indented; the statement is not.
    if (text::is_white_space(static_cast<unsigned char>(lines[i].front()))) continue;
    if (!sentence.empty()) sentence += ' ';
    sentence += text::trim(lines[i]);
  }
  return sentence;
}

std::optional<InProgress::Kind> in_progress_kind(const std::filesystem::path& folder) {
  // Asked one by one: given several names, rev-parse takes those after a missing one for
  // paths.
  using Kind = InProgress::Kind;
  for (const auto& [head, kind] :
       {std::pair{"MERGE_HEAD", Kind::Merge}, std::pair{"CHERRY_PICK_HEAD", Kind::CherryPick},
        std::pair{"REVERT_HEAD", Kind::Revert}}) {
    if (run(folder, {"rev-parse", "-q", "--verify", head})) return kind;
  }
  return std::nullopt;
}

std::optional<InProgress> in_progress(const std::filesystem::path& folder, bool has_upstream) {
  std::optional<InProgress::Kind> kind = in_progress_kind(folder);
  if (!kind) return std::nullopt;
  InProgress found{*kind, {}};
  // If status fails, the kind is still returned, with an empty message.
  if (auto status = run(folder, {"-c", "advice.statusHints=false", "status", "--untracked-files=no",
                                 "--ignore-submodules=all"}))
    found.message = parse_status_sentence(output_text(std::move(*status)), has_upstream);
  return found;
}

std::string_view in_progress_title(InProgress::Kind kind) {
  switch (kind) {
    case InProgress::Kind::Merge:
      return "Merge in progress";
    case InProgress::Kind::CherryPick:
      return "Cherry-pick in progress";
    case InProgress::Kind::Revert:
      return "Revert in progress";
  }
  return "Merge in progress";
}

std::string_view conclude_label(InProgress::Kind kind) {
  switch (kind) {
    case InProgress::Kind::Merge:
      return "Commit merge";
    case InProgress::Kind::CherryPick:
      return "Commit cherry-pick";
    case InProgress::Kind::Revert:
      return "Commit revert";
  }
  return "Commit merge";
}

}  // namespace git
