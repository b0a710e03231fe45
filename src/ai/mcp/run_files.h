// Which project files the configured MCP servers run: what a server's command line names
// inside the project (its script, a module it runs with "-m", a folder it runs), and what
// the interpreter loads beside it (the modules of a Python script's folder or of the
// module's package, the files a node script can import from its folder). Writing such a
// file is as good as running a command at the server's next start, which asks nothing
// more once its entry is trusted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai/mcp/config.h"

namespace ai::mcp {

// The names of the servers among `configs` whose command line names `path` (absolute,
// links followed), a file inside `project_root` or a folder inside it that holds `path`,
// or whose interpreter loads it.
std::vector<std::string> servers_running(const std::vector<McpServerConfig>& configs,
                                         const std::filesystem::path& project_root,
                                         const std::filesystem::path& path);

// The same for the servers that would start in the project now without asking: every
// entry of the global file, and the project's own once trusted.
std::vector<std::string> servers_running(const std::filesystem::path& project_root,
                                         const std::filesystem::path& path);

}  // namespace ai::mcp
