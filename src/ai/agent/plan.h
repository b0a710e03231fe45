// Three small texts of the agent: the plan that todo_write keeps (what it accepts and
// what it answers), the title of a new chat made from its first message, and the usage
// label under a finished reply.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ai/agent/steps.h"
#include "ai/client/messages.h"
#include "ai/json.h"
#include "core/result.h"

namespace ai::agent {

// The plan in todo_write's arguments ("todos": [{content, status}]).
Result<std::vector<Todo>> parse_todos(const Json& arguments);

// What todo_write answers: the plan as a checklist with its progress.
std::string plan_result_text(const std::vector<Todo>& todos);

// The first line with text, trimmed, at most 48 characters then "…"; "New chat".
std::string chat_title(std::string_view message);

// "1,234 tokens"-style label: "{n} tokens" or "{n.n}k tokens", then " · <1¢" or " · $x.xx"
// when there is a cost above 0.
std::string format_usage(const client::Usage& usage);

}  // namespace ai::agent
