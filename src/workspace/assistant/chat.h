// One conversation of the assistant panel, held twice over: the history of model
// messages sent to the model, and the entries the panel shows (user messages, replies
// made of text, reasoning and tool blocks, errors and notices). Also the images of a
// message and of the composer, the model list's state, the panel's screens and the
// events the panel sends the workspace, and the conversions between the live entries
// and their stored forms (saving shortens long tool output and diffs and turns calls
// still under way into interrupted ones; opening rebuilds parsed text and images).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ai/agent/steps.h"
#include "ai/client/messages.h"
#include "ai/client/models.h"
#include "ai/store/saved.h"
#include "gui/executor.h"
#include "gui/scene.h"
#include "gui/shared_string.h"
#include "ui/markdown/parse.h"

namespace workspace::assistant {

using ChatId = uint64_t;
using ai::agent::FileChange;
using ai::agent::PendingApproval;
using ai::agent::Todo;
using ai::agent::ToolDetail;
using ai::agent::ToolState;
using ai::client::Message;
using ai::client::Usage;

// Whether a tool runs a shell command: its card reads "$ …" and says where it runs; a
// file change shows the file and why it asks.
bool runs_command(std::string_view tool);

// Whole seconds since 1970-01-01 UTC; 0 for a clock set before that.
uint64_t unix_seconds(std::chrono::system_clock::time_point t);

// An image of a message or of the composer: its display name, the decoded picture for
// drawing and the data URL the model is sent. Copies share the picture and the text.
struct ChatImage {
  std::string name;
  std::shared_ptr<const gui::ImageData> image;
  gui::SharedString data_url;

  // Rebuilds an image from a data URL "data:{type};base64,{text}"; none when the URL
  // has no ";base64,", the text does not decode or the bytes are not an image.
  static std::optional<ChatImage> from_data_url(std::string name, gui::SharedString data_url);
};

// An image attached in the composer; `removed_at` is set once it is sent or removed.
struct Attachment {
  ChatImage image;
  gui::Instant added_at;
  std::optional<gui::Instant> removed_at;
  uint64_t id = 0;
};

// The reveal progress of text restored or added whole: everything at once.
inline constexpr size_t kRevealAll = SIZE_MAX;

// One block of an assistant reply, in arrival order.
struct ReplyBlock {
  struct Tool {
    ToolState state;
    // Empty until the call is complete.
    std::string call_id;
    std::string name;
    std::string label;
    std::optional<std::string> done_label;
    std::optional<ToolDetail> detail;
    bool expanded = false;
    // What the card asks while the call waits for approval ("Run …"); not stored.
    std::string ask_label = {};
  };
  // View-owned: how the reveal of a streamed text goes on from frame to frame.
  struct TextView {
    std::optional<gui::Instant> last_frame;
    // The share of a character owed to the next frame, and how many characters still
    // fade in.
    float carry = 0;
    float fade = 0;
    // The parse of the shown part while the text is revealed, and how far it is final.
    std::vector<ui::markdown::Block> shown;
    ui::markdown::GrowingParse shown_parse;
  };
  struct Text {
    std::string text;
    std::vector<ui::markdown::Block> parsed;
    // View-owned: how much of the text is shown (kRevealAll for all of it).
    size_t reveal = 0;
    // How far `parsed` is final while the text streams in.
    ui::markdown::GrowingParse growing;
    TextView view;
  };
  struct Thinking {
    std::string raw;
    gui::Instant started;
    // None while the model still reasons.
    std::optional<gui::Duration> took;
    // View-owned: none until the user toggles the block.
    std::optional<bool> expanded;
  };
  std::variant<Tool, Text, Thinking> kind;

  // A Text block holding `text`, parsed.
  static ReplyBlock text(std::string text, size_t reveal);

