/*
 * Turns the raw replies to navigation, rename, formatting and hover requests into the program's
 * own types. Each reader first passes on a failed reply as its error, then picks out the parts it
 * understands and skips the rest. The readers touch no server state, which lets server.cpp run
 * them on the background pool.
 */
#include "lsp/navigation.h"

#include "lsp/uri.h"
#include "text/unicode.h"

namespace lsp {
namespace {

// Merges by the decoded path rather than by the URI text, so two spellings of one file's URI share
// an entry. A URI that gives no path drops its edits.
void add_file_edits(WorkspaceEdit& edit, const std::string& uri, const Json& edits) {
  auto path = uri_to_path(uri);
  if (!path) return;
  std::vector<TextEdit> read = read_text_edits(edits);
  for (FileEdits& file : edit.files) {
    if (file.path == *path) {
      // A file named twice keeps its edits in arrival order: the later group goes after the
      // earlier one.
      file.edits.insert(file.edits.end(), read.begin(), read.end());
      return;
    }
  }
  edit.files.push_back(FileEdits{std::move(*path), std::move(read)});
}

}  // namespace

// The presence of a "targetUri" string decides that the value is a link; otherwise it is read as a
// plain location. A missing path or range gives none, so read_locations skips that element and
// keeps the others.
std::optional<Location> Location::read(const Json& value) {
  std::optional<std::string> uri = string_of(member(value, "targetUri"));
  // Points at the chosen range inside `value` to avoid a copy, so it is only good while `value`
  // lives.
  const Json* range_source;
  if (uri) {
    const Json& selection = member(value, "targetSelectionRange");
    range_source = selection.is_object() ? &selection : &member(value, "targetRange");
  } else {
    uri = string_of(member(value, "uri"));
    if (!uri) return std::nullopt;
    range_source = &member(value, "range");
  }
  auto path = uri_to_path(*uri);
  if (!path) return std::nullopt;
  auto range = read_range(*range_source);
  if (!range) return std::nullopt;
  return Location{std::move(*path), *range};
}

Result<std::vector<Location>> read_locations(const ReplyResult& reply) {
  if (!reply) return reply.error();
  std::vector<Location> locations;
  const Json& result = *reply;
  if (result.is_array()) {
    for (const Json& element : result)
      if (auto location = Location::read(element)) locations.push_back(std::move(*location));
  } else if (result.is_object()) {
    if (auto location = Location::read(result)) locations.push_back(std::move(*location));
  }
  return locations;
}

Result<WorkspaceEdit> read_workspace_edit(const ReplyResult& reply) {
  if (!reply) return reply.error();
  WorkspaceEdit edit;
  const Json& document_changes = member(*reply, "documentChanges");
  const Json& changes = member(*reply, "changes");
  if (document_changes.is_array()) {
    // A change without a document URI under "textDocument", such as a file creation, is passed
    // over. Once this array exists, "changes" is not looked at, even if the array is empty.
    for (const Json& change : document_changes) {
      if (auto uri = string_of(member(member(change, "textDocument"), "uri")))
        add_file_edits(edit, *uri, member(change, "edits"));
    }
  } else if (changes.is_object()) {
    // Here the key is the file's URI and the value is its list of edits.
    for (auto it = changes.begin(); it != changes.end(); ++it) add_file_edits(edit, it.key(), *it);
  }
  return edit;
}

Result<std::vector<TextEdit>> read_formatting_reply(const ReplyResult& reply) {
  if (!reply) return reply.error();
  return read_text_edits(*reply);
}

Result<std::optional<std::string>> read_hover_reply(const ReplyResult& reply) {
  if (!reply) return reply.error();
  const Json& contents = member(*reply, "contents");
  std::optional<std::string> text;
  if (contents.is_array()) {
    text.emplace();
    // Counts only pieces that were written, so a skipped one leaves no extra blank line: "a", an
    // unreadable piece and "b" give "a", a blank line and "b".
    bool first = true;
    for (const Json& piece : contents) {
      auto piece_text = markup_text(piece);
      if (!piece_text) continue;
      if (!first) *text += "\n\n";
      *text += *piece_text;
      first = false;
    }
  } else {
    text = markup_text(contents);
  }
  if (!text) return std::optional<std::string>();
  std::string_view trimmed = text::trim(*text);
  if (trimmed.empty()) return std::optional<std::string>();
  // `trimmed` is a view into the local text, so it has to be copied before the function returns.
  return std::optional<std::string>(std::string(trimmed));
}

std::optional<std::string> markup_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Markup content carries no "language", so its value is returned as it is. With language "cpp"
  // and value "int x", the value ends up between fence lines, the first of them tagged cpp.
  auto text = string_of(member(value, "value"));
  if (!text) return std::nullopt;
  if (auto language = string_of(member(value, "language")))
    return "```" + *language + "\n" + *text + "\n```";
  return text;
}

}  // namespace lsp
