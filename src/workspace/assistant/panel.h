// The assistant panel's state and its engine: every chat opened since start, the active
// one, the composer's inputs and attachments, the chat store with the summaries of the
// stored chats, the model list and the flags the views keep. Sending turns the composer's
// text into a user entry and a history message and starts the agent run; the run and
// the background tasks change the panel only through steps applied here on the UI thread
// (`apply`); stopping, failing, retrying, opening, deleting and reverting end here too.
// Every operation finds its chat by id and does nothing when the chat is gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ai/agent/steps.h"
#include "ai/agent/workspace_link.h"
#include "ai/config.h"
#include "ai/prompts/context.h"
#include "ai/store/chat_store.h"
#include "gui/app.h"
#include "gui/elements/variable_list.h"
#include "gui/entity.h"
#include "gui/platform.h"
#include "ui/selectable/selection.h"
#include "ui/text_input/text_input.h"
#include "workspace/assistant/chat.h"

namespace editor {
class Editor;
}  // namespace editor
namespace workspace {
class Orvane;
}

namespace workspace::assistant {

struct ApprovalText;

// The form of an editor's file that the panel knows it by, whoever names it (the
// composer, a page's source hint): the editor's own path, lexically normal; `shown`, its
// display path, for an editor without a file.
std::string context_key(const std::optional<std::filesystem::path>& file, std::string_view shown);

// The context of the active editor of a project, as the composer sends it.
struct OpenEditorContext {
  ai::prompts::EditorContext context;
  std::vector<std::string> open_files;
  // The editor's `context_key`.
  std::string key;
};

// One row of the recent-chat and history lists.
struct RecentChat {
  std::string title;
  ChatId id = 0;
  uint64_t updated = 0;
  uint64_t messages = 0;
  bool running = false;
  bool operator==(const RecentChat&) const = default;
};

// The place of the project's active editor: display path and, for a selection, its 1-based
// lines.
struct ActiveFile {
  bool selected = false;
  uint64_t first_line = 1;
  uint64_t last_line = 1;
  std::string path;
  // The editor's `context_key`.
  std::string key;
  // It may hold secrets (`git::may_hold_secrets` of its path and text): its context goes
  // only on purpose.
  bool secret = false;
  bool operator==(const ActiveFile&) const = default;
};

// The plan card's steps while it fades out after its plan went away.
struct PlanFade {
  std::optional<std::vector<Todo>> steps;
  std::optional<gui::Instant> hidden_at;
};

class AssistantPanel;

// The line under the running reply, a view of its own: its clock counts and its words
// change with the time alone, so it draws anew when they do while the panel around it
// replays; its sparkle turns at each present.
struct RunningLine {
  gui::WeakEntity<AssistantPanel> panel;
  ChatId chat = 0;
  // When its words or its clock change next, with a wake set for then.
  std::optional<gui::Instant> wake;
  gui::AnyElement render(gui::Window& window, gui::Context<RunningLine>& cx);
};

// Whether the tool group of an entry's blocks [first, end) is open.
using GroupOpen = std::function<bool(size_t first, size_t end)>;

// The id of the text of User entry `index`.
std::string user_text_id(ChatId chat, size_t index);

// The selectable paragraphs of entry `index` of a chat, as the message list lays them out
// (a tool group's by `group_open`, closed without it); safe on any thread.
std::vector<ui::selectable::ParagraphText> entry_paragraphs(ChatId chat, size_t index,
                                                            const ChatEntry& entry,
                                                            const GroupOpen& group_open);

// How much of a large stored chat the panel holds in memory: the rest stays in its file,
// which the store holds open, and is read back when the view or a run needs it.
struct ChatMemory {
  // A chat file up to this size is held whole.
  size_t whole_file_bytes = size_t{8} << 20;
  // Of a larger one, the entries held from its end as it opens (its last turn at least),
  // by their size in the file.
  size_t tail_bytes = size_t{1} << 20;
  // The entries read back for the view (held_bytes): past this, those farthest from
  // what the view shows go back to the file.
  size_t cache_bytes = size_t{6} << 20;
  // How many entries on each side of those the view needs are read with them.
  size_t read_around = 12;
};

// The page a request is about: its address and its title.
using PageContext = std::pair<std::string, std::string>;

// The panel entity.
class AssistantPanel : public gui::EventEmitter<AssistantEvent> {
 public:
  using Cx = gui::Context<AssistantPanel>;
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  // How a chat's agent run is started: the inputs, and the task to keep as its run.
  using RunStarter = std::function<gui::Task<>(ai::agent::RunInputs, gui::App&)>;