  ai::store::SavedBlock to_saved() const;
  static ReplyBlock from_saved(ai::store::SavedBlock saved, gui::Instant now);
};

// One row of a chat as the panel shows it.
struct ChatEntry {
  struct User {
    // As typed, without any context.
    std::string text;
    std::vector<std::string> chips;
    std::vector<ChatImage> images;
    // Where the message sent with this entry stands in the history; regenerating cuts
    // the history back to it. None when unknown (the message was summarised away).
    std::optional<size_t> history_index;
  };
  struct Assistant {
    std::vector<ReplyBlock> blocks;
    std::string model;
    std::optional<std::string> usage_label;
    gui::Instant started;
    std::optional<gui::Duration> took;
  };
  struct Error {
    std::string text;
  };
  struct Notice {
    std::string text;
  };
  // An entry of a large stored chat left in its file while no view shows it, with what
  // the panel's walks over the entries read of it; the view has it read back. `position`
  // is where the chat the store holds has it.
  struct Stored {
    size_t position = 0;
    bool user = false;
    std::optional<size_t> history_index;
  };
  std::variant<User, Assistant, Error, Notice, Stored> kind;

  Assistant* assistant() { return std::get_if<Assistant>(&kind); }
  bool is_user() const;
  bool is_stored() const { return std::holds_alternative<Stored>(kind); }
  // Where the message sent with a User entry (read back or not) stands in the history;
  // null for the other entries.
  std::optional<size_t>* history_index();
  // Roughly the bytes its texts, parses and images take; none for a Stored entry.
  size_t held_bytes() const;

  ai::store::SavedEntry to_saved() const;
  static ChatEntry from_saved(ai::store::SavedEntry saved, gui::Instant now);
};

// One conversation: what is sent to the model and what is shown, with its run state.
struct Chat {
  ChatId id = 0;
  std::string title = "New chat";
  std::filesystem::path root;
  uint64_t created = 0;
  uint64_t updated = 0;
  std::vector<Message> history;
  std::vector<ChatEntry> entries;
  std::vector<Todo> todos;
  // The plan was finished before the run going on began: the composer leaves it out
  // until the model writes a plan again.
  bool plan_done_before_run = false;
  // (display name, data URL) of the images read_file loaded during the current turn.
  std::vector<std::pair<std::string, gui::SharedString>> pending_images;
  std::optional<std::string> context_file;
  Usage usage;
  uint64_t context_tokens = 0;
  std::optional<PendingApproval> pending_approval;
  // The running agent task; none when idle.
  std::optional<gui::Task<>> run;
  std::optional<ai::client::CancelFlag> cancel_flag;
  std::map<std::string, FileChange> file_changes;
  // User notes for the model that wait for the end of the turn, so that nothing comes
  // between a reply's tool calls and their results.
  std::vector<std::string> pending_notes;
  // When the chat was last handed to the store; a streaming reply is saved at most once
  // a second.
  std::optional<gui::Instant> saved_at;
  // How many entries and history messages the chat file held when the chat was last
  // saved whole: while a run goes on, only what came since is saved, beside the file.
  std::optional<size_t> stored_entries;
  size_t stored_history = 0;
  // How many of the run's steps wait for MCP servers to start.
  int waiting_for_servers = 0;
  // A stored chat the store's thread is reading: shown by its summary, neither sent to
  // nor saved until it is whole.
  bool loading = false;
  // A large stored chat keeps most of itself in its file, which the store holds open:
  // entries no view needs are Stored, and the first `history_stored` messages of the
  // history stay there until a run or a regenerate needs them. The first `held_entries`
  // entries are as the held chat has them, at the same positions; a save takes those
  // (but the last, which a run may still change) and the Stored ones from there.
  bool held = false;
  size_t held_entries = 0;
  size_t history_stored = 0;
  // Counts the saves of a held chat, which move what it holds: a read asked for before
  // one finds other positions and is dropped.
  uint64_t held_saves = 0;
  // A read of Stored entries is under way.
  bool reading_entries = false;
  // A run (or a regenerate) waits for the history to be read back.
  bool reading_history = false;
  // When the model request in flight went out, while nothing of its reply has come.
  std::optional<gui::Instant> request_unanswered_since;

  // A new, empty chat made at `now` (Unix seconds).
  static Chat create(ChatId id, std::filesystem::path root, uint64_t now);

