// Stored chats coming back: opening one (read, checked and rebuilt on the chat store's
// thread, taken by the panel in one move), and a large one kept mostly in its file, which
// the store holds open: its entries read back as the view comes to them and sent back as
// it leaves them, its history read back before a run needs it, and its saves taking what
// stayed in the file from there.
#include <algorithm>

#include "ai/store/reader.h"
#include "ai/store/saved.h"
#include "workspace/assistant/panel.h"

namespace workspace::assistant {

namespace {

using ai::store::HeldArray;
using ai::store::HeldChat;

// A stored chat as the panel takes it: read on the store's thread, so that opening even
// the largest chat costs the UI thread no more than taking the result.
struct OpenedChat {
  Chat chat;
  // The file can't be opened as it is (damaged, or over the size a chat can need): it is
  // set aside, and a later save of this id writes a new file instead of replacing it.
  bool damaged = false;
};

OpenedChat error_chat(const ai::store::Summary& summary, std::string message, bool damaged) {
  Chat chat = Chat::create(summary.id, summary.root, summary.created);
  chat.title = summary.title;
  chat.updated = summary.updated;
  chat.entries.push_back({ChatEntry::Error{std::move(message)}});
  return {std::move(chat), damaged};
}

OpenedChat damaged_chat(const ai::store::Summary& summary, const std::string& why) {
  return error_chat(summary, "The saved chat is damaged: " + why, true);
}

// The chat's members but its history and entries.
Chat chat_of(ai::store::SavedChat& s, const ai::store::Summary& summary) {
  Chat chat = Chat::create(summary.id, std::move(s.root), summary.created);
  chat.title = std::move(s.title);
  chat.created = s.created;
  chat.updated = summary.updated;
  chat.context_file = std::move(s.context_file);
  chat.usage = s.usage;
  chat.context_tokens = s.context_tokens;
  chat.todos = std::move(s.todos);
  return chat;
}

// The calls the app closed on get their answer.
std::vector<Message> unfinished_call_answers(const std::vector<Message>& last_turn) {
  std::vector<Message> out;
  for (const std::string& call : unanswered_calls(last_turn))
    out.push_back(Message{Message::Tool{call, "This didn't finish: the app closed while it ran."}});
  return out;
}

OpenedChat read_whole_chat(Result<ai::Json> value, const ai::store::Summary& summary,
                           gui::Instant now) {
  bool damaged = !value.ok() && (value.message().starts_with("The saved chat is damaged") ||
                                 value.message() == ai::store::kTooLargeChat);
  const bool parsed = value.ok();
  Result<ai::store::SavedChat> read = parsed ? ai::store::saved_chat_from_value(*value)
                                             : Result<ai::store::SavedChat>(value.error());
  value = ai::Json(nullptr);  // what the records took is gone from the tree; the rest goes now
  if (parsed && !read.ok()) return damaged_chat(summary, read.message());
  if (!read.ok()) return error_chat(summary, read.message(), damaged);
  ai::store::SavedChat& s = *read;
  Chat chat = chat_of(s, summary);
  chat.history = std::move(s.history);
  const bool interrupted = !s.entries.empty() && is_unfinished_reply(s.entries.back());
  chat.entries.reserve(s.entries.size());
  for (ai::store::SavedEntry& e : s.entries) {
    chat.entries.push_back(ChatEntry::from_saved(std::move(e), now));
  }
  for (Message& answer : unfinished_call_answers(chat.history))
    chat.history.push_back(std::move(answer));
  if (interrupted) end_interrupted_reply(chat);
  chat.index_user_messages();
  return {std::move(chat), false};
}

// A large chat is read and checked whole, as any other, but keeps only its last turn's
// entries (and those before it that `memory.tail_bytes` takes) and none of its history:
// the rest stays in the file.
OpenedChat read_held_chat(const HeldChat& held, const ai::store::Summary& summary, gui::Instant now,
                          const ChatMemory& memory) {
  ai::Json rest = held.rest;
  Result<ai::store::SavedChat> read = ai::store::saved_chat_from_value(rest);
  if (!read.ok()) return damaged_chat(summary, read.message());
  Chat chat = chat_of(*read, summary);

  // Which messages the user sent, and the last turn's, for the calls it left open.
  std::vector<bool> typed;
  std::vector<Message> last_turn;
  for (const ai::store::Piece& piece : held.pieces(HeldArray::History)) {
    Result<ai::Json> value = held.parse(piece);
    Result<Message> message =
        value.ok() ? ai::store::message_from_value(*value) : Result<Message>(value.error());
    if (!message.ok()) return damaged_chat(summary, message.message());
    typed.push_back(is_typed_message(*message));
    if (!std::holds_alternative<Message::Tool>(message->kind)) last_turn.clear();
    last_turn.push_back(std::move(*message));
  }
  chat.history_stored = typed.size();
  chat.history = unfinished_call_answers(last_turn);
  typed.resize(chat.history_size(), false);

  // The entries from the end, kept while within the tail.
  const std::vector<ai::store::Piece>& pieces = held.pieces(HeldArray::Entries);
  chat.entries.reserve(pieces.size());
  size_t kept_bytes = 0;
  bool last_turn_kept = false;
  bool interrupted = false;
  for (size_t i = pieces.size(); i-- > 0;) {
    Result<ai::Json> value = held.parse(pieces[i]);
    Result<ai::store::SavedEntry> entry = value.ok() ? ai::store::saved_entry_from_value(*value)
                                                     : Result<ai::store::SavedEntry>(value.error());
    if (!entry.ok()) return damaged_chat(summary, entry.message());
    const bool user = std::holds_alternative<ai::store::SavedEntry::User>(entry->kind);
    if (!last_turn_kept || kept_bytes < memory.tail_bytes) {
      if (i + 1 == pieces.size()) interrupted = is_unfinished_reply(*entry);
      chat.entries.push_back(ChatEntry::from_saved(std::move(*entry), now));
      kept_bytes += pieces[i].size;
    } else {
      chat.entries.push_back({ChatEntry::Stored{i, user, std::nullopt}});
    }
    last_turn_kept = last_turn_kept || user;
  }
  std::reverse(chat.entries.begin(), chat.entries.end());
  chat.held = true;
  chat.held_entries = chat.entries.size();
  if (interrupted) end_interrupted_reply(chat);
  chat.index_user_messages(typed);
  return {std::move(chat), false};
}

// Entry `position` of the held chat, read back; none when the file no longer has it.
std::optional<ChatEntry> read_entry(const HeldChat& held, size_t position, gui::Instant now) {
  const std::vector<ai::store::Piece>& pieces = held.pieces(HeldArray::Entries);
  if (position >= pieces.size()) return std::nullopt;
  Result<ai::Json> value = held.parse(pieces[position]);
  Result<ai::store::SavedEntry> entry = value.ok() ? ai::store::saved_entry_from_value(*value)
                                                   : Result<ai::store::SavedEntry>(value.error());
  if (!entry.ok()) return std::nullopt;
  return ChatEntry::from_saved(std::move(*entry), now);
}

// A copy of the selection over entries [first, first + groups.size()): the paragraphs of
// those held, and the held chat's positions of those in the file, by their slot.
struct CopyJob {
  ChatId chat = 0;
  size_t first = 0;
  std::vector<std::vector<ui::selectable::ParagraphText>> groups;
  std::vector<std::pair<size_t, size_t>> stored;
  ui::selectable::SelectionPoint anchor;
  ui::selectable::SelectionPoint head;
  gui::Instant now;
};

// The selected text, with the entries in the file read back one at a time and let go;
// none when one of them can no longer be read, rather than a text without it.
std::optional<std::string> join_selection(CopyJob& job, const HeldChat* held) {
  for (auto [slot, position] : job.stored) {
    std::optional<ChatEntry> entry = held ? read_entry(*held, position, job.now) : std::nullopt;
    if (!entry) return std::nullopt;
    job.groups[slot] = entry_paragraphs(job.chat, job.first + slot, *entry, nullptr);
  }
  return ui::selectable::text_between(job.anchor, job.head, job.first, job.groups);
}

size_t piece_bytes(const HeldChat& held) {
  size_t n = 0;
  for (HeldArray array : {HeldArray::History, HeldArray::Entries})
    for (const ai::store::Piece& piece : held.pieces(array)) n += piece.size;
  return n;
}

OpenedChat read_stored_chat(const Result<HeldChat>& held, const ai::store::Summary& summary,
                            gui::Instant now, const ChatMemory& memory) {
  if (!held.ok()) return read_whole_chat(held.error(), summary, now);
  if (!held->rest.is_object() || piece_bytes(*held) <= memory.whole_file_bytes)
    return read_whole_chat(held->whole(), summary, now);
  return read_held_chat(*held, summary, now, memory);
}

}  // namespace

bool AssistantPanel::open_saved_chat(ChatId id, Cx& cx) {
  if (find_chat(id)) return true;
  auto it = std::find_if(saved.begin(), saved.end(),
                         [id](const ai::store::Summary& s) { return s.id == id; });
  if (it == saved.end()) return false;
  ai::store::Summary summary = std::move(*it);
  saved.erase(it);

  // Shown by its summary until the store's thread has read it.
  Chat shown = Chat::create(summary.id, summary.root, summary.created);
  shown.title = summary.title;
  shown.updated = summary.updated;
  if (!store) {
    shown.entries.push_back({ChatEntry::Error{"There is no chat store."}});
    chats.push_back(std::move(shown));
    return true;
  }
  shown.loading = true;
  chats.push_back(std::move(shown));
  auto [reply_tx, reply] = gui::reply<OpenedChat>();
  auto sender = std::make_shared<gui::ReplySender<OpenedChat>>(std::move(reply_tx));
  store->send({ai::store::ChatCommand::Open{
      id, [sender, summary = std::move(summary), now = cx.now(),
           memory = memory](const Result<HeldChat>& held) {
        OpenedChat opened = read_stored_chat(held, summary, now, memory);
        // The store keeps the file open for what stayed in it.
        const bool keep = opened.chat.held;
        sender->send(std::move(opened));
        return keep;
      }}});
  cx.spawn([id, reply = std::move(reply)](gui::WeakEntity<AssistantPanel> weak,
                                          gui::App& app) mutable -> gui::Task<> {
      std::optional<OpenedChat> opened = co_await reply;
      if (!opened) co_return;
      weak.update(app, [&](AssistantPanel& self, Cx& cx) {
        Chat* chat = self.find_chat(id);
        if (!chat || !chat->loading) return;  // deleted meanwhile
        if (opened->damaged) self.store->send({ai::store::ChatCommand::SetAside{id}});
        *chat = std::move(opened->chat);
        if (self.active_chat == id) {
          self.follow_bottom = true;
          self.scroll_to_end();
        }
        cx.notify();
      });
    }).detach();
  return true;
}

// ---- large stored chats ----

void AssistantPanel::save_held(Chat& chat) {
  ai::store::SavedChat saved{chat.title,        chat.root,  chat.created,        {},        {},
                             chat.context_file, chat.usage, chat.context_tokens, chat.todos};
  Result<ai::Json> value = ai::store::to_json(saved);
  if (!value.ok()) {
    store->send({ai::store::ChatCommand::Save{chat.summary(), ai::Json(nullptr)}});
    return;
  }
  // What stayed in the file, and the entries as it has them, are written from there.
  ai::store::ArraySources entries_from;
  entries_from.reserve(chat.entries.size());
  ai::Json& entries = (*value)["entries"];
  for (size_t i = 0; i < chat.entries.size(); ++i) {
    const ChatEntry& entry = chat.entries[i];
    if (const auto* stored = std::get_if<ChatEntry::Stored>(&entry.kind)) {
      entries_from.push_back(stored->position);
    } else if (i + 1 < chat.held_entries) {
      entries_from.push_back(i);
    } else {
      entries_from.push_back(std::nullopt);
      entries.push_back(ai::store::to_json(entry.to_saved()));
    }
  }
  ai::store::ArraySources history_from(chat.history_size());
  for (size_t i = 0; i < chat.history_stored; ++i) history_from[i] = i;
  ai::Json& history = (*value)["history"];
  for (const Message& m : chat.history) history.push_back(ai::client::to_stored(m));
  store->send({ai::store::ChatCommand::SaveHeld{
      ai::store::ChatCommand::Save{chat.summary(), std::move(*value)}, std::move(history_from),
      std::move(entries_from)}});

  // The store holds the chat as written now: everything at its place in this save.
  for (size_t i = 0; i < chat.entries.size(); ++i) {
    if (auto* stored = std::get_if<ChatEntry::Stored>(&chat.entries[i].kind)) stored->position = i;
  }
  chat.held_entries = chat.entries.size();
  ++chat.held_saves;
  // A read asked for before this finds other positions and is dropped: the view asks
  // again.
  chat.reading_entries = false;
  // The history goes back to the file until a run needs it.
  if (!chat.running()) {
    chat.history_stored = chat.history_size();
    chat.history.clear();
  }
}

void AssistantPanel::need_entries(ChatId id, size_t first, size_t end, Cx& cx) {
  Chat* chat = find_chat(id);
  if (!store || !chat || !chat->held || chat->reading_entries) return;
  const size_t from = first > memory.read_around ? first - memory.read_around : 0;
  const size_t to = std::min(chat->entries.size(), end + memory.read_around);
  // (index, position in the held chat) of each entry to read.
  std::vector<std::pair<size_t, size_t>> wanted;
  for (size_t i = from; i < to; ++i) {
    if (const auto* stored = std::get_if<ChatEntry::Stored>(&chat->entries[i].kind))
      wanted.emplace_back(i, stored->position);
  }
  if (wanted.empty()) return;
  chat->reading_entries = true;
  using Read = std::vector<std::pair<size_t, ChatEntry>>;
  auto [reply_tx, reply] = gui::reply<Read>();
  auto sender = std::make_shared<gui::ReplySender<Read>>(std::move(reply_tx));
  store->send({ai::store::ChatCommand::Read{
      id, [sender, wanted = std::move(wanted), now = cx.now()](const HeldChat* held) {
        Read out;
        const std::vector<ai::store::Piece>* pieces =
            held ? &held->pieces(HeldArray::Entries) : nullptr;
        for (auto [index, position] : wanted) {
          if (!pieces || position >= pieces->size()) break;
          // What was read and checked when the chat opened reads the same; a file that
          // fails now leaves the entry where it is.
          if (std::optional<ChatEntry> entry = read_entry(*held, position, now))
            out.emplace_back(index, std::move(*entry));
        }
        sender->send(std::move(out));
      }}});
  cx.spawn([id, first, end, saves = chat->held_saves, reply = std::move(reply)](
               gui::WeakEntity<AssistantPanel> weak, gui::App& app) mutable -> gui::Task<> {
      std::optional<Read> read = co_await reply;
      weak.update(app, [&](AssistantPanel& self, Cx& cx) {
        self.take_entries(id, saves, read ? std::move(*read) : Read{}, cx);
        if (Chat* chat = self.find_chat(id)) self.drop_far_entries(*chat, first, end);
      });
    }).detach();
}

void AssistantPanel::take_entries(ChatId id, uint64_t saves,
                                  std::vector<std::pair<size_t, ChatEntry>> read, Cx& cx) {
  Chat* chat = find_chat(id);
  if (!chat) return;
  cx.notify();
  // A save since moved what the store holds: the view asks again.
  if (chat->held_saves != saves) return;
  chat->reading_entries = false;
  for (auto& [index, entry] : read) {
    if (index >= chat->entries.size()) continue;
    auto* stored = std::get_if<ChatEntry::Stored>(&chat->entries[index].kind);
    if (!stored) continue;
    if (std::optional<size_t>* history_index = entry.history_index())
      *history_index = stored->history_index;
    chat->entries[index] = std::move(entry);
    if (messages_chat == id) messages.remeasure(index);
  }
}

void AssistantPanel::drop_far_entries(Chat& chat, size_t first, size_t end) {
  if (!chat.held) return;
  // The last turn stays: regenerating and retrying work on it.
  size_t last_user = chat.entries.size();
  while (last_user > 0 && !chat.entries[last_user - 1].is_user()) --last_user;
  const size_t droppable = std::min(last_user > 0 ? last_user - 1 : 0,
                                    chat.held_entries > 0 ? chat.held_entries - 1 : 0);
  size_t total = 0;
  for (size_t i = 0; i < droppable; ++i) total += chat.entries[i].held_bytes();
  // Farthest from [first, end) first: from the ends of the chat inwards.
  size_t low = 0;
  size_t high = droppable;
  auto distance = [&](size_t i) { return i < first ? first - i : i >= end ? i - end + 1 : 0; };
  while (total > memory.cache_bytes && low < high) {
    const bool take_low = distance(low) >= distance(high - 1);
    const size_t i = take_low ? low++ : --high;
    if (distance(i) == 0) break;
    ChatEntry& entry = chat.entries[i];
    if (entry.is_stored()) continue;
    total -= entry.held_bytes();
    const bool user = entry.is_user();
    std::optional<size_t> history_index;
    if (std::optional<size_t>* index = entry.history_index()) history_index = *index;
    entry = {ChatEntry::Stored{i, user, history_index}};
    if (messages_chat == chat.id) messages.remeasure(i);
  }
}

bool AssistantPanel::read_history_first(Chat& chat, std::function<void(AssistantPanel&, Cx&)> then,
                                        Cx& cx) {
  if (chat.history_stored == 0 || !store) return false;
  chat.reading_history = true;
  using Read = Result<std::vector<Message>>;
  auto [reply_tx, reply] = gui::reply<Read>();
  auto sender = std::make_shared<gui::ReplySender<Read>>(std::move(reply_tx));
  const size_t count = chat.history_stored;
  store->send({ai::store::ChatCommand::Read{
      chat.id, [sender, count](const HeldChat* held) {
        std::vector<Message> out;
        const std::vector<ai::store::Piece>* pieces =
            held ? &held->pieces(HeldArray::History) : nullptr;
        if (!pieces || pieces->size() < count) {
          sender->send(Read(err("Couldn't read the saved chat: it is no longer open.")));
          return;
        }
        out.reserve(count);
        for (size_t i = 0; i < count; ++i) {
          Result<ai::Json> value = held->parse((*pieces)[i]);
          Result<Message> message =
              value.ok() ? ai::store::message_from_value(*value) : Result<Message>(value.error());
          if (!message.ok()) {
            sender->send(Read(err("Couldn't read the saved chat: " + message.message())));
            return;
          }
          out.push_back(std::move(*message));
        }
        sender->send(Read(std::move(out)));
      }}});
  cx.spawn([id = chat.id, saves = chat.held_saves, then = std::move(then),
            reply = std::move(reply)](gui::WeakEntity<AssistantPanel> weak,
                                      gui::App& app) mutable -> gui::Task<> {
      std::optional<Read> read = co_await reply;
      weak.update(app, [&](AssistantPanel& self, Cx& cx) {
        Chat* chat = self.find_chat(id);
        // Stopped meanwhile (or gone): nothing waits for it any more.
        if (!chat || !chat->reading_history) return;
        chat->reading_history = false;
        cx.notify();
        if (chat->held_saves != saves) {
          // Saved since: what the store holds moved, so it is read again.
          if (!self.read_history_first(*chat, std::move(then), cx)) then(self, cx);
          return;
        }
        if (!read || !read->ok()) {
          chat->entries.push_back({ChatEntry::Error{
              read ? read->message() : "Couldn't read the saved chat: the store is closed."}});
          return;
        }
        chat->history.insert(chat->history.begin(), std::make_move_iterator((*read)->begin()),
                             std::make_move_iterator((*read)->end()));
        chat->history_stored = 0;
        then(self, cx);
      });
    }).detach();
  return true;
}

// ---- copying the selection ----

void AssistantPanel::select_whole_chat() {
  const Chat* chat = active();
  if (!chat || chat->entries.empty()) return;
  ui::selectable::TextSelectionState& s = selection.state();
  s.anchor = ui::selectable::group_start(0);
  s.head = ui::selectable::group_end(chat->entries.size() - 1);
  s.recompute_ranges();
}

void AssistantPanel::copy_selection(Cx& cx) {
  const ui::selectable::TextSelectionState& s = selection.state();
  const Chat* chat = active();
  if (!chat || !s.anchor || !s.head) return;
  const auto [low, high] = std::minmax(s.anchor->group, s.head->group);
  if (high >= chat->entries.size()) return;
  auto job = std::make_shared<CopyJob>();
  *job = {chat->id, low, {}, {}, *s.anchor, *s.head, cx.now()};
  job->groups.resize(high - low + 1);
  for (size_t i = low; i <= high; ++i) {
    const ChatEntry& entry = chat->entries[i];
    if (const auto* stored = std::get_if<ChatEntry::Stored>(&entry.kind)) {
      job->stored.emplace_back(i - low, stored->position);
      continue;
    }
    const bool live = chat->running() && i + 1 == chat->entries.size();
    const auto* reply = std::get_if<ChatEntry::Assistant>(&entry.kind);
    job->groups[i - low] = entry_paragraphs(chat->id, i, entry, [&](size_t first, size_t end) {
      return group_open(chat->id, i, first, live && reply && end == reply->blocks.size());
    });
  }
  if (job->stored.empty()) {
    if (std::optional<std::string> text = join_selection(*job, nullptr))
      cx.app().write_to_clipboard(gui::ClipboardItem::of_text(std::move(*text)));
    return;
  }
  // A selection into a large chat may take all of it: read and put together off this
  // thread.
  if (!store) return;
  using Text = std::optional<std::string>;
  auto [reply_tx, reply] = gui::reply<Text>();
  auto sender = std::make_shared<gui::ReplySender<Text>>(std::move(reply_tx));
  store->send({ai::store::ChatCommand::Read{chat->id, [sender, job](const HeldChat* held) {
                                              sender->send(join_selection(*job, held));
                                            }}});
  cx.spawn([reply = std::move(reply)](gui::WeakEntity<AssistantPanel>,
                                      gui::App& app) mutable -> gui::Task<> {
      std::optional<Text> text = co_await reply;
      if (text && *text) app.write_to_clipboard(gui::ClipboardItem::of_text(std::move(**text)));
    }).detach();
}

}  // namespace workspace::assistant
