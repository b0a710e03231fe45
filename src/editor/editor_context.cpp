/*
 * Gathers what a prompt tells the assistant about one editor. editor_context takes the path and
 * selection from editor_display_path, then adds the language name, the whole text, the cursor and
 * the diagnostics that aren't hints. The editor itself is only read.
 */
#include "editor/editor_context.h"

#include "editor/editor.h"
#include "text/utf8.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

std::string shown_path(const fs::path& file, const fs::path& root) {
  // Compares whole path components, not characters, so with the root /a/b the file /a/bc/x stays
  // outside and is shown in full, while /a/b/c/x becomes c/x.
  auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  bool inside = !root.empty() && r == root.end();
  fs::path rest;
  if (inside) {
    for (; f != file.end(); ++f) rest /= *f;
  }
  return text::to_utf8_lossy((inside ? rest : file).string());
}

}  // namespace

EditorPlace editor_display_path(const Editor& e, const fs::path& root) {
  EditorPlace place;
  place.path = e.path ? shown_path(*e.path, root) : "Untitled";
  if (e.anchor == e.cursor) {
    place.end = e.cursor;
  } else {
    place.selected = true;
    place.start = std::min(e.anchor, e.cursor);
    place.end = std::max(e.anchor, e.cursor);
  }
  return place;
}

std::string_view severity_word(std::uint8_t severity) {
  if (severity == kSeverityWarning) return "warning";
  if (severity == kSeverityInformation) return "info";
  if (severity == kSeverityHint) return "";
  // Any value other than the three above counts as an error.
  return "error";
}

ai::prompts::EditorContext editor_context(const Editor& e, const fs::path& root) {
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
  for (const EditorDiagnostic& d : e.diagnostics) {
    if (d.severity == kSeverityHint) continue;
    c.problems.push_back({std::string(severity_word(d.severity)), d.start.line + 1, d.message});
  }
  return c;
}

}  // namespace editor
