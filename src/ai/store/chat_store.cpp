#include "ai/store/chat_store.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <type_traits>

#include "platform/dirs.h"
#include "platform/file_lock.h"
#include "platform/fs.h"
#include "platform/rename.h"
#include "platform/thread_name.h"

namespace ai::store {
namespace fs = std::filesystem;

namespace {

// How much of a chat file the rebuild reads for its summary, which the store writes
// first: a title and a folder path, a few hundred bytes.
constexpr size_t kSummaryHead = size_t{64} << 10;

using Index = std::map<ChatId, Summary>;

fs::path chat_file(const fs::path& dir, ChatId id) {
  return dir / (std::to_string(id) + ".json");
}

// The side record of a reply still streaming into chat `id`.
fs::path reply_file(const fs::path& dir, ChatId id) {
  return dir / (std::to_string(id) + ".reply");
}

// The id a chat file's stem names: digits with an optional leading "+", leading zeros
// allowed, nothing else.
std::optional<ChatId> id_of_stem(std::string_view stem) {
  if (stem.starts_with('+')) stem.remove_prefix(1);
  if (stem.empty()) return std::nullopt;
  ChatId id = 0;
  auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), id);
  if (ec != std::errc() || end != stem.data() + stem.size()) return std::nullopt;
  return id;
}

// The id and extension of a folder entry named "{id}.{ext}".
std::optional<std::pair<ChatId, std::string>> parse_entry_name(const fs::path& name) {
  const std::string stem = name.stem().native();
  std::string ext = name.extension().native();
  if (!ext.empty()) ext.erase(0, 1);
  std::optional<ChatId> id = id_of_stem(stem);
  if (!id) return std::nullopt;
  return std::pair{*id, std::move(ext)};
}

// The index as "index.json" holds it: one array of summaries, each an object or a
// six-element array; a key given twice counts as unreadable.
std::optional<std::vector<Summary>> read_index_file(const fs::path& dir) {
  Result<std::string> text = platform::read_file(dir / "index.json", kMaxIndexBytes);
  if (!text.ok()) return std::nullopt;
  Result<Json> value = parse_json_strict(*text);
  if (!value.ok() || !value->is_array()) return std::nullopt;
  std::vector<Summary> out;
  out.reserve(value->size());
  for (Json& record : *value) {
    Result<Summary> s = summary_from_value(record);
    if (!s.ok()) return std::nullopt;
    out.push_back(std::move(*s));
  }
  return out;
}

// The text of the `summary` object when a file begins with that member, as the store
// writes it; none when it begins otherwise or the object runs past `head`.
std::optional<std::string_view> leading_summary(std::string_view head) {
  constexpr std::string_view kKey = "\"summary\"";
  size_t at = skip_json_space(head, 0);
  if (at == head.size() || head[at] != '{') return std::nullopt;
  at = skip_json_space(head, at + 1);
  if (head.substr(at, kKey.size()) != kKey) return std::nullopt;
  at = skip_json_space(head, at + kKey.size());
  if (at == head.size() || head[at] != ':') return std::nullopt;
  at = skip_json_space(head, at + 1);
  if (at == head.size() || head[at] != '{') return std::nullopt;
  std::optional<size_t> end = json_value_end(head, at);
  if (!end) return std::nullopt;
  return head.substr(at, *end - at);
}

std::optional<Summary> read_summary(Json value) {
  Result<Summary> s = summary_from_value(value);
  if (!s.ok()) return std::nullopt;
  return std::move(*s);
}

// The summary a chat file carries, or none when the file cannot be used. The store's
// own files are read only as far as their summary, whatever their size; another
// member order costs a reading of the whole file, within the cap.
std::optional<Summary> summary_of_file(const fs::path& path) {
  Result<std::string> head = platform::read_file_head(path, kSummaryHead);
  if (!head.ok()) return std::nullopt;
  if (std::optional<std::string_view> summary = leading_summary(*head)) {
    Result<Json> value = parse_json(*summary);
    return value.ok() ? read_summary(std::move(*value)) : std::nullopt;
  }
  Result<std::string> text = platform::read_file(path, kMaxChatFileBytes);
  if (!text.ok()) return std::nullopt;
  Result<Json> value = parse_json(*text);
  if (!value.ok()) return std::nullopt;
  return read_summary(value->is_object() && value->contains("summary")
                          ? std::move((*value)["summary"])
                          : Json(nullptr));
}

