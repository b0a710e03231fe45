// The process-wide record of MCP servers and their start-up. `start_servers` re-reads
// the configuration of one project, drops the servers whose configuration changed or
// whose output ended, starts the missing ones (process, reader thread, handshake, tool
// list) and gives the tools of every ready server. Each server's state is kept per
// (project, server) for the settings screen.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ai/mcp/config.h"
#include "ai/mcp/server.h"
#include "ai/mcp/transport.h"
#include "core/result.h"

namespace ai::mcp {

// The state of one configured server of one project.
struct McpStatus {
  enum class State { Starting, Ready, Failed };
  State state = State::Starting;
  uint64_t tools = 0;       // Ready: the number of tools
  std::string message;      // Failed: the message for the user
  std::string stderr_tail;  // Failed: the last bytes the server wrote to its error stream
  std::string ended;        // Failed: how its process ended by itself ("exit code 3"), if it did

  static McpStatus starting() { return {}; }
  static McpStatus ready(uint64_t tools) { return {State::Ready, tools, {}, {}, {}}; }
  static McpStatus failed(std::string message, std::string stderr_tail = {},
                          std::string ended = {}) {
    return {State::Failed, 0, std::move(message), std::move(stderr_tail), std::move(ended)};
  }
  bool operator==(const McpStatus&) const = default;
};

using StartClock = std::chrono::steady_clock;

// The start-ups of one configuration that failed in a row: when the last one failed and
// in which agent run, so that neither that run nor the next moments wait on it again.
struct FailedStarts {
  uint32_t count = 0;
  StartClock::time_point last{};
  uint64_t run = 0;  // 0: not within an agent run
};

// How long a configuration whose start-up failed `count` times in a row waits before it
// is tried again: the next run tries it after one failure, then 1, 2, 4, 8 and 16
// minutes, and never longer than 30 minutes.
std::chrono::seconds retry_delay(uint32_t count);

// The process-wide registry: running servers by identity, states by (root, name), and
// the failures by identity.
struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<McpServer>> servers;
  std::map<std::pair<std::string, std::string>, McpStatus> statuses;
  std::unordered_map<std::string, FailedStarts> failures;
};
Registry& registry();

// A number for one agent run, never 0 and never given twice.
uint64_t next_run();

// Limits and consent for one start-up call.
struct StartOptions {
  std::chrono::milliseconds request_limit = kHandshakeLimit;  // initialize, each tools/list page
  std::shared_ptr<TrustBook> trust = installed_trust_book();
  // The agent run that asks: a server that failed to start in it is not tried again.
  uint64_t run = 0;
  std::function<StartClock::time_point()> now = [] { return StartClock::now(); };
};

// Makes sure every configured server of `project_root` runs; gives the tools of the
// ready ones, servers in name order, each server's tools in listed order, with model
// names unique across the project. A server whose start-up failed is left out, keeping
// its failure, for the rest of that run and until its retry delay has passed (a change
// of its configuration tries it at once). Blocks; run it on the background executor.
std::vector<McpTool> start_servers(const std::optional<std::filesystem::path>& global_file,
                                   const std::filesystem::path& project_root,
                                   const StartOptions& options = {});

// The prune step of `start_servers`: drops this project's servers that are no longer
// configured or whose output ended and the states of names no longer configured, then
// records each problem as failed.
void prune_registry(const std::filesystem::path& project_root, const LoadedConfigs& loaded);

// Starts a server's process in its folder (`start_folder`) with its reader thread ("mcp-{name}")
// and the thread that drains its error stream, keeping the tail. Its environment is the
// user's basic one (`platform::basic_environment`, the widened PATH) and its entry's.
Result<std::shared_ptr<McpServer>> launch_server(const McpServerConfig& config,
                                                 const std::filesystem::path& project_root);

// The MCP handshake ("initialize", then "notifications/initialized") and the tool list,
// page by page, each request within `request_limit`; fills `server.tools`.
Result<void> handshake(McpServer& server, std::chrono::milliseconds request_limit);

// The text that tells configurations apart: root, name, command, arguments, environment
// and whose file it comes from, joined by NUL; it begins with the root and one NUL.
std::string identity(const std::filesystem::path& project_root, const McpServerConfig& config);

// Every ASCII letter, digit, "-" and "_" kept, every other character one "_".
std::string sanitize_name(std::string_view name);

// "mcp__{server}__{tool}", both sanitized, cut to 64 bytes.
std::string model_name(std::string_view server, std::string_view tool);

// A tool together with the server that offers it.
struct ProjectTool {
  McpTool tool;
  std::shared_ptr<McpServer> server;
};

// Gives tools whose model names collide (after sanitizing or cutting) names of their own
// that depend only on their server and tool names, so a name never moves to another
// tool. A tool listed twice by one server is kept once.
void make_model_names_unique(std::vector<ProjectTool>& tools);

// The tools of the project's running servers, named as `start_servers` names them.
std::vector<ProjectTool> project_tools(const std::filesystem::path& project_root);

// The root as the registry keys it: lexically normal, without a trailing "/".
std::string root_text(const std::filesystem::path& project_root);

// The rows of the settings screen for one project: (name, state), by name.
std::vector<std::pair<std::string, McpStatus>> status_snapshot(
    const std::filesystem::path& project_root);

// What a row shows: "Starting…", "{n} tool{s}" or the failure message.
std::string status_text(const McpStatus& status);

// What a failed server left behind, for its row: how its process ended and the last line
// it wrote to its error stream ("exit code 3: “crashy: boom, exiting”"); empty when it
// left neither.
std::string failure_detail(const McpStatus& status);

// When the failed server `name` of the project is tried again by itself: none when the
// next agent run tries it (or it has not failed). A change of its configuration, or
// `retry_now`, tries it sooner.
std::optional<StartClock::time_point> next_try(const std::filesystem::path& project_root,
                                               const std::string& name);

// Forgets the failures of the server `name` of the project, so that the next start-up
// tries it at once, and shows it as starting meanwhile.
void retry_now(const std::filesystem::path& project_root, const std::string& name);

}  // namespace ai::mcp
