// The chat store on disk: opening (the index, or a rebuild from the chat files), the
// thread's saves and deletes in order, reading a chat back, and setting damaged files
// aside.
#include "ai/store/chat_store.h"

#include <fstream>
#include <map>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/process.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"

using namespace ai::store;
namespace fs = std::filesystem;

namespace {

class ChatStoreTest : public ::testing::Test {
 protected:
  fs::path dir() const { return tmp.path() / "chats"; }
  void write(const std::string& name, const std::string& text) {
    fs::create_directories(dir());
    std::ofstream(dir() / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string chat_file(uint64_t id, uint64_t updated = 5) {
    return R"({"summary":{"id":)" + std::to_string(id) +
           R"(,"title":"t","root":"/p","created":1,"updated":)" + std::to_string(updated) +
           R"(,"messages":1},"chat":{"title":"t","root":"/p","history":[],"entries":[]}})";
  }
  static std::vector<ChatId> ids(const std::vector<Summary>& list) {
    std::vector<ChatId> out;
    for (const Summary& s : list) out.push_back(s.id);
    return out;
  }
  // The summaries a rebuild found, as the store's thread hands them over.
  static std::vector<Summary> rebuilt(ChatStore::Opened& opened) {
    EXPECT_TRUE(opened.summaries.empty());
    if (!opened.rebuilt) return {};
    return opened.rebuilt->wait().value_or(std::vector<Summary>{});
  }
  test_support::TempDir tmp;
};

}  // namespace

TEST_F(ChatStoreTest, RebuildsALostIndexFromTheChatFiles) {
  write("3.json", chat_file(3));
  write("12.json", chat_file(12));
  write("007.json", chat_file(7));
  write("+5.json", chat_file(5));
  write("8.json", chat_file(9));
  for (const char* ignored : {"-4.json", "13.json.bak", "notes.json"}) write(ignored, chat_file(4));
  write("14.json", "{not json");
  {
    ChatStore::Opened opened = ChatStore::open(dir());
    EXPECT_EQ(ids(rebuilt(opened)), (std::vector<ChatId>{3, 5, 7, 9, 12}));
    // The damaged 14.json is outside the index, yet its id is never given out again.
    EXPECT_EQ(opened.largest_id, 14u);
  }
  EXPECT_EQ(read("index.json").substr(0, 8), R"([{"id":3)");
  // A chat named by the index whose file is missing fails to load.
  ChatStore::Opened again = ChatStore::open(dir());
  Result<ai::Json> nine = again.store.load(9);
  ASSERT_FALSE(nine.ok());
  EXPECT_TRUE(nine.message().starts_with("Couldn't read the saved chat: ")) << nine.message();
}

TEST_F(ChatStoreTest, ARebuildListsChatsByTheirSummaryWhateverTheirSize) {
  write("3.json", chat_file(3, 30));
  // Over the cap, and no JSON past its summary: listed all the same, refused at opening.
  write("9.json", chat_file(9, 90).substr(0, 120));
  fs::resize_file(dir() / "9.json", kMaxChatFileBytes + 1);  // sparse: no disk used
  // Braces and quotes inside the summary's strings, and one file that puts it last.
  write("4.json", R"( { "summary" : {"id":4,"title":"a \"}\" {[","root":"/p","created":1,)"
                  R"("updated":40,"messages":1},"chat":null})");
  write("5.json", R"({"chat":{"title":"t"},"summary":{"id":5,"title":"t","root":"/p",)"
                  R"("created":1,"updated":50,"messages":1}})");
  {
    ChatStore::Opened opened = ChatStore::open(dir());
    const std::vector<Summary> found = rebuilt(opened);
    EXPECT_EQ(ids(found), (std::vector<ChatId>{3, 4, 5, 9}));
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[1].title, "a \"}\" {[");
    Result<ai::Json> big = opened.store.load(9);
    ASSERT_FALSE(big.ok());
    EXPECT_EQ(big.message(), kTooLargeChat);
  }
  EXPECT_NE(read("index.json").find(R"("id":9)"), std::string::npos);
}