// The chat files of a folder listing: (id named by the file, path), in listing order.
struct Listing {
  bool listed = false;
  std::vector<fs::path> chat_files;
  ChatId largest_id = 0;
};

Listing list_folder(const fs::path& dir) {
  Listing out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  out.listed = true;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path name = it->path().filename();
    std::optional<std::pair<ChatId, std::string>> parsed = parse_entry_name(name);
    if (!parsed) continue;
    if (parsed->second == "json") {
      out.chat_files.push_back(it->path());
      out.largest_id = std::max(out.largest_id, parsed->first);
    } else if (parsed->second == "damaged") {
      out.largest_id = std::max(out.largest_id, parsed->first);
    }
  }
  return out;
}

// Fills `index` from "index.json", keeping the records whose chat file exists; false
// when the index cannot be read.
bool read_index_into(const fs::path& dir, Index& index) {
  std::optional<std::vector<Summary>> records = read_index_file(dir);
  if (!records) return false;
  for (Summary& s : *records) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(chat_file(dir, s.id), ec))) continue;
    index.insert_or_assign(s.id, std::move(s));
  }
  return true;
}

Index rebuild_index(const Listing& listing) {
  Index index;
  if (!listing.listed) return index;
  for (const fs::path& file : listing.chat_files) {
    std::optional<Summary> s = summary_of_file(file);
    if (!s) continue;
    index.insert_or_assign(s->id, std::move(*s));
  }
  return index;
}

// The summaries oldest first: by updated, then by id.
std::vector<Summary> oldest_first(const Index& index) {
  std::vector<Summary> out;
  out.reserve(index.size());
  for (const auto& [id, summary] : index) out.push_back(summary);
  std::stable_sort(out.begin(), out.end(), [](const Summary& a, const Summary& b) {
    return std::pair(a.updated, a.id) < std::pair(b.updated, b.id);
  });
  return out;
}

// A free name for setting "{id}.json" aside: "{id}.damaged", then "{id}.damaged.2", …
fs::path damaged_name(const fs::path& dir, ChatId id) {
  fs::path first = dir / (std::to_string(id) + ".damaged");
  std::error_code ec;
  if (!fs::exists(first, ec)) return first;
  for (int n = 2;; ++n) {
    fs::path next = first;
    next += "." + std::to_string(n);
    if (!fs::exists(next, ec)) return next;
  }
}

// Writes the index as a compact array in ascending id order.
Result<void> write_index(const fs::path& dir, const Index& index) {
  Json list = Json::array();
  for (const auto& [id, summary] : index) {
    Result<Json> s = to_json(summary);
    if (s.ok()) list.push_back(std::move(*s));
  }
  return write_atomic(dir / "index.json", to_compact(list));
}

// The index a store that found none at its opening starts from. Another window may have
// written one since, with chats this store's listing did not see: that one is taken, and
// only a folder that still has none is listed again and its index written.
Index rebuilt_index(const fs::path& dir) {
  platform::FileLock lock(dir / ".lock");
  Index index;
  if (read_index_into(dir, index)) return index;
  index = rebuild_index(list_folder(dir));
  // Unwritten, the index is rebuilt again at the next opening: nothing is lost.
  (void)write_index(dir, index);
  return index;
}

// The index as it is on disk now; rebuilt from the chat files when it cannot be read.
Index index_on_disk(const fs::path& dir) {
  Index index;
  if (read_index_into(dir, index)) return index;
  return rebuild_index(list_folder(dir));
}

// The folder as one store's commands see it: which file each of the panel's chats is.
struct Files {
  fs::path dir;
  // The ids of chats on disk when the store opened: their files are theirs already.
  std::set<ChatId> found;
  // The chats this store wrote first: the panel's id, and the file's.
  std::map<ChatId, ChatId> claimed;
  // The chats the panel keeps partly in their files, by file id.
  std::map<ChatId, HeldChat> held;
  // Each file as this store last read or wrote it: a file found otherwise at a save was
  // written by another window since, with what this one never saw.
  std::map<ChatId, platform::FileStamp> seen;
  // The panel's chats whose last save failed, with the sentence said: the next one
  // written says so.
  std::map<ChatId, std::string> failing;
  // Where the notices go; none in a store nobody listens to.
  gui::Sender<StoreNotice> notices;
};

