// The runners of the built-in tools, one for each record of the catalogue: each takes the
// call's context, its id and its parsed arguments to the call's one result text, keeping
// the call's block up to date. Failures are results beginning "Error: ". The runners live
// in files by what they reach (runners_files.cpp, runners_commands.cpp, runners_web.cpp,
// runners_chat.cpp); what they all report with is declared here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ai/agent/tool_call.h"

namespace ai::agent {

// ---- what every runner reports with ----
// The error convention: the block fails with the message, the model reads "Error: …".
std::string fail(const ToolContext& c, const std::string& id, std::string message);
// The block done, showing `detail` when one is given; the model reads `text`.
std::string done(const ToolContext& c, const std::string& id, std::string text,
                 std::optional<ToolDetail> detail);
ToolDetail text_detail(std::string text);
ToolDetail command_detail(std::string command, std::string output);
// Asks with the card `summary` (and its `note`, see step::AwaitApproval): the call's
// result (`declined` when the user said no) when it must not go ahead, else none, with
// the block then running and showing `detail` when one is given.
gui::Task<std::optional<std::string>> approval_result(ToolContext c, std::string id,
                                                      std::string summary,
                                                      std::string_view declined,
                                                      std::optional<ToolDetail> detail = {},
                                                      std::string note = {});

// ---- the runners ----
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