TEST_F(ChatStoreTest, ReadsAReadableIndexAndDropsRecordsWithoutFiles) {
  write("4.json", chat_file(4));
  write("6.json", chat_file(6));
  write(
      "index.json",
      R"([{"id":4,"title":"t","root":"/p","created":1,"updated":9,"messages":1},)"
      R"([5,"gone","/p",1,1,1],{"messages":1,"id":6,"title":"t","root":"/p","created":1,"updated":2,"x":0}])");
  {
    ChatStore::Opened opened = ChatStore::open(dir());
    // Oldest first.
    EXPECT_EQ(ids(opened.summaries), (std::vector<ChatId>{6, 4}));
    opened.store.send({ChatCommand::Delete{100}});
  }
  EXPECT_EQ(read("index.json").find(R"("id":5)"), std::string::npos);

  // One record missing `messages` makes the whole index unreadable: it is rebuilt.
  write("index.json", R"([{"id":4,"title":"t","root":"/p","created":1,"updated":9}])");
  ChatStore::Opened rebuilding = ChatStore::open(dir());
  EXPECT_EQ(ids(rebuilt(rebuilding)), (std::vector<ChatId>{4, 6}));
}

TEST_F(ChatStoreTest, TheThreadHandlesCommandsInOrderAndDrains) {
  ChatStore::Opened opened = ChatStore::open(dir());
  ChatStore& store = opened.store;
  // The rebuilt index is written by the thread, before anything queued.
  store.drain();
  EXPECT_EQ(read("index.json"), "[]");
  Summary s{10, "ten", "/p", 1, 2, 1};
  store.send({ChatCommand::Save{s, ai::Json{{"title", "ten"}}}});
  store.send({ChatCommand::Save{{9, "nine", "/p", 1, 2, 1}, nullptr}});
  store.drain();
  EXPECT_EQ(
      read("10.json"),
      R"({"summary":{"id":10,"title":"ten","root":"/p","created":1,"updated":2,"messages":1},"chat":{"title":"ten"}})");
  std::string index = read("index.json");
  EXPECT_LT(index.find(R"("id":9)"), index.find(R"("id":10)"));
  EXPECT_EQ((fs::status(dir() / "10.json").permissions() & fs::perms::group_read), fs::perms::none);

  Result<ai::Json> loaded = store.load(10);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ((*loaded)["title"], "ten");

  // A delete queued after a save removes what the save wrote.
  store.send({ChatCommand::Save{s, nullptr}});
  store.send({ChatCommand::Delete{10}});
  store.drain();
  EXPECT_FALSE(fs::exists(dir() / "10.json"));
  EXPECT_EQ(read("index.json").find(R"("id":10)"), std::string::npos);
}

TEST_F(ChatStoreTest, DroppingTheStoreWritesWhatWasQueued) {
  {
    ChatStore::Opened opened = ChatStore::open(dir());
    for (ChatId id = 1; id <= 20; ++id) {
      opened.store.send({ChatCommand::Save{{id, "t", "/p", 1, id, 1}, nullptr}});
    }
  }
  EXPECT_TRUE(fs::exists(dir() / "20.json"));
  EXPECT_NE(read("index.json").find(R"("id":20)"), std::string::npos);
}

TEST_F(ChatStoreTest, LoadTellsUnreadableFromDamaged) {
  write("1.json", "[1,2");
  write("2.json", "[1,2]");
  write("3.json", R"({"summary":{}})");
  ChatStore::Opened opened = ChatStore::open(dir());
  Result<ai::Json> one = opened.store.load(1);
  ASSERT_FALSE(one.ok());
  EXPECT_TRUE(one.message().starts_with("The saved chat is damaged: ")) << one.message();
  EXPECT_TRUE(opened.store.load(2)->is_null());
  EXPECT_TRUE(opened.store.load(3)->is_null());
}

TEST_F(ChatStoreTest, SettingAsideKeepsEveryDamagedFile) {
  write("5.json", "first");
  ChatStore::Opened opened = ChatStore::open(dir());
  opened.store.send({ChatCommand::SetAside{5}});
  opened.store.drain();
  write("5.json", "second");
  opened.store.send({ChatCommand::SetAside{5}});
  opened.store.drain();
  EXPECT_EQ(read("5.damaged"), "first");
  EXPECT_EQ(read("5.damaged.2"), "second");
  EXPECT_FALSE(fs::exists(dir() / "5.json"));
  // Each is recorded for the window to say where it went.
  std::vector<std::string> noted;
  for (const platform::SetAside& aside : platform::take_set_asides())
    if (aside.file == dir() / "5.json") noted.push_back(aside.aside.filename().string());
  EXPECT_EQ(noted, (std::vector<std::string>{"5.damaged", "5.damaged.2"}));
}

