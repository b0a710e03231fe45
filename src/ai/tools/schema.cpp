/*
 * Builds the JSON objects that describe a tool and its parameters. typed is the base that
 * described and enumerated extend, props gathers such schemas under their names, and function_tool
 * wraps the result in a full definition.
 */
#include "ai/tools/schema.h"

#include <utility>

#include "platform/tool_lookup.h"
#include "text/utf8.h"

namespace ai::tools {

Json typed(const char* type) {
  Json schema = Json::object();
  schema["type"] = type;
  return schema;
}

Json described(const char* type, const char* description) {
  Json schema = typed(type);
  schema["description"] = description;
  return schema;
}

Json enumerated(std::initializer_list<const char*> values) {
  Json schema = typed("string");
  schema["enum"] = Json::array();
  for (const char* v : values) schema["enum"].push_back(v);
  return schema;
}

Json props(std::initializer_list<std::pair<const char*, Json>> entries) {
  // Starting from an explicit object makes an empty list serialise as {} and not as null.
  Json object = Json::object();
  for (const auto& [name, schema] : entries) object[name] = schema;
  return object;
}

// A path may hold bytes that aren't UTF-8, which the JSON library by default refuses to write out,
// so the stem is converted first.
std::string shell_note() {
  // The stem of the shell's program names it ("sh" for /bin/sh).
  std::string stem = ::text::to_utf8_lossy(platform::command_shell().program.stem().string());
  if (stem.empty()) stem = "sh";
  return " Commands run in " + stem + " on Linux, not bash: write POSIX sh.";
}

Json function_tool(const std::string& name, const std::string& description, const Json& properties,
                   const std::vector<std::string>& required) {
  Json parameters = Json::object();
  parameters["type"] = "object";
  parameters["properties"] = properties;
  // Set even when nothing is required, so that the key is present as [].
  parameters["required"] = Json::array();
  for (const std::string& r : required) parameters["required"].push_back(r);
  Json function = Json::object();
  function["name"] = name;
  function["description"] = description;
  function["parameters"] = std::move(parameters);
  Json tool = Json::object();
  tool["type"] = "function";
  tool["function"] = std::move(function);
  return tool;
}

}  // namespace ai::tools