  // Also while the history is read back for a run.
  bool running() const { return run.has_value() || reading_history; }
  // The messages of the history, held or left in the file.
  size_t history_size() const { return history_stored + history.size(); }
  // Entries from `index` on changed, came or went: the held chat no longer has them.
  void changed_from(size_t index) { held_entries = std::min(held_entries, index); }
  // Roughly the bytes its entries and history take in memory.
  size_t held_bytes() const;
  // It has plan steps and every one is completed.
  bool plan_finished() const;
  // id, title, root, created, updated and the number of User entries.
  ai::store::Summary summary() const;
  // The Assistant entry at the end, if the last entry is one.
  ChatEntry::Assistant* last_assistant();
  // Every Thinking block of the last entry still open gets its duration.
  void close_open_thinking(gui::Instant now);
  // The Tool block with `call_id`: entries from the last, blocks from the first.
  ReplyBlock::Tool* find_tool_block(std::string_view call_id);
  // The stored form of the chat (entries through their stored forms).
  ai::store::SavedChat to_saved() const;
  // Gives the User entries of a chat read back from disk their history indexes: the
  // last user messages (notes of the program left out) belong to the last User entries.
  // `typed` says of each message of the history whether the user sent it
  // (is_typed_message); by default, of the messages held.
  void index_user_messages();
  void index_user_messages(const std::vector<bool>& typed);
};

// The model picker's list.
struct ModelList {
  struct NotLoaded {};
  struct Loading {};
  struct Loaded {
    std::vector<ai::client::ModelInfo> models;
  };
  struct Failed {
    std::string error;
  };
  std::variant<NotLoaded, Loading, Loaded, Failed> state;
};

// Which screen the panel shows.
enum class PanelView : uint8_t { Chat, History, Settings };

// The menus of the composer.
enum class ComposerMenu : uint8_t { Model };

// What the panel asks of the workspace.
struct AssistantEvent {
  struct OpenPath {
    std::filesystem::path path;
    // One-based.
    std::optional<size_t> line;
  };
  struct FilesChanged {};
  struct TrashPath {
    std::filesystem::path path;
  };
  struct FocusEditor {};
  struct ShowImage {
    ChatImage image;
  };
  // A chat could not be written: the sentence that says so.
  struct SaveFailed {
    std::string sentence;
  };
  std::variant<OpenPath, FilesChanged, TrashPath, FocusEditor, ShowImage, SaveFailed> kind;
};

// How long a model request may stay without any reply before the running reply says so.
inline constexpr gui::Duration kSilentServerTime = std::chrono::seconds(15);
inline constexpr std::string_view kNothingArrived = "Nothing has arrived from the model yet";

// The notes the program itself adds to a history for the model.
inline constexpr std::string_view kRevertNote =
    "(The user reverted that last file change. Don't assume it is still applied.)";
inline constexpr std::string_view kToolImagesNoteStart = "(The images read_file loaded: ";
inline constexpr std::string_view kSummaryOpen = "<summary_of_earlier_conversation>";
inline constexpr std::string_view kSummaryClose = "</summary_of_earlier_conversation>";

// A User or UserImages message the user sent, not a note of the program.
bool is_typed_message(const Message& m);
// The summary message that stands for the earlier conversation.
bool is_summary_message(const Message& m);

// The unanswered tool calls at the end of a history: walking back past Tool messages,
// the calls of the Assistant message reached whose ids no Tool message of that stretch
// answers, in call order.
std::vector<std::string> unanswered_calls(const std::vector<Message>& history);

// What a reopened chat says after a reply that was still coming in when the app ended.
inline constexpr std::string_view kInterruptedReply =
    "Interrupted: the app closed before this reply finished.";
// True for a stored reply that has no duration: it was saved before it finished, and
// nothing (a stop, an error) ended it after.
bool is_unfinished_reply(const ai::store::SavedEntry& entry);
// Ends the reopened chat's unfinished last reply: an empty one goes, a partial one stays
// as it was received, and a notice says it was interrupted.
void end_interrupted_reply(Chat& chat);

}  // namespace workspace::assistant