// Where no thread can start (a memory or task limit) the store writes each chat as it
// is sent instead of dropping it.
TEST_F(ChatStoreTest, WithoutRoomForItsThreadTheStoreStillSaves) {
  if (test_support::kThreadSanitized) GTEST_SKIP() << "ThreadSanitizer needs a thread of its own";
  platform::SpawnOptions options;
  options.argv = {std::string(ORVANE_TEST_HELPERS_DIR) + "/thread_limit_child", "chat-store",
                  dir().string()};
  auto run = platform::run(options);
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_TRUE(run->status.success()) << run->status.describe() << "\n" << run->out;
  EXPECT_EQ(run->out, "thread: Resource temporarily unavailable\nchat loads: yes\n");
  EXPECT_NE(read("index.json").find(R"("id":7)"), std::string::npos);
}

// Two windows of the account open their stores on one folder before either writes, so
// both number their new chats from 1; neither may lose a chat of the other.
TEST_F(ChatStoreTest, TwoStoresOnOneFolderKeepEveryChatOfBoth) {
  std::optional<ChatStore::Opened> a(ChatStore::open(dir()));
  std::optional<ChatStore::Opened> b(ChatStore::open(dir()));
  constexpr ChatId kChats = 12;
  // Both threads write at once; each chat is saved twice, the second time with its end.
  for (int round = 0; round < 2; ++round) {
    for (ChatId id = 1; id <= kChats; ++id) {
      for (auto [store, name] : {std::pair{&a->store, "a"}, std::pair{&b->store, "b"}}) {
        const std::string title = name + std::to_string(id) + (round ? " done" : "");
        store->send({ChatCommand::Save{{id, title, "/p", 1, id, 1}, ai::Json{{"title", title}}}});
      }
    }
  }
  // And each deletes its first chat: the other's stays.
  a->store.send({ChatCommand::Delete{1}});
  b->store.send({ChatCommand::Delete{1}});
  a.reset();
  b.reset();

  ChatStore::Opened again = ChatStore::open(dir());
  std::set<std::string> titles;
  for (const Summary& s : again.summaries) {
    Result<ai::Json> chat = again.store.load(s.id);
    ASSERT_TRUE(chat.ok()) << s.id;
    EXPECT_EQ((*chat)["title"], s.title) << "the file holds the chat its summary names";
    titles.insert(s.title);
  }
  std::set<std::string> expected;
  for (ChatId id = 2; id <= kChats; ++id)
    for (const char* name : {"a", "b"}) expected.insert(name + std::to_string(id) + " done");
  EXPECT_EQ(titles, expected);
  EXPECT_EQ(again.summaries.size(), expected.size());
}

// What a reply under way changes is kept in a side record instead of a rewrite of its
// chat each second; reading the chat puts it in place until the chat is saved whole.
TEST_F(ChatStoreTest, AReplyUnderWayIsKeptBesideItsChatUntilTheChatIsSavedWhole) {
  ChatStore::Opened opened = ChatStore::open(dir());
  const Summary s{3, "t", "/p", 1, 2, 1};
  const ai::Json user = {{"Notice", "asked"}};
  const ai::Json asked = ai::Json::array({"asked"});
  opened.store.send({ChatCommand::Save{
      s, ai::Json{{"history", asked}, {"entries", ai::Json::array({user, {{"Notice", ""}}})}}}});
  opened.store.drain();
  const std::optional<platform::FileStamp> saved = platform::file_stamp(dir() / "3.json");
  const ai::Json half = {{"Notice", "half"}};
  for (const char* text : {"ha", "hal", "half"}) {
    opened.store.send(
        {ChatCommand::SaveReply{3, 1, ai::Json::array({{{"Notice", text}}}), nullptr}});
  }
  opened.store.drain();
  EXPECT_EQ(platform::file_stamp(dir() / "3.json"), saved) << "the chat is not rewritten";
  Result<ai::Json> loaded = opened.store.load(3);
  EXPECT_EQ(loaded->at("entries"), ai::Json::array({user, half}));
  EXPECT_EQ(loaded->at("history"), asked) << "a record without a history keeps the file's";

  // A tool step adds an entry and history; the record holds them all.
  const ai::Json step = {{"Notice", "ran a tool"}};
  const ai::Json history = ai::Json::array({"asked", "called", "answered"});
  opened.store.send({ChatCommand::SaveReply{3, 1, ai::Json::array({half, step}), history}});
  opened.store.drain();
  loaded = opened.store.load(3);
  EXPECT_EQ(loaded->at("entries"), ai::Json::array({user, half, step}));
  EXPECT_EQ(loaded->at("history"), history);
  EXPECT_EQ(platform::file_stamp(dir() / "3.json"), saved);

  // A kill between the whole save and the removal of the side record leaves a record of
  // an earlier version of the chat: it is not put back over the saved end.
  const std::string side = read("3.reply");
  const ai::Json ended = {{"Notice", "the whole reply"}};
  opened.store.send({ChatCommand::Save{
      s, ai::Json{{"history", asked}, {"entries", ai::Json::array({user, ended})}}}});
  opened.store.drain();
  EXPECT_FALSE(fs::exists(dir() / "3.reply"));
  write("3.reply", side);
  EXPECT_EQ(opened.store.load(3)->at("entries"), ai::Json::array({user, ended}));
  EXPECT_FALSE(fs::exists(dir() / "3.reply")) << "a stale record is removed";
}

