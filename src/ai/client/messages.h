// The conversation with a model: Message (system, user, user with images, assistant
// reply, tool result), ToolCall and Usage. Each has three forms: the value kept in a
// chat's history, the stored JSON of chat files, and the object sent in the "messages"
// array of a chat-completions request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ai/json.h"
#include "gui/shared_string.h"

namespace ai::client {

// One tool call the model asked for; arguments is the JSON text as the model wrote it.
struct ToolCall {
  std::string id;
  std::string name;
  std::string arguments;
  bool operator==(const ToolCall&) const = default;
};

// Token counts of one reply and, when the service reported one, its cost in dollars.
struct Usage {
  uint64_t prompt_tokens = 0;
  uint64_t completion_tokens = 0;
  std::optional<double> cost;
  bool operator==(const Usage&) const = default;
};

// One message of a conversation: exactly one of five kinds.
struct Message {
  struct System {
    std::string text;
    bool operator==(const System&) const = default;
  };
  struct User {
    std::string text;
    bool operator==(const User&) const = default;
  };
  // Images are image addresses (data URLs for attachments), shared rather than copied.
  struct UserImages {
    std::string text;
    std::vector<gui::SharedString> images;
    bool operator==(const UserImages&) const = default;
  };
  // reasoning_details are the service's reasoning items, kept and sent back unchanged.
  struct Assistant {
    std::string content;
    std::vector<ToolCall> tool_calls;
    std::vector<Json> reasoning_details;
    bool operator==(const Assistant&) const = default;
  };
  struct Tool {
    std::string call_id;
    std::string content;
    bool operator==(const Tool&) const = default;
  };

  std::variant<System, User, UserImages, Assistant, Tool> kind;

  bool operator==(const Message&) const = default;

  static Message system(std::string text) { return {System{std::move(text)}}; }
  static Message user(std::string text) { return {User{std::move(text)}}; }
};

// The chat-completions request object of a message.
Json message_json(const Message& message);
Json tool_call_json(const ToolCall& call);
Json image_part_json(std::string_view image);

// The stored forms of chat files: every key always written, in declaration order. The
// chat store reads them back (`ai/store/reader.h`).
Json to_stored(const Message& message);
Json to_stored(const ToolCall& call);
Json to_stored(const Usage& usage);

}  // namespace ai::client