  static constexpr gui::Duration kDeletionDelay = gui::milliseconds(140);
  // A chat that could not be written is sent again this long after (a full disk freed).
  static constexpr gui::Duration kSaveRetryDelay = gui::milliseconds(5000);

  // Built while the workspace is: inputs, subscriptions, the store (when there is a
  // settings folder) and the first chat id.
  AssistantPanel(gui::WeakEntity<Orvane> workspace, Cx& cx);
  ~AssistantPanel();

  // ---- sending ----
  bool submit(Cx& cx);
  bool send(std::string text, std::vector<ChatImage> images, Cx& cx);
  // As `send`, with the address and title of the page the request is about.
  bool send(std::string text, std::vector<ChatImage> images, std::optional<PageContext> page,
            Cx& cx);
  // A request from the browser page's ask bar: refused for a blank text and while the
  // active chat runs, else sent with no images and the page's context.
  bool ask_about_page(std::string_view text, std::optional<PageContext> page, Cx& cx);
  bool ask_in_new_chat(std::string text, Cx& cx);
  // Whether the active editor's context goes with the next message, for the editor known
  // as `key` (its `context_key`): when attached, and for a file that may hold secrets
  // (`secret`: `git::may_hold_secrets` of its path and text) only once the user attached
  // that file on purpose.
  bool attaches_context(std::string_view key, bool secret) const;
  // The editor known as `key` shows a file that something other than the user chose to
  // open (a page's source hint): like a file that may hold secrets, its context goes only
  // once the user attached it on purpose.
  void withhold_context(std::string key);
  bool only_on_purpose(std::string_view key, bool secret) const;
  // The paperclip: attaches the active editor's context when it would not go, else
  // detaches it.
  void toggle_context(std::optional<std::string_view> key, bool secret);
  ChatEntry new_reply_entry(Cx& cx) const;
  void start_run(ChatId id, Cx& cx);

  // ---- replies ----
  // The outcome of the batch: none, the last Done, or the last error.
  ai::agent::StreamOutcome apply_stream_event(ChatId id,
                                              std::vector<ai::client::StreamEvent> events, Cx& cx);
  void add_tool_blocks(ChatId id, const ai::client::StreamDone& done, Cx& cx);
  void set_tool_state(ChatId id, std::string_view call_id, ToolState state,
                      std::optional<ToolDetail> detail, Cx& cx);
  void finish_reply(ChatId id, Cx& cx);

  // ---- stopping, failing, retrying ----
  void cancel(Cx& cx);
  void fail_pending_tools(ChatId id, std::string error, Cx& cx);
  void regenerate(Cx& cx);
  void retry(Cx& cx);

  // ---- chats coming and going ----
  void set_project(std::optional<std::pair<std::filesystem::path, std::string>> project, Cx& cx);
  // Opens a stored chat: at once as its summary, whole once the store's thread has read
  // it.
  bool open_saved_chat(ChatId id, Cx& cx);
  // The project's latest chat, open (with entries) or stored.
  std::optional<ChatId> latest_project_chat() const;
  // The store rebuilt its index on its own thread: the chats it found join the history
  // when it answers, and the project's latest opens if no chat is shown yet.
  void await_rebuilt_index(gui::Reply<std::vector<ai::store::Summary>> rebuilt, Cx& cx);
  void add_rebuilt_chats(std::vector<ai::store::Summary> found, Cx& cx);
  // The history row's click: opens the chat and shows it.
  void show_chat(ChatId id, Cx& cx);
  void delete_chat(ChatId id, Cx& cx);
  void finish_deletion(ChatId id, Cx& cx);
  void remove_chat(ChatId id, Cx& cx);
  void revert_file_change(std::string_view call_id, Cx& cx);