// A chat the store holds keeps its history and entries in its file: a save takes those
// it names from there and writes the same text as a save of the whole value, and the
// store then holds the chat at the positions of that save, side records included.
TEST_F(ChatStoreTest, AHeldChatIsWrittenAgainFromItsFile) {
  ChatStore::Opened opened = ChatStore::open(dir());
  const Summary s{4, "t", "/p", 1, 2, 1};
  auto chat = [](ai::Json history, ai::Json entries) {
    return ai::Json{{"title", "t"}, {"root", "/p"}, {"history", history}, {"entries", entries}};
  };
  auto notice = [](const char* text) { return ai::Json{{"Notice", text}}; };
  auto held_whole = [&] {
    std::optional<ai::Json> whole;
    opened.store.send({ChatCommand::Read{4, [&](const HeldChat* held) {
                                           if (held) whole = held->whole().value_or(nullptr);
                                         }}});
    opened.store.drain();
    return whole;
  };
  const ai::Json first = chat(ai::Json::array({"h0", "h1"}),
                              ai::Json::array({notice("a"), notice("b \"quoted\""), notice("c")}));
  opened.store.send({ChatCommand::Save{s, first}});
  EXPECT_FALSE(held_whole()) << "a chat is held only once opened so";
  size_t pieces = 0;
  opened.store.send({ChatCommand::Open{4, [&](const Result<HeldChat>& held) {
                                         pieces = held->pieces(HeldArray::Entries).size();
                                         return true;
                                       }}});
  EXPECT_EQ(held_whole(), first);
  EXPECT_EQ(pieces, 3u);

  const ai::Json second =
      chat(ai::Json::array({"h1", "h2"}), ai::Json::array({notice("c"), notice("d"), notice("a")}));
  opened.store.send(
      {ChatCommand::SaveHeld{{s, chat(ai::Json::array({"h2"}), ai::Json::array({notice("d")}))},
                             {1, std::nullopt},
                             {2, std::nullopt, 0}}});
  opened.store.drain();
  EXPECT_EQ(read("4.json"), *chat_file_text(s, second));
  EXPECT_EQ(held_whole(), second);

  // The next save names the positions of this one; so does a side record.
  opened.store.send({ChatCommand::SaveReplyHeld{
      {4, 2, ai::Json::array({notice("e")}), ai::Json::array({"h3"})}, {1, 0, std::nullopt}}});
  opened.store.drain();
  const ai::Json with_reply = chat(ai::Json::array({"h2", "h1", "h3"}),
                                   ai::Json::array({notice("c"), notice("d"), notice("e")}));
  EXPECT_EQ(*opened.store.load(4), with_reply);
  opened.store.send(
      {ChatCommand::SaveHeld{{s, chat(ai::Json::array(), ai::Json::array())}, {0}, {1, 1}}});
  opened.store.drain();
  const ai::Json third = chat(ai::Json::array({"h1"}), ai::Json::array({notice("d"), notice("d")}));
  EXPECT_EQ(read("4.json"), *chat_file_text(s, third));
  EXPECT_FALSE(fs::exists(dir() / "4.reply"));

  // A save naming what the store does not hold writes nothing rather than a part, and
  // the chat is held no more: the next save, counting on that one's positions, cannot
  // take the wrong parts either.
  opened.store.send(
      {ChatCommand::SaveHeld{{s, chat(ai::Json::array(), ai::Json::array())}, {}, {7}}});
  opened.store.drain();
  EXPECT_EQ(read("4.json"), *chat_file_text(s, third));
  EXPECT_FALSE(held_whole());
  opened.store.send(
      {ChatCommand::SaveHeld{{s, chat(ai::Json::array(), ai::Json::array())}, {}, {0}}});
  opened.store.drain();
  EXPECT_EQ(read("4.json"), *chat_file_text(s, third));
  opened.store.send({ChatCommand::Delete{4}});
  EXPECT_FALSE(held_whole());
}

