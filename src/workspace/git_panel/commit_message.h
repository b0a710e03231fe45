// What the AI commit message is written from and how its reply becomes a message: the
// diff of the working changes with the names of new files and the latest subjects, the
// two prompt messages, and the cleaning of the model's reply (code fences and quotes
// go). The job that streams the reply into the commit box is the git panel's
// (workspace/git_panel/root.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client/messages.h"

namespace workspace::git_panel {

// The diff sent with the request is cut to this many bytes.
inline constexpr size_t kCommitDiffLimit = 24000;
// Untracked files named, and recent subjects sent.
inline constexpr size_t kUntrackedNamed = 40;
inline constexpr size_t kRecentSubjects = 12;

inline constexpr std::string_view kCommitSystemMessage =
    "You write git commit messages. Reply with the message only, no quotes or code fences: an "
    "imperative subject line under 72 characters, then, only if the change needs explaining, a "
    "blank line and a short body. Follow the style of the repository's recent subjects.";

// The changes as the model sees them.
struct ChangesContext {
  std::string diff;
  std::vector<std::string> subjects;  // newest first
};

// git's diff of the staged changes (`staged`) or of everything against HEAD, with the
// untracked files named after it when nothing is staged, cut to `limit` bytes; and the
// latest subjects. A failed git command contributes nothing. Blocking.
ChangesContext changes_diff_text(const std::filesystem::path& folder, bool staged, size_t limit);

// The file sections of git's diff output whose file may hold secrets keep their
// "diff --git" line and have the rest replaced by the withheld notice.
std::string withhold_secret_sections(std::string_view diff);

// `text` cut at the last character boundary at or before `limit` with a marker after
// it; a text within the limit is kept whole.
std::string cut_diff(std::string text, size_t limit);

// The system and user messages of the request.
std::vector<ai::client::Message> commit_message_prompt(const ChangesContext& context);

// The reply as a plain message: trimmed, a fence at the very start and the very end
// removed, surrounding double quotes removed.
std::string clean_commit_message(std::string_view reply);

}  // namespace workspace::git_panel