void tell(Files& files, StoreNotice notice) {
  gui::Sender<StoreNotice> tx = files.notices;
  (void)tx.send(std::move(notice));
}

// The title of this window's version of a chat another window changed meanwhile. The
// mark comes first: the history's rows cut a long title at its end, and the two would
// look alike there.
std::string forked_title(const std::string& title) {
  constexpr std::string_view kMark = "Fork: ";
  return title.starts_with(kMark) ? title : std::string(kMark) + title;
}

// "No space left on device" out of the writer's "Can't write “1.json”: No space left on
// device.".
std::string failure_sentence(const Result<void>& written) {
  return "Couldn't save the chat: " + platform::failure_reason(written.message(), "the chat file");
}

// A save of the panel's chat `chat` was not written; the panel keeps it and sends it
// again.
void tell_failed(Files& files, ChatId chat, std::string sentence) {
  files.failing.insert_or_assign(chat, sentence);
  tell(files, {StoreNotice::Kind::Failed, chat, 0, std::move(sentence), {}});
}

// True when file `id` is no longer what this store last read or wrote of it.
bool changed_elsewhere(const Files& files, ChatId id) {
  auto seen = files.seen.find(id);
  if (seen == files.seen.end()) return false;
  std::optional<platform::FileStamp> now = platform::file_stamp(chat_file(files.dir, id));
  return now && *now != seen->second;
}

// Remembers file `id` as it is now, read or written by this store.
void mark_seen(Files& files, ChatId id, std::optional<platform::FileStamp> stamp) {
  if (stamp)
    files.seen.insert_or_assign(id, *stamp);
  else
    files.seen.erase(id);
}

// The file id of the panel's chat `id`; none while no file of it was written.
std::optional<ChatId> file_id(const Files& files, ChatId id) {
  if (auto it = files.claimed.find(id); it != files.claimed.end()) return it->second;
  if (files.found.contains(id)) return id;
  return std::nullopt;
}

