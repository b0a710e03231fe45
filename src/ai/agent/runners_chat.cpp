// The runners of what the chat keeps or hands on: memory notes, the plan, the language
// servers' diagnostics, and the sub-agent behind the task tool.
#include "ai/agent/labels.h"
#include "ai/agent/plan.h"
#include "ai/agent/tool_runners.h"
#include "ai/memory.h"
#include "ai/tools/project_paths.h"

namespace ai::agent {

namespace fs = std::filesystem;

namespace {

// What the card of a memory note says it becomes.
std::string memory_card(memory::MemoryScope scope, const std::string& note) {
  // The note is shown in full, so the user approves the same text that is then stored.
  const bool user = scope == memory::MemoryScope::User;
  return std::string(user ? "Remember for every project" : "Remember for this project") +
         ": every later chat in " + (user ? "every project" : "this project") +
         " will follow this.\n\n" + note;
}

}  // namespace

// Arguments, scope and memory folder are checked before the user is asked, so a call that can't
// succeed for those reasons never shows a card.
gui::Task<std::string> memory_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> action = required_str(args, "action");
  if (!action.ok()) co_return fail(c, id, action.message());
  Result<std::string> scope_arg = required_str(args, "scope");
  if (!scope_arg.ok()) co_return fail(c, id, scope_arg.message());
  std::optional<memory::MemoryScope> scope;
  // The match is exact: "User" leaves the scope unset and is refused below.
  if (*scope_arg == "user") scope = memory::MemoryScope::User;
  if (*scope_arg == "project") scope = memory::MemoryScope::Project;
  if (!scope)
    co_return fail(c, id, "Unknown scope " + curly(*scope_arg) + ": use user or project.");
  Result<std::string> text = required_str(args, "text");
  if (!text.ok()) co_return fail(c, id, text.message());
  // Without a panel there are no facts, and so no folder to keep notes in; both cases end in the
  // same error.
  std::optional<PanelFacts> facts = c.panel ? c.panel->facts(c.chat) : std::nullopt;
  if (!facts || !facts->memory_dir) co_return fail(c, id, "Memory isn't available here.");
  fs::path file = memory::file_for(*facts->memory_dir, *scope, c.root.string());
  // A placeholder, since the result needs a value from the start; each branch that gets past the
  // chain below replaces it.
  Result<std::string> answer = err("");
  if (*action == "add") {
    // A note goes with every later request: a standing instruction the user approves.
    auto asking = approval_result(c, id, memory_card(*scope, *text), kToolDeclined);
    // When the user declines, the text returned is already the call's result, and the memory file
    // isn't touched.
    if (std::optional<std::string> refused = co_await asking) co_return *refused;
    answer = memory::remember(file, *text);
  } else if (*action == "remove") {
    // Removing needs no approval, unlike adding: it puts no new instruction into later requests.
    answer = memory::forget(file, *text);
  } else {
    co_return fail(c, id, "Unknown action " + curly(*action) + ": use add or remove.");
  }
  if (!answer.ok()) co_return fail(c, id, answer.message());
  co_return done(c, id, *answer, text_detail(*answer));
}

gui::Task<std::string> todo_write_tool(ToolContext c, std::string id, Json args) {
  // The list is parsed as a whole first, so a malformed one fails the call and leaves the chat's
  // plan unchanged.
  Result<std::vector<Todo>> todos = parse_todos(args);
  if (!todos.ok()) co_return fail(c, id, todos.message());
  std::string text = plan_result_text(*todos);
  // Without a panel the plan isn't stored, yet the model still gets the result text.
  if (c.panel) c.panel->apply(step::SetPlan{c.chat, *todos});
  co_return done(c, id, text, ToolDetail{ToolDetail::Todos{*todos}});
}

gui::Task<std::string> get_diagnostics_tool(ToolContext c, std::string id, Json args) {
  std::optional<fs::path> path;
  std::optional<std::string> path_arg = optional_str(args, "path");
  // An empty path counts as none given, so the workspace is asked without a file.
  if (path_arg && !path_arg->empty()) {
    Result<fs::path> resolved = tools::resolve_path(c.root, *path_arg);
    if (!resolved.ok()) co_return fail(c, id, resolved.message());
    path = *resolved;
  }
  auto text = c.workspace ? c.workspace->diagnostics_for_agent(c.root, path) : std::nullopt;
  // A missing workspace or missing diagnostics give an empty text and a block that is done, not
  // failed.
  std::string shown = text.value_or("");
  co_return done(c, id, shown, text_detail(shown));
}

gui::Task<std::string> task_tool(ToolContext c, std::string id, Json args) {
  Result<std::string> prompt = required_str(args, "prompt");
  if (!prompt.ok()) co_return fail(c, id, prompt.message());
  // The sub-agent's answer is returned as it comes, under this call's id; only a missing prompt is
  // reported from here.
  co_return co_await run_subagent(c, id, *prompt);
}

}  // namespace ai::agent
