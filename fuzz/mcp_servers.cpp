// mcp.json and a project's .mcp.json: any bytes give servers and problems without a
// throw, each name once, every server with a command a prompt can show; and the servers
// read, written back as a list, read again to themselves without a problem.
#include <set>

#include <nlohmann/json.hpp>

#include "ai/mcp/config.h"
#include "fuzz_input.h"
#include "text/unicode.h"

namespace {

namespace mcp = ai::mcp;
using Json = nlohmann::ordered_json;

const std::filesystem::path kFile = "/project/.mcp.json";

std::string as_list(const std::vector<mcp::McpServerConfig>& configs) {
  Json servers = Json::object();
  for (const mcp::McpServerConfig& c : configs)
    servers[c.name] = Json{{"command", c.command}, {"args", c.args}, {"env", c.env}};
  return Json{{"mcpServers", servers}}.dump();
}

bool names_once(const mcp::FileEntries& entries) {
  std::set<std::string> names;
  for (const mcp::McpServerConfig& c : entries.configs)
    if (!names.insert(c.name).second) return false;
  for (const mcp::ConfigProblem& p : entries.problems)
    if (p.name != kFile.string() && !names.insert(p.name).second) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const mcp::FileEntries read = mcp::read_servers(kFile, fuzz::text(data, size));
  fuzz::check(names_once(read), "a server name comes out twice");
  for (const mcp::McpServerConfig& c : read.configs) {
    fuzz::check(!text::trim(c.command).empty(), "a server without a command");
    fuzz::check(!mcp::command_line(c).empty(), "a server's command line is empty");
  }
  const mcp::FileEntries again = mcp::read_servers(kFile, as_list(read.configs));
  fuzz::check(again.configs == read.configs && again.problems.empty(),
              "written servers read back differently");
  return 0;
}
