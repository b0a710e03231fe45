// Shared pieces of the MCP client tests: temporary folders, a settings folder of their
// own, and configurations that run the scripted fake server.
#pragma once

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/mcp/registry.h"
#include "support/temp_dir.h"

namespace mcp_test {

namespace fs = std::filesystem;
using ai::mcp::Json;

using test_support::TempDir;

// Writes `text` to `file`, creating its folder.
inline void write_text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  test_support::write_all(file, text);
}

inline std::vector<std::string> read_lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of `log` that the server read (not its own "pid", "cwd", "env" notes).
inline std::vector<Json> received(const fs::path& log) {
  std::vector<Json> messages;
  for (const std::string& line : read_lines(log))
    if (!line.empty() && line[0] == '{') messages.push_back(Json::parse(line));
  return messages;
}

// The pids the fake wrote to `log`, one per start.
inline std::vector<pid_t> started_pids(const fs::path& log) {
  std::vector<pid_t> pids;
  for (const std::string& line : read_lines(log))
    if (line.rfind("pid ", 0) == 0) pids.push_back(std::stoi(line.substr(4)));
  return pids;
}

// True when no process `pid` exists any more (it was killed and reaped).
inline bool gone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

inline std::string fake_program() {
  return std::string(ORVANE_TEST_HELPERS_DIR) + "/mcp_fake_server";
}

// A reply line for the fake: {"jsonrpc":"2.0","id":{{id}},"result":RESULT}.
inline std::string reply(const Json& result) {
  return "{\"jsonrpc\":\"2.0\",\"id\":{{id}},\"result\":" + result.dump() + "}";
}

// A script that completes the handshake and lists `tools`, then does `extra` ("on" keys).
inline Json handshake_script(const Json& tools, Json extra = Json::object()) {
  Json on = Json::object();
  on["initialize"] = Json::array({reply({{"protocolVersion", "2025-06-18"}})});
  on["tools/list"] = Json::array({reply({{"tools", tools}})});
  for (auto& [key, steps] : extra.items()) on[key] = steps;
  Json script = Json::object();
  script["on"] = std::move(on);
  return script;
}

// A fake server of `name` whose files live in `dir`: DIR/NAME.script and DIR/NAME.log.
struct Fake {
  std::string name;
  fs::path script;
  fs::path log;

  Fake(const fs::path& dir, std::string server_name, const Json& script_json)
      : name(std::move(server_name)), script(dir / (name + ".script")), log(dir / (name + ".log")) {
    write_text(script, script_json.dump());
  }

  ai::mcp::McpServerConfig config() const {
    return {name, fake_program(), {script.string(), log.string()}, {}};
  }

  // The mcpServers entry of this fake.
  Json entry(Json env = Json::object()) const {
    Json out = Json::object();
    out["command"] = fake_program();
    out["args"] = Json::array({script.string(), log.string()});
    out["env"] = std::move(env);
    return out;
  }
};

// {"mcpServers": entries}.
inline std::string servers_file(const Json& entries) {
  Json file = Json::object();
  file["mcpServers"] = entries;
  return file.dump(2);
}

}  // namespace mcp_test
