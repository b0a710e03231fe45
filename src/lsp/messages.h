// The JSON-RPC messages the client writes, with their keys in the order the protocol
// code fixes: requests, notifications, replies to server requests, and the params of
// every request and notification the client sends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lsp/json.h"
#include "lsp/position.h"

namespace lsp {

// {"jsonrpc", "id", "method", "params"}.
Json request_message(int64_t id, std::string_view method, Json params);
// {"jsonrpc", "method", "params"}.
Json notification_message(std::string_view method, Json params);
// {"jsonrpc", "id", "result"}: the answer to a server's request, the id copied as sent.
Json reply_message(const Json& id, Json result);
// The error answer -32601 "{method} isn't supported".
Json unsupported_reply_message(const Json& id, std::string_view method);
// "shutdown" with id 0 and "exit", neither with params.
Json shutdown_message();
Json exit_message();

// The initialize params: processId, clientInfo, rootUri, rootPath, workspaceFolders,
// the client capabilities and, unless null, the initialization options.
Json initialize_params(const std::filesystem::path& root, int64_t process_id,
                       const Json& initialization_options = Json());

// The workspace folders answer: one folder, the root, named after its last component.
Json workspace_folders(const std::filesystem::path& root);

// {"uri": the document's URI}.
Json text_document_identifier(const std::filesystem::path& path);

// The text is moved into the message: it is the document's whole text.
Json did_open_params(const std::filesystem::path& path, std::string_view language_id,
                     int64_t version, std::string text);
Json did_change_params(const std::filesystem::path& path, int64_t version, std::string text);
// Where the whole text sits in a didOpen and in a didChange notification message.
Json::json_pointer did_open_text_at();
Json::json_pointer did_change_text_at();
// The params of didSave and didClose: the document's URI only.
Json document_params(const std::filesystem::path& path);

// {"textDocument", "position"}, then the entries of `extra` in their order.
Json position_params(const std::filesystem::path& path, uint32_t line, Utf16Column character,
                     const Json& extra = Json());

// The completion params; a trigger character makes the context "triggerKind" 2.
Json completion_params(const std::filesystem::path& path, uint32_t line, Utf16Column character,
                       std::optional<char32_t> trigger);

// The formatting params: trailing white space trimmed, one final newline.
Json formatting_params(const std::filesystem::path& path, uint64_t tab_size, bool insert_spaces);

}  // namespace lsp
