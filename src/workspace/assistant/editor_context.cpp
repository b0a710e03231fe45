/*
 * Turns the state of an editor, or the page a browser shows, into context for the model's prompt.
 * The editor's path and ordered selection are worked out first, and the full context is built on
 * top of them, adding the buffer text, cursor and diagnostics.
 */
#include "workspace/assistant/editor_context.h"

#include "core/utf8.h"
#include "unicode.h"

namespace workspace::assistant {
namespace {

namespace fs = std::filesystem;

std::string shown_path(const fs::path& file, const fs::path& root) {
  // Compares whole path components, so /a/bc does not count as inside /a/b; a file outside the
  // root keeps its full path.
  auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  bool inside = !root.empty() && r == root.end();
  fs::path rest;
  if (inside) {
    for (; f != file.end(); ++f) rest /= *f;
  }
  return core::to_utf8_lossy((inside ? rest : file).string());
}

}  // namespace

EditorPlace editor_display_path(const editor::Editor& e, const fs::path& root) {
  EditorPlace place;
  place.path = e.path ? shown_path(*e.path, root) : "Untitled";
  if (e.anchor == e.cursor) {
    place.end = e.cursor;
  } else {
    place.selected = true;
    // The anchor lies after the cursor when the selection was made backwards, so the two are put
    // in order.
    place.start = std::min(e.anchor, e.cursor);
    place.end = std::max(e.anchor, e.cursor);
  }
  return place;
}

// Any value other than warning, information or hint reads as an error.
std::string_view severity_word(std::uint8_t severity) {
  if (severity == editor::kSeverityWarning) return "warning";
  if (severity == editor::kSeverityInformation) return "info";
  if (severity == editor::kSeverityHint) return "";
  return "error";
}

ai::prompts::EditorContext editor_context(const editor::Editor& e, const fs::path& root) {
  EditorPlace place = editor_display_path(e, root);
  ai::prompts::EditorContext c;
  c.path = place.path;
  if (place.selected) {
    c.selection = ai::prompts::Selection{{place.start.line, place.start.column},
                                         {place.end.line, place.end.column}};
  }
  c.language = e.language ? std::string(e.language->name) : std::string();
  c.text = e.buffer.text();
  c.cursor = {e.cursor.line, e.cursor.column};
  for (const editor::EditorDiagnostic& d : e.diagnostics) {
    if (d.severity == editor::kSeverityHint) continue;
    c.problems.push_back({std::string(severity_word(d.severity)), d.start.line + 1, d.message});
  }
  return c;
}

std::string browser_context(std::string_view url, std::string_view title) {
  std::string_view t = unicode::trim(title);
  std::string page(url);
  // A blank title, or one that only repeats the URL, is left out.
  if (!t.empty() && t != url) page += " (\"" + std::string(t) + "\")";
  return "<context>\nSent from orvane's built-in browser, which is showing " + page +
         ". The request is likely about how that page looks or behaves; find the code in this "
         "project that serves it and change that.\n</context>";
}

}  // namespace workspace::assistant