  // ---- saving ----
  void save_chat(ChatId id, Cx& cx);
  // The reply streaming at the end of the chat, kept beside the stored chat; the next
  // save of the whole chat takes it in.
  void save_streamed_reply(ChatId id, Cx& cx);
  // What came since the chat was last saved whole, beside it (with the history when
  // asked); false when there is no such save to go beside.
  bool save_beside(Chat& chat, bool with_history);
  // Blocks until every queued save is on disk (quitting).
  void drain_store() const;
  // Before quitting: the unsaved chats and settings written once more and the queue
  // drained; the sentences of what is still not written ("Couldn't save the chat: …").
  std::vector<std::string> write_unwritten(Cx& cx);
  // What the store said of a save: a failed one is kept here and sent again, whole, until
  // it is written; a chat forked to a file of its own says so.
  void await_store_notices(gui::Receiver<ai::store::StoreNotice> notices, Cx& cx);
  void take_store_notice(ai::store::StoreNotice notice, Cx& cx);
  void retry_unsaved_chats(Cx& cx);
  // One change of the AI settings, made on whatever ai.json holds when it is applied.
  using ConfigChange = std::function<void(ai::AiConfig&)>;
  // Applies `change` to the assistant's settings and writes ai.json, on top of what the
  // file holds now (another window's choices stay); a failed write is said once and
  // tried again, with the changes still unwritten, with the unsaved chats.
  void save_config(ConfigChange change, Cx& cx);
  // The settings become what ai.json holds now (with this window's unwritten changes on
  // top), so that a choice another window made shows here: when the menu or the settings
  // screen opens.
  void reread_config(Cx& cx);
  // After the settings went from `before` to the App's value: a model list asked of
  // another server is dropped, and the server address input shows the new address.
  void config_changed(const ai::AiConfig& before, Cx& cx);

  // ---- large stored chats ----
  // The view shows entries [first, end) of the chat: the Stored ones among them and
  // around them are read back, and once they are in, those farthest from these go back
  // to the file while the entries held pass `memory.cache_bytes`.
  void need_entries(ChatId id, size_t first, size_t end, Cx& cx);
  // Copies the selection of the message list as plain text: the entries it spans that
  // are in the file are read back on the store's thread, which puts the text together
  // there, and let go again; the clipboard is set back here. Select all takes the whole
  // chat.
  void copy_selection(Cx& cx);
  void select_whole_chat();
  // Runs `then` once the chat's whole history is held: at once (false) when it is, else
  // (true) when the store has read it back, the chat counting as running meanwhile.
  bool read_history_first(Chat& chat, std::function<void(AssistantPanel&, Cx&)> then, Cx& cx);

  // ---- run steps ----
  // Applies one step of a run or a tool call inside this update.
  ai::agent::StreamOutcome apply(ai::agent::Step step, Cx& cx);
  void apply_summary(ChatId id, size_t cut, std::string_view summary, Cx& cx);
  void push_tool_result(ChatId id, std::string call_id, std::string text, Cx& cx);
  void attach_tool_images(ChatId id, Cx& cx);
  void await_approval(ChatId id, std::string call_id, gui::ReplySender<bool> reply,
                      std::string summary, std::string note, Cx& cx);
  // What a run reads of the panel and of its chat.
  ai::agent::PanelFacts facts(ChatId id, Cx& cx);

  // ---- actions ----
  // "Run" and "Skip" of the card of `call_id`: only that call's approval is answered.
  void approve_tool_call(std::string_view call_id, Cx& cx);
  void skip_tool_call(std::string_view call_id, Cx& cx);
  void always_allow(std::string_view call_id, Cx& cx);
  void composer_escape(Cx& cx);
  void toggle_tool_block(std::string_view call_id, Cx& cx);
  void toggle_thinking(ChatId id, size_t entry, size_t block, bool shown_open, Cx& cx);
  void choose_model(std::string model, Cx& cx);
  void recall_next(Cx& cx);
  void open_tool_path(std::filesystem::path path, Cx& cx);
  void show_image(const ChatImage& image, Cx& cx);

