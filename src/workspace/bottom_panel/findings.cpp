/*
 * Turns the findings of a review into what the panel shows and what is sent to have them fixed.
 * The labels feed both uses: the message builders put them into their sentences, so rewording a
 * label also changes the requests. The builders stack up, with fix_finding_message wrapping
 * fix_finding_request and fix_all_message joining the lines of finding_fix_line. finding_path
 * stands apart and is the one function here that looks at the disk.
 */
#include "workspace/bottom_panel/findings.h"

#include <system_error>

#include "ai/tools/project_paths.h"
#include "core/ascii.h"
#include "text/unicode.h"
#include "ui/theme.h"

namespace workspace::bottom_panel {

namespace fs = std::filesystem;

// There is no default case, so compilers that check switches can point out a new category. The
// last one breaks out to the final return, which also gives any unlisted value a label.
std::string_view category_label(ReviewCategory category) {
  switch (category) {
    case ReviewCategory::Security:
      return "Security";
    case ReviewCategory::Performance:
      return "Performance";
    case ReviewCategory::Correctness:
      return "Correctness";
    case ReviewCategory::Maintainability:
      break;
  }
  return "Maintainability";
}

ui::icon::IconName category_icon(ReviewCategory category) {
  switch (category) {
    case ReviewCategory::Security:
      return ui::icon::IconName::shield;
    case ReviewCategory::Performance:
      return ui::icon::IconName::zap;
    case ReviewCategory::Correctness:
      return ui::icon::IconName::alert_circle;
    case ReviewCategory::Maintainability:
      break;
  }
  return ui::icon::IconName::wrench;
}

// Built like category_label: Low is also the answer for a value outside the enum.
std::string_view severity_label(ReviewSeverity severity) {
  switch (severity) {
    case ReviewSeverity::High:
      return "High";
    case ReviewSeverity::Medium:
      return "Medium";
    case ReviewSeverity::Low:
      break;
  }
  return "Low";
}

uint32_t severity_color(ReviewSeverity severity) {
  switch (severity) {
    case ReviewSeverity::High:
      return ui::theme::diagnostic_error;
    case ReviewSeverity::Medium:
      return ui::theme::diagnostic_warning;
    case ReviewSeverity::Low:
      break;
  }
  return ui::theme::text_dim;
}

std::optional<fs::path> finding_path(const fs::path& root, std::string_view file) {
  while (file.starts_with("./")) file.remove_prefix(2);
  // Tested after the prefix is stripped, so a name of just "./" counts as blank too.
  if (text::is_blank(file)) return std::nullopt;
  // Normalised before the containment test, so "src/../../x" cannot climb out; the
  // links on the way are followed too, so a link inside cannot lead out either.
  if (!ai::tools::resolve_path(root, file).ok()) return std::nullopt;
  const fs::path candidate(file);
  // An absolute name is used as it is, and a relative one is joined to the root: with root /p,
  // "src/../a.c" becomes /p/a.c.
  const fs::path normal = ai::tools::lexically_normal(
      candidate.is_absolute() ? candidate : ai::tools::lexically_normal(fs::absolute(root)) / file);
  // With the error code passed in, a failed lookup gives false instead of throwing, and the
  // finding simply has no path.
  std::error_code ec;
  if (!fs::is_regular_file(normal, ec)) return std::nullopt;
  return normal;
}

std::string finding_location(const ReviewFinding& finding) {
  // A line number without a file name would point nowhere, so it is dropped here.
  if (finding.line && !finding.file.empty())
    return finding.file + ":" + std::to_string(*finding.line);
  return finding.file;
}

std::string fix_finding_request(const ReviewFinding& finding) {
  // The label is lowered to fit mid-sentence, as in "Fix this security issue a code review found:
  // ".
  return "Fix this " + core::ascii_lower(category_label(finding.category)) +
         " issue a code review found: " + finding.title + ". " + finding.detail;
}

std::string fix_finding_message(const ReviewFinding& finding) {
  // With the file a.c the message ends in "(reported in a.c)", and without a file in "(reported)".
  std::string named = finding.file.empty() ? "" : " in " + finding.file;
  return fix_finding_request(finding) + " (reported" + named + ")";
}

std::string finding_fix_line(const ReviewFinding& finding) {
  const std::string location =
      finding.line ? finding.file + ":" + std::to_string(*finding.line) : finding.file;
  return "- [" + std::string(category_label(finding.category)) + " \u00b7 " +
         std::string(severity_label(finding.severity)) + "] " + location + ": " + finding.title +
         " \u2014 " + finding.detail;
}

std::string fix_all_message(const std::vector<ReviewFinding>& findings) {
  // No findings gives an empty string rather than an introduction with nothing under it.
  if (findings.empty()) return {};
  std::string out =
      "A review of my uncommitted changes found these issues. Fix the ones that are real with "
      "the smallest changes that resolve them; if one is a false alarm or needs a decision from "
      "me, leave it and say why.\n\n";
  for (size_t i = 0; i < findings.size(); ++i) {
    // The newline goes before each line but the first, so the message does not end in one.
    if (i > 0) out += '\n';
    out += finding_fix_line(findings[i]);
  }
  return out;
}

}  // namespace workspace::bottom_panel