// Takes a file id for the panel's new chat `id` with an exclusive create: `id` itself, or
// the next one that no window took; none when no file can be made there.
std::optional<ChatId> claim(Files& files, ChatId id) {
  for (ChatId candidate = id; candidate != 0; ++candidate) {
    const fs::path file = chat_file(files.dir, candidate);
    if (platform::create_new_file(file).ok()) {
      // Chats hold what the user and the model said: readable by the user alone, and the
      // writes that replace the file keep its mode.
      std::error_code ec;
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
      files.claimed[id] = candidate;
      return candidate;
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return std::nullopt;
  }
  return std::nullopt;
}

void remove_reply(const Files& files, ChatId file) {
  std::error_code ec;
  fs::remove(reply_file(files.dir, file), ec);
}

// What a command changes in the index on disk.
using IndexChange = std::function<void(Index&)>;

// What the store holds of a chat after a save of it: the file as written, or, when it
// could not be written, the parts it took from where they were and the others here.
HeldChat held_after_save(const fs::path& path, const ComposedText& text, Json rest,
                         const HeldChat& before,
                         const std::map<HeldArray, const ArraySources*>& from, bool written) {
  HeldChat after;
  if (written) {
    Result<std::shared_ptr<const platform::HeldFile>> file =
        platform::HeldFile::open(path, kMaxChatFileBytes);
    if (file.ok() && (*file)->size() == text.text.size()) {
      const uint32_t source = after.add_source({*file, {}});
      for (const auto& [array, spans] : text.arrays)
        for (auto [offset, size] : spans) after.pieces(array).push_back({offset, size, source});
      after.rest = std::move(rest);
      return after;
    }
  }
  after = before;
  std::string kept;
  std::vector<Piece*> in_kept;
  for (const auto& [array, spans] : text.arrays) {
    const ArraySources& sources = *from.at(array);
    std::vector<Piece> pieces;
    pieces.reserve(spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
      if (!sources.empty() && sources[i]) {
        pieces.push_back(before.pieces(array)[*sources[i]]);
        continue;
      }
      pieces.push_back({kept.size(), spans[i].second, 0});
      kept.append(text.text, spans[i].first, spans[i].second);
    }
    after.pieces(array) = std::move(pieces);
  }
  const uint32_t source = after.add_source({nullptr, std::move(kept)});
  for (const auto& [array, spans] : text.arrays) {
    const ArraySources& sources = *from.at(array);
    std::vector<Piece>& pieces = after.pieces(array);
    for (size_t i = 0; i < pieces.size(); ++i)
      if (sources.empty() || !sources[i]) pieces[i].source = source;
  }
  after.rest = std::move(rest);
  return after;
}

// The chat value with its arrays emptied, as a held chat keeps it.
Json without_arrays(Json chat) {
  if (!chat.is_object()) return chat;
  for (const char* name : {"history", "entries"}) {
    auto member = chat.find(name);
    if (member != chat.end() && member->is_array()) *member = Json::array();
  }
  return chat;
}

std::optional<IndexChange> handle(ChatCommand::Save& save, Files& files,
                                  const ArraySources& history_from = {},
                                  const ArraySources& entries_from = {}) {
  const ChatId chat = save.summary.id;
  std::optional<ChatId> file = file_id(files, chat);
  std::optional<ChatId> forked_from;
  if (file && changed_elsewhere(files, *file)) {
    // Another window added to this chat since: its version stays where it is, and this
    // one goes on in a file of its own.
    forked_from = file;
    file = claim(files, chat);
    if (file) {
      if (auto held = files.held.find(*forked_from); held != files.held.end()) {
        files.held.insert_or_assign(*file, std::move(held->second));
        files.held.erase(held);
      }
      // The lists would show both chats under one title.
      save.summary.title = forked_title(save.summary.title);
      if (save.chat.is_object()) save.chat["title"] = save.summary.title;
    }
  }
  if (!file) file = claim(files, chat);
  if (!file) {
    tell_failed(files, chat, "Couldn't save the chat: no file can be made in the chats folder.");
    return std::nullopt;
  }
  save.summary.id = *file;
  Result<Json> summary = to_json(save.summary);
  if (!summary.ok()) return std::nullopt;
  auto held = files.held.find(*file);
  Json value = Json::object();
  value["summary"] = std::move(*summary);
  value["chat"] = std::move(save.chat);
  Result<ComposedText> text = compose(value, "chat",
                                      {{"history", HeldArray::History, &history_from},
                                       {"entries", HeldArray::Entries, &entries_from}},
                                      held == files.held.end() ? nullptr : &held->second);
  if (!text.ok()) {
    // The panel now counts on the positions of this save: held as before, the next save
    // would take the wrong parts. Held no more, it writes nothing that needs them.
    if (held != files.held.end()) files.held.erase(held);
    return std::nullopt;
  }
  const fs::path path = chat_file(files.dir, *file);
  const Result<void> write = write_atomic(path, text->text);
  const bool written = write.ok();
  if (held != files.held.end()) {
    held->second = held_after_save(
        path, *text, without_arrays(std::move(value["chat"])), held->second,
        {{HeldArray::History, &history_from}, {HeldArray::Entries, &entries_from}}, written);
  }
  if (!written) {
    tell_failed(files, chat, failure_sentence(write));
    return std::nullopt;
  }
  mark_seen(files, *file, platform::file_stamp(path));
  if (forked_from) {
    tell(files, {StoreNotice::Kind::Forked, chat, *file,
                 "This chat changed in another window: this window's version goes on as \u201c" +
                     save.summary.title + "\u201d, and the other one keeps its own.",
                 save.summary.title});
  }
  // The chat holds the reply now, as far as it came.
  remove_reply(files, *file);
  return [summary = std::move(save.summary)](Index& index) mutable {
    index.insert_or_assign(summary.id, std::move(summary));
  };
}

std::optional<IndexChange> handle(const ChatCommand::Delete& del, Files& files) {
  std::optional<ChatId> file = file_id(files, del.id);
  if (!file) return std::nullopt;
  std::error_code ec;
  fs::remove(chat_file(files.dir, *file), ec);
  remove_reply(files, *file);
  files.held.erase(*file);
  files.seen.erase(*file);
  files.claimed.erase(del.id);
  files.found.erase(del.id);
  return [id = *file](Index& index) { index.erase(id); };
}

std::optional<IndexChange> handle(const ChatCommand::SetAside& aside, Files& files) {
  std::optional<ChatId> file = file_id(files, aside.id);
  if (!file) return std::nullopt;
  std::error_code ec;
  fs::path from = chat_file(files.dir, *file);
  if (fs::exists(from, ec)) {
    const fs::path damaged = damaged_name(files.dir, *file);
    fs::rename(from, damaged, ec);
    if (!ec) platform::note_set_aside(from, damaged);
  }
  remove_reply(files, *file);
  files.held.erase(*file);
  files.seen.erase(*file);
  return [id = *file](Index& index) { index.erase(id); };
}

// The version of a chat file a side record was written against.
Json stamp_json(const platform::FileStamp& stamp) {
  return Json::array({static_cast<uint64_t>(stamp.device), static_cast<uint64_t>(stamp.inode),
                      static_cast<int64_t>(stamp.size), stamp.modified_ns});
}

std::optional<IndexChange> handle(ChatCommand::SaveHeld& held, Files& files) {
  return handle(held.save, files, held.history_from, held.entries_from);
}

std::optional<IndexChange> handle(ChatCommand::SaveReply& reply, Files& files,
                                  const ArraySources& history_from = {}) {
  std::optional<ChatId> file = file_id(files, reply.id);
  if (!file) return std::nullopt;
  // Put back over another window's version of the chat, the record would mix two chats;
  // the reply's whole save goes to a file of its own instead.
  if (changed_elsewhere(files, *file)) return std::nullopt;
  std::optional<platform::FileStamp> base = platform::file_stamp(chat_file(files.dir, *file));
  if (!base) return std::nullopt;
  Json record = Json::object();
  record["base"] = stamp_json(*base);
  record["from"] = reply.from;
  record["entries"] = std::move(reply.entries);
  record["history"] = std::move(reply.history);
  auto held = files.held.find(*file);
  Result<ComposedText> text =
      compose(record, std::nullopt, {{"history", HeldArray::History, &history_from}},
              held == files.held.end() ? nullptr : &held->second);
  if (text.ok()) (void)write_atomic(reply_file(files.dir, *file), text->text);
  return std::nullopt;
}

std::optional<IndexChange> handle(ChatCommand::SaveReplyHeld& held, Files& files) {
  return handle(held.reply, files, held.history_from);
}

// Opens `path` and reads it whole, split into the members `arrays` of the object at
// `inner` (or at the top) and the rest. The parse of the rest is `value`; the arrays'
// elements are pieces of the file, or, for a text that does not split, of the parsed
// arrays kept in memory.
struct ReadParts {
  std::shared_ptr<const platform::HeldFile> file;
  std::optional<SplitText> parts;
  Json value;
};

Result<ReadParts> read_parts(const fs::path& path, std::optional<std::string_view> inner,
                             const std::vector<std::string_view>& arrays) {
  Result<std::shared_ptr<const platform::HeldFile>> file =
      platform::HeldFile::open(path, kMaxChatFileBytes);
  if (!file.ok()) return file.error();
  ReadParts out{*file, std::nullopt, nullptr};
  Result<std::string> text = out.file->read(0, out.file->size());
  if (!text.ok()) return text.error();
  out.parts = split(*text, inner, arrays);
  Result<Json> value = parse_json(out.parts ? out.parts->skeleton : *text);
  if (!value.ok()) return err("The saved chat is damaged: " + value.message());
  out.value = std::move(*value);
  return out;
}

// The elements of array `name` of `read` as pieces of `held`; `member` is where the
// parsed value has that array (emptied here).
std::vector<Piece> take_pieces(HeldChat& held, const ReadParts& read, std::string_view name,
                               Json& member) {
  if (read.parts) {
    auto spans = read.parts->arrays.find(name);
    if (spans != read.parts->arrays.end()) {
      const uint32_t source = held.add_source({read.file, {}});
      std::vector<Piece> out;
      out.reserve(spans->second.size());
      for (auto [offset, size] : spans->second) out.push_back({offset, size, source});
      return out;
    }
  }
  return held.keep_in_memory(member);
}

// Puts what chat file `id`'s side record holds in place in `chat`. A record written
// against another version of the chat file is stale (the chat was saved whole since)
// and is removed.
void put_back_reply(const fs::path& dir, ChatId id, HeldChat& chat) {
  const fs::path side = reply_file(dir, id);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(side, ec))) return;
  Result<ReadParts> read = read_parts(side, std::nullopt, {"entries", "history"});
  if (!read.ok() && !read.message().starts_with("The saved chat is damaged")) return;
  std::optional<platform::FileStamp> base = platform::file_stamp(chat_file(dir, id));
  Json* record = read.ok() ? &read->value : nullptr;
  const bool fresh = record && record->is_object() && base &&
                     record->value("base", Json()) == stamp_json(*base) &&
                     record->value("from", Json()).is_number_unsigned() &&
                     record->value("entries", Json()).is_array();
  if (!fresh) {
    fs::remove(side, ec);
    return;
  }
  auto entries = chat.rest.is_object() ? chat.rest.find("entries") : chat.rest.end();
  const size_t from = (*record)["from"].get<size_t>();
  std::vector<Piece>& held = chat.pieces(HeldArray::Entries);
  if (entries == chat.rest.end() || !entries->is_array() || from > held.size()) return;
  held.resize(from);
  for (const Piece& piece : take_pieces(chat, *read, "entries", (*record)["entries"]))
    held.push_back(piece);
  if (Json& history = (*record)["history"]; !history.is_null())
    chat.pieces(HeldArray::History) = take_pieces(chat, *read, "history", history);
}

