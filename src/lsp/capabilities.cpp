/*
 * Builds the JSON object that announces the client's features and turns a server's initialize
 * result into plain flags. The announcing side is put together from nested helpers, completion
 * inside text document inside the whole, and depends on no input. The reading side walks the reply
 * through `member` and checks types before taking values, so a server that leaves a feature out
 * gets a false flag rather than an error. What is announced here has to match what the reply
 * readers can parse.
 */
#include "lsp/capabilities.h"

#include "lsp/text.h"

namespace lsp {
namespace {

// A boolean gives its value, null or missing gives false, options objects give true.
bool provider_flag(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  // An empty options object counts as support too: {} and {"workDoneProgress": true} both give
  // true.
  return !value.is_null();
}

Json completion_capabilities() {
  Json item = Json::object();
  item["snippetSupport"] = true;
  // The elements are plain strings, not key and value pairs, so this list becomes a JSON array and
  // not an object.
  item["documentationFormat"] = {"markdown", "plaintext"};
  item["deprecatedSupport"] = true;
  item["tagSupport"] = {{"valueSet", {1}}};
  // Lets servers send edits with "insert" and "replace" ranges in place of "range";
  // `TextEdit::read` takes the "insert" one.
  item["insertReplaceSupport"] = true;
  item["labelDetailsSupport"] = true;
  item["resolveSupport"] = {{"properties", {"documentation", "detail", "additionalTextEdits"}}};
  Json kinds = Json::array();
  // The same 1 to 25 that `read_kind` accepts; widen both together, or the newly announced kinds
  // are dropped on reading.
  for (int kind = 1; kind <= 25; ++kind) kinds.push_back(kind);
  Json completion = Json::object();
  completion["contextSupport"] = true;
  completion["completionItem"] = std::move(item);
  completion["completionItemKind"] = {{"valueSet", std::move(kinds)}};
  return completion;
}

Json text_document_capabilities() {
  Json text_document = Json::object();
  text_document["synchronization"] = {{"didSave", true}};
  text_document["completion"] = completion_capabilities();
  text_document["hover"] = {{"contentFormat", {"markdown", "plaintext"}}};
  text_document["definition"] = {{"linkSupport", true}};
  text_document["references"] = Json::object();
  text_document["rename"] = {{"prepareSupport", false}};
  text_document["formatting"] = {{"dynamicRegistration", false}};
  Json publish = Json::object();
  publish["versionSupport"] = true;
  publish["tagSupport"] = {{"valueSet", {1, 2}}};
  publish["relatedInformation"] = true;
  text_document["publishDiagnostics"] = std::move(publish);
  return text_document;
}

}  // namespace

Json client_capabilities() {
  Json caps = Json::object();
  caps["general"] = {{"positionEncodings", {"utf-16"}}};
  caps["window"] = {{"workDoneProgress", true}};
  Json workspace = Json::object();
  workspace["configuration"] = true;
  workspace["workspaceFolders"] = true;
  // Servers read the files no editor has open from the disk: they register what they
  // want to hear of when the program rewrites one of those.
  workspace["didChangeWatchedFiles"] = {{"dynamicRegistration", true},
                                        {"relativePatternSupport", true}};
  caps["workspace"] = std::move(workspace);
  caps["experimental"] = {{"serverStatusNotification", true}};
  caps["textDocument"] = text_document_capabilities();
  return caps;
}

ServerCapabilities ServerCapabilities::read(const Json& initialize_result) {
  const Json& caps = member(initialize_result, "capabilities");
  const Json& completion = member(caps, "completionProvider");
  ServerCapabilities result;
  const Json& triggers = member(completion, "triggerCharacters");
  if (triggers.is_array()) {
    for (const Json& trigger : triggers) {
      if (!trigger.is_string()) continue;
      // Only the first character of each trigger is kept, so "::" is stored as ':'. Duplicates
      // stay.
      if (auto c = first_char(trigger.get_ref<const std::string&>()))
        result.trigger_characters.push_back(*c);
    }
  }
  const Json& resolve = member(completion, "resolveProvider");
  // Stricter than `provider_flag`: only a literal true turns it on, and an options object reads as
  // false.
  result.resolve = resolve.is_boolean() && resolve.get<bool>();
  result.hover = provider_flag(member(caps, "hoverProvider"));
  result.formatting = provider_flag(member(caps, "documentFormattingProvider"));
  result.definition = provider_flag(member(caps, "definitionProvider"));
  result.references = provider_flag(member(caps, "referencesProvider"));
  result.rename = provider_flag(member(caps, "renameProvider"));
  return result;
}

}  // namespace lsp