  // ---- attachments ----
  // A clipboard image pasted into the composer becomes an attachment once decoded.
  void paste_image(const gui::ClipboardEntry& image, Cx& cx);
  // Files dropped on the composer or picked in the dialog, loaded in order.
  void load_attachments(std::vector<std::filesystem::path> paths, Cx& cx);
  // The file dialog "Attach", images offered first; the chosen files are loaded as
  // attachments, and the composer takes the typing again.
  void pick_attachments(gui::Window& window, Cx& cx);
  // Takes the decoded images in order; one that failed leaves its sentence as the error.
  void add_attachments(std::vector<Result<ChatImage>> results, Cx& cx);
  void remove_attachment(uint64_t id, Cx& cx);

  // ---- the model list ----
  // The provider's models, or the sentence of a load that failed.
  void set_model_list(Result<std::vector<ai::client::ModelInfo>> list, Cx& cx);

  // ---- settings and the composer menu ----
  void set_provider(ai::Provider provider, Cx& cx);
  void set_thinking(ai::ThinkingLevel level, Cx& cx);
  void set_access(ai::ToolAccess access, Cx& cx);
  void save_api_key(Cx& cx);
  void remove_api_key(Cx& cx);
  void save_server_url(Cx& cx);
  // "Retry" on a failed MCP server's row: it starts now, whatever its wait.
  void retry_mcp_server(std::string name, Cx& cx);
  void toggle_model_menu(Cx& cx);
  // 0 models, 1 thinking, 2 access; none closes the open one.
  void set_submenu(std::optional<uint8_t> submenu, Cx& cx);
  void close_menu(Cx& cx);
  // The header's buttons: an empty chat on the chat screen; the history or the settings
  // screen, or back to the chat when it is shown already.
  void new_chat(Cx& cx);
  void toggle_view(PanelView screen, Cx& cx);
  // The loaded models matching the search text, in list order, at most 60.
  std::vector<ai::client::ModelInfo> filtered_models(const gui::App& app) const;
  // Enter in the model search: the first match becomes the chat model.
  void pick_model(Cx& cx);
  // Up in the composer: the newest sent message first, then older ones.
  void recall_previous(Cx& cx);