// The chat value of file "{id}.json" held as pieces of the file, with a streamed
// reply's side record in place; a null value when the file has no chat.
Result<HeldChat> hold_chat(const fs::path& dir, ChatId id) {
  const fs::path path = chat_file(dir, id);
  std::error_code ec;
  if (const uintmax_t size = fs::file_size(path, ec); !ec && size > kMaxChatFileBytes)
    return err(std::string(kTooLargeChat));
  Result<ReadParts> read = read_parts(path, "chat", {"history", "entries"});
  if (!read.ok()) {
    if (read.message().starts_with("The saved chat is damaged")) return read.error();
    return err("Couldn't read the saved chat: " + read.message());
  }
  HeldChat chat;
  if (!read->value.is_object()) return chat;
  auto it = read->value.find("chat");
  if (it == read->value.end()) return chat;
  chat.rest = std::move(*it);
  if (chat.rest.is_object()) {
    for (auto [name, array] :
         {std::pair{"history", HeldArray::History}, std::pair{"entries", HeldArray::Entries}}) {
      auto member = chat.rest.find(name);
      if (member != chat.rest.end() && member->is_array())
        chat.pieces(array) = take_pieces(chat, *read, name, *member);
    }
  }
  put_back_reply(dir, id, chat);
  return chat;
}

