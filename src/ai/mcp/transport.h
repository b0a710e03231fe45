// The client side of MCP over a server's standard streams: JSON-RPC 2.0, one compact
// JSON object per line. `send` writes one message, `request` sends one request and
// waits for its reply, and `reader_loop` (the server's reader thread) hands replies
// to their requests, answers the few requests a server may send, and marks the server
// stopped when its output ends.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "ai/mcp/server.h"
#include "core/result.h"

namespace ai::mcp {

// The time limits of the requests the client sends.
inline constexpr std::chrono::milliseconds kHandshakeLimit = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds kCallLimit = std::chrono::seconds(300);

// Writes `message` as one line. A write that cannot finish within `limit` (a server
// that stopped reading) closes the input, since a half-written line would garble
// everything after it.
Result<void> send(McpServer& server, const Json& message,
                  std::chrono::milliseconds limit = kHandshakeLimit);

// Sends the request `method` with `params` and waits at most `limit` for its reply;
// gives the reply's "result" (null when it has none).
Result<Json> request(McpServer& server, std::string_view method, Json params,
                     std::chrono::milliseconds limit);

// The body of a server's reader thread; returns when the server's output ends, a read
// fails, or a line is not UTF-8 or longer than kMaxLineBytes. Closes `stdout_fd`.
void reader_loop(std::string root_uri, std::shared_ptr<PendingTable> pending,
                 std::shared_ptr<ServerInput> input, std::shared_ptr<std::atomic<bool>> alive,
                 int stdout_fd);

// "The {name} server stopped."
std::string stopped_text(std::string_view server_name);

}  // namespace ai::mcp