  // ---- views ----
  gui::AnyElement render(gui::Window& window, Cx& cx);
  gui::AnyElement render_entry(Chat& chat, size_t index, gui::Window& window, Cx& cx);
  gui::AnyElement render_user_message(const Chat& chat, size_t index, const ChatEntry::User& user,
                                      Cx& cx);
  gui::AnyElement render_reply(Chat& chat, size_t index, gui::Window& window, Cx& cx);
  // The running reply's last line and when it changes next (never, once the reply no
  // longer runs); the view that holds it.
  std::pair<gui::AnyElement, std::optional<gui::Instant>> render_running_line(ChatId chat, Cx& cx);
  gui::AnyElement running_line_view(ChatId chat, Cx& cx);
  gui::AnyElement render_block(Chat& chat, size_t entry, size_t block, bool live,
                               gui::Window& window, Cx& cx);
  gui::AnyElement render_tool_call(const Chat& chat, const ReplyBlock::Tool& tool, Cx& cx);
  gui::AnyElement tool_group_summary(Chat& chat, size_t entry, size_t first, size_t end, bool live,
                                     gui::Window& window, Cx& cx);
  // Whether the user opened (or closed) the tool group, else `by_default`.
  bool group_open(ChatId chat, size_t entry, size_t first, bool by_default) const;
  gui::AnyElement render_chat_row(const RecentChat& row, uint64_t now, bool in_history, Cx& cx);
  gui::AnyElement render_composer(gui::Window& window, Cx& cx);
  gui::AnyElement render_settings(bool onboarding, gui::Window& window, Cx& cx);
  gui::AnyElement render_messages(Chat& chat, gui::Window& window, Cx& cx);
  gui::AnyElement render_empty_state(Cx& cx);
  // Focuses the field the panel shows: the composer under a chat, the key or the server
  // field of the set-up screen; the history has none, so the focus stays where it is.
  void focus_input(gui::Window& window, const gui::App& app) const;
  gui::AnyElement render_history(gui::Window& window, Cx& cx);
  gui::AnyElement render_model_menu(gui::Window& window, Cx& cx);
  gui::AnyElement render_model_list(Cx& cx);
  gui::AnyElement render_option_list(uint8_t submenu, Cx& cx);
  std::optional<gui::AnyElement> render_plan_card(gui::Window& window, Cx& cx);
  // The chats of the project, open ones with entries and stored ones, newest first; only
  // the first `shown` of them, when given.
  std::vector<RecentChat> recent_chats(size_t shown = SIZE_MAX) const;
  // Where a chat of the recent and history lists is kept, and what orders it.
  struct ChatPlace {
    uint64_t updated = 0;
    ChatId id = 0;
    bool open = false;  // in `chats`, else in `saved`
    size_t index = 0;
  };
  // The places of the project's chats, the first `shown` of them in order (newest first).
  std::vector<ChatPlace> chat_places(size_t shown = SIZE_MAX) const;
  // The row of one place; none when the chat is no longer there.
  std::optional<RecentChat> recent_row(const ChatPlace& place) const;
  // The history screen's row `ix` of its list (0 and the last are its padding).
  gui::AnyElement render_history_item(size_t ix, gui::Window& window, Cx& cx);
  // The file and lines of the project's active editor, when there is one.
  std::optional<ActiveFile> cursor_in_open_file(const gui::App& app) const;

  // ---- lookups ----
  Chat* find_chat(ChatId id);
  const Chat* find_chat(ChatId id) const;
  Chat* active();
  uint64_t now_seconds() const { return unix_seconds(clock()); }

  // ---- state ----
  std::optional<ChatId> active_chat;
  std::optional<ai::store::ChatStore> store;
  ModelList models;
  std::vector<Chat> chats;
  std::vector<ai::store::Summary> saved;
  std::vector<Attachment> attachments;
  std::vector<std::string> sent_prompts;
  std::vector<gui::Subscription> subscriptions;
  std::optional<std::pair<std::filesystem::path, std::string>> project;
  std::optional<std::filesystem::path> memory_dir;
  std::optional<std::string> attach_error;
  // The store's last word on saving, shown below the composer (an error while a chat is
  // still unsaved).
  std::optional<std::string> store_notice;
  bool store_notice_error = false;
  // The chats whose last save failed, and whether a retry is under way.
  std::set<ChatId> unsaved_chats;
  // The settings changes whose write failed, in order; applied again at each write.
  std::vector<ConfigChange> unsaved_config;
  // Why the assistant settings are not written, while `unsaved_config` holds changes.
  std::string config_failure;
  bool retrying_saves = false;
  std::optional<std::pair<size_t, std::string>> recall;
  ui::selectable::TextSelection selection;
  gui::WeakEntity<Orvane> workspace;
  gui::Entity<ui::text_input::TextInput> composer;
  gui::Entity<ui::text_input::TextInput> api_key_input;
  gui::Entity<ui::text_input::TextInput> server_url_input;
  gui::Entity<ui::text_input::TextInput> model_search;
  // The running reply's last line, and the chat it was made for: the panel does not read
  // the line, so that the line's own changes leave the panel to replay.
  gui::Entity<RunningLine> running_line;
  ChatId running_line_chat = 0;
  std::map<ChatId, gui::Instant> deleting;
  ChatId next_chat_id = 1;
  ChatMemory memory;
  bool follow_bottom = true;
  bool attach_editor_context = true;
  // The file (its `context_key`) that may hold secrets whose context the user attached
  // on purpose.
  std::optional<std::string> secret_attached;
  // The files (their `context_key`) `withhold_context` named.
  std::set<std::string> withheld_files;
  PanelView view = PanelView::Chat;
  std::optional<ComposerMenu> open_menu;
  // The open section of the composer menu: 0 models, 1 thinking, 2 access.
  std::optional<uint8_t> open_submenu;

