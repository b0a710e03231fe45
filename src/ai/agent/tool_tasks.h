// The agent's blocking tool executors as tasks on the background executor: each task
// owns copies of its inputs, runs its executor once on a worker and hands the result
// back unchanged to the UI-thread code that awaits it. Dropping a command's task stops
// the command and its whole process group.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai/mcp/server.h"
#include "ai/tools/run_command.h"
#include "ai/web/fetch.h"
#include "ai/web/search.h"
#include "core/result.h"
#include "gui/executor.h"
#include "gui/forward.h"

namespace ai::agent {

gui::Task<Result<std::string>> list_dir_task(gui::App& app, std::filesystem::path root,
                                             std::string path);

gui::Task<Result<std::string>> read_file_task(gui::App& app, std::filesystem::path root,
                                              std::string path, std::optional<uint64_t> start_line,
                                              std::optional<uint64_t> end_line);

gui::Task<Result<std::string>> find_files_task(gui::App& app, std::filesystem::path root,
                                               std::string pattern,
                                               std::optional<std::string> path);

gui::Task<Result<std::string>> search_task(gui::App& app, std::filesystem::path root,
                                           std::string pattern, std::optional<std::string> path,
                                           std::optional<std::string> glob, bool case_sensitive);

gui::Task<ai::tools::CommandResult> run_command_task(gui::App& app, std::filesystem::path folder,
                                                     std::string command, uint32_t timeout_seconds);

// One web search with a snapshot of the AI settings.
gui::Task<Result<ai::web::SearchOutcome>> web_search_task(gui::App& app, ai::AiConfig config,
                                                          std::string query,
                                                          std::optional<uint64_t> max_results);

// One part of a web page, from character `offset` on.
gui::Task<Result<std::string>> fetch_url_task(gui::App& app, std::string url, uint64_t offset,
                                              ai::web::FetchOptions options);

// Starts or reuses the MCP servers of the project (and of the global configuration file,
// when it is known) and gives the tools of those that run.
gui::Task<std::vector<ai::mcp::McpTool>> mcp_start_task(
    gui::App& app, std::filesystem::path root, std::optional<std::filesystem::path> global_file,
    uint64_t run = 0);

// Calls the MCP tool the model named, by its model-facing name.
gui::Task<Result<std::string>> mcp_call_task(gui::App& app, std::filesystem::path root,
                                             std::string name, ai::mcp::Json arguments);

}  // namespace ai::agent
