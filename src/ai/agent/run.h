// The run of one chat: model turns until a reply comes without tool calls, a request
// fails, 100 turns are used, the panel or the chat is gone, or the run's task is dropped
// (which stops it at its current wait). Each turn may first summarise an old history,
// then streams the reply into the chat in batches and runs the reply's tool calls in
// batches (consecutive read-only calls together), results in call order.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "ai/agent/steps.h"
#include "ai/agent/tool_call.h"
#include "ai/client/messages.h"
#include "gui/executor.h"
#include "gui/forward.h"

namespace ai::agent {

inline constexpr size_t kTurnLimit = 100;
inline constexpr double kDefaultSummaryThreshold = 102400;
inline constexpr std::string_view kStepLimitText =
    "I stopped after many steps without finishing. Send a message to continue.";
inline constexpr std::string_view kConnectionClosed = "The connection closed unexpectedly.";

// Whether the chat's context must be summarised before the next request: its
// context_tokens above 80% of the model's context length (102,400 when unknown).
bool needs_summary(const PanelFacts& facts, const AiConfig& run_settings);

// The end of the batch that starts at `start`: every following read-only call when the
// first is read-only, else that call alone.
size_t batch_end(std::span<const client::ToolCall> calls, size_t start);

// One started task per call, in call order; dropping them cancels the calls.
std::vector<gui::Task<std::string>> spawn_tool_batch(std::span<const client::ToolCall> calls,
                                                     const ToolContext& context);

// Replaces the old part of the history by a summary the model writes; nothing happens
// when there is nothing to cut or the summary request gives no text.
gui::Task<> summarise(gui::App& app, std::shared_ptr<PanelLink> panel, ChatId chat);

gui::Task<> run_agent(gui::App& app, RunInputs inputs);

}  // namespace ai::agent
