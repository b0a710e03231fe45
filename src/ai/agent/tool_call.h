// One tool call of the agent, from its argument text to its one result text: the
// arguments read leniently, the tool chosen by name, the user's approval where the tool
// needs it, the work done inline, on the background executor or through the workspace,
// and the call's Tool block kept up to date. Failures are results beginning "Error: ".
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ai/agent/steps.h"
#include "ai/agent/workspace_link.h"
#include "ai/client/messages.h"
#include "ai/json.h"
#include "core/result.h"
#include "gui/channel.h"
#include "gui/executor.h"
#include "gui/forward.h"

namespace ai::agent {

// Whose turn it is to show a card: calls that run together (reads, fetches) ask one
// after another, since a chat shows one card and a new one would drop the one shown.
struct CardTurns {
  bool showing = false;
  std::deque<gui::ReplySender<bool>> waiting;
};

// What every tool call is given; each task owns its own copy.
struct ToolContext {
  gui::App* app = nullptr;
  ChatId chat = 0;
  std::shared_ptr<PanelLink> panel;
  std::shared_ptr<WorkspaceLink> workspace;
  std::filesystem::path root;
  // The run's number for the MCP start-up: a server that failed in it is not waited on.
  uint64_t mcp_run = 0;
  // False for a sub-agent's calls: no view draws a card for them, so what would ask
  // the user is refused instead.
  bool can_ask = true;
  // Shared by the copies of one run's context.
  std::shared_ptr<CardTurns> cards = std::make_shared<CardTurns>();
};

// ---- reading arguments ----
// Blank text is an empty object; anything but one JSON object is refused.
Result<Json> parse_tool_arguments(std::string_view text);
// A string member, else "Missing required argument “key”.".
Result<std::string> required_str(const Json& arguments, std::string_view key);
std::optional<std::string> optional_str(const Json& arguments, std::string_view key);
// A non-negative integer member; anything else counts as absent.
std::optional<uint64_t> optional_u64(const Json& arguments, std::string_view key);
// True only for the JSON value true.
bool flag(const Json& arguments, std::string_view key);
// A count with a default and a cap: absent gives `fallback`, above the cap the cap, 0
// gives 1.
uint64_t bounded_count(const Json& arguments, std::string_view key, uint64_t fallback,
                       uint64_t cap);

// ---- blocks and approval ----
// Sets the call's block; ignored when the panel, the chat or the block is gone.
void update_tool_block(const ToolContext& context, const std::string& call_id, ToolState state,
                       std::optional<ToolDetail> detail = std::nullopt);

enum class Approval { Approved, Declined, PanelGone };

// In full access approves at once; in ask access the block waits until the user answers
// (a dropped answer channel is a refusal). A context that cannot ask is refused.
gui::Task<Approval> ask_approval(ToolContext context, std::string call_id, std::string summary,
                                 std::string note = {});

// Whether a web search would send its query out of a local set-up, which promises that
// nothing leaves the machine: the search always goes to OpenRouter, so there it asks
// first (unless the user chose full access). Without a key it fails and nothing leaves.
bool search_leaves_local_setup(const AiConfig& settings);
inline constexpr std::string_view kSubAgentSearchRefused =
    "With a local model server a web search asks the user first, which a sub-agent can't "
    "do. Report what you need searched instead.";

inline constexpr std::string_view kSubAgentFetchRefused =
    "Fetching this address asks the user first, which a sub-agent can't do. Report what you "
    "need fetched instead.";

inline constexpr std::string_view kSubAgentSecretReadRefused =
    "This file may hold secrets, so reading it asks the user first, which a sub-agent can't "
    "do. Report which file you need read instead.";

// The note of a run_in_terminal card that presses Ctrl+C first.
inline constexpr std::string_view kInterruptNote =
    "Interrupts what is running in the terminal (Ctrl+C), then runs:";

inline constexpr std::string_view kPanelGone = "Error: the assistant panel is gone.";
inline constexpr std::string_view kCommandDeclined =
    "The user declined to run this command. Don't retry it; ask what they'd like instead.";
inline constexpr std::string_view kToolDeclined =
    "The user declined this tool call. Don't retry it; ask what they'd like instead.";

// ---- running ----
gui::Task<std::string> run_tool_call(ToolContext context, client::ToolCall call);

// The sub-agent behind the task tool; its report, or "Error: …".
gui::Task<std::string> run_subagent(ToolContext context, std::string call_id, std::string prompt);
// The sentence of the sub-agent's prompt that names the tools given to it, from their
// records.
std::string sub_agent_tools_sentence();

}  // namespace ai::agent
