/*
 * Turns a list of collected diagnostics into the plain text an agent reads. The list is taken by
 * value because it is filtered and sorted in place: hints go first, then the rest is ordered by
 * severity, path and position, which brings repeats next to each other. One pass then skips
 * repeats, formats entries up to the limit and goes on counting, so that the closing line can say
 * how many were left out.
 */
#include "workspace/agent_host/diagnostics.h"

#include <algorithm>

#include "ai/tools/project_paths.h"
#include "text/unicode.h"

namespace workspace::agent_host {
namespace {

// Hints would also read as "error" here, but diagnostics_text removes them before an entry is
// formatted.
std::string_view severity_word(lsp::DiagnosticSeverity s) {
  switch (s) {
    case lsp::DiagnosticSeverity::Warning:
      return "warning";
    case lsp::DiagnosticSeverity::Information:
      return "info";
    default:
      return "error";
  }
}

// Brings its own leading space, so a diagnostic with neither source nor code leaves no gap before
// the colon.
std::string tag(const lsp::Diagnostic& d) {
  if (d.source && d.code) return " [" + *d.source + " " + *d.code + "]";
  if (d.source) return " [" + *d.source + "]";
  if (d.code) return " [" + *d.code + "]";
  return "";
}

// Trailing white space goes first, or a final line feed would leave an empty indented line.
// "a\nb\n" becomes "a", then "b" four spaces in.
std::string indented(std::string_view message) {
  std::string out;
  for (char c : text::trim_end(message)) {
    out += c;
    if (c == '\n') out += "    ";
  }
  return out;
}

std::string entry(const std::filesystem::path& root, const DocumentDiagnostic& dd) {
  const lsp::Diagnostic& d = dd.diagnostic;
  std::string out = ai::tools::display_path(root, dd.path) + ":" +
                    std::to_string(d.range.start.line + 1) + ":" +
                    std::to_string(d.range.start.character.value + 1) + ": " +
                    std::string(severity_word(d.severity)) + tag(d) + ": " + indented(d.message);
  for (const lsp::RelatedInformation& note : d.related) {
    // Widened to 64 bits before 1 is added, so the highest line of a narrower type can't wrap to
    // 0. A note without a path gives only its line.
    std::string place = note.path ? ai::tools::display_path(root, *note.path) + ":" +
                                        std::to_string(uint64_t{note.line} + 1)
                                  : "line " + std::to_string(uint64_t{note.line} + 1);
    out += "\n    note (" + place + "): " + note.message;
  }
  return out;
}

// Paths compared component by component.
bool path_less(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Keeps a folder's files together: "a/z" sorts before "a.c" because "a" is less than "a.c",
  // while plain byte order would put '.' before '/'.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

std::string diagnostics_text(const std::filesystem::path& root,
                             const std::optional<std::filesystem::path>& file,
                             std::vector<DocumentDiagnostic> collected) {
  std::erase_if(collected, [](const DocumentDiagnostic& d) {
    return d.diagnostic.severity == lsp::DiagnosticSeverity::Hint;
  });
  if (collected.empty()) {
    // An empty answer about one file carries a caution, since silence may only mean that no server
    // checked it.
    return file ? "No problems reported for that file. Some language servers only check files "
                  "that are open, so if it isn't, run the project's build or linter with "
                  "run_command to be sure."
                : "No problems reported.";
  }
  std::stable_sort(collected.begin(), collected.end(),
                   [](const DocumentDiagnostic& a, const DocumentDiagnostic& b) {
                     const auto& x = a.diagnostic;
                     const auto& y = b.diagnostic;
                     // Severity outranks path, so one file's problems may be spread over the text.
                     // Full ties keep the order in which they were collected.
                     if (x.severity != y.severity) return x.severity < y.severity;
                     if (path_less(a.path, b.path)) return true;
                     if (path_less(b.path, a.path)) return false;
                     return x.range.start < y.range.start;
                   });
  // A problem equal in every field to the one before it (reported by two servers, or
  // twice by one) is listed once; one that differs in severity, source or anything else
  // is a problem of its own.
  std::vector<std::string> entries;
  size_t kept = 0;
  const DocumentDiagnostic* previous = nullptr;
  for (const DocumentDiagnostic& dd : collected) {
    const bool copy = previous && previous->diagnostic == dd.diagnostic &&
                      previous->path.lexically_normal() == dd.path.lexically_normal();
    previous = &dd;
    if (copy) continue;
    // Counts past the limit without formatting: 153 distinct problems give 150 entries and "3
    // more" below.
    if (kept++ < kDiagnosticEntries) entries.push_back(entry(root, dd));
  }
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i) out += '\n';
    out += entries[i];
  }
  if (kept > kDiagnosticEntries) {
    out += "\n\u2026and " + std::to_string(kept - kDiagnosticEntries) +
           " more. Ask about one file at a time to see them.";
  }
  return out;
}

}  // namespace workspace::agent_host
