// The stored form of the assistant's chats: the index record of a chat (Summary), the
// whole chat (SavedChat) and what it shows (SavedEntry, SavedBlock, SavedState,
// SavedDetail), each with its JSON writer and its strict reader. Writers put every
// member in declaration order, absent values as null, enums tagged externally; readers
// follow the scheme of ai/store/reader.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ai/agent/steps.h"
#include "ai/client/messages.h"
#include "ai/json.h"
#include "core/result.h"
#include "gui/shared_string.h"

namespace ai::store {

using ChatId = uint64_t;
using agent::Todo;
using agent::TodoStatus;

// The index record of one stored chat.
struct Summary {
  ChatId id = 0;
  std::string title;
  std::filesystem::path root;
  uint64_t created = 0;
  uint64_t updated = 0;
  // The number of User entries when the chat was saved.
  uint64_t messages = 0;
  bool operator==(const Summary&) const = default;
};

// How a stored tool call ended; `text` belongs to Failed and Skipped.
struct SavedState {
  enum class Kind : uint8_t { Done, Failed, Skipped, Interrupted };
  Kind kind = Kind::Done;
  std::string text;
  bool operator==(const SavedState&) const = default;
};

// What a stored tool block can unfold.
struct SavedDetail {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Command {
    std::string command;
    std::string output;
    bool operator==(const Command&) const = default;
  };
  // Each line is (marker, text): " " context, "+" added, "-" removed.
  struct Diff {
    std::string path;
    bool created = false;
    size_t added = 0;
    size_t removed = 0;
    std::vector<std::pair<std::string, std::string>> lines;
    bool operator==(const Diff&) const = default;
  };
  struct Todos {
    std::vector<Todo> todos;
    bool operator==(const Todos&) const = default;
  };
  std::variant<Text, Command, Diff, Todos> kind;
  bool operator==(const SavedDetail&) const = default;
};

// One stored block of an assistant reply.
struct SavedBlock {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Thinking {
    std::string raw;
    std::optional<uint64_t> took_ms;
    bool operator==(const Thinking&) const = default;
  };
  struct Tool {
    std::string call_id;
    std::string name;
    std::string label;
    std::optional<std::string> done_label;
    SavedState state;
    std::optional<SavedDetail> detail;
    bool operator==(const Tool&) const = default;
  };
  std::variant<Text, Thinking, Tool> kind;
  bool operator==(const SavedBlock&) const = default;
};

// An image of a stored user message: its display name and its data URL.
using SavedImage = std::pair<std::string, gui::SharedString>;

// One stored entry of a chat as shown.
struct SavedEntry {
  struct User {
    std::string text;
    std::vector<std::string> chips;
    std::vector<SavedImage> images;
    bool operator==(const User&) const = default;
  };
  struct Assistant {
    std::vector<SavedBlock> blocks;
    std::optional<std::string> usage;
    std::string model;
    std::optional<uint64_t> took_ms;
    bool operator==(const Assistant&) const = default;
  };
  struct Error {
    std::string text;
    bool operator==(const Error&) const = default;
  };
  struct Notice {
    std::string text;
    bool operator==(const Notice&) const = default;
  };
  std::variant<User, Assistant, Error, Notice> kind;
  bool operator==(const SavedEntry&) const = default;
};

// One whole stored chat.
struct SavedChat {
  std::string title;
  std::filesystem::path root;
  uint64_t created = 0;
  std::vector<client::Message> history;
  std::vector<SavedEntry> entries;
  std::optional<std::string> context_file;
  client::Usage usage;
  uint64_t context_tokens = 0;
  std::vector<Todo> todos;
  bool operator==(const SavedChat&) const = default;
};

// ---- writers ----
// A path that is not valid UTF-8 cannot be written: those writers fail.
Result<Json> to_json(const Summary& summary);
Result<Json> to_json(const SavedChat& chat);
Json to_json(const SavedEntry& entry);
Json to_json(const SavedBlock& block);
Json to_json(const SavedState& state);
Json to_json(const SavedDetail& detail);
Json to_json(const Todo& todo);
std::string_view word(TodoStatus status);

// The whole text of a chat file: {"summary":…,"chat":…}, compact.
Result<std::string> chat_file_text(const Summary& summary, const Json& chat);

// ---- readers ----
Result<Summary> summary_from_value(Json& value);
Result<SavedChat> saved_chat_from_value(Json& value);
Result<SavedEntry> saved_entry_from_value(Json& value);
Result<SavedBlock> saved_block_from_value(Json& value);
Result<SavedState> saved_state_from_value(Json& value);
Result<SavedDetail> saved_detail_from_value(Json& value);

}  // namespace ai::store
