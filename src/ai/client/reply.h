// Reading a streamed chat reply: one server-sent-event line at a time, the chunks turned
// into StreamEvents, and the reply's state (text, tool-call fragments, reasoning items,
// finish reason, usage) kept until the end makes the StreamDone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client/stream.h"
#include "ai/json.h"

namespace ai::client {

// A tool call while its fragments arrive.
struct PartialToolCall {
  std::string id;
  std::string name;
  std::string arguments;
};

// Drops unnamed calls, names missing ids "call_{position}" and blank arguments "{}".
std::vector<ToolCall> finish_tool_calls(const std::vector<PartialToolCall>& calls);

// Usage as a chunk's "usage" value carries it; none when it cannot be read.
std::optional<Usage> read_usage_wire(const Json& value);

// Parses a chunk's payload. A "usage" object that names a key twice is left out, so it
// counts as unreadable; elsewhere a repeated key keeps its last value.
std::optional<Json> parse_chunk(std::string_view payload);

// The highest tool-call index a reply may use; a service that sends more is refused
// rather than trusted with the memory.
inline constexpr uint64_t kMaxToolCallIndex = 1024;

// The state of one reply being read.
class ReplyReader {
 public:
  // What one line gave.
  struct Step {
    std::vector<StreamEvent> events;
    std::optional<std::string> failure;
    // "[DONE]" arrived: read no more lines.
    bool finished = false;
  };

  // One line of the body, without its line feed.
  Step line(std::string_view line);

  // The whole reply, at its end.
  StreamDone finish() const;

 private:
  Step chunk(const Json& chunk);
  void merge_reasoning_item(const Json& item);
  std::optional<std::string> apply_tool_fragment(const Json& fragment, Step& step);

  std::string content_;
  std::vector<PartialToolCall> calls_;
  std::vector<Json> reasoning_;
  std::optional<std::string> finish_reason_;
  std::optional<Usage> usage_;
};

}  // namespace ai::client
