// The MCP servers the user configures: the global mcp.json in the settings folder and
// a project's own .mcp.json, both {"mcpServers": {name: {command, args, env,
// disabled, url}}}. Loading merges them into the servers to run (a project entry
// replaces a global one of the same name) and a problem for every entry that cannot
// run. A project file counts only once the user has trusted it.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/mcp/trust.h"

namespace ai::mcp {

// One server to run.
struct McpServerConfig {
  std::string name;
  std::string command;  // as written
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // by name, byte-wise
  // From a project's own file, which starts it in the project folder. The user's own
  // entries start in a folder of their own: a project must not put its copy of what
  // they name (a module, a package's program) in their way.
  bool from_project = false;
  bool operator==(const McpServerConfig&) const = default;
};

// Where the user's own servers start: "mcp-servers" in the settings folder, made private
// (0700) when missing, so it holds nothing but what the user put there; "/" without a
// settings folder.
std::filesystem::path user_server_folder();

// Where `config` starts: the project root for a project's entry, else
// `user_server_folder`.
std::filesystem::path start_folder(const McpServerConfig& config,
                                   const std::filesystem::path& project_root);

// An entry or file that cannot be run, with the message the settings screen shows.
struct ConfigProblem {
  std::string name;
  std::string message;
  bool operator==(const ConfigProblem&) const = default;
};

// What loading gives: the configs ordered by name, the problems in the order found.
struct LoadedConfigs {
  std::vector<McpServerConfig> configs;
  std::vector<ConfigProblem> problems;
};

// One file's contribution before merging: its runnable servers in file order and the
// problems of its other entries (or of the whole text).
struct FileEntries {
  std::vector<McpServerConfig> configs;
  std::vector<ConfigProblem> problems;
};

// The entries of one server list's text; a problem of the whole text is named `file`.
FileEntries read_servers(const std::filesystem::path& file, std::string_view text);

// The global file, "mcp.json" in the settings folder; none when that folder is unknown.
std::optional<std::filesystem::path> config_path();

// Reads the global file (when given) and then the project root's ".mcp.json". The
// project file's servers count only when `trust` says so; without a book they never do.
LoadedConfigs load_configs(const std::optional<std::filesystem::path>& global_file,
                           const std::filesystem::path& project_root, TrustBook* trust);

// What `load_configs` would start now without asking: the project file's servers count
// only when `trust` already holds a yes for the file as it stands.
LoadedConfigs configs_without_asking(const std::optional<std::filesystem::path>& global_file,
                                     const std::filesystem::path& project_root, TrustBook* trust);

// The command line a trust prompt shows for a config: the command and its arguments,
// each in JSON quotes when it is empty or holds white space, quotes or control characters.
std::string command_line(const McpServerConfig& config);

// What the trust prompt shows of a config started in `folder`: its command line and each
// variable as NAME=value, quoted as the command line's words are; a value longer than
// `kShownValueChars` characters is cut with "…".
ServerLaunch launch_of(const McpServerConfig& config, const std::filesystem::path& folder);
inline constexpr size_t kShownValueChars = 48;

// The text a new mcp.json starts with: one disabled example entry.
extern const std::string_view kConfigTemplate;

// The "Edit mcp.json" action: creates the global file from the template when it does
// not exist (failures are silent; an existing file is never changed), then hands its
// path to `open_path`. Does nothing when there is no settings folder.
void default_config(const std::function<void(const std::filesystem::path&)>& open_path);

}  // namespace ai::mcp