namespace {

// A chat whose history and entries are the user's lines, one notice each.
ai::Json said(const std::vector<std::string>& lines) {
  ai::Json history = ai::Json::array();
  ai::Json entries = ai::Json::array();
  for (const std::string& line : lines) {
    history.push_back(line);
    entries.push_back({{"Notice", line}});
  }
  return {{"title", "t"}, {"root", "/p"}, {"history", history}, {"entries", entries}};
}

// Every line held by a chat file of the folder, as a fresh store reads them.
std::set<std::string> every_line(const fs::path& dir) {
  std::set<std::string> out;
  ChatStore::Opened opened = ChatStore::open(dir);
  for (const Summary& s : opened.summaries) {
    Result<ai::Json> chat = opened.store.load(s.id);
    if (!chat.ok()) continue;
    for (const ai::Json& line : chat->at("history")) out.insert(line.get<std::string>());
  }
  return out;
}

std::vector<StoreNotice> notices_of(ChatStore::Opened& opened) {
  std::vector<StoreNotice> out;
  while (std::optional<StoreNotice> n = opened.notices.try_recv()) out.push_back(std::move(*n));
  return out;
}

}  // namespace

// Window A starts a chat, window B opens it and adds to it, then A (which never saw B's
// exchange) adds its own: no window writes over what it has not seen. A's version goes on
// in a new file and A is told; B's stays where it was.
TEST_F(ChatStoreTest, AChatChangedInAnotherWindowIsForkedNotWrittenOver) {
  // How B comes to know the chat: read whole, or held by the store as a large chat.
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "loaded");
    fs::remove_all(dir());
    ChatStore::Opened a = ChatStore::open(dir());
    const Summary s{1, "t", "/p", 1, 2, 1};
    a.store.send({ChatCommand::Save{s, said({"first from A"})}});
    a.store.drain();

    ChatStore::Opened b = ChatStore::open(dir());
    if (held) {
      b.store.send({ChatCommand::Open{1, [](const Result<HeldChat>& r) { return r.ok(); }}});
    } else {
      b.store.send({ChatCommand::Load{1, [](Result<ai::Json>) {}}});
    }
    b.store.send({ChatCommand::Save{s, said({"first from A", "second from B"})}});
    b.store.drain();
    a.store.send({ChatCommand::Save{s, said({"first from A", "third from A"})}});
    a.store.drain();

    EXPECT_EQ(every_line(dir()),
              (std::set<std::string>{"first from A", "second from B", "third from A"}));
    EXPECT_EQ(b.store.load(1)->at("history"), said({"first from A", "second from B"})["history"]);
    const std::vector<StoreNotice> told = notices_of(a);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, StoreNotice::Kind::Forked);
    EXPECT_EQ(told[0].chat, 1u);
    ASSERT_NE(told[0].file, 1u);
    EXPECT_NE(told[0].sentence.find("another window"), std::string::npos);
    // Each goes by a title of its own in the lists, and the notice names A's.
    EXPECT_EQ(told[0].title, "Fork: t");
    EXPECT_NE(told[0].sentence.find("\u201cFork: t\u201d"), std::string::npos) << told[0].sentence;
    EXPECT_EQ(a.store.load(told[0].file)->at("title"), "Fork: t");
    EXPECT_EQ(b.store.load(1)->at("title"), "t");
    std::map<ChatId, std::string> titles;
    for (const Summary& listed : ChatStore::open(dir()).summaries) titles[listed.id] = listed.title;
    EXPECT_EQ(titles, (std::map<ChatId, std::string>{{1, "t"}, {told[0].file, "Fork: t"}}));
    EXPECT_TRUE(notices_of(b).empty());

    // A's next save goes on in its own file, without telling again; B's goes on in its.
    a.store.send({ChatCommand::Save{s, said({"first from A", "third from A", "fourth"})}});
    b.store.send({ChatCommand::Save{s, said({"first from A", "second from B", "fifth"})}});
    a.store.drain();
    b.store.drain();
    EXPECT_EQ(a.store.load(told[0].file)->at("history"),
              said({"first from A", "third from A", "fourth"})["history"]);
    EXPECT_EQ(b.store.load(1)->at("history"),
              said({"first from A", "second from B", "fifth"})["history"]);
    EXPECT_TRUE(notices_of(a).empty());
  }
}

