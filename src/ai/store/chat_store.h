// The chat store: the "chats" folder of the settings folder, one file "{id}.json" per
// chat and an index "index.json" of their summaries. The panel opens it once; from then
// on a thread of its own ("chat-store") is this window's only writer and reader of chats,
// handling queued commands strictly in order. Every window of the account may have a
// store on the folder: each command takes the folder's lock ("chats/.lock"), and the
// index is read again and changed by that command's record alone, so no window's chats
// drop out of it. A chat first written by this store takes its file id then, with an
// exclusive create: the id the panel gave it, or the next one free when another window
// took that id meanwhile (the store keeps the mapping). Every file is replaced through a
// temporary sibling and a rename. What a reply still under way changed is kept in a side
// record "{id}.reply" beside its chat rather than by rewriting the chat; reading the chat
// puts it in place. A large chat the panel keeps mostly in its file is held by the
// thread (Open): its history and entries stay in the file, held open, read when the
// panel asks (Read) and written again from there by its saves (SaveHeld). Dropping the
// store lets the thread finish what was queued; `drain` waits for that while the store
// stays open (quitting uses it).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "ai/json.h"
#include "ai/store/held_chat.h"
#include "ai/store/saved.h"
#include "core/result.h"
#include "gui/channel.h"

namespace ai::store {

// "chats" in the settings folder; none when there is no settings folder.
std::optional<std::filesystem::path> chats_dir();

// A summary takes about 150 bytes: the index of some 25,000 chats fits. A larger index
// is refused unread, as an unreadable one, and rebuilt from the chat files.
inline constexpr size_t kMaxIndexBytes = size_t{4} << 20;

// A chat file holds what the program keeps of a chat: the history (summarised once it
// nears the model's context, a few MB of text at most), the entries (tool output cut to
// 16 KiB each) and every image twice, in the entry and in the history, each at most
// 2048 pixels a side and 4 MiB as attached (5.3 MiB as base64). 256 MiB holds a long
// chat with a score of full-size images or a hundred screenshots; a larger file is
// listed by its summary but not opened, and opening it sets it aside.
inline constexpr size_t kMaxChatFileBytes = size_t{256} << 20;
inline constexpr std::string_view kTooLargeChat =
    "The saved chat is too large to open: it is over 256 MB.";

// Replaces `target` with `bytes` through a temporary sibling and a rename.
Result<void> write_atomic(const std::filesystem::path& target, std::string_view bytes);

// One command of the store's thread.
struct ChatCommand {
  // The chat value is a SavedChat as JSON, or null when it could not be turned into one.
  // A chat the store holds (Open) is held as written, at the positions of this save.
  struct Save {
    Summary summary;
    Json chat;
  };
  struct Delete {
    ChatId id;
  };
  // Moves an unreadable chat file aside as "{id}.damaged" (a free name beside it), so
  // that a later save of the same id never destroys what it held.
  struct SetAside {
    ChatId id;
  };
  // Answers once every command queued before it has been handled.
  struct Flush {
    std::shared_ptr<gui::ReplySender<bool>> done;
  };
  // What the reply going on changed since the chat was last saved: its entries from
  // `from` on (SavedEntry values) and, unless null, the whole history (stored messages).
  // Kept beside the chat until the next Save of it, which drops it.
  struct SaveReply {
    ChatId id;
    size_t from = 0;
    Json entries;
    Json history;
  };
  // A Save whose "history" and "entries" take elements from the chat the store holds,
  // as `history_from` and `entries_from` say: what the panel left in the file is
  // written again without passing through it.
  struct SaveHeld {
    Save save;
    ArraySources history_from;
    ArraySources entries_from;
  };
  // A SaveReply whose history takes elements from the chat the store holds.
  struct SaveReplyHeld {
    SaveReply reply;
    ArraySources history_from;
  };
  // Reads the chat as `load` does and hands `done` the result on the store's thread.
  struct Load {
    ChatId id;
    std::function<void(Result<Json>)> done;
  };
  // Reads the chat as `load` does, without parsing its history and entries, and hands
  // `done` the result on the store's thread; when `done` says so, the store holds it
  // (its file open) for the Read and Save commands that follow, until it is deleted or
  // set aside.
  struct Open {
    ChatId id;
    std::function<bool(const Result<HeldChat>&)> done;
  };
  // Hands `done` the chat the store holds for `id` (none when it holds none), on the
  // store's thread.
  struct Read {
    ChatId id;
    std::function<void(const HeldChat*)> done;
  };
  std::variant<Save, Delete, SetAside, Flush, SaveReply, Load, Open, Read, SaveHeld, SaveReplyHeld>
      kind;
};

// What the store tells the panel of its saves. A chat whose file another window wrote
// since this store last read or wrote it is not written over: this window's version goes
// to a new file (Forked), so that neither window's exchanges are lost and each file's
// history stays the one its model answered to. A save that could not be written is
// Failed, with the sentence to show; the panel keeps the chat and sends it again, and the
// first save of it written after that is Written.
struct StoreNotice {
  enum class Kind { Forked, Failed, Written };
  Kind kind = Kind::Written;
  ChatId chat = 0;  // the panel's id
  ChatId file = 0;  // the file now written (Forked: the new one)
  std::string sentence;
  std::string title;  // Forked: the title this window's version goes by now
};

// The panel's handle of the store.
class ChatStore {
 public:
  // What opening found: the summaries, oldest first (updated, then id), and the largest
  // chat id named by the index or by any chat file in the folder.
  struct Opened;

  // Reads the index and starts the thread, which rebuilds the index from the chat files
  // first when it cannot be read. Never fails; a folder that cannot be made or read
  // gives an empty store.
  static Opened open(const std::filesystem::path& dir);

  ChatStore(ChatStore&&) noexcept;
  ChatStore& operator=(ChatStore&&) noexcept;
  ~ChatStore();

  const std::filesystem::path& dir() const { return dir_; }

  // The `chat` member of the file "{id}.json" (a file id), with a streamed reply's side
  // record in place, or null when the file has none; an error sentence when the file
  // cannot be read or is not JSON. The panel reads through a Load command instead.
  Result<Json> load(ChatId id) const;

  // Queues a command; dropped silently when the thread is gone. A store whose thread
  // could not start runs the command here.
  void send(ChatCommand command) const;

  // Blocks until every command queued so far is on disk.
  void drain() const;

 private:
  ChatStore(std::filesystem::path dir, gui::Sender<ChatCommand> sender, std::thread thread);
  void close();

  struct Inline;

  std::filesystem::path dir_;
  gui::Sender<ChatCommand> sender_;
  std::thread thread_;
  std::shared_ptr<Inline> inline_;  // set when the thread could not start
};

struct ChatStore::Opened {
  ChatStore store;
  std::vector<Summary> summaries;
  ChatId largest_id = 0;
  // When the index had to be rebuilt from the chat files: the summaries arrive here
  // once the store's thread has read them, and `summaries` is empty until then.
  std::optional<gui::Reply<std::vector<Summary>>> rebuilt;
  // The store's notices, in the order of the saves they are about.
  gui::Receiver<StoreNotice> notices;
};

}  // namespace ai::store
