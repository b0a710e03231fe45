// The traffic between an agent run and the assistant panel. A run, its tool calls and
// its sub-agents never touch the panel's state: they hand it steps (values below), which
// the panel applies whole inside one update of itself on the UI thread, and they read
// the chat they work for through the same link. The panel implements PanelLink over a
// weak handle of itself, so every call fails alike (an empty optional) once the panel is
// gone. RunInputs is what a run is started with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ai/client/cancel.h"
#include "ai/client/messages.h"
#include "ai/client/models.h"
#include "ai/client/stream_events.h"
#include "ai/config.h"
#include "gui/channel.h"
#include "text/diff.h"

namespace ai::agent {

using ChatId = uint64_t;

// How far the agent got with one step of its plan.
enum class TodoStatus { Pending, InProgress, Completed };

// One step of the agent's plan.
struct Todo {
  std::string content;
  TodoStatus status = TodoStatus::Pending;
  bool operator==(const Todo&) const = default;
};

// Where a tool call's block stands; `text` is used by Failed and Skipped only.
struct ToolState {
  // Queued: complete and waiting for the calls before it to end.
  enum class Kind { Preparing, Queued, Running, AwaitingApproval, Done, Failed, Skipped };
  Kind kind = Kind::Preparing;
  std::string text;
  bool operator==(const ToolState&) const = default;

  static ToolState queued() { return {Kind::Queued, {}}; }
  static ToolState running() { return {Kind::Running, {}}; }
  static ToolState awaiting_approval() { return {Kind::AwaitingApproval, {}}; }
  static ToolState done() { return {Kind::Done, {}}; }
  static ToolState failed(std::string text) { return {Kind::Failed, std::move(text)}; }
  static ToolState skipped(std::string text) { return {Kind::Skipped, std::move(text)}; }
};

// What a tool block unfolds to show.
struct ToolDetail {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Diff {
    std::string path;
    std::vector<::text::DiffLine> lines;
    size_t added = 0;
    size_t removed = 0;
    bool created = false;
    bool operator==(const Diff&) const = default;
  };
  // A command the agent ran, or runs, and what it printed so far.
  struct Command {
    std::string command;
    std::string output;
    bool operator==(const Command&) const = default;
  };
  struct Todos {
    std::vector<Todo> todos;
    bool operator==(const Todos&) const = default;
  };
  // What the card asked the user before the call could go ahead: the command, or the
  // tool's sentence for what it would do (a file written where a program runs it, a
  // search that leaves the machine). A call that was skipped keeps it.
  struct Asked {
    std::string summary;
    bool operator==(const Asked&) const = default;
  };
  std::variant<Text, Diff, Command, Todos, Asked> kind;
  bool operator==(const ToolDetail&) const = default;
};

// A file the agent changed, kept so that the change can be reverted. For a move `path`
// is where the file is now and `moved_from` where it was.
struct FileChange {
  std::filesystem::path path;
  std::optional<std::string> old_text;
  std::optional<std::filesystem::path> moved_from;
  bool reverted = false;
  // The file's text right after the agent's change, when known: a revert writes the old
  // text back only while the file still holds this one.
  std::optional<std::string> new_text = std::nullopt;
  bool operator==(const FileChange&) const = default;
};

// The one approval a chat may wait for: the waiting call's id and the end of its
// one-slot answer channel. Dropping it closes the channel, which the call reads as a
// refusal.
struct PendingApproval {
  std::string call_id;
  gui::ReplySender<bool> reply;

