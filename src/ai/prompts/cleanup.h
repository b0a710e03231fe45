// Cleaning model replies: removing the Markdown code fence around code or text taken
// straight from a reply (also while the reply still grows), and reading the AI review's
// JSON list of findings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/json.h"
#include "core/result.h"

namespace ai::prompts {

// What a review finding is about.
enum class ReviewCategory { Security, Performance, Correctness, Maintainability };

// How much a finding matters; also the sort order.
enum class ReviewSeverity { High, Medium, Low };

// One finding of the AI review of uncommitted changes.
struct ReviewFinding {
  std::string title;
  ReviewCategory category = ReviewCategory::Maintainability;
  ReviewSeverity severity = ReviewSeverity::Low;
  // The path as the model wrote it; may be empty.
  std::string file;
  // Never 0.
  std::optional<uint64_t> line;
  std::string detail;
  bool operator==(const ReviewFinding&) const = default;
};

// Removes a code fence around the reply. With `streaming`, a fence that has only partly
// arrived is hidden too.
std::string strip_code_fence(std::string_view reply, bool streaming);

// The findings of a review reply, High first (stable), or a sentence for the user.
Result<std::vector<ReviewFinding>> parse_findings(std::string_view reply);

// One finding; none without a title.
std::optional<ReviewFinding> parse_finding(const Json& value);

}  // namespace ai::prompts
