// The agent's 17 built-in tools as chat-completions function definitions: the name, the
// description and the parameter schema of each, which is all the model knows of them.
// Keys keep their insertion order on the wire.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.h"

namespace ai::tools {

using core::Json;

// The 17 definitions, built afresh on every call, in their fixed order.
std::vector<Json> definitions();

// One definition: {"type": "function", "function": {name, description, parameters}}.
Json function_tool(const std::string& name, const std::string& description, const Json& properties,
                   const std::vector<std::string>& required);

// The sentence that ends the descriptions of run_command and run_in_terminal: which
// shell the commands run in. Begins with a space.
std::string shell_note();

}  // namespace ai::tools
