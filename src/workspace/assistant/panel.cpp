/*
 * Wires up the assistant panel and implements its chat lookups, its saving of chats and settings,
 * and the opening, deleting and reverting of what chats hold. Saves go to the chat store as
 * commands, and their outcomes come back later as notices that `take_store_notice` turns into
 * retry state, new titles and the line shown to the user. Failed chat saves and failed settings
 * writes share one delayed retry, which runs the ordinary save methods again. Delayed work holds
 * the panel weakly and names chats by id, so it ends quietly when either is gone.
 */
#include "workspace/assistant/panel.h"

#include <algorithm>

#include "ai/config.h"
#include "ai/memory.h"
#include "ai/store/saved.h"
#include "platform/fs.h"

namespace workspace::assistant {

namespace fs = std::filesystem;
using ui::text_input::TextInput;
using ui::text_input::TextInputOptions;

AssistantPanel::AssistantPanel(gui::WeakEntity<Orvane> owner, Cx& cx)
    : workspace(std::move(owner)) {
  gui::App& app = cx.app();
  // 1. The four inputs.
  composer = TextInput::create(app, "Ask anything…", TextInputOptions().multi_line(9));
  api_key_input = TextInput::create(app, "sk-or-…", TextInputOptions().mask());
  ai::AiConfig config = ai::AiConfig::current(app);
  // The default address is only the placeholder; the configured address is the field's actual
  // text.
  server_url_input = TextInput::create(app, std::string(ai::kDefaultLocalUrl),
                                       TextInputOptions().with_text(config.local_url));
  model_search = TextInput::create(app, "Search models…");

  // 2. What the inputs' events do.
  using ui::text_input::CancelEvent;
  using ui::text_input::SubmitEvent;
  subscriptions.push_back(cx.subscribe<SubmitEvent>(
      composer, [](AssistantPanel& self, auto, const SubmitEvent&, Cx& cx) { self.submit(cx); }));
  subscriptions.push_back(cx.subscribe<CancelEvent>(
      composer,
      [](AssistantPanel& self, auto, const CancelEvent&, Cx& cx) { self.composer_escape(cx); }));
  subscriptions.push_back(cx.subscribe<ui::text_input::PasteImageEvent>(
      composer, [](AssistantPanel& self, auto, const ui::text_input::PasteImageEvent& e, Cx& cx) {
        self.paste_image(e.image, cx);
      }));
  subscriptions.push_back(cx.subscribe<CancelEvent>(
      model_search, [](AssistantPanel& self, auto, const CancelEvent&, Cx& cx) {
        self.open_menu.reset();
        cx.notify();
      }));
  // Redraws the panel on each change of the search field, since the model list is filtered by its
  // text.
  subscriptions.push_back(
      cx.observe(model_search, [](AssistantPanel&, auto, Cx& cx) { cx.notify(); }));
  subscriptions.push_back(cx.subscribe<SubmitEvent>(
      model_search,
      [](AssistantPanel& self, auto, const SubmitEvent&, Cx& cx) { self.pick_model(cx); }));
  subscriptions.push_back(cx.subscribe<SubmitEvent>(
      api_key_input,
      [](AssistantPanel& self, auto, const SubmitEvent&, Cx& cx) { self.save_api_key(cx); }));
  subscriptions.push_back(cx.subscribe<SubmitEvent>(
      server_url_input,
      [](AssistantPanel& self, auto, const SubmitEvent&, Cx& cx) { self.save_server_url(cx); }));

  // 3–4. The store, and the first id no stored chat or chat file uses.
  if (std::optional<fs::path> dir = ai::store::chats_dir()) {
    ai::store::ChatStore::Opened opened = ai::store::ChatStore::open(*dir);
    store = std::move(opened.store);
    await_store_notices(std::move(opened.notices), cx);
    saved = std::move(opened.summaries);
    ChatId largest = opened.largest_id;
    // Takes the larger of the store's own figure and the summaries' ids, so that a new chat never
    // reuses an id known here. With summaries 3 and 7 and a `largest_id` of 9, the next id is 10;
    // with nothing stored it is 1.
    for (const ai::store::Summary& s : saved) largest = std::max(largest, s.id);
    next_chat_id = saved.empty() && largest == 0 ? 1 : largest + 1;
    // Awaited once the panel exists, so that even an answer that is there at once finds it.
    if (opened.rebuilt) {
      auto rebuilt =
          std::make_shared<gui::Reply<std::vector<ai::store::Summary>>>(std::move(*opened.rebuilt));
      cx.defer([weak = cx.weak_self(), rebuilt](gui::App& app) {
        weak.update(app, [&](AssistantPanel& self, Cx& cx) {
          self.await_rebuilt_index(std::move(*rebuilt), cx);
        });
      });
    }
  }
  // 5.
  memory_dir = ai::memory::dir();
}

AssistantPanel::~AssistantPanel() = default;

// ---- lookups ----

Chat* AssistantPanel::find_chat(ChatId id) {
  // The result points into the `chats` vector, so adding or erasing a chat can invalidate it. Keep
  // the id and look the chat up again after anything that may do either.
  auto it = std::find_if(chats.begin(), chats.end(), [id](const Chat& c) { return c.id == id; });
  return it == chats.end() ? nullptr : &*it;
}

const Chat* AssistantPanel::find_chat(ChatId id) const {
  // The other overload only searches, so casting away const modifies nothing.
  return const_cast<AssistantPanel*>(this)->find_chat(id);
}

Chat* AssistantPanel::active() {
  return active_chat ? find_chat(*active_chat) : nullptr;
}

void AssistantPanel::scroll_to_end() {
  scroll_to_end_pending = true;
}

// ---- saving ----

void AssistantPanel::save_chat(ChatId id, Cx& cx) {
  if (!store) return;
  Chat* chat = find_chat(id);
  // A chat still loading does not hold its entries yet; writing it now would replace the stored
  // chat with an incomplete one.
  if (!chat || chat->entries.empty() || chat->loading) return;
  chat->updated = now_seconds();
  chat->saved_at = cx.now();
  // A run's steps change its reply and the history: the run's end saves the chat whole.
  if (chat->running() && save_beside(*chat, true)) return;
  // A held chat has left part of itself in its file, so it cannot be written from memory alone.
  if (chat->held) {
    save_held(*chat);
  } else {
    Result<ai::Json> value = ai::store::to_json(chat->to_saved());
    store->send({ai::store::ChatCommand::Save{chat->summary(),
                                              value.ok() ? std::move(*value) : ai::Json(nullptr)}});
  }
  // Records what the file will hold once the command is carried out, which is the base
  // `save_beside` counts from. Should the write fail, `take_store_notice` clears `stored_entries`
  // again. The beside path returns before this point, so the base stays that of the last whole
  // save.
  chat->stored_entries = chat->entries.size();
  chat->stored_history = chat->history_size();
}

bool AssistantPanel::save_beside(Chat& chat, bool with_history) {
  // Without a whole save to build on, or when the chat now has fewer entries than that save, a
  // partial record would not fit the file. The caller then saves the chat whole.
  if (!chat.stored_entries || *chat.stored_entries == 0 ||
      chat.entries.size() < *chat.stored_entries)
    return false;
  // From the reply the file holds as it was when saved whole.
  const size_t from = *chat.stored_entries - 1;
  ai::Json entries = ai::Json::array();
  for (size_t i = from; i < chat.entries.size(); ++i)
    entries.push_back(ai::store::to_json(chat.entries[i].to_saved()));
  // Stays null when the history was not asked for and its size is unchanged, which keeps the
  // frequent saves during streaming small.
  ai::Json history(nullptr);
  // A history cut back since (regenerating) goes along too.
  if (with_history || chat.history_size() != chat.stored_history) {
    history = ai::Json::array();
    for (const Message& m : chat.history) history.push_back(ai::client::to_stored(m));
  }
  ai::store::ChatCommand::SaveReply reply{chat.id, from, std::move(entries), std::move(history)};
  if (chat.history_stored == 0 || reply.history.is_null()) {
    store->send({std::move(reply)});
    return true;
  }
  // The messages left in the file go into the record from there.
  ai::store::ArraySources history_from(chat.history_size());
  // Maps each message still in the file to its own index there. With `history_stored` 2 and a
  // history size of 5, slots 0 and 1 name file messages 0 and 1, and slots 2 to 4 keep their
  // default because those messages travel in the record.
  for (size_t i = 0; i < chat.history_stored; ++i) history_from[i] = i;
  store->send({ai::store::ChatCommand::SaveReplyHeld{std::move(reply), std::move(history_from)}});
  return true;
}

void AssistantPanel::save_streamed_reply(ChatId id, Cx& cx) {
  if (!store) return;
  Chat* chat = find_chat(id);
  if (!chat || chat->entries.empty() || chat->loading) return;
  // Only `saved_at` moves here, not `updated`, so saving a reply beside the chat while it streams
  // does not change the chat's place among the recent ones.
  chat->saved_at = cx.now();
  if (!save_beside(*chat, false)) save_chat(id, cx);
}

void AssistantPanel::drain_store() const {
  if (store) store->drain();
}

void AssistantPanel::await_store_notices(gui::Receiver<ai::store::StoreNotice> notices, Cx& cx) {
  cx.spawn([notices = std::move(notices)](gui::WeakEntity<AssistantPanel> weak,
                                          gui::App& app) mutable -> gui::Task<> {
      // Runs until the channel closes or the panel is gone; each notice is applied in an update of
      // its own.
      while (std::optional<ai::store::StoreNotice> notice = co_await notices.recv()) {
        const bool alive = weak.update(app, [&](AssistantPanel& self, Cx& cx) {
          self.take_store_notice(std::move(*notice), cx);
        });
        if (!alive) co_return;
      }
    }).detach();
}

void AssistantPanel::take_store_notice(ai::store::StoreNotice notice, Cx& cx) {
  using Kind = ai::store::StoreNotice::Kind;
  switch (notice.kind) {
    case Kind::Failed:
      // Said once while chats stay unsaved; the line below the composer stays meanwhile.
      if (unsaved_chats.empty())
        cx.emit(AssistantEvent{AssistantEvent::SaveFailed{notice.sentence}});
      // A chat removed in the meantime is not added to `unsaved_chats`: nothing could save it
      // again, so its id would never leave the set.
      if (Chat* chat = find_chat(notice.chat)) {
        // The file does not hold what the panel sent: the next save is whole, not beside.
        chat->stored_entries.reset();
        unsaved_chats.insert(notice.chat);
      }
      store_notice = std::move(notice.sentence);
      store_notice_error = true;
      retry_unsaved_chats(cx);
      break;
    case Kind::Written:
      unsaved_chats.erase(notice.chat);
      if (unsaved_chats.empty() && store_notice_error) store_notice.reset();
      break;
    case Kind::Forked:
      // The fork took an id of its own for its file, so new chats must be numbered past it.
      next_chat_id = std::max(next_chat_id, notice.file + 1);
      if (Chat* chat = find_chat(notice.chat)) chat->title = std::move(notice.title);
      if (!store_notice_error) store_notice = std::move(notice.sentence);
      break;
  }
  cx.notify();
}

// Puts the change in `unsaved_config` first and then replays the whole list onto the file's
// settings, so changes from earlier failed writes are included, in their order. The list is
// emptied only by a successful write. A null `change` only replays what is waiting, which is how
// the retry calls it.
void AssistantPanel::save_config(ConfigChange change, Cx& cx) {
  // Read before the new change is added: a list that already held something means an earlier write
  // failed, and the user has been told and a retry arranged.
  const bool told = !unsaved_config.empty();
  if (change) unsaved_config.push_back(std::move(change));
  const std::vector<ConfigChange> changes = unsaved_config;
  const ai::AiConfig before = ai::AiConfig::current(cx.app());
  Result<void> written = ai::AiConfig::update(
      [&changes](ai::AiConfig& c) {
        for (const ConfigChange& each : changes) each(c);
      },
      cx.app());
  if (written) unsaved_config.clear();
  config_changed(before, cx);
  if (written || told) return;
  cx.emit(AssistantEvent{
      AssistantEvent::SaveFailed{"Couldn't save the assistant settings: " +
                                 platform::failure_reason(written.message(), "ai.json")}});
  retry_unsaved_chats(cx);
}

void AssistantPanel::reread_config(Cx& cx) {
  std::optional<ai::AiConfig> disk = ai::AiConfig::on_disk();
  // Without settings from the file, the ones in use stay as they are.
  if (!disk) return;
  // Changes not yet written are laid over the file's values; otherwise rereading would undo them
  // in this window.
  for (const ConfigChange& change : unsaved_config) change(*disk);
  const ai::AiConfig before = ai::AiConfig::current(cx.app());
  if (*disk == before) return;
  cx.app().set_global(std::move(*disk));
  config_changed(before, cx);
  cx.notify();
}

void AssistantPanel::config_changed(const ai::AiConfig& before, Cx& cx) {
  const ai::AiConfig now = ai::AiConfig::current(cx.app());
  if (now.local_url != before.local_url) {
    server_url_input.update(cx.app(), [&](TextInput& t, auto& icx) {
      if (t.text().view() != now.local_url) t.set_text(now.local_url, icx);
    });
  }
  // Only the provider, the address and the key decide which models are listed, so a change of,
  // say, the thinking level keeps the loaded list.
  if (now.provider == before.provider && now.local_url == before.local_url &&
      now.api_key == before.api_key)
    return;
  // The list came from the server the settings named before.
  models.state = ModelList::NotLoaded{};
}

void AssistantPanel::retry_unsaved_chats(Cx& cx) {
  // One timer serves every failure that arrives while it runs; the sets are read when it fires, so
  // later failures are covered too.
  if (retrying_saves) return;
  retrying_saves = true;
  cx.spawn([](gui::WeakEntity<AssistantPanel> weak, gui::App& app) -> gui::Task<> {
      co_await app.timer(kSaveRetryDelay);
      weak.update(app, [](AssistantPanel& self, Cx& cx) {
        // Cleared before anything is sent again, so that a new failure can start the next timer.
        // Left set, it would make every later call return at once and end the retrying.
        self.retrying_saves = false;
        if (!self.unsaved_config.empty()) {
          self.save_config(nullptr, cx);
          // `save_config` does not arrange a retry when changes were already waiting, so a
          // repeated failure has to be rescheduled here.
          if (!self.unsaved_config.empty()) self.retry_unsaved_chats(cx);
        }
        // Sent again whole: the store answers each, and a failure comes back here.
        for (ChatId id : std::vector<ChatId>(self.unsaved_chats.begin(), self.unsaved_chats.end()))
          self.save_chat(id, cx);
      });
    }).detach();
}

// ---- chats coming and going ----

void AssistantPanel::set_project(std::optional<std::pair<fs::path, std::string>> next, Cx& cx) {
  if (!next) {
    if (!project) return;
    project.reset();
    active_chat.reset();
  } else {
    // Only the root path is compared: the same folder under another name counts as the same
    // project and keeps the chat shown.
    if (project && project->first == next->first) return;
    project = std::move(next);
    // Cleared before the lookup, so a project with no chat that can be opened shows none rather
    // than the previous project's. The earlier project's open chats stay in `chats`.
    active_chat.reset();
    if (std::optional<ChatId> latest = latest_project_chat();
        latest && open_saved_chat(*latest, cx))
      active_chat = latest;
  }
  view = PanelView::Chat;
  open_menu.reset();
  follow_bottom = true;
  cx.notify();
}

std::optional<ChatId> AssistantPanel::latest_project_chat() const {
  if (!project) return std::nullopt;
  // Open chats count when they have entries; the larger id wins a tie.
  std::optional<std::pair<uint64_t, ChatId>> best;
  // Compares the time first, then the id: (100, 7) beats (100, 4), and (101, 2) beats both. A chat
  // found in both lists is simply weighed twice.
  auto consider = [&](uint64_t updated, ChatId id) {
    if (!best || std::pair(updated, id) > *best) best = std::pair(updated, id);
  };
  for (const Chat& c : chats) {
    if (c.root == project->first && (!c.entries.empty() || c.loading)) consider(c.updated, c.id);
  }
  for (const ai::store::Summary& s : saved) {
    if (s.root == project->first) consider(s.updated, s.id);
  }
  if (!best) return std::nullopt;
  return best->second;
}

void AssistantPanel::await_rebuilt_index(gui::Reply<std::vector<ai::store::Summary>> rebuilt,
                                         Cx& cx) {
  cx.spawn([rebuilt = std::move(rebuilt)](gui::WeakEntity<AssistantPanel> weak,
                                          gui::App& app) mutable -> gui::Task<> {
      std::optional<std::vector<ai::store::Summary>> found = co_await rebuilt;
      if (!found) co_return;
      weak.update(app, [&](AssistantPanel& self, Cx& cx) {
        self.add_rebuilt_chats(std::move(*found), cx);
      });
    }).detach();
}

void AssistantPanel::add_rebuilt_chats(std::vector<ai::store::Summary> found, Cx& cx) {
  for (ai::store::Summary& s : found) {
    // Raised for known chats as well, before the summary may be moved away below.
    next_chat_id = std::max(next_chat_id, s.id + 1);
    // Summaries already held win over rebuilt ones, and an open chat gets no second entry from
    // here.
    const bool known = find_chat(s.id) || std::any_of(saved.begin(), saved.end(),
                                                      [&](auto& o) { return o.id == s.id; });
    if (!known) saved.push_back(std::move(s));
  }
  // Oldest first, with the id settling equal times: (90, 9), (100, 4), (100, 7).
  std::stable_sort(saved.begin(), saved.end(), [](const auto& a, const auto& b) {
    return std::pair(a.updated, a.id) < std::pair(b.updated, b.id);
  });
  if (!active_chat) {
    if (std::optional<ChatId> latest = latest_project_chat();
        latest && open_saved_chat(*latest, cx))
      active_chat = latest;
  }
  cx.notify();
}

void AssistantPanel::show_chat(ChatId id, Cx& cx) {
  // When the chat cannot be opened, the panel goes on showing what it did.
  if (!open_saved_chat(id, cx)) return;
  active_chat = id;
  view = PanelView::Chat;
  follow_bottom = true;
  scroll_to_end();
  cx.notify();
}

// Marks the chat and removes it only after `kDeletionDelay`. A running chat is refused. Asking
// twice keeps the first time in `deleting`, and although both timers fire, only the first finds
// the mark in `finish_deletion`.
void AssistantPanel::delete_chat(ChatId id, Cx& cx) {
  if (const Chat* chat = find_chat(id); chat && chat->running()) return;
  deleting.emplace(id, cx.now());
  cx.spawn([id](gui::WeakEntity<AssistantPanel> weak, gui::App& app) -> gui::Task<> {
      co_await app.timer(kDeletionDelay);
      weak.update(app, [id](AssistantPanel& self, Cx& cx) { self.finish_deletion(id, cx); });
    }).detach();
  cx.notify();
}

void AssistantPanel::finish_deletion(ChatId id, Cx& cx) {
  if (deleting.erase(id) == 0) return;
  remove_chat(id, cx);
}

void AssistantPanel::remove_chat(ChatId id, Cx& cx) {
  for (Chat& chat : chats) {
    // A run that started after the deletion was asked for stops with its chat.
    if (chat.id == id && chat.cancel_flag) (*chat.cancel_flag)->store(true);
  }
  std::erase_if(chats, [id](const Chat& c) { return c.id == id; });
  std::erase_if(saved, [id](const ai::store::Summary& s) { return s.id == id; });
  // An id left behind would keep the set from ever becoming empty, and `take_store_notice` would
  // then neither announce a new failure nor clear the old error.
  unsaved_chats.erase(id);
  if (store) store->send({ai::store::ChatCommand::Delete{id}});
  if (active_chat == id) active_chat.reset();
  cx.notify();
}

// Undoes one change in one of three ways: a moved file is moved back, a file without earlier text
// goes to the trash, and any other gets its old text written back. An error means the caller must
// not mark the change as reverted.
Result<void> AssistantPanel::undo_change(const FileChange& change, Cx& cx) {
  if (!workspace_link) return err("the workspace is gone.");
  // What the file holds now: the open editor's text, else the disk's.
  auto current_text = [&]() -> std::optional<std::string> {
    // The editor comes first because it may hold unsaved text that the disk lacks. The result is
    // an optional within an optional, and the disk is read when either level is empty.
    if (auto editor = workspace_link->editor_text(change.path); editor && *editor) return **editor;
    Result<std::string> disk = platform::read_file(change.path);
    return disk.ok() ? std::optional(std::move(*disk)) : std::nullopt;
  };
  // Refuses when the text is no longer what the agent wrote, so that later edits are not lost. A
  // file that cannot be read gives no text, which also differs and is refused. Moves skip this
  // comparison.
  if (change.new_text && !change.moved_from && current_text() != change.new_text) {
    return err("the file changed since the agent wrote it; it was left as it is.");
  }
  if (change.moved_from) {
    auto moved = workspace_link->move_for_agent(change.path, *change.moved_from);
    if (!moved) return err("the workspace is gone.");
    if (!moved->ok()) return err("Couldn't move it back: " + moved->message());
    return {};
  }
  if (!change.old_text) {
    // The workspace moves it to the trash once this update returns.
    cx.emit(AssistantEvent{AssistantEvent::TrashPath{change.path}});
    return {};
  }
  auto written = workspace_link->write_for_agent(change.path, *change.old_text);
  cx.emit(AssistantEvent{AssistantEvent::FilesChanged{}});
  if (!written) return err("Couldn't revert: the workspace is gone.");
  if (!written->ok()) return err("Couldn't revert: " + written->message());
  return {};
}

void AssistantPanel::revert_file_change(std::string_view call_id, Cx& cx) {
  Chat* chat = active();
  if (!chat) return;
  auto it = chat->file_changes.find(std::string(call_id));
  // A change already reverted is left alone, so a second click neither touches the file nor adds
  // another note for the model.
  if (it == chat->file_changes.end() || it->second.reverted) return;
  Result<void> undone = undo_change(it->second, cx);
  chat = active();  // the workspace may have acted on the events above
  if (!chat) return;
  if (!undone.ok()) {
    // A revert that did not happen is a notice, and the model is told nothing: no model
    // request failed, so there is nothing to try again. A running reply stays last, for
    // its stream to go on filling it.
    std::string text = undone.message();
    // Gives every notice the same opening: "the workspace is gone." becomes "Couldn't revert: the
    // workspace is gone.", while a message that already starts with "Couldn't" stays as it is.
    if (!text.starts_with("Couldn't")) text = "Couldn't revert: " + text;
    // With 5 entries and a reply running at index 4, the notice is inserted at 4 and the reply
    // moves to 5. In an idle chat the notice goes at the end.
    auto at = chat->running() && chat->last_assistant() ? std::prev(chat->entries.end())
                                                        : chat->entries.end();
    chat->changed_from(static_cast<size_t>(at - chat->entries.begin()));
    chat->entries.insert(at, {ChatEntry::Notice{std::move(text)}});
    cx.notify();
    return;
  }
  chat->file_changes[std::string(call_id)].reverted = true;
  chat->pending_notes.emplace_back(kRevertNote);
  // While a run is active the note stays in `pending_notes`, since a user message must not come
  // between a reply's tool calls and their results in the history.
  if (!chat->running()) flush_pending_notes(*chat);
  if (ReplyBlock::Tool* block = chat->find_tool_block(call_id)) block->expanded = false;
  cx.notify();
}

// Turns each waiting note into a user message at the end of the history, in the order they were
// added. The texts are moved out, so the list is cleared afterwards.
void AssistantPanel::flush_pending_notes(Chat& chat) {
  for (std::string& note : chat.pending_notes)
    chat.history.push_back(Message::user(std::move(note)));
  chat.pending_notes.clear();
}

}  // namespace workspace::assistant