  // ---- view state ----
  // The texts of the cards waiting for approval as they are drawn, by call id.
  std::map<std::string, std::shared_ptr<const ApprovalText>, std::less<>> approval_texts;
  // What else a waiting call does, by call id (step::AwaitApproval's note).
  std::map<std::string, std::string, std::less<>> approval_notes;
  // Tool groups the user folded or unfolded, by (chat, entry, first block).
  std::map<std::tuple<ChatId, size_t, size_t>, bool> open_groups;
  bool plan_open = false;  // the plan card starts folded
  PlanFade plan_fade;
  // The message list: the measured heights of the shown chat's entries and where its
  // view stands; only the entries in view are built.
  gui::ListState messages{0, 90};
  ChatId messages_chat = 0;
  // The composer box's width at 16 px per rem, as last laid out.
  std::shared_ptr<float> composer_width = std::make_shared<float>(0.0f);
  // Where the composer menu and its submenu were drawn in the last frame.
  std::shared_ptr<gui::Bounds> menu_bounds = std::make_shared<gui::Bounds>();
  std::shared_ptr<gui::Bounds> submenu_bounds = std::make_shared<gui::Bounds>();

  // The history screen lists hundreds of chats after months: only the rows in view are
  // built. Its list, the chats as it numbers them, when the screen was shown afresh (it
  // then starts at its top) and when each row first came into view since, so that a row
  // scrolled back into view does not enter again.
  struct HistoryView {
    gui::ListState list{0, 36};
    std::vector<ChatPlace> rows;
    std::optional<gui::Instant> shown;
    std::unordered_map<ChatId, gui::Instant> entered;
    uint64_t now = 0;  // Unix seconds, read once per draw for the rows' ages
  };
  std::shared_ptr<HistoryView> history = std::make_shared<HistoryView>();

  // Set whenever the message list should be scrolled to its end; the view clears it.
  bool scroll_to_end_pending = false;
  uint64_t next_attachment_id = 1;

  // What the panel is connected to; the workspace sets these when it builds the panel.
  Clock clock = [] { return std::chrono::system_clock::now(); };
  RunStarter run_starter;
  // Asks the active provider for its models (a blocking call, run on the background pool).
  std::function<Result<std::vector<ai::client::ModelInfo>>(const ai::AiConfig&)> model_loader;
  std::shared_ptr<ai::agent::WorkspaceLink> workspace_link;
  std::function<std::optional<OpenEditorContext>(const std::filesystem::path& root)>
      editor_context_source;

 private:
  void scroll_to_end();
  // Starts loading the model list; the result arrives through set_model_list.
  void load_models(Cx& cx);
  void end_run(Chat& chat);
  // Revert and tool-image notes wait while a run is between a reply and its results.
  void flush_pending_notes(Chat& chat);
  Result<void> undo_change(const FileChange& change, Cx& cx);
  // A held chat's save: what it left in the file is taken from there.
  void save_held(Chat& chat);
  // Puts the entries read back in place of their Stored ones.
  void take_entries(ChatId id, uint64_t saves, std::vector<std::pair<size_t, ChatEntry>> read,
                    Cx& cx);
  // Sends entries far from [first, end) back to the file while the chat holds too much.
  void drop_far_entries(Chat& chat, size_t first, size_t end);
};

// What the panel's views read of the root's project with `root`, while the root lives:
// the active tab of the first such project, and the branch of the last.
std::optional<gui::Entity<editor::Editor>> active_tab_in_workspace(
    const gui::WeakEntity<Orvane>& workspace, const std::filesystem::path& root,
    const gui::App& app);
std::optional<std::string> branch_in_workspace(const gui::WeakEntity<Orvane>& workspace,
                                               const std::filesystem::path& root,
                                               const gui::App& app);

}  // namespace workspace::assistant
