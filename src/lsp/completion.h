// Completion items and text edits as servers send them, read into plain records: a
// bare array or a list object, a text edit or an insert/replace edit, documentation as
// a string or markup content. Whatever can't be read is dropped item by item.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lsp/json.h"
#include "lsp/position.h"

namespace lsp {

// One replacement in a document.
struct TextEdit {
  Range range;
  std::string new_text;
  bool operator==(const TextEdit&) const = default;

  // The range is "range", else the "insert" range of an insert/replace edit; "newText"
  // must be a string.
  static std::optional<TextEdit> read(const Json& value);
};

// Every readable edit of an array, in order; empty for anything else.
std::vector<TextEdit> read_text_edits(const Json& value);

// The protocol's completion item kinds, 1 to 25.
enum class CompletionKind : uint8_t {
  Text = 1,
  Method,
  Function,
  Constructor,
  Field,
  Variable,
  Class,
  Interface,
  Module,
  Property,
  Unit,
  Value,
  Enum,
  Keyword,
  Snippet,
  Color,
  File,
  Reference,
  Folder,
  EnumMember,
  Constant,
  Struct,
  Event,
  Operator,
  TypeParameter,
};

// One completion candidate as the client holds it.
struct CompletionItem {
  std::string label;
  std::optional<std::string> label_detail;
  std::optional<std::string> detail;
  std::optional<std::string> documentation;
  std::optional<CompletionKind> kind;
  std::string sort_text;
  std::string filter_text;
  std::string insert_text;
  bool is_snippet = false;
  std::optional<TextEdit> text_edit;
  std::vector<TextEdit> additional_edits;
  bool preselect = false;
  bool deprecated = false;
  Json raw;  // the item as received, sent back unchanged to resolve it
  bool operator==(const CompletionItem&) const = default;

  // None when the value is not an object or its "label" is not a string.
  static std::optional<CompletionItem> read(const Json& value);
};

// The answer to one completion request.
struct CompletionList {
  std::vector<CompletionItem> items;
  bool is_incomplete = false;
};

// Reads a completion reply: a list object, a bare array, or anything else as no items.
Result<CompletionList> read_completion_list(const ReplyResult& reply);

// Reads a "completionItem/resolve" reply; "Unexpected resolve reply" when it is not an
// item.
Result<CompletionItem> read_resolve_reply(const ReplyResult& reply);

}  // namespace lsp
