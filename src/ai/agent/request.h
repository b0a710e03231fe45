// The request of one agent turn: the system prompt made afresh for this project and
// this day (access mode, memory notes, the project's instruction files), the chat's
// history trimmed to its budget, and the built-in tools followed by the MCP ones.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/agent/steps.h"
#include "ai/client/stream.h"
#include "ai/config.h"

namespace ai::agent {

// What the system prompt is made of.
struct PromptContext {
  std::string project_name;
  std::string root;
  std::string date;
  std::string os;
  std::optional<std::string> instructions;
  std::optional<std::string> memory;
  ToolAccess access = ToolAccess::Ask;
};

// The history messages kept whole, and the size budget, of a main agent's request.
inline constexpr size_t kKeepWhole = 10;
inline constexpr size_t kHistoryBudget = 360000;
// The most the instruction files may add to the prompt, wrappers included.
inline constexpr size_t kInstructionsBudget = 24576;

// The project's instruction files, in the order the prompt loads them from the root. What
// they say every later chat of the project follows, so a change of one by the agent
// waits for the user under the ask access.
inline constexpr std::array<std::string_view, 3> kInstructionFiles = {"AGENTS.md", "CLAUDE.md",
                                                                      ".cursorrules"};

std::string system_prompt(const PromptContext& context);

// AGENTS.md, CLAUDE.md and .cursorrules of the root, each wrapped in <file name="…">,
// cut at the budget; none when none holds text.
std::optional<std::string> project_instructions(const std::filesystem::path& root);

// The UTC date of `seconds` since 1970 as "YYYY-MM-DD".
std::string civil_date(int64_t seconds);
// Today's UTC date.
std::string today();

// The request for the next turn of chat `chat`, trimming its stored history first.
// None when the panel is gone or the chat is missing.
std::optional<client::ChatRequest> build_request(PanelLink& panel, ChatId chat,
                                                 const std::filesystem::path& root,
                                                 const std::vector<Json>& mcp_tools);

}  // namespace ai::agent
