// The shape a tool takes on the wire, a chat-completions function definition, and the
// small builders its parameter schemas are written with. Keys keep their insertion order
// on the wire.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.h"

namespace ai::tools {

using core::Json;

// {"type": type}.
Json typed(const char* type);
// {"type": type, "description": description}.
Json described(const char* type, const char* description);
// A string that is one of `values`.
Json enumerated(std::initializer_list<const char*> values);
// An object of the properties, in the order given.
Json props(std::initializer_list<std::pair<const char*, Json>> entries);

// One definition: {"type": "function", "function": {name, description, parameters}}.
Json function_tool(const std::string& name, const std::string& description, const Json& properties,
                   const std::vector<std::string>& required);

// The sentence that ends the descriptions of run_command and run_in_terminal: which
// shell the commands run in. Begins with a space.
std::string shell_note();

}  // namespace ai::tools
