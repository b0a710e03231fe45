// The record of one running MCP server and of the tools it offers. The start-up
// creates it; the transport writes through its input and hands replies out through
// its table of waiting requests, both shared with the server's reader thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "gui/channel.h"
#include "platform/process.h"

namespace ai::mcp {

using core::Json;

// The longest line a server may write; a longer one ends the connection.
inline constexpr size_t kMaxLineBytes = size_t{16} << 20;

// One tool of a running server.
struct McpTool {
  std::string server;       // the server's configured name
  std::string name;         // the tool's name on its server, sent with "tools/call"
  std::string model_name;   // the name the model sees and calls
  std::string description;  // trimmed; empty when none was listed
  Json input_schema;        // as listed; null when missing
  bool read_only = false;   // "annotations"."readOnlyHint" is true (the server's claim)
};

// The write end of a server's standard input; one writer at a time.
struct ServerInput {
  explicit ServerInput(int fd);
  ~ServerInput();
  ServerInput(const ServerInput&) = delete;
  ServerInput& operator=(const ServerInput&) = delete;

  std::mutex mutex;
  int fd = -1;  // -1 once closed
};

// Requests waiting for their reply, by id; each holds the sending end of its reply channel.
struct PendingTable {
  std::mutex mutex;
  std::unordered_map<uint64_t, gui::Sender<Json>> waiting;
};

// The last bytes a server wrote to its standard error.
class StderrTail {
 public:
  void append(std::string_view bytes);
  std::string text() const;
  // Called by the draining thread when the stream has ended.
  void finish();
  // Waits at most `limit` for the stream's end; true when it ended.
  bool wait_finished(std::chrono::milliseconds limit) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable finished_changed_;
  std::string tail_;
  bool finished_ = false;
};

// One running server. Shared by the registry and the operations using it; the last
// one to let go ends the server's process group.
struct McpServer {
  McpServer() = default;
  McpServer(const McpServer&) = delete;
  McpServer& operator=(const McpServer&) = delete;
  ~McpServer();

  std::string name;
  std::string command;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::vector<McpTool> tools;

  std::shared_ptr<ServerInput> input;
  std::shared_ptr<PendingTable> pending = std::make_shared<PendingTable>();
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<StderrTail> stderr_tail = std::make_shared<StderrTail>();
  std::atomic<uint64_t> next_id{1};

  std::mutex child_mutex;
  platform::Child child;
};

}  // namespace ai::mcp