Result<Json> read_chat(const fs::path& dir, ChatId id) {
  Result<HeldChat> held = hold_chat(dir, id);
  if (!held.ok()) return held.error();
  return held->whole();
}

// The panel's id of the chat a command saves whole; none for the other commands.
template <class Kind>
std::optional<ChatId> saved_chat(const Kind& command) {
  if constexpr (std::is_same_v<Kind, ChatCommand::Save>) return command.summary.id;
  if constexpr (std::is_same_v<Kind, ChatCommand::SaveHeld>) return command.save.summary.id;
  return std::nullopt;
}

void run_command(ChatCommand& command, Files& files) {
  std::visit(
      [&](auto& c) {
        using Kind = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<Kind, ChatCommand::Flush>) {
          c.done->send(files.failing);
        } else if constexpr (std::is_same_v<Kind, ChatCommand::Load>) {
          const ChatId file = file_id(files, c.id).value_or(c.id);
          // Taken before the reading: a write in between makes the next save a new chat
          // rather than one over what was not read.
          mark_seen(files, file, platform::file_stamp(chat_file(files.dir, file)));
          c.done(read_chat(files.dir, file));
        } else if constexpr (std::is_same_v<Kind, ChatCommand::Open>) {
          const ChatId file = file_id(files, c.id).value_or(c.id);
          mark_seen(files, file, platform::file_stamp(chat_file(files.dir, file)));
          Result<HeldChat> held = hold_chat(files.dir, file);
          if (c.done(held) && held.ok()) {
            files.held.insert_or_assign(file, std::move(*held));
          } else {
            files.held.erase(file);
          }
        } else if constexpr (std::is_same_v<Kind, ChatCommand::Read>) {
          auto held = files.held.find(file_id(files, c.id).value_or(c.id));
          c.done(held == files.held.end() ? nullptr : &held->second);
        } else {
          // The windows of the account take turns at the folder: its ids and its index.
          platform::FileLock lock(files.dir / ".lock");
          std::optional<ChatId> saved = saved_chat(c);
          if (std::optional<IndexChange> change = handle(c, files)) {
            Index index = index_on_disk(files.dir);
            (*change)(index);
            Result<void> listed = write_index(files.dir, index);
            // A chat missing from the index is not listed: its save is not done yet.
            if (!listed.ok() && saved) {
              tell_failed(files, *saved, failure_sentence(listed));
            } else if (saved && files.failing.erase(*saved)) {
              tell(
                  files,
                  {StoreNotice::Kind::Written, *saved, file_id(files, *saved).value_or(0), "", {}});
            }
          }
        }
      },
      command.kind);
}

