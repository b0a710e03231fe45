// The history-side pieces that keep a chat within what a model can take: shortening
// long tool results behind the most recent messages, choosing where an old part of the
// history is cut off for a summary, and rendering that part as plain text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ai/client/messages.h"

namespace ai::agent {

using client::Message;

// The size measure of a history: text bytes, 4,000 per image, arguments plus 40 per
// tool call.
size_t history_size(const std::vector<Message>& history);

// When the history is larger than `budget` and longer than `keep` messages, every tool
// result before the last `keep` messages that is longer than 500 bytes becomes its first
// 400 characters and a note. Trimming a trimmed result gives the same text.
void trim_old_tool_outputs(std::vector<Message>& history, size_t keep, size_t budget);

// Two user messages in a row become one, their texts joined by a blank line and their
// images kept in order, so that the roles of a request alternate as chat templates of
// local servers require: a reply that was stopped, failed or cut by the program's end
// stays out of the history, and the next message would follow its question directly.
void join_user_turns(std::vector<Message>& messages);

// The first `n` messages as plain text for the summariser, one block a message.
std::string transcript(const std::vector<Message>& history, size_t n);

// Where the history is cut for a summary: the number of leading messages the summary
// replaces, or none when it cannot be summarised yet (fewer than 8 messages, or no user
// or assistant message to start the kept part).
std::optional<size_t> summary_cut(const std::vector<Message>& history);

}  // namespace ai::agent
