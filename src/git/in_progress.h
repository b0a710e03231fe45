// A merge, cherry-pick or revert that git stopped half way (on a conflict, or with
// --no-commit): the next commit concludes it, so the git panel must say so before the
// user commits anything else. Read from git's own references and its status sentence.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace git {

struct InProgress {
  enum class Kind : uint8_t { Merge, CherryPick, Revert };
  Kind kind = Kind::Merge;
  // What git's status says of it ("All conflicts fixed but you are still merging."),
  // in the user's language; empty when git gave nothing.
  std::string message;
  bool operator==(const InProgress&) const = default;
};

// The kind of operation under way in `folder`'s repository, by git's heads alone; none
// when there is none or git fails.
std::optional<InProgress::Kind> in_progress_kind(const std::filesystem::path& folder);

// The operation under way with git's sentence about it; none when there is none or git
// fails. `has_upstream` says whether the checked-out branch tracks one (its line comes
// first in git's status).
std::optional<InProgress> in_progress(const std::filesystem::path& folder, bool has_upstream);

// The parser behind the reader: the sentence that the long status (without hints) gives about the
// operation: the lines after the branch line, and after the tracking block when there is an
// upstream, up to the next blank line, joined with spaces.
std::string parse_status_sentence(std::string_view status, bool has_upstream);

// "Merge in progress", "Cherry-pick in progress", "Revert in progress".
std::string_view in_progress_title(InProgress::Kind kind);
// The commit button's label while it concludes: "Commit merge", "Commit cherry-pick",
// "Commit revert".
std::string_view conclude_label(InProgress::Kind kind);

}  // namespace git
