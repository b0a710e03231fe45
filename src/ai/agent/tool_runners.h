// The runners of the built-in tools, one for each record of the catalogue: each takes the
// call's context, its id and its parsed arguments to the call's one result text, keeping
// the call's block up to date. Failures are results beginning "Error: ".
#pragma once

#include <string>

#include "ai/agent/tool_call.h"

namespace ai::agent {

gui::Task<std::string> list_dir_tool(ToolContext c, std::string id, Json args);
gui::Task<std::string> read_file_tool(ToolContext c, std::string id, Json args);
gui::Task<std::string> search_tool(ToolContext c, std::string id, Json args);
gui::Task<std::string> find_files_tool(ToolContext c, std::string id, Json args);
gui::Task<std::string> edit_file_tool(ToolContext c, std::string id, Json args);
gui::Task<std::string> write_file_tool(ToolContext c, std::string id, Json args);
gui::Task<std::string> delete_file_tool(ToolContext c, std::string id, Json args);
gui::Task<std::string> move_file_tool(ToolContext c, std::string id, Json args);
gui::Task<std::string> run_command_tool(ToolContext c, std::string id, Json args);
gui::Task<std::string> run_in_terminal_tool(ToolContext c, std::string id, Json args);
gui::Task<std::string> read_terminal_tool(ToolContext c, std::string id, Json args);
gui::Task<std::string> web_search_tool(ToolContext c, std::string id, Json args);
gui::Task<std::string> fetch_url_tool(ToolContext c, std::string id, Json args);
gui::Task<std::string> todo_write_tool(ToolContext c, std::string id, Json args);
gui::Task<std::string> memory_tool(ToolContext c, std::string id, Json args);
gui::Task<std::string> task_tool(ToolContext c, std::string id, Json args);
gui::Task<std::string> get_diagnostics_tool(ToolContext c, std::string id, Json args);

}  // namespace ai::agent