// Runs one command; one that runs out of memory fails alone: a save is said as not
// written, and the panel sends it again.
void run_or_fail(ChatCommand& command, Files& files) {
  try {
    run_command(command, files);
  } catch (const std::bad_alloc&) {
    std::optional<ChatId> saved =
        std::visit([](const auto& c) { return saved_chat(c); }, command.kind);
    try {
      if (saved)
        tell_failed(files, *saved, "Couldn't save the chat: there isn't enough memory left.");
    } catch (const std::bad_alloc&) {
      // Not even the notice: the panel still holds the chat, and its next save writes it.
    }
  }
}

// The files this store claimed for new chats and never wrote (every write failed, a
// full disk say): empty, they are removed as the store closes, rather than left as chats
// with nothing in them.
void drop_unfilled_claims(const Files& files) {
  for (const auto& [chat, file] : files.claimed) {
    if (files.seen.contains(file)) continue;
    std::error_code ec;
    const fs::path path = chat_file(files.dir, file);
    if (fs::is_regular_file(fs::symlink_status(path, ec)) && fs::file_size(path, ec) == 0 && !ec)
      fs::remove(path, ec);
  }
}

// Handles commands until every sender is gone.
void worker(gui::Receiver<ChatCommand> commands, Files files) {
  while (std::optional<ChatCommand> command = commands.recv_blocking()) {
    run_or_fail(*command, files);
  }
  drop_unfilled_claims(files);
}

}  // namespace

std::optional<fs::path> chats_dir() {
  std::optional<fs::path> config = platform::config_dir();
  if (!config) return std::nullopt;
  return *config / "chats";
}

Result<void> write_atomic(const fs::path& target, std::string_view bytes) {
  // Chats hold what the user and the model said: readable by the user alone.
  return platform::write_file_atomic(target, bytes, 0600);
}

// The files of a store whose thread could not start: its commands run on the sender's
// thread instead, one at a time.
struct ChatStore::Inline {
  std::mutex mutex;
  Files files;
};

