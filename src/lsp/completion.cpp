/*
 * Turns the JSON of completion and resolve replies into typed items. `read_completion_list` and
 * `read_resolve_reply` pass a failed reply's error on and hand each item to
 * `CompletionItem::read`, which in turn uses the small readers for edits, kind, documentation and
 * tags. Readers return an empty optional for input they can't use, and the caller decides whether
 * that drops the whole item or just leaves one field unset. Only the label is required of an item.
 */
#include "lsp/completion.h"

#include "text/unicode.h"

namespace lsp {
namespace {

std::optional<std::string> non_empty_string(const Json& value) {
  auto s = string_of(value);
  if (!s || s->empty()) return std::nullopt;
  return s;
}

// Takes both forms the protocol allows, a bare string or an object with the text in "value"; the
// object's markup kind is not kept. Text that is blank after trimming counts as none.
std::optional<std::string> read_documentation(const Json& value) {
  auto text = value.is_string() ? string_of(value) : string_of(member(value, "value"));
  if (!text) return std::nullopt;
  std::string_view trimmed = text::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<CompletionKind> read_kind(const Json& value) {
  auto n = unsigned_of(value);
  // The check has to come before the cast: a kind such as 26 becomes no kind instead of an enum
  // value without a name.
  if (!n || *n < 1 || *n > 25) return std::nullopt;
  return static_cast<CompletionKind>(*n);
}

bool tagged_deprecated(const Json& tags) {
  if (!tags.is_array()) return false;
  for (const Json& tag : tags)
    if (signed_of(tag) == 1) return true;
  return false;
}

}  // namespace

std::optional<TextEdit> TextEdit::read(const Json& value) {
  // An edit with separate insert and replace ranges has no "range"; its "insert" range is used and
  // "replace" is ignored.
  const Json& range_source =
      member(value, "range").is_object() ? member(value, "range") : member(value, "insert");
  auto range = read_range(range_source);
  if (!range) return std::nullopt;
  auto new_text = string_of(member(value, "newText"));
  if (!new_text) return std::nullopt;
  return TextEdit{*range, std::move(*new_text)};
}

// A malformed element is skipped and the others keep their order; anything but an array gives no
// edits.
std::vector<TextEdit> read_text_edits(const Json& value) {
  std::vector<TextEdit> edits;
  if (!value.is_array()) return edits;
  for (const Json& element : value)
    if (auto edit = TextEdit::read(element)) edits.push_back(std::move(*edit));
  return edits;
}

std::optional<CompletionItem> CompletionItem::read(const Json& value) {
  auto label = string_of(member(value, "label"));
  if (!label) return std::nullopt;
  CompletionItem item;
  item.label = std::move(*label);
  item.text_edit = TextEdit::read(member(value, "textEdit"));
  const Json& label_details = member(value, "labelDetails");
  item.label_detail = non_empty_string(member(label_details, "detail"));
  item.detail = non_empty_string(member(value, "detail"));
  // The description stands in only when "detail" is missing or empty.
  if (!item.detail) item.detail = non_empty_string(member(label_details, "description"));
  item.documentation = read_documentation(member(value, "documentation"));
  item.kind = read_kind(member(value, "kind"));
  // The label must already be set here, as it is the fallback for both sorting and filtering.
  item.sort_text = string_of(member(value, "sortText")).value_or(item.label);
  item.filter_text = string_of(member(value, "filterText")).value_or(item.label);
  if (auto insert = string_of(member(value, "insertText"))) {
    item.insert_text = std::move(*insert);
  } else {
    // Without "insertText", the edit's text comes first and the label last: label "foo()" with an
    // edit to "foo" gives "foo".
    item.insert_text = item.text_edit ? item.text_edit->new_text : item.label;
  }
  item.is_snippet = signed_of(member(value, "insertTextFormat")) == 2;
  item.additional_edits = read_text_edits(member(value, "additionalTextEdits"));
  const Json& preselect = member(value, "preselect");
  item.preselect = preselect.is_boolean() && preselect.get<bool>();
  const Json& deprecated = member(value, "deprecated");
  // Either the older boolean or tag 1 in "tags" is enough.
  item.deprecated = (deprecated.is_boolean() && deprecated.get<bool>()) ||
                    tagged_deprecated(member(value, "tags"));
  // Keeps the whole JSON, including members not read above.
  item.raw = value;
  return item;
}

Result<CompletionList> read_completion_list(const ReplyResult& reply) {
  if (!reply) return reply.error();
  const Json& result = *reply;
  CompletionList list;
  // Points into the reply, so the array is not copied; it stays null when the result has no list,
  // as with a null result, which gives an empty, complete list and no error.
  const Json* items = nullptr;
  if (result.is_object()) {
    if (member(result, "items").is_array()) items = &member(result, "items");
    const Json& incomplete = member(result, "isIncomplete");
    list.is_incomplete = incomplete.is_boolean() && incomplete.get<bool>();
  } else if (result.is_array()) {
    items = &result;
  }
  if (items) {
    // Room for the most there can be; items without a label are left out, so the list may end up
    // shorter.
    list.items.reserve(items->size());
    for (const Json& element : *items)
      if (auto item = CompletionItem::read(element)) list.items.push_back(std::move(*item));
  }
  return list;
}

Result<CompletionItem> read_resolve_reply(const ReplyResult& reply) {
  if (!reply) return reply.error();
  auto item = CompletionItem::read(*reply);
  // Unlike in a list, an unreadable item is an error here, as there is nothing else to return.
  if (!item) return err("Unexpected resolve reply");
  return std::move(*item);
}

}  // namespace lsp