// A reply streaming in window A while B saved the chat: its side record is not put over
// B's version (it would mix two chats); the reply's whole save forks as above.
TEST_F(ChatStoreTest, AReplyUnderWayIsNotPutBesideAnotherWindowsVersion) {
  ChatStore::Opened a = ChatStore::open(dir());
  const Summary s{1, "t", "/p", 1, 2, 1};
  a.store.send({ChatCommand::Save{s, said({"asked by A", ""})}});
  a.store.drain();
  ChatStore::Opened b = ChatStore::open(dir());
  b.store.send({ChatCommand::Load{1, [](Result<ai::Json>) {}}});
  b.store.send({ChatCommand::Save{s, said({"asked by A", "", "asked by B"})}});
  b.store.drain();
  a.store.send({ChatCommand::SaveReply{1, 1, ai::Json::array({{{"Notice", "half"}}}), nullptr}});
  a.store.drain();
  EXPECT_EQ(b.store.load(1)->at("entries"), said({"asked by A", "", "asked by B"})["entries"]);
}

// A full disk: the save is not written and the panel is told in a sentence; the same save
// sent again once there is room is written, listed, and said to be written.
TEST_F(ChatStoreTest, ASaveThatCannotBeWrittenIsSaidAndTheNextOneWritesIt) {
  ChatStore::Opened opened = ChatStore::open(dir());
  const Summary s{1, "t", "/p", 1, 2, 1};
  // Room again whatever becomes of the test.
  struct Room {
    ~Room() { platform::simulate_full_disk(std::nullopt); }
  } room;
  platform::simulate_full_disk(dir());
  opened.store.send({ChatCommand::Save{s, said({"asked"})}});
  opened.store.drain();
  platform::simulate_full_disk(std::nullopt);
  std::vector<StoreNotice> told = notices_of(opened);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].kind, StoreNotice::Kind::Failed);
  EXPECT_EQ(told[0].chat, 1u);
  EXPECT_EQ(told[0].sentence, "Couldn't save the chat: No space left on device");
  EXPECT_TRUE(every_line(dir()).empty());

  opened.store.send({ChatCommand::Save{s, said({"asked", "answered"})}});
  opened.store.drain();
  told = notices_of(opened);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].kind, StoreNotice::Kind::Written);
  EXPECT_EQ(every_line(dir()), (std::set<std::string>{"asked", "answered"}));
  // Written once more: nothing more to say.
  opened.store.send({ChatCommand::Save{s, said({"asked", "answered"})}});
  opened.store.drain();
  EXPECT_TRUE(notices_of(opened).empty());
}

// The same on a real full disk, where this system lets a test mount one: the sentence is
// the system's own, and what is written once there is room is the whole chat.
TEST_F(ChatStoreTest, OnARealFullDiskTheSaveIsSaidAndWrittenOnceThereIsRoom) {
  const test_support::Tmpfs tmpfs(dir(), "64k");
  if (tmpfs.failure) GTEST_SKIP() << "a tmpfs can't be mounted here: " << *tmpfs.failure;
  ChatStore::Opened opened = ChatStore::open(dir());
  const Summary s{1, "t", "/p", 1, 2, 1};
  // Fills what is left of the disk.
  {
    std::ofstream fill(dir() / "fill", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 64 && fill; ++i) fill << block;
  }
  const std::string line(16 << 10, 'q');
  opened.store.send({ChatCommand::Save{s, said({line})}});
  opened.store.drain();
  std::vector<StoreNotice> told = notices_of(opened);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].kind, StoreNotice::Kind::Failed);
  EXPECT_EQ(told[0].sentence, "Couldn't save the chat: No space left on device");

  fs::remove(dir() / "fill");
  opened.store.send({ChatCommand::Save{s, said({line, "answered"})}});
  opened.store.drain();
  told = notices_of(opened);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].kind, StoreNotice::Kind::Written);
  EXPECT_EQ(every_line(dir()), (std::set<std::string>{line, "answered"}));
}
