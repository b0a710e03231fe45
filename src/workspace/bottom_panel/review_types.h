// The AI review's state as the bottom panel keeps it: the findings of a reply (their
// category and severity), and where the review of the uncommitted changes stands.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "ai/prompts/cleanup.h"

namespace workspace::bottom_panel {

using ReviewCategory = ai::prompts::ReviewCategory;
using ReviewSeverity = ai::prompts::ReviewSeverity;
using ReviewFinding = ai::prompts::ReviewFinding;

// Where the review of the uncommitted changes stands.
struct ReviewState {
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  // `files`: the files under review, 0 while not known yet.
  struct Running {
    uint32_t files = 0;
    bool operator==(const Running&) const = default;
  };
  // The model's findings on the diff with this fingerprint; `truncated` when the diff
  // had to be cut to fit.
  struct Done {
    std::vector<ReviewFinding> findings;
    uint32_t files = 0;
    uint64_t fingerprint = 0;
    bool truncated = false;
    bool operator==(const Done&) const = default;
  };
  // An error, or a notice such as there being nothing to review.
  struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
  };

  std::variant<Idle, Running, Done, Failed> value;

  bool idle() const { return std::holds_alternative<Idle>(value); }
  const Running* running() const { return std::get_if<Running>(&value); }
  const Done* done() const { return std::get_if<Done>(&value); }
  const Failed* failed() const { return std::get_if<Failed>(&value); }
  bool operator==(const ReviewState&) const = default;
};

}  // namespace workspace::bottom_panel