  // Answers only when `for_call` is the call that waits here, so that a button of one
  // card never answers another card's approval. True when the answer was sent.
  bool answer(std::string_view for_call, bool run) {
    return for_call == call_id && reply.send(run);
  }
};

// The steps, named after the panel operation that applies each one.
namespace step {

// Replaces the first `cut` history messages by the summary (trimmed and wrapped by the
// panel), zeroes context_tokens and adds the notice; nothing when the chat is not
// running or its history is shorter than `cut`. Saves, notifies.
struct ApplySummary {
  ChatId chat = 0;
  size_t cut = 0;
  std::string summary;
};
// The cancel flag of the turn's model request; released when the chat is not running.
struct SetCancelFlag {
  ChatId chat = 0;
  client::CancelFlag flag;
};
// A batch of streamed events, in arrival order; the reply is the batch's outcome.
struct ApplyStreamEvents {
  ChatId chat = 0;
  std::vector<client::StreamEvent> events;
};
struct FailPendingTools {
  ChatId chat = 0;
  std::string error;
};
struct AddToolBlocks {
  ChatId chat = 0;
  client::StreamDone done;
};
struct FinishReply {
  ChatId chat = 0;
};
// A Tool message for one call; notifies also when the chat is missing.
struct PushToolResult {
  ChatId chat = 0;
  std::string call_id;
  std::string text;
};
// Moves pending_images into one UserImages message after the turn's tool results.
struct AttachToolImages {
  ChatId chat = 0;
};
struct StopAtStepLimit {
  ChatId chat = 0;
};
// Changes the newest Tool block with `call_id`; a missing block changes nothing.
struct SetToolState {
  ChatId chat = 0;
  std::string call_id;
  ToolState state;
  std::optional<ToolDetail> detail;
};
// Stores the PendingApproval (dropping an older one) and sets the block AwaitingApproval
// with the detail Asked{summary}; a missing chat drops `reply` at once. `summary` is
// what the card asks about (the command, or the tool's sentence for it); `note`, when
// not empty, is a sentence the card shows above what it approves: what else the call
// does that its text does not say.
struct AwaitApproval {
  ChatId chat = 0;
  std::string call_id;
  gui::ReplySender<bool> reply;
  std::string summary;
  std::string note;
};
// The task call's block: Running with the detail Text(progress).
struct SetSubtaskProgress {
  ChatId chat = 0;
  std::string call_id;
  std::string progress;
};
// A sub-agent reply's tokens and cost join the chat's usage; context_tokens stays.
struct AddUsage {
  ChatId chat = 0;
  client::Usage usage;
};
// A web search's cost joins the chat's usage.
struct AddCost {
  ChatId chat = 0;
  double cost = 0;
};
// An image read_file loaded, sent after the turn's tool results.
struct AddToolImage {
  ChatId chat = 0;
  std::string name;
  gui::SharedString data_url;
};
// Stores the change under `call_id` and emits FilesChanged (also for a missing chat).
struct RecordFileChange {
  ChatId chat = 0;
  std::string call_id;
  FileChange change;
};
// Emits TrashPath; the workspace has acted on it when the step returns.
struct TrashPath {
  std::filesystem::path path;
};
// Like RecordFileChange, for a deleted file, emitting nothing.
struct RecordFileRemoval {
  ChatId chat = 0;
  std::string call_id;
  FileChange change;
};
struct SetPlan {
  ChatId chat = 0;
  std::vector<Todo> todos;
};
// The run starts or waits for the project's MCP servers (`waiting`), or no longer does;
// the chat's status names the server that is starting meanwhile.
struct WaitForServers {
  ChatId chat = 0;
  bool waiting = false;
};

}  // namespace step

using Step =
    std::variant<step::ApplySummary, step::SetCancelFlag, step::ApplyStreamEvents,
                 step::FailPendingTools, step::AddToolBlocks, step::FinishReply,
                 step::PushToolResult, step::AttachToolImages, step::StopAtStepLimit,
                 step::SetToolState, step::AwaitApproval, step::SetSubtaskProgress, step::AddUsage,
                 step::AddCost, step::AddToolImage, step::RecordFileChange, step::TrashPath,
                 step::RecordFileRemoval, step::SetPlan, step::WaitForServers>;

// The outcome of a batch of streamed events: none yet, the finished reply, or an error
// sentence. Only ApplyStreamEvents gives anything but none.
using StreamOutcome = std::variant<std::monostate, client::StreamDone, client::StreamEvent::Error>;

// What a run reads of the panel and of its chat, in one update.
struct PanelFacts {
  // The chat is among the panel's open chats, and it still has its run.
  bool chat_found = false;
  bool chat_running = false;
  uint64_t context_tokens = 0;
  // The display name of the panel's active project.
  std::optional<std::string> project_name;
  // The folder of the memory notes.
  std::optional<std::filesystem::path> memory_dir;
  // The model list, when it has been loaded successfully.
  std::optional<std::vector<client::ModelInfo>> models;
  // AiConfig::current, read in the same update.
  AiConfig settings;
};

// The panel as a run sees it. Every call happens inside one update of the panel on the
// UI thread and gives none when the panel is gone.
class PanelLink {
 public:
  virtual ~PanelLink() = default;
  virtual std::optional<StreamOutcome> apply(Step step) = 0;
  virtual std::optional<PanelFacts> facts(ChatId chat) = 0;
  // Runs `edit` on the chat's stored history (the run trims it and copies it there);
  // false when the chat is missing. The edit must not reach the panel again.
  virtual std::optional<bool> edit_history(
      ChatId chat, const std::function<void(std::vector<client::Message>&)>& edit) = 0;
};

class WorkspaceLink;

// What a run is started with (AssistantPanel::start_run).
struct RunInputs {
  ChatId chat = 0;
  std::shared_ptr<PanelLink> panel;
  // The workspace that shows the chat's project; null or gone: file tools say so.
  std::shared_ptr<WorkspaceLink> workspace;
  std::filesystem::path root;
  // A copy of AiConfig::current taken when the run started; provider, key and address.
  AiConfig settings;
};

}  // namespace ai::agent
