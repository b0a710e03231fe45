// The AI review of a project's uncommitted changes: the compact digest of the diff that
// the model reads (line numbers, files that may hold secrets withheld, capped near
// 80,000 bytes), the two prompt messages, the problems text sent with them, and the
// request the review sends. The run itself and its state are the root view's
// (workspace/bottom_panel/review_view.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client/messages.h"
#include "ai/client/stream.h"
#include "ai/config.h"
#include "git/review_diff.h"

namespace workspace::bottom_panel {

// The digest stops taking rows once it is longer than this.
inline constexpr size_t kDigestLimit = 80000;
// Diagnostics sent with the review.
inline constexpr size_t kReviewProblemLines = 60;

inline constexpr std::string_view kNotRepositoryMessage =
    "This folder isn't a git repository, so there are no changes to review.";
inline constexpr std::string_view kNoChangesMessage = "There are no uncommitted changes to review.";
inline constexpr std::string_view kClosedEarlyMessage = "The connection closed unexpectedly.";

extern const std::string_view kReviewSystemPrompt;

// The diff as the model reads it; `truncated` when the cap cut it.
struct ReviewDigest {
  std::string text;
  bool truncated = false;
};

ReviewDigest review_digest(const std::vector<git::FileDiff>& files);

// The first `kReviewProblemLines` of `lines` joined by "\n".
std::string review_problems_text(const std::vector<std::string>& lines);

// System prompt, then the user text with the project's name, the digest and, when there
// are any, the language server's problems.
std::vector<ai::client::Message> review_messages(std::string_view project, std::string_view digest,
                                                 std::string_view problems);

// The streamed request: the provider's chat model, low temperature, no tools.
ai::client::ChatRequest review_request(const ai::AiConfig& config,
                                       std::vector<ai::client::Message> messages);

}  // namespace workspace::bottom_panel
