// What a streamed reply delivers: its text and reasoning pieces, tool-call notices, and
// the final Done (the whole reply) or Error. Apart from `stream.h`, which sends requests,
// so that the states that keep a reply's events (the agent's steps) need not include it.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ai/client/messages.h"
#include "ai/json.h"

namespace ai::client {

// The whole reply, carried by the final Done event.
struct StreamDone {
  std::optional<Usage> usage;
  std::string content;
  std::vector<ToolCall> tool_calls;
  std::vector<Json> reasoning_details;
  std::optional<std::string> finish_reason;
  bool operator==(const StreamDone&) const = default;
};

// One event of a streamed reply.
struct StreamEvent {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Reasoning {
    std::string text;
    bool operator==(const Reasoning&) const = default;
  };
  struct ToolCallStarted {
    std::string name;
    bool operator==(const ToolCallStarted&) const = default;
  };
  struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
  };

  std::variant<Text, Reasoning, ToolCallStarted, StreamDone, Error> kind;

  bool operator==(const StreamEvent&) const = default;
};

}  // namespace ai::client