ChatStore::Opened ChatStore::open(const fs::path& dir) {
  (void)platform::ensure_private_dir(dir);
  Listing listing = list_folder(dir);
  Index index;
  // Rebuilding reads every chat file: the store's thread does it before its first
  // command, and the window's first frame does not wait for it.
  const bool rebuild = !read_index_into(dir, index);
  auto [notice_tx, notice_rx] = gui::channel<StoreNotice>();
  Opened out{ChatStore(dir, {}, {}), oldest_first(index), listing.largest_id, std::nullopt,
             std::move(notice_rx)};
  Files files{dir, {}, {}, {}, {}, {}, std::move(notice_tx)};
  for (const auto& [id, summary] : index) {
    out.largest_id = std::max(out.largest_id, id);
    files.found.insert(id);
  }
  for (const fs::path& file : listing.chat_files) {
    if (std::optional<std::pair<ChatId, std::string>> named = parse_entry_name(file.filename()))
      files.found.insert(named->first);
  }

  auto [tx, rx] = gui::channel<ChatCommand>();
  auto [found_tx, found] = gui::reply<std::vector<Summary>>();
  std::thread thread;
  try {
    thread = std::thread(
        [rx = std::move(rx), found_tx = std::move(found_tx), files, rebuild, listing]() mutable {
          platform::set_current_thread_name("chat-store");
          if (rebuild) {
            Index rebuilt;
            try {
              if (listing.listed) rebuilt = rebuilt_index(files.dir);
            } catch (const std::bad_alloc&) {
              // Short of memory: the list comes empty this run, and the next start
              // rebuilds the index; the chats on disk are untouched.
              rebuilt = {};
            }
            found_tx.send(oldest_first(rebuilt));
          }
          worker(std::move(rx), std::move(files));
        });
    if (rebuild) out.rebuilt = std::move(found);
  } catch (const std::system_error&) {
    // No thread (a memory or task limit): the chats are written as they are sent, on
    // the sender's thread, rather than lost.
    if (rebuild && listing.listed) {
      index = rebuilt_index(dir);
      out.summaries = oldest_first(index);
    }
    out.rebuilt.reset();
    out.store = ChatStore(dir, {}, {});
    out.store.inline_ = std::make_shared<Inline>();
    out.store.inline_->files = std::move(files);
    return out;
  }
  out.store = ChatStore(dir, std::move(tx), std::move(thread));
  return out;
}

ChatStore::ChatStore(fs::path dir, gui::Sender<ChatCommand> sender, std::thread thread)
    : dir_(std::move(dir)), sender_(std::move(sender)), thread_(std::move(thread)) {}

ChatStore::ChatStore(ChatStore&& o) noexcept
    : dir_(std::move(o.dir_)),
      sender_(std::move(o.sender_)),
      thread_(std::move(o.thread_)),
      inline_(std::move(o.inline_)) {}

ChatStore& ChatStore::operator=(ChatStore&& o) noexcept {
  if (this != &o) {
    close();
    dir_ = std::move(o.dir_);
    sender_ = std::move(o.sender_);
    thread_ = std::move(o.thread_);
    inline_ = std::move(o.inline_);
  }
  return *this;
}

ChatStore::~ChatStore() {
  close();
}

void ChatStore::close() {
  // The thread writes what is still queued and ends once the last sender is gone;
  // waiting for it here means no queued chat is lost when the program ends.
  sender_ = gui::Sender<ChatCommand>();
  if (thread_.joinable()) thread_.join();
  // The last holder of a store without a thread closes its files.
  if (inline_ && inline_.use_count() == 1) {
    std::lock_guard lock(inline_->mutex);
    drop_unfilled_claims(inline_->files);
  }
}

Result<Json> ChatStore::load(ChatId id) const {
  return read_chat(dir_, id);
}

void ChatStore::send(ChatCommand command) const {
  if (inline_) {
    std::lock_guard lock(inline_->mutex);
    run_or_fail(command, inline_->files);
    return;
  }
  gui::Sender<ChatCommand> tx = sender_;
  (void)tx.send(std::move(command));
}

std::map<ChatId, std::string> ChatStore::drain() const {
  if (inline_) {
    // Each command was written when it was sent.
    std::lock_guard lock(inline_->mutex);
    return inline_->files.failing;
  }
  using Failing = std::map<ChatId, std::string>;
  auto [reply_tx, reply] = gui::reply<Failing>();
  auto done = std::make_shared<gui::ReplySender<Failing>>(std::move(reply_tx));
  gui::Sender<ChatCommand> tx = sender_;
  if (!tx.send(ChatCommand{ChatCommand::Flush{std::move(done)}})) return {};
  return reply.wait().value_or(Failing{});
}

}  // namespace ai::store
