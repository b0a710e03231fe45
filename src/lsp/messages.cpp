/*
 * Builds the JSON-RPC messages the client sends as Json values. One group of functions makes the
 * envelope (version, id, method, and params, result or error), the other makes the params that go
 * inside it. server.cpp joins the two and hands the result to the transport, so nothing here sends
 * or keeps state between calls. The two pointer functions at the middle depend on the nesting the
 * builders produce and have to change with it.
 */
#include "lsp/messages.h"

#include "lsp/capabilities.h"
#include "lsp/uri.h"
#include "platform/paths.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace lsp {
namespace {

// The conversion is lossy, so a name that isn't valid text still gives a string. The path "/" has
// no last component and gives an empty name.
std::string folder_name(const std::filesystem::path& root) {
  return text::to_utf8_lossy(root.filename().native());
}

}  // namespace

Json request_message(int64_t id, std::string_view method, Json params) {
  Json m = Json::object();
  m["jsonrpc"] = "2.0";
  m["id"] = id;
  m["method"] = method;
  m["params"] = std::move(params);
  return m;
}

Json notification_message(std::string_view method, Json params) {
  Json m = Json::object();
  m["jsonrpc"] = "2.0";
  m["method"] = method;
  m["params"] = std::move(params);
  return m;
}

// The id is a Json value because JSON-RPC lets the server choose a number or a string, and it has
// to come back unchanged for the server to match the answer.
Json reply_message(const Json& id, Json result) {
  Json m = Json::object();
  m["jsonrpc"] = "2.0";
  m["id"] = id;
  m["result"] = std::move(result);
  return m;
}

Json unsupported_reply_message(const Json& id, std::string_view method) {
  Json error = Json::object();
  // The JSON-RPC code for "method not found".
  error["code"] = -32601;
  error["message"] = std::string(method) + " isn't supported";
  Json m = Json::object();
  m["jsonrpc"] = "2.0";
  m["id"] = id;
  m["error"] = std::move(error);
  return m;
}

// The LanguageServer destructor writes this directly and waits for no answer, so its id never
// enters the table of pending requests.
Json shutdown_message() {
  Json m = Json::object();
  m["jsonrpc"] = "2.0";
  m["id"] = 0;
  m["method"] = "shutdown";
  return m;
}

Json exit_message() {
  Json m = Json::object();
  m["jsonrpc"] = "2.0";
  m["method"] = "exit";
  return m;
}

Json workspace_folders(const std::filesystem::path& root) {
  Json folder = Json::object();
  folder["uri"] = path_to_uri(root);
  folder["name"] = folder_name(root);
  // Json::array keeps the result a list even though it holds a single folder.
  return Json::array({folder});
}

Json initialize_params(const std::filesystem::path& root, int64_t process_id,
                       const Json& initialization_options) {
  Json p = Json::object();
  p["processId"] = process_id;
  p["clientInfo"] = {{"name", "orvane"}};
  // The same root goes out as a URI, as a plain path and as a workspace folder, since the protocol
  // kept the first two for servers that don't read the folders.
  p["rootUri"] = path_to_uri(root);
  p["rootPath"] = platform::to_slash(root);
  p["workspaceFolders"] = workspace_folders(root);
  p["capabilities"] = client_capabilities();
  // Null options leave the key out altogether instead of sending an explicit null.
  if (!initialization_options.is_null()) p["initializationOptions"] = initialization_options;
  return p;
}

Json text_document_identifier(const std::filesystem::path& path) {
  Json id = Json::object();
  id["uri"] = path_to_uri(path);
  return id;
}

Json did_open_params(const std::filesystem::path& path, std::string_view language_id,
                     int64_t version, std::string text) {
  Json document = Json::object();
  document["uri"] = path_to_uri(path);
  document["languageId"] = language_id;
  document["version"] = version;
  document["text"] = std::move(text);
  Json p = Json::object();
  p["textDocument"] = std::move(document);
  return p;
}

Json did_change_params(const std::filesystem::path& path, int64_t version, std::string text) {
  Json document = Json::object();
  document["uri"] = path_to_uri(path);
  document["version"] = version;
  // The change has no "range", which the protocol reads as a replacement of the whole document.
  Json change = Json::object();
  change["text"] = std::move(text);
  // Not Json::array({…}): an initializer list would copy the text.
  Json changes = Json::array();
  changes.push_back(std::move(change));
  Json p = Json::object();
  p["textDocument"] = std::move(document);
  p["contentChanges"] = std::move(changes);
  return p;
}

// Follows the nesting of did_open_params once notification_message has put it under "params".
// LanguageServer::did_open passes an empty text and uses this pointer to say where the buffer's
// text belongs.
Json::json_pointer did_open_text_at() {
  return Json::json_pointer("/params/textDocument/text");
}

// Index 0 is right because did_change_params writes exactly one change.
Json::json_pointer did_change_text_at() {
  return Json::json_pointer("/params/contentChanges/0/text");
}

Json document_params(const std::filesystem::path& path) {
  Json p = Json::object();
  p["textDocument"] = text_document_identifier(path);
  return p;
}

Json position_params(const std::filesystem::path& path, uint32_t line, Utf16Column character,
                     const Json& extra) {
  Json p = document_params(path);
  p["position"] = position_json(line, character);
  if (extra.is_object()) {
    // Entries of `extra` are assigned last, so one named "textDocument" or "position" would
    // replace the value set above. The default null is no object and adds nothing.
    for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = *it;
  }
  return p;
}

Json completion_params(const std::filesystem::path& path, uint32_t line, Utf16Column character,
                       std::optional<char32_t> trigger) {
  Json context = Json::object();
  if (trigger) {
    // This string hides the column parameter of the same name inside the block; the column is used
    // again in the return below.
    std::string character;
    text::append_utf8(character, *trigger);
    context["triggerKind"] = 2;
    context["triggerCharacter"] = character;
  } else {
    // Kind 1 is the protocol's value for completion that was invoked, by hand or by typing a word,
    // with no trigger character.
    context["triggerKind"] = 1;
  }
  Json extra = Json::object();
  extra["context"] = std::move(context);
  return position_params(path, line, character, extra);
}

Json formatting_params(const std::filesystem::path& path, uint64_t tab_size, bool insert_spaces) {
  Json options = Json::object();
  options["tabSize"] = tab_size;
  options["insertSpaces"] = insert_spaces;
  options["trimTrailingWhitespace"] = true;
  options["insertFinalNewline"] = true;
  options["trimFinalNewlines"] = true;
  Json p = document_params(path);
  p["options"] = std::move(options);
  return p;
}

}  // namespace lsp
