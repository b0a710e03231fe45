// What the review's findings show and send: the labels, icons and colours of their
// categories and severities, the file a finding names resolved to a file of the
// project (never one outside it), the location text of a row, and the requests that
// hand one finding or all of them to the AI to fix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/prompts/cleanup.h"
#include "ui/icon.h"

namespace workspace::bottom_panel {

using ReviewCategory = ai::prompts::ReviewCategory;
using ReviewSeverity = ai::prompts::ReviewSeverity;
using ReviewFinding = ai::prompts::ReviewFinding;

std::string_view category_label(ReviewCategory category);
ui::icon::IconName category_icon(ReviewCategory category);
std::string_view severity_label(ReviewSeverity severity);
uint32_t severity_color(ReviewSeverity severity);

// The finding's file under `root`: leading "./" dropped, made absolute against the
// root, ".." applied by the text; kept only when it stays inside the root (links on the
// way included) and names an existing regular file.
std::optional<std::filesystem::path> finding_path(const std::filesystem::path& root,
                                                  std::string_view file);

// "file:line" when both are known, else the file as written (maybe empty).
std::string finding_location(const ReviewFinding& finding);

// "Fix this {category} issue a code review found: {title}. {detail}".
std::string fix_finding_request(const ReviewFinding& finding);
// The request for the assistant when the fix cannot be made inline: names the file.
std::string fix_finding_message(const ReviewFinding& finding);
// "- [{category} · {severity}] {location}: {title} — {detail}".
std::string finding_fix_line(const ReviewFinding& finding);
// One message asking to fix every finding; empty when there are none.
std::string fix_all_message(const std::vector<ReviewFinding>& findings);

}  // namespace workspace::bottom_panel
