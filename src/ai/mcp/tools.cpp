/*
 * Offers server tools to the model as function definitions and carries out the calls it makes. A
 * call finds the model's name among the tools of the project's running servers, sends "tools/call"
 * with the tool's own name and flattens the reply into one text. An unknown name, a failed request
 * and a result marked "isError" come back as errors.
 */
#include "ai/mcp/tools.h"

#include "ai/mcp/registry.h"
#include "ai/tools/output.h"

namespace ai::mcp {
namespace {

// The string member `key` of `object`, or `fallback`.
std::string string_member(const Json& object, const char* key, std::string fallback = {}) {
  // The type check comes before get, which throws on a number or null; a malformed member thus
  // reads like a missing one.
  if (object.is_object() && object.contains(key) && object[key].is_string())
    return object[key].get<std::string>();
  return fallback;
}

// The text part of one content element; none for kinds that add nothing (audio).
std::optional<std::string> content_part(const Json& element) {
  const std::string type = string_member(element, "type");
  if (type == "text") return string_member(element, "text");
  if (type == "image") return "[an image, which can't be shown here]";
  if (type == "resource") {
    const Json resource = element.contains("resource") ? element["resource"] : Json();
    if (resource.is_object() && resource.contains("text") && resource["text"].is_string())
      return resource["text"].get<std::string>();
    return "[resource " + string_member(resource, "uri") + "]";
  }
  if (type == "resource_link")
    return "[" + string_member(element, "name", "link") + "](" + string_member(element, "uri") +
           ")";
  return std::nullopt;
}

}  // namespace

Json tool_definition(const McpTool& tool) {
  Json parameters = tool.input_schema.is_object()
                        ? tool.input_schema
                        : Json{{"type", "object"}, {"properties", Json::object()}};
  return {{"type", "function"},
          {"function",
           {{"name", tool.model_name},
            {"description", "[" + tool.server + " MCP server] " + tool.description},
            {"parameters", std::move(parameters)}}}};
}

Result<std::string> result_text(const Json& result) {
  std::vector<std::string> parts;
  if (result.is_object() && result.contains("content") && result["content"].is_array())
    for (const Json& element : result["content"])
      if (auto part = content_part(element)) parts.push_back(std::move(*part));
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? "\n" : "") + parts[i];
  // An empty text part still counts as a part, so structured content stands in only when no
  // element gave one. Invalid UTF-8 is replaced, as dump would otherwise throw.
  if (parts.empty() && result.is_object() && result.contains("structuredContent"))
    text = result["structuredContent"].dump(-1, ' ', false, Json::error_handler_t::replace);
  // Only the boolean true marks a failure; the string "true" does not.
  if (result.is_object() && result.contains("isError") && result["isError"] == true)
    return err(text.empty() ? "The tool failed." : text);
  return tools::elide_middle(text, kResultBudget);
}

Result<std::string> call_tool(const std::filesystem::path& project_root, std::string_view name,
                              Json arguments, std::chrono::milliseconds limit) {
  std::shared_ptr<McpServer> server;
  std::string tool_name;
  for (ProjectTool& t : project_tools(project_root)) {
    if (t.tool.model_name != name) continue;
    // Holding the server by shared pointer keeps it alive during the request, even if the registry
    // drops it meanwhile.
    server = std::move(t.server);
    tool_name = t.tool.name;
    break;
  }
  if (!server) return err("That MCP tool isn't available any more.");
  Json params = {{"name", tool_name}, {"arguments", std::move(arguments)}};
  auto result = request(*server, "tools/call", std::move(params), limit);
  if (!result) return result.error();
  return result_text(*result);
}

}  // namespace ai::mcp
