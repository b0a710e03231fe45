// The model's side of MCP tools: the definition that offers a server tool in a model
// request, and the call of such a tool on its server with the answer flattened into
// the text the model gets back.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "ai/mcp/server.h"
#include "ai/mcp/transport.h"
#include "core/result.h"

namespace ai::mcp {

// The budget of a tool result sent back to the model.
inline constexpr size_t kResultBudget = 49152;

// {"type": "function", "function": {name, "[server MCP server] description",
// parameters: the server's schema, or an empty object schema when it is not an object}}.
Json tool_definition(const McpTool& tool);

// Calls the tool the model named on the project's server that offers it, waiting at
// most `limit`; gives the result text or the error for the model.
Result<std::string> call_tool(const std::filesystem::path& project_root, std::string_view name,
                              Json arguments, std::chrono::milliseconds limit = kCallLimit);

// The text of a "tools/call" result: its content parts joined by "\n" (or its
// structured content), an error when "isError" is true, shortened to the budget.
Result<std::string> result_text(const Json& result);

}  // namespace ai::mcp
