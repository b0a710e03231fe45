// Readers of the replies to go-to-definition, find-references, rename and hover: places
// in files, the edits of a rename grouped by file, and hover contents as one markdown
// text. A reply of an unexpected shape reads as an empty result, never as an error.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lsp/completion.h"
#include "lsp/json.h"
#include "lsp/position.h"

namespace lsp {

// A span in a file.
struct Location {
  std::filesystem::path path;
  Range range;
  bool operator==(const Location&) const = default;

  // A location, or a location link (its targetSelectionRange, else targetRange).
  static std::optional<Location> read(const Json& value);
};

// The edits of one file.
struct FileEdits {
  std::filesystem::path path;
  std::vector<TextEdit> edits;  // in the order the server sent them
  bool operator==(const FileEdits&) const = default;
};

// The edits of a rename, one entry per file, in the order the files first appear.
struct WorkspaceEdit {
  std::vector<FileEdits> files;
};

// An array of locations, one location, or anything else as none.
Result<std::vector<Location>> read_locations(const ReplyResult& reply);

// "documentChanges" when it is an array (text document edits only), else "changes".
Result<WorkspaceEdit> read_workspace_edit(const ReplyResult& reply);

// A formatting reply: its readable edits, in order; null or any other value gives none.
Result<std::vector<TextEdit>> read_formatting_reply(const ReplyResult& reply);

// The "contents" of a hover reply as one trimmed text; none when there is nothing to
// show.
Result<std::optional<std::string>> read_hover_reply(const ReplyResult& reply);

// One piece of hover content: a string, markup content, or a marked string with a
// language (written as a fenced code block).
std::optional<std::string> markup_text(const Json& value);

}  // namespace lsp
