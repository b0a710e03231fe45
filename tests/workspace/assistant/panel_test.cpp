// The assistant panel's engine without its views: sending, applying streamed replies and
// tool steps, stopping, failing, regenerating and retrying, opening, deleting and
// reverting, all on the manual clock with a chat store in a temporary settings folder.
#include "workspace/assistant/panel.h"

#include <atomic>
#include <fstream>

#include <gtest/gtest.h>

#include "ai/config.h"
#include "gui/test.h"
#include "platform/fs.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "workspace/assistant/browser_context.h"

using namespace workspace::assistant;
namespace fs = std::filesystem;
using ai::client::StreamDone;
using ai::client::StreamEvent;
using ai::client::ToolCall;

namespace {

StreamEvent text_event(std::string t) {
  return {StreamEvent::Text{std::move(t)}};
}
StreamEvent reasoning(std::string t) {
  return {StreamEvent::Reasoning{std::move(t)}};
}
// Announces a call by name alone; its id and arguments follow with the `StreamDone` that ends the
// turn.
StreamEvent started(std::string name) {
  return {StreamEvent::ToolCallStarted{std::move(name)}};
}
// `content` stays empty, so a test that wants the answer's text in the history sets it itself.
StreamDone reply_with(std::vector<ToolCall> calls, std::optional<Usage> usage = std::nullopt) {
  StreamDone d;
  d.tool_calls = std::move(calls);
  d.usage = usage;
  return d;
}
// The arguments are the same path whatever the tool, so a command made this way has no command
// text in them.
ToolCall call(std::string id, std::string name = "read_file") {
  return {std::move(id), std::move(name), R"({"path":"a.txt"})"};
}

// Gives "id:content" in history order, so a comparison checks the order of the answers as well as
// their words.
std::vector<std::string> tool_results(const Chat& chat) {
  std::vector<std::string> out;
  for (const Message& m : chat.history) {
    if (const auto* t = std::get_if<Message::Tool>(&m.kind))
      out.push_back(t->call_id + ":" + t->content);
  }
  return out;
}

// `block` counts texts and thinking too: after one text block the first tool is block 1. Another
// kind at that place throws from `std::get`.
const ReplyBlock::Tool& tool_block(const Chat& chat, size_t entry, size_t block) {
  return std::get<ReplyBlock::Tool>(
      std::get<ChatEntry::Assistant>(chat.entries[entry].kind).blocks[block].kind);
}

// A workspace that records what the panel asks of it.
struct FakeWorkspace : ai::agent::WorkspaceLink {
  std::map<fs::path, std::string> files;
  std::vector<std::string> calls;
  bool fail_writes = false;
  // The outer optional is set even for an unknown path; the inner one is then empty, meaning the
  // file has no text. A caller can tell that from a workspace that gives no answer at all.
  std::optional<std::optional<std::string>> editor_text(const fs::path& path) override {
    auto it = files.find(path);
    return std::optional<std::string>(it == files.end() ? std::nullopt : std::optional(it->second));
  }
  // The call is recorded before `fail_writes` is looked at, so a refused write is counted too,
  // while `files` keeps its old text.
  std::optional<Result<std::optional<std::string>>> write_for_agent(
      const fs::path& path, const std::string& text) override {
    calls.push_back("write " + path.string());
    if (fail_writes) return Result<std::optional<std::string>>(err("the disk is full."));
    files[path] = text;
    return Result<std::optional<std::string>>(std::optional<std::string>());
  }
  // Moves are recorded but not carried out: `files` still has the text under the old path.
  std::optional<Result<void>> move_for_agent(const fs::path& from, const fs::path& to) override {
    calls.push_back("move " + from.string() + " " + to.string());
    return Result<void>();
  }
  std::optional<std::string> diagnostics_for_agent(const fs::path&,
                                                   const std::optional<fs::path>&) override {
    return std::nullopt;
  }
  bool reload_editors_from_disk() override { return true; }
};

// No agent runs here. `run_starter` stores what a run would have been given and the tests play the
// run themselves, passing steps to `step` in the order a run would produce them. Store work
// happens on another thread, so a test calls `drain_store` before looking at files and
// `run_until_parked` before looking at what the panel made of an answer.
class PanelTest : public ::testing::Test {
 protected:
  PanelTest() {
    // Both folders lie in the temporary one, and are set before a panel opens its store, so a
    // developer's own chats are neither read nor changed.
    env.set("XDG_CONFIG_HOME", (tmp.path() / "config").string());
    env.set("HOME", (tmp.path() / "home").string());
    app.use_manual_clock();
    ai::AiConfig config;
    config.provider = ai::Provider::Local;
    config.local_url = "http://127.0.0.1:9/v1";
    config.local_model = "m1";
    app.set_global(config);
  }

  // The store's folder, spelled out so that tests can place files there before a panel starts and
  // read them back afterwards.
  fs::path chats() const { return tmp.path() / "config" / "orvane-ide" / "chats"; }
  // Only a name to file chats under; the fixture does not create the folder.
  fs::path root() const { return tmp.path() / "project"; }

  template <class F>
  decltype(auto) with(F&& fn) {
    // Passes on whatever `fn` returns, which is how `step` gets its outcome and `write_unwritten`
    // its sentences out of the update.
    return panel.update(app, std::forward<F>(fn));
  }

  // Makes a panel over whatever the chats folder holds at that moment. Calling it again after
  // letting the old panel go acts as a restart of the app.
  void make_panel(std::optional<ChatMemory> memory = std::nullopt) {
    panel = app.create<AssistantPanel>([](AssistantPanel::Cx& cx) {
      return AssistantPanel(gui::WeakEntity<workspace::Orvane>(), cx);
    });
    with([&](AssistantPanel& p, AssistantPanel::Cx& cx) {
      // The limits must be in place before `set_project`, which opens the latest chat and with it
      // decides how much of that chat is held.
      if (memory) p.memory = *memory;
      p.clock = [this] { return wall; };
      // The chat counts as running from here on, but the returned task does nothing, so the chat
      // changes through the test's own steps alone.
      p.run_starter = [this](ai::agent::RunInputs inputs, gui::App&) {
        runs.push_back(std::move(inputs));
        return gui::Task<>();
      };
      p.model_loader = [](const ai::AiConfig&) {
        return Result<std::vector<ai::client::ModelInfo>>(std::vector<ai::client::ModelInfo>{});
      };
      p.workspace_link = fake;
      p.set_project(std::pair(root(), std::string("project")), cx);
    });
    // A rebuilt index comes from the store's thread, before its first command; the
    // project's latest chat, opened then, comes from it too.
    for (int answer = 0; answer < 2; ++answer) {
      // Draining waits for the store's thread; the app then has to run for the panel to receive
      // the answer. That answer can lead to another request, hence the second round.
      p().drain_store();
      app.run_until_parked();
    }
  }

  AssistantPanel& p() { return const_cast<AssistantPanel&>(panel.read(app)); }
  // Needs an active chat; after a refused first message there is none to dereference.
  Chat& chat() { return *p().active(); }

  // Sends `message` and answers nothing yet.
  ChatId send(std::string message) {
    // The text goes in untrimmed. A running chat refuses a message, so tests that send several
    // cancel or finish the reply in between.
    with([&](AssistantPanel& p, AssistantPanel::Cx& cx) { EXPECT_TRUE(p.send(message, {}, cx)); });
    return *p().active_chat;
  }
  template <class Step>
  ai::agent::StreamOutcome step(Step s) {
    // Applies the step at once, inside one update. The outcome matters for stream batches, where
    // it says whether the batch ended the reply, failed or was ignored.
    return with([&](AssistantPanel& p, AssistantPanel::Cx& cx) {
      return p.apply(ai::agent::Step(std::move(s)), cx);
    });
  }
  // Binary mode keeps the bytes exact, which the tests comparing whole files and file sizes rely
  // on.
  void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // A missing file reads as an empty string. A check that some text is absent therefore also
  // passes when the file was not written at all.
  std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Writes `stored` as chat 1, the only one of the index.
  void store_chat(const ai::store::SavedChat& stored) {
    // The summary claims one message whatever `stored` holds. A test expecting the true count thus
    // shows that it was taken from the chat itself.
    const ai::store::Summary summary{1, stored.title, stored.root, 1, 1, 1};
    write_file(chats() / "1.json",
               *ai::store::chat_file_text(summary, *ai::store::to_json(stored)));
    // Replaces the whole index by a list of one, so chat 1 is the one that opens with the project.
    write_file(chats() / "index.json", "[" + ai::to_compact(*ai::store::to_json(summary)) + "]");
  }
  // Chat 1 as its file holds it now.
  ai::store::SavedChat saved_chat() {
    // A file that cannot be read back is reported and yields an empty chat, so the caller's own
    // size checks fail next instead of the test crashing.
    Result<ai::Json> file = ai::parse_json(read_file(chats() / "1.json"));
    EXPECT_TRUE(file.ok());
    ai::Json value = file.ok() ? std::move((*file)["chat"]) : ai::Json();
    Result<ai::store::SavedChat> saved = ai::store::saved_chat_from_value(value);
    EXPECT_TRUE(saved.ok()) << saved.message();
    return saved.ok() ? std::move(*saved) : ai::store::SavedChat{};
  }

  // Declared first and so destroyed last, after the app and the panel whose files lie in it.
  test_support::TempDir tmp;
  test_support::ScopedEnv env;
  gui::App app;
  gui::Entity<AssistantPanel> panel;
  // The time the panel is told, separate from the app's manual clock: `advance_clock` fires timers
  // but leaves this at 1000 seconds.
  std::chrono::system_clock::time_point wall =
      std::chrono::system_clock::time_point(std::chrono::seconds(1000));
  // What each started run was given, in order. A test that makes several panels clears it between
  // them, or its counts would add up.
  std::vector<ai::agent::RunInputs> runs;
  std::shared_ptr<FakeWorkspace> fake = std::make_shared<FakeWorkspace>();
};

using Cx = AssistantPanel::Cx;

}  // namespace

TEST_F(PanelTest, NewChatIdsStartAboveEveryStoredChatAndFile) {
  write_file(chats() / "index.json",
             R"([{"id":3,"title":"t","root":"/p","created":1,"updated":1,"messages":1},)"
             R"({"id":7,"title":"t","root":"/p","created":1,"updated":1,"messages":1}])");
  write_file(chats() / "3.json", "{}");
  write_file(chats() / "7.json", "{}");
  make_panel();
  // The highest listed id is 7, so the next is 8. The gap between 3 and 7 is not filled.
  EXPECT_EQ(p().next_chat_id, 8u);
  panel = {};
  app.run_until_parked();
  // A chat file the index does not list is never overwritten by a new chat.
  write_file(chats() / "11.json", "{}");
  make_panel();
  // The index still ends at 7, but the file 11 counts as well: 11 + 1 = 12.
  EXPECT_EQ(p().next_chat_id, 12u);
}

TEST_F(PanelTest, SendingAddsTheMessageSavesAndStartsTheRun) {
  make_panel();
  ChatId id = send("  Fix the build\nplease");
  Chat& c = chat();
  // The title is the first line without the spaces around it; the second line stays in the message
  // only.
  EXPECT_EQ(c.title, "Fix the build");
  // The reply's entry is there before a word has come, already naming its model. The history has
  // just the user's message, as a reply joins it later.
  ASSERT_EQ(c.entries.size(), 2u);
  EXPECT_TRUE(c.entries[0].is_user());
  EXPECT_EQ(std::get<ChatEntry::Assistant>(c.entries[1].kind).model, "m1");
  ASSERT_EQ(c.history.size(), 1u);
  EXPECT_TRUE(c.running());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].chat, id);
  EXPECT_EQ(runs[0].root, root());
  // Saving happens on the store's thread; without the wait the file might not be there yet.
  p().drain_store();
  EXPECT_NE(read_file(chats() / (std::to_string(id) + ".json")).find("Fix the build"),
            std::string::npos);

  // Refused: while the chat runs, and white space alone.
  with([&](AssistantPanel& p, Cx& cx) {
    EXPECT_FALSE(p.send("again", {}, cx));
    // Stopped first, so that the next refusal is due to the blank text and not to a running chat.
    p.cancel(cx);
    EXPECT_FALSE(p.send(" \n\t", {}, cx));
  });
  // Prompts are remembered exactly as typed, leading spaces included, and the two refused ones are
  // not among them.
  EXPECT_EQ(p().sent_prompts, (std::vector<std::string>{"  Fix the build\nplease"}));
}

TEST_F(PanelTest, WithoutAModelConnectionTheSettingsOpen) {
  make_panel();
  app.set_global(ai::AiConfig{});
  // A key in the environment of the machine running the tests could count as a connection and let
  // the message through.
  env.unset("OPENROUTER_API_KEY");
  with([&](AssistantPanel& p, Cx& cx) { EXPECT_FALSE(p.send("hi", {}, cx)); });
  EXPECT_EQ(p().view, PanelView::Settings);
  // The refusal comes before a chat is made, so no empty chat is left behind.
  EXPECT_TRUE(p().chats.empty());
}

TEST_F(PanelTest, StreamedBatchesFillTheReply) {
  make_panel();
  ChatId id = send("hi");
  app.advance_clock(gui::milliseconds(300));
  // The end of the reply sits in the middle of this batch on purpose: the text behind it must
  // still be applied, and the outcome must still be the end.
  auto outcome = step(ai::agent::step::ApplyStreamEvents{id,
                                                         {reasoning("think "),
                                                          reasoning("more"),
                                                          text_event("Hello "),
                                                          {reply_with({})},
                                                          text_event("**world**")}});
  EXPECT_TRUE(std::holds_alternative<StreamDone>(outcome));
  auto& reply = std::get<ChatEntry::Assistant>(chat().entries[1].kind);
  // Pieces of the same kind join one block, so two reasoning and two text events give two blocks.
  ASSERT_EQ(reply.blocks.size(), 2u);
  auto& thinking = std::get<ReplyBlock::Thinking>(reply.blocks[0].kind);
  EXPECT_EQ(thinking.raw, "think more");
  EXPECT_TRUE(thinking.took);
  auto& body = std::get<ReplyBlock::Text>(reply.blocks[1].kind);
  EXPECT_EQ(body.text, "Hello **world**");
  // The parsed form matches a parse of the joined text, so it does not depend on where the stream
  // was split.
  EXPECT_EQ(body.parsed, ui::markdown::parse("Hello **world**"));

  // An error behind the end of the reply in the same batch decides the outcome; the end alone must
  // not hide it.
  outcome = step(ai::agent::step::ApplyStreamEvents{
      id, {{reply_with({})}, {StreamEvent::Error{"The model service failed."}}}});
  EXPECT_TRUE(std::holds_alternative<StreamEvent::Error>(outcome));

  // After a stop nothing more is written into the chat.
  with([](AssistantPanel& p, Cx& cx) { p.cancel(cx); });
  // The batch does contain an end, yet a stopped chat gives the empty outcome and the late text is
  // dropped.
  outcome = step(ai::agent::step::ApplyStreamEvents{id, {{reply_with({})}, text_event("late")}});
  EXPECT_TRUE(std::holds_alternative<std::monostate>(outcome));
  EXPECT_EQ(std::get<ChatEntry::Notice>(chat().entries.back().kind).text, "Stopped");
}

TEST_F(PanelTest, ToolCallsBindToThisTurnsBlocksOnly) {
  make_panel();
  ChatId id = send("hi");
  // Both tools get a block as soon as they are named, while their call ids are still unknown.
  step(ai::agent::step::ApplyStreamEvents{id, {started("read_file"), started("list_dir")}});
  // The calls take over the announced blocks in order: "a" the first, "b" the second, with no new
  // block added.
  step(ai::agent::step::AddToolBlocks{
      id, reply_with({call("a"), {"b", "list_dir", "{}"}}, Usage{1200, 300, std::nullopt})});
  EXPECT_EQ(tool_block(chat(), 1, 0).call_id, "a");
  EXPECT_EQ(tool_block(chat(), 1, 1).call_id, "b");
  EXPECT_EQ(tool_block(chat(), 1, 1).name, "list_dir");
  // Bound, each call waits its turn.
  EXPECT_EQ(tool_block(chat(), 1, 0).state.kind, ToolState::Kind::Queued);
  // 1200 tokens in and 300 out make 1500.
  EXPECT_EQ(chat().context_tokens, 1500u);

  // The next turn's call was not announced: it gets a block of its own even though the
  // entry already holds two.
  step(ai::agent::step::AddToolBlocks{id, reply_with({call("c")}, Usage{2000, 100, 0.002})});
  auto& reply = std::get<ChatEntry::Assistant>(chat().entries[1].kind);
  ASSERT_EQ(reply.blocks.size(), 3u);
  EXPECT_EQ(tool_block(chat(), 1, 2).call_id, "c");
  // The context is the latest turn's alone, 2000 + 100, not a running total; the usage below is
  // the sum: 1200 + 2000 and 300 + 100. The first turn had no cost, so the total is the second's
  // 0.002.
  EXPECT_EQ(chat().context_tokens, 2100u);
  EXPECT_EQ(chat().usage, (Usage{3200, 400, 0.002}));

  // Done takes the past-tense label; a skipped call, which never ran, what it asked.
  step(ai::agent::step::SetToolState{id, "a", ToolState::done(), std::nullopt});
  EXPECT_EQ(tool_block(chat(), 1, 0).label, *tool_block(chat(), 1, 0).done_label);
  step(ai::agent::step::SetToolState{id, "b", ToolState::skipped("Skipped"), std::nullopt});
  // The call's arguments are an empty object, so nothing follows the verb.
  EXPECT_EQ(tool_block(chat(), 1, 1).label, "List ");
}

TEST_F(PanelTest, StoppingAnswersEveryUnansweredCall) {
  make_panel();
  ChatId id = send("hi");
  step(ai::agent::step::AddToolBlocks{id, reply_with({call("a"), call("b"), call("c")})});
  // "b" is answered ahead of "a", so the results below show both which calls the stop answers and
  // where it puts them.
  step(ai::agent::step::PushToolResult{id, "b", "fine"});
  step(ai::agent::step::SetToolState{id, "b", ToolState::done(), std::nullopt});
  with([](AssistantPanel& p, Cx& cx) { p.cancel(cx); });
  // An existing answer stays in its place. The missing ones follow in the order of the calls,
  // which leaves each call with exactly one result.
  EXPECT_EQ(tool_results(chat()), (std::vector<std::string>{"b:fine", "a:Cancelled by the user.",
                                                            "c:Cancelled by the user."}));
  EXPECT_EQ(tool_block(chat(), 1, 0).state, ToolState::skipped("Stopped"));
  EXPECT_EQ(tool_block(chat(), 1, 1).state, ToolState::done());
  EXPECT_FALSE(chat().running());

  // Stopping right after sending drops the empty reply.
  send("again");
  with([](AssistantPanel& p, Cx& cx) { p.cancel(cx); });
  size_t n = chat().entries.size();
  // The user's message stands right before the notice, so the reply entry that `send` added
  // between them is gone.
  EXPECT_TRUE(chat().entries[n - 2].is_user());
  EXPECT_TRUE(std::holds_alternative<ChatEntry::Notice>(chat().entries[n - 1].kind));
}

TEST_F(PanelTest, AFailureAnswersTheLastRepliesCallsAndRetryContinues) {
  make_panel();
  ChatId id = send("hi");
  // No call is open and no word has come: the empty reply gives way to the error, which leaves two
  // entries. The history keeps the question for a retry.
  with([&](AssistantPanel& p, Cx& cx) { p.fail_pending_tools(id, "No connection.", cx); });
  ASSERT_EQ(chat().entries.size(), 2u);
  EXPECT_EQ(std::get<ChatEntry::Error>(chat().entries[1].kind).text, "No connection.");
  EXPECT_EQ(chat().history.size(), 1u);

  with([](AssistantPanel& p, Cx& cx) { p.retry(cx); });
  EXPECT_TRUE(chat().running());
  // This time the reply has content when the run ends, so it must survive the failure.
  step(ai::agent::step::ApplyStreamEvents{id, {text_event("part")}});
  step(ai::agent::step::AddToolBlocks{id, reply_with({call("a")})});
  // Reaching the limit ends the run like a failure: the open call "a" is answered, so a retry does
  // not send a call without a result.
  step(ai::agent::step::StopAtStepLimit{id});
  EXPECT_EQ(tool_results(chat()),
            (std::vector<std::string>{"a:The request failed before this ran."}));
  // Retry keeps filling the partial reply.
  with([](AssistantPanel& p, Cx& cx) { p.retry(cx); });
  // The user's message and the partial reply. No error entry remains, and the retry adds no second
  // reply.
  EXPECT_EQ(chat().entries.size(), 2u);
  EXPECT_NE(chat().last_assistant(), nullptr);
}

TEST_F(PanelTest, RegenerateCutsBackToTheUsersOwnMessage) {
  make_panel();
  ChatId id = send("first");
  // The first run has to end, as a running chat would refuse "second".
  step(ai::agent::step::FinishReply{id});
  send("second");
  // The place of "second" in the history, taken before the reply's messages are added behind it.
  size_t sent_at = chat().history.size() - 1;
  step(ai::agent::step::AddToolBlocks{id, reply_with({call("a")})});
  // The image is held back until `AttachToolImages`, which puts it after the results, so it does
  // not come between a call and its answer.
  step(ai::agent::step::AddToolImage{id, "shot.png",
                                     gui::SharedString("data:image/png;base64,AA==")});
  step(ai::agent::step::PushToolResult{id, "a", "shot.png is an image"});
  step(ai::agent::step::AttachToolImages{id});
  step(ai::agent::step::FinishReply{id});
  // The image note after the results is the program's, not the user's message.
  ASSERT_TRUE(std::holds_alternative<Message::UserImages>(chat().history.back().kind));
  with([](AssistantPanel& p, Cx& cx) { p.regenerate(cx); });
  // Cutting at the last message with a user role would have stopped at the image note; the cut
  // goes back to the typed "second" and keeps it.
  EXPECT_EQ(chat().history.size(), sent_at + 1);
  EXPECT_EQ(std::get<Message::User>(chat().history.back().kind).text, "second");
  // The old reply is replaced by a fresh entry right after the question.
  EXPECT_TRUE(chat().entries[chat().entries.size() - 2].is_user());
  EXPECT_TRUE(chat().running());
}

TEST_F(PanelTest, RevertChecksTheFileAndNeverSplitsAToolCallFromItsResult) {
  make_panel();
  ChatId id = send("edit it");
  fs::path file = root() / "a.txt";
  fake->files[file] = "agent text";
  // Two calls, so that after the first result there is still one missing and the history is not
  // yet ready for a note.
  step(ai::agent::step::AddToolBlocks{
      id, reply_with({call("e1", "edit_file"), call("e2", "edit_file")})});
  // The change keeps the text before the edit and the text the edit left. A revert writes the
  // first back, provided the file still holds the second.
  step(ai::agent::step::RecordFileChange{
      id, "e1", {file, "old text", std::nullopt, false, "agent text"}});
  // While the run waits for the results, the note for the model waits too.
  with([](AssistantPanel& p, Cx& cx) { p.revert_file_change("e1", cx); });
  // The file is put back at once, although the note has to wait.
  EXPECT_EQ(fake->files[file], "old text");
  EXPECT_TRUE(std::holds_alternative<Message::Assistant>(chat().history.back().kind));
  // Only after both results and the end of the turn does the note join the history; earlier it
  // would have stood between a call and its result.
  step(ai::agent::step::PushToolResult{id, "e1", "ok"});
  step(ai::agent::step::PushToolResult{id, "e2", "ok"});
  step(ai::agent::step::AttachToolImages{id});
  EXPECT_EQ(std::get<Message::User>(chat().history.back().kind).text, kRevertNote);
  // Reverting twice acts once.
  with([](AssistantPanel& p, Cx& cx) { p.revert_file_change("e1", cx); });
  // The first revert's write is the only one recorded.
  EXPECT_EQ(fake->calls.size(), 1u);

  // The user changed the file since: the revert is refused and reported, not recorded.
  step(ai::agent::step::FinishReply{id});
  // The record says the agent left "agent 2", but the file holds "old text", so it counts as
  // changed since.
  step(
      ai::agent::step::RecordFileChange{id, "e2", {file, "older", std::nullopt, false, "agent 2"}});
  // Taken before the refused revert, to show that the model is not told of a revert that did not
  // happen.
  size_t history = chat().history.size();
  with([](AssistantPanel& p, Cx& cx) { p.revert_file_change("e2", cx); });
  EXPECT_EQ(fake->files[file], "old text");
  EXPECT_FALSE(chat().file_changes["e2"].reverted);
  EXPECT_EQ(chat().history.size(), history);
  // A notice, not an error: no model request failed, so there is nothing to try again.
  ASSERT_TRUE(std::holds_alternative<ChatEntry::Notice>(chat().entries.back().kind));
  EXPECT_TRUE(std::get<ChatEntry::Notice>(chat().entries.back().kind)
                  .text.starts_with("Couldn't revert: "));
}

TEST_F(PanelTest, RunAndSkipAnswerTheirOwnCard) {
  make_panel();
  ChatId id = send("run it");
  // `tx` goes to the card and `answer` stays here. It settles with true for Run and false for
  // Skip, which is what a waiting run would receive.
  auto [tx, answer] = gui::reply<bool>();
  step(ai::agent::step::AddToolBlocks{
      id, reply_with({call("c1", "run_command"), call("c2", "run_command")})});
  // Only "c2" waits for an answer; "c1" is a card of the same reply without a question open.
  step(ai::agent::step::AwaitApproval{id, "c2", std::move(tx), "make", ""});
  EXPECT_EQ(tool_block(chat(), 1, 1).state.kind, ToolState::Kind::AwaitingApproval);
  // A click that lands on another card's button answers nothing.
  with([](AssistantPanel& p, Cx& cx) { p.approve_tool_call("c1", cx); });
  // The button names "c1" while "c2" is pending, so the click must not approve a command the user
  // was not looking at.
  EXPECT_FALSE(answer.settled());
  with([](AssistantPanel& p, Cx& cx) { p.skip_tool_call("c2", cx); });
  EXPECT_EQ(answer.try_take(), std::optional(false));
  EXPECT_FALSE(chat().pending_approval);
}

// A card's note ("Interrupts what is running…") belongs to its own call: a later call
// that a model gives the same id has none unless it says so itself.
TEST_F(PanelTest, AnApprovalNoteIsOnlyItsOwnCalls) {
  make_panel();
  ChatId id = send("run it");
  step(ai::agent::step::AddToolBlocks{id, reply_with({call("c2", "run_in_terminal")})});
  auto [tx, first] = gui::reply<bool>();
  step(ai::agent::step::AwaitApproval{id, "c2", std::move(tx), "echo hi", "Interrupts."});
  // Copies the notes out of the update, so no reference into the panel outlives the next step.
  auto notes = [&] {
    std::map<std::string, std::string, std::less<>> out;
    with([&](AssistantPanel& p, Cx&) { out = p.approval_notes; });
    return out;
  };
  EXPECT_EQ(notes().at("c2"), "Interrupts.");
  with([](AssistantPanel& p, Cx& cx) { p.skip_tool_call("c2", cx); });
  // The same id again, as some models number their calls afresh; the note of the first call must
  // not show up on this card.
  step(ai::agent::step::AddToolBlocks{id, reply_with({call("c2", "run_in_terminal")})});
  auto [tx2, second] = gui::reply<bool>();
  step(ai::agent::step::AwaitApproval{id, "c2", std::move(tx2), "echo visible", ""});
  EXPECT_FALSE(notes().contains("c2"));
}

TEST_F(PanelTest, ASummaryReplacesTheCutAndKeepsTheUsersPlace) {
  make_panel();
  ChatId id = send("go");
  // With "go" this makes 20 messages, m0 to m18 after it.
  for (int i = 0; i < 19; ++i) chat().history.push_back(Message::user("m" + std::to_string(i)));
  std::get<ChatEntry::User>(chat().entries[0].kind).history_index = 10;
  // The first 8 messages give way to one summary: 20 - 8 + 1 = 13. The user's entry pointed at
  // message 10 and must follow it to 10 - 8 + 1 = 3, or a later cut would go by the wrong message.
  step(ai::agent::step::ApplySummary{id, 8, "  the gist \n"});
  ASSERT_EQ(chat().history.size(), 13u);
  EXPECT_EQ(std::get<Message::User>(chat().history[0].kind).text,
            "<summary_of_earlier_conversation>\nthe gist\n</summary_of_earlier_conversation>");
  EXPECT_EQ(std::get<ChatEntry::User>(chat().entries[0].kind).history_index, 3u);
  EXPECT_TRUE(std::holds_alternative<ChatEntry::Notice>(chat().entries[1].kind));
  // The last count was for the longer history, so it is dropped until a reply reports a new one.
  EXPECT_EQ(chat().context_tokens, 0u);
}

TEST_F(PanelTest, ASavedChatReopensInAFreshPanel) {
  make_panel();
  ChatId id = send("look");
  step(ai::agent::step::ApplyStreamEvents{id, {text_event("Reading")}});
  // The streamed text is block 0, so call "a" becomes block 1 and "b" block 2.
  step(ai::agent::step::AddToolBlocks{id, reply_with({call("a"), call("b")})});
  step(ai::agent::step::PushToolResult{id, "a", "done"});
  step(ai::agent::step::AttachToolImages{id});
  // The reply is left unfinished. What the store has on disk at this point is all that the next
  // panel gets.
  p().drain_store();
  panel = {};
  app.run_until_parked();

  make_panel();
  ASSERT_EQ(p().active_chat, id);
  Chat& c = chat();
  EXPECT_EQ(c.title, "look");
  EXPECT_FALSE(c.running());
  // This is call "a": it has a result, but its state was not set to done before the app closed, so
  // the card says it was interrupted.
  EXPECT_EQ(tool_block(c, 1, 1).state, ToolState::skipped("Interrupted"));
  // "a" keeps its own result and the unanswered "b" gets one on opening, so the next request has
  // an answer for each call.
  EXPECT_EQ(tool_results(c), (std::vector<std::string>{
                                 "a:done", "b:This didn't finish: the app closed while it ran."}));
  // A reopened text is shown in full at once instead of being revealed bit by bit again.
  EXPECT_EQ(
      std::get<ReplyBlock::Text>(std::get<ChatEntry::Assistant>(c.entries[1].kind).blocks[0].kind)
          .reveal,
      kRevealAll);
  EXPECT_EQ(p().next_chat_id, id + 1);
}

// A skipped card keeps what it asked. The chat file has no word of its own for that (a
// build that wrote one would leave the chat unreadable to the builds before it): it is
// stored as a command without output and read back by the tool's kind.
TEST_F(PanelTest, WhatASkippedCardAskedIsStoredAsACommandAndReopensAsWhatItAsked) {
  make_panel();
  ChatId id = send("write it");
  step(ai::agent::step::AddToolBlocks{
      id, reply_with({call("w1", "write_file"), call("k1", "run_command")})});
  const std::string asked = "Write .gitconfig: its content is run by git";
  // Both cards are asked and skipped alike; they differ in the tool, which alone decides how the
  // stored detail is read back.
  for (const std::string call_id : {"w1", "k1"}) {
    auto [tx, answer] = gui::reply<bool>();
    const std::string summary = call_id == "w1" ? asked : "make";
    step(ai::agent::step::AwaitApproval{id, call_id, std::move(tx), summary, ""});
    with([&](AssistantPanel& p, Cx& cx) { p.skip_tool_call(call_id, cx); });
    step(ai::agent::step::PushToolResult{id, call_id, "The user skipped it."});
  }
  EXPECT_EQ(tool_block(chat(), 1, 0).detail, ToolDetail{ToolDetail::Asked{asked}});
  step(ai::agent::step::AttachToolImages{id});
  p().drain_store();
  panel = {};
  app.run_until_parked();
  // The reply still under way is kept beside the chat's file.
  const std::string file = read_file(chats() / (std::to_string(id) + ".reply"));
  EXPECT_NE(file.find(R"({"Command":{"command":"Write .gitconfig: its content is run by git")"
                      R"(,"output":""}})"),
            std::string::npos)
      << file;

  make_panel();
  // Both details were stored in the same form. The file tool's comes back as what it asked, the
  // command tool's as a command without output.
  EXPECT_EQ(tool_block(chat(), 1, 0).detail, ToolDetail{ToolDetail::Asked{asked}});
  EXPECT_EQ(tool_block(chat(), 1, 1).detail, (ToolDetail{ToolDetail::Command{"make", ""}}));
}

TEST_F(PanelTest, AReplyCutShortByTheAppEndingReopensWithWhatCameAndSaysSo) {
  struct Case {
    std::string label;
    std::vector<std::string> streamed;  // one batch a second
    std::vector<std::string> kept;      // the reply's text blocks after reopening
  };
  const Case cases[] = {
      {"part of an answer", {"Half of ", "an answer"}, {"Half of an answer"}},
      {"nothing yet", {}, {}},
  };
  for (const Case& c : cases) {
    make_panel();
    // On the second pass the panel opens with the first case's chat; without a new one the message
    // would go into that.
    with([](AssistantPanel& p, Cx& cx) { p.new_chat(cx); });
    ChatId id = send(c.label);
    for (const std::string& text : c.streamed) {
      // Lets a timer that is due within a second fire between the batches, so the partial reply
      // can reach the disk without a finish.
      app.advance_clock(std::chrono::seconds(1));
      step(ai::agent::step::ApplyStreamEvents{id, {text_event(text)}});
    }
    // The app ends here, the run with it: nothing finishes the reply.
    p().drain_store();
    panel = {};
    app.run_until_parked();

    make_panel();
    // Opened by id: the wall clock stands still here, so the test does not lean on which of its
    // chats counts as the latest.
    with([&](AssistantPanel& p, Cx& cx) { p.show_chat(id, cx); });
    p().drain_store();
    app.run_until_parked();
    const Chat& reopened = chat();
    EXPECT_FALSE(reopened.running()) << c.label;
    ASSERT_FALSE(reopened.entries.empty()) << c.label;
    const auto* notice = std::get_if<ChatEntry::Notice>(&reopened.entries.back().kind);
    ASSERT_NE(notice, nullptr) << c.label;
    EXPECT_EQ(notice->text, kInterruptedReply) << c.label;
    std::vector<std::string> kept;
    for (const ChatEntry& e : reopened.entries)
      if (const auto* reply = std::get_if<ChatEntry::Assistant>(&e.kind))
        for (const ReplyBlock& b : reply->blocks)
          if (const auto* t = std::get_if<ReplyBlock::Text>(&b.kind)) kept.push_back(t->text);
    EXPECT_EQ(kept, c.kept) << c.label;
    // An empty reply is not kept as a bare model name.
    EXPECT_EQ(reopened.entries.size(), c.kept.empty() ? 2u : 3u) << c.label;
    panel = {};
    app.run_until_parked();
  }
}

TEST_F(PanelTest, ARunLeavesItsChatFileAloneUntilItEnds) {
  make_panel();
  ChatId id = send("go");
  // The message itself is saved on sending. That write must be over before the stamp is taken, or
  // it would look like a rewrite during the run.
  p().drain_store();
  const fs::path file = chats() / (std::to_string(id) + ".json");
  const std::optional<platform::FileStamp> sent = platform::file_stamp(file);
  ASSERT_TRUE(sent);
  for (int second = 0; second < 5; ++second) {
    app.advance_clock(std::chrono::seconds(1));
    step(ai::agent::step::ApplyStreamEvents{id, {text_event("word ")}});
  }
  // A tool call of the run changes the reply and the history: beside the file too.
  step(ai::agent::step::AddToolBlocks{id, reply_with({call("a")})});
  p().drain_store();
  EXPECT_EQ(platform::file_stamp(file), sent) << "the chat is not rewritten while the run goes on";
  // Three of the five words are enough: the file beside the chat need not hold the newest batch at
  // every moment.
  EXPECT_NE(read_file(chats() / (std::to_string(id) + ".reply")).find("word word word"),
            std::string::npos);

  with([&](AssistantPanel& p, Cx& cx) { p.finish_reply(id, cx); });
  p().drain_store();
  // The end of the run writes the whole reply into the chat's own file and removes the one beside
  // it, so a later opening does not find an unfinished reply.
  EXPECT_NE(platform::file_stamp(file), sent);
  EXPECT_NE(read_file(file).find("word word word word word"), std::string::npos);
  EXPECT_FALSE(fs::exists(chats() / (std::to_string(id) + ".reply")));
}

TEST_F(PanelTest, AStoredChatIsReadOffTheUiThreadAndShownWhenItArrives) {
  make_panel();
  ChatId id = send("kept");
  with([&](AssistantPanel& p, Cx& cx) { p.finish_reply(id, cx); });
  p().drain_store();
  panel = {};
  app.run_until_parked();

  // The project's latest chat opens with the panel: by its summary first.
  panel = app.create<AssistantPanel>([](AssistantPanel::Cx& cx) {
    return AssistantPanel(gui::WeakEntity<workspace::Orvane>(), cx);
  });
  with([&](AssistantPanel& p, Cx& cx) {
    p.clock = [this] { return wall; };
    p.set_project(std::pair(root(), std::string("project")), cx);
    ASSERT_EQ(p.active_chat, id);
    EXPECT_TRUE(p.active()->loading);
    EXPECT_TRUE(p.active()->entries.empty());
    EXPECT_EQ(p.recent_chats().size(), 1u) << "the history lists it meanwhile";
    // Nothing is sent into it or saved over it while it is read.
    EXPECT_FALSE(p.send("more", {}, cx));
    // Saving now would put an empty chat over the stored one. The two entries found below show
    // that the file was left alone.
    p.save_chat(id, cx);
  });
  p().drain_store();
  app.run_until_parked();
  ASSERT_FALSE(chat().loading);
  ASSERT_EQ(chat().entries.size(), 2u);
  EXPECT_EQ(std::get<ChatEntry::User>(chat().entries[0].kind).text, "kept");
}

TEST_F(PanelTest, AChatTooLargeToOpenIsListedAndSetAsideWhenOpened) {
  // The summary comes first and the chat's value is missing. There is no index file either, so the
  // title can come only from the start of this file.
  write_file(chats() / "9.json", R"({"summary":{"id":9,"title":"Huge","root":")" + root().string() +
                                     R"(","created":1,"updated":1,"messages":1},"chat":)");
  // Growing the file fills it with zero bytes, one past the limit, so it need not be written out
  // in full.
  fs::resize_file(chats() / "9.json", ai::store::kMaxChatFileBytes + 1);
  make_panel();
  ASSERT_EQ(p().active_chat, 9u);
  EXPECT_EQ(chat().title, "Huge");
  EXPECT_EQ(std::get<ChatEntry::Error>(chat().entries[0].kind).text, ai::store::kTooLargeChat);
  p().drain_store();
  // Set aside whole under another name: nothing is cut off, and the id's own file name is free
  // again.
  EXPECT_EQ(fs::file_size(chats() / "9.damaged"), ai::store::kMaxChatFileBytes + 1);
  EXPECT_FALSE(fs::exists(chats() / "9.json"));
}

TEST_F(PanelTest, ADamagedChatIsSetAsideBeforeAnythingOverwritesIt) {
  // The summary is sound and the chat is not, as its title is a number. The chat can be listed,
  // but its content cannot be read.
  write_file(chats() / "4.json",
             R"({"summary":{"id":4,"title":"Old","root":")" + root().string() +
                 R"(","created":1,"updated":1,"messages":1},"chat":{"title":5}})");
  make_panel();
  ASSERT_EQ(p().active_chat, 4u);
  EXPECT_EQ(std::get<ChatEntry::Error>(chat().entries[0].kind).text,
            "The saved chat is damaged: invalid type: integer `5`, expected a string");
  EXPECT_EQ(chat().title, "Old");
  // Saving writes what the panel shows, under the same id. The original has to be out of the way
  // by then.
  with([](AssistantPanel& p, Cx& cx) { p.save_chat(4, cx); });
  p().drain_store();
  // The old content is in the file set aside, while the new file carries the title taken from the
  // summary.
  EXPECT_NE(read_file(chats() / "4.damaged").find(R"("title":5)"), std::string::npos);
  EXPECT_NE(read_file(chats() / "4.json").find(R"("title":"Old")"), std::string::npos);
}

TEST_F(PanelTest, ProjectsShowTheirLatestChat) {
  // Chats 5 and 3 were updated at the same time, both after chat 2. The tie goes to the higher id,
  // and the order in which the files are written does not help.
  for (auto [id, updated] : {std::pair{2, 50}, {5, 60}, {3, 60}}) {
    write_file(chats() / (std::to_string(id) + ".json"),
               R"({"summary":{"id":)" + std::to_string(id) + R"(,"title":"t","root":")" +
                   root().string() + R"(","created":1,"updated":)" + std::to_string(updated) +
                   R"(,"messages":1},"chat":{"title":"t","root":")" + root().string() +
                   R"(","history":[],"entries":[{"Notice":"n"}]}})");
  }
  make_panel();
  EXPECT_EQ(p().active_chat, 5u);
  with([&](AssistantPanel& p, Cx& cx) {
    p.view = PanelView::History;
    // The same folder under another name is still the same project, so the open view stays.
    p.set_project(std::pair(root(), std::string("renamed")), cx);
    EXPECT_EQ(p.view, PanelView::History);
    p.set_project(std::pair(tmp.path() / "other", std::string("other")), cx);
    // The other project has no chats and shows none; coming back finds chat 5 again.
    EXPECT_FALSE(p.active_chat);
    p.set_project(std::pair(root(), std::string("project")), cx);
    EXPECT_EQ(p.active_chat, 5u);
  });
}

TEST_F(PanelTest, DeletingWaitsForTheFadeAndStopsTheChat) {
  make_panel();
  ChatId id = send("bye");
  with([](AssistantPanel& p, Cx& cx) { p.cancel(cx); });
  p().drain_store();
  ASSERT_TRUE(fs::exists(chats() / (std::to_string(id) + ".json")));
  with([&](AssistantPanel& p, Cx& cx) {
    // The second request arrives while the chat is already fading out and must neither fail nor
    // delete anything twice.
    p.delete_chat(id, cx);
    p.delete_chat(id, cx);
  });
  // The fade lasts 140 ms: at 139 the chat is still there, one more millisecond removes it.
  app.advance_clock(gui::milliseconds(139));
  EXPECT_EQ(p().chats.size(), 1u);
  app.advance_clock(gui::milliseconds(1));
  app.run_until_parked();
  EXPECT_TRUE(p().chats.empty());
  EXPECT_FALSE(p().active_chat);
  p().drain_store();
  EXPECT_FALSE(fs::exists(chats() / (std::to_string(id) + ".json")));

  // A running chat is not deleted; one that started running while it faded out stops.
  ChatId busy = send("busy");
  with([&](AssistantPanel& p, Cx& cx) { p.delete_chat(busy, cx); });
  EXPECT_TRUE(p().deleting.empty());
  with([](AssistantPanel& p, Cx& cx) { p.cancel(cx); });
  // Deletion is asked for while the chat is idle, and regenerating in the same update makes it run
  // before the fade is over.
  with([&](AssistantPanel& p, Cx& cx) {
    p.delete_chat(busy, cx);
    p.regenerate(cx);
  });
  auto flag = std::make_shared<std::atomic<bool>>(false);
  // Gives the chat a flag such as a run watches; deleting the chat has to raise it, or the run
  // would go on for a chat that no longer exists.
  step(ai::agent::step::SetCancelFlag{busy, flag});
  app.advance_clock(AssistantPanel::kDeletionDelay);
  app.run_until_parked();
  EXPECT_TRUE(p().chats.empty());
  EXPECT_TRUE(flag->load());
}

TEST_F(PanelTest, AttachedImagesGoWithTheNextMessage) {
  make_panel();
  const gui::SharedString png(
      "data:image/"
      "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
      "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
  std::optional<ChatImage> image = ChatImage::from_data_url("shot.png", png);
  ASSERT_TRUE(image);
  // The address has the right form, but "@@" is not base64, so no image is made.
  EXPECT_FALSE(ChatImage::from_data_url("bad", gui::SharedString("data:image/png;base64,@@")));
  std::vector<Result<ChatImage>> loaded;
  // A failed file between two good ones: the good ones are kept and the failure is shown, so one
  // bad file does not cost the user the rest.
  loaded.push_back(*image);
  loaded.push_back(err("Couldn't read b.png."));
  loaded.push_back(*image);
  with([&](AssistantPanel& p, Cx& cx) { p.add_attachments(std::move(loaded), cx); });
  EXPECT_EQ(p().attachments.size(), 2u);
  EXPECT_EQ(p().attach_error, "Couldn't read b.png.");
  with([&](AssistantPanel& p, Cx& cx) {
    // Removed before sending, so one image of the two goes out.
    p.remove_attachment(p.attachments[1].id, cx);
    EXPECT_TRUE(p.submit(cx));
  });
  // With no text to take a title from, the image's name serves.
  EXPECT_EQ(chat().title, "shot.png");
  EXPECT_EQ(std::get<ChatEntry::User>(chat().entries[0].kind).text, "");
  const auto& sent = std::get<Message::UserImages>(chat().history[0].kind);
  EXPECT_EQ(sent.text, "");
  ASSERT_EQ(sent.images.size(), 1u);
  // The message shares the image's string instead of holding a second copy of the data.
  EXPECT_TRUE(sent.images[0].shares_with(png));
  // A sent attachment is marked as removed but is still in the list at this point, so its presence
  // there does not mean it goes with the next message.
  EXPECT_TRUE(p().attachments[0].removed_at);
  EXPECT_FALSE(p().attach_error);
}

TEST_F(PanelTest, UpAndDownWalkTheSentTextsAndGiveBackTheDraft) {
  make_panel();
  auto composer_text = [&] { return p().composer.read(app).text().str(); };
  auto type = [&](const std::string& text) {
    p().composer.update(app, [&](auto& input, auto& icx) { input.set_text(text, icx); });
  };
  // Nothing sent yet: Up leaves the draft alone.
  type("draft");
  with([](AssistantPanel& p, Cx& cx) { p.recall_previous(cx); });
  EXPECT_EQ(composer_text(), "draft");
  EXPECT_FALSE(p().recall);

  for (const char* message : {"one", "two"}) {
    send(message);
    // A running chat refuses the next message, so the reply is stopped first.
    with([](AssistantPanel& p, Cx& cx) { p.cancel(cx); });
  }
  type("draft");
  // From the draft, Up gives "two", then "one", and stays there at the oldest; Down returns to
  // "two" and then to the draft, which is where the recall ends.
  std::vector<std::pair<bool, std::string>> keys = {
      {true, "two"}, {true, "one"}, {true, "one"}, {false, "two"}, {false, "draft"}};
  for (const auto& key : keys) {
    with([&](AssistantPanel& p, Cx& cx) { key.first ? p.recall_previous(cx) : p.recall_next(cx); });
    EXPECT_EQ(composer_text(), key.second) << (key.first ? "up" : "down");
  }
  EXPECT_FALSE(p().recall);
  // Sending ends a recall: the next Up starts again at the newest text.
  with([](AssistantPanel& p, Cx& cx) { p.recall_previous(cx); });
  // Sent while a recall is under way, which must not leave the old position behind.
  send("three");
  EXPECT_FALSE(p().recall);
  with([](AssistantPanel& p, Cx& cx) {
    p.cancel(cx);
    p.recall_previous(cx);
  });
  EXPECT_EQ(composer_text(), "three");
}

TEST_F(PanelTest, TheEditorsContextGoesInFrontOfTheTextAndItsContentsOncePerFile) {
  make_panel();
  std::vector<fs::path> asked;
  ai::prompts::EditorContext a{
      ai::prompts::Selection{{3, 0}, {8, 2}}, "src/a.txt", "Plain Text", "one\n", {}, {8, 2}};
  ai::prompts::EditorContext b{std::nullopt, "b.txt", "Plain Text", "bee\n", {}, {0, 0}};
  ai::prompts::EditorContext current = a;
  const std::vector<std::string> open = {"src/a.txt", "b.txt"};
  with([&](AssistantPanel& p, Cx&) {
    // Reads `current` by reference, so each case changes what the editor shows without setting a
    // new source.
    p.editor_context_source = [&](const fs::path& root) {
      asked.push_back(root);
      return std::optional(OpenEditorContext{current, open, current.path});
    };
  });
  struct Case {
    ai::prompts::EditorContext context;
    bool contents;
    std::vector<std::string> chips;
  };
  // The same file twice sends its contents once; another file and back sends them again.
  std::vector<Case> cases = {{a, true, {"src/a.txt", "lines 4–9"}},
                             {a, false, {"src/a.txt", "lines 4–9"}},
                             {b, true, {"b.txt"}},
                             {a, true, {"src/a.txt", "lines 4–9"}}};
  for (size_t i = 0; i < cases.size(); ++i) {
    current = cases[i].context;
    send("Explain");
    const Chat& c = chat();
    // The model gets the context, a blank line and then the question, while the chat's entry below
    // shows the bare question with chips for the rest.
    EXPECT_EQ(std::get<Message::User>(c.history.back().kind).text,
              ai::prompts::editor_context(current, open, cases[i].contents) + "\n\nExplain")
        << i;
    const auto& user = std::get<ChatEntry::User>(c.entries[c.entries.size() - 2].kind);
    EXPECT_EQ(user.text, "Explain");
    EXPECT_EQ(user.chips, cases[i].chips) << i;
    // Stopping the reply does not make the contents count as unsent: the second case expects them
    // left out although the first was stopped.
    with([](AssistantPanel& p, Cx& cx) { p.cancel(cx); });
  }
  // One question to the source per message, with the project's folder.
  EXPECT_EQ(asked, std::vector<fs::path>(cases.size(), root()));

  // Switched off, nothing is asked and the text goes alone.
  with([](AssistantPanel& p, Cx&) { p.attach_editor_context = false; });
  send("Plain");
  EXPECT_EQ(std::get<Message::User>(chat().history.back().kind).text, "Plain");
  EXPECT_EQ(asked.size(), cases.size());
}

TEST_F(PanelTest, APageQuestionPutsThePageFirstWithAShortChip) {
  make_panel();
  ai::prompts::EditorContext a{std::nullopt, "a.txt", "Plain Text", "one\n", {}, {0, 0}};
  with([&](AssistantPanel& p, Cx&) {
    p.editor_context_source = [&](const fs::path&) {
      return std::optional(OpenEditorContext{a, {"a.txt"}, a.path});
    };
  });
  struct Case {
    std::string url, chip;
  };
  // The chip drops the web scheme and trailing slashes and holds at most 48 characters. The host's
  // 9 and 39 more just fit; with 51 more it is cut to 47 characters and an ellipsis. An address
  // without such a scheme stays as it is.
  std::vector<Case> cases = {
      {"http://localhost:3000/docs/", "localhost:3000/docs"},
      {"https://host.test" + std::string(39, 'q') + "//", "host.test" + std::string(39, 'q')},
      {"https://host.test" + std::string(51, 'r'), "host.test" + std::string(38, 'r') + "…"},
      {"about:blank", "about:blank"},
  };
  for (const Case& c : cases) {
    with([&](AssistantPanel& p, Cx& cx) {
      EXPECT_TRUE(p.ask_about_page("  Why is it blue? ", PageContext{c.url, "Docs"}, cx));
    });
    const Chat& ch = chat();
    const auto& user = std::get<ChatEntry::User>(ch.entries[ch.entries.size() - 2].kind);
    EXPECT_EQ(user.text, "Why is it blue?");
    // The page's chip stands before the editor's, in the same order as the two contexts in the
    // message.
    EXPECT_EQ(user.chips, (std::vector<std::string>{c.chip, "a.txt"})) << c.url;
    // The message is the page's context, a blank line, the editor's context, a blank line and the
    // trimmed question.
    const std::string& sent = std::get<Message::User>(ch.history.back().kind).text;
    const std::string page = browser_context(c.url, "Docs");
    EXPECT_EQ(sent.substr(0, page.size() + 2), page + "\n\n");
    EXPECT_TRUE(sent.substr(page.size() + 2).starts_with("<context>\nActive file: a.txt"));
    EXPECT_TRUE(sent.ends_with("</context>\n\nWhy is it blue?"));
    with([](AssistantPanel& p, Cx& cx) { p.cancel(cx); });
  }
  with([](AssistantPanel& p, Cx& cx) {
    // The page alone is not a message: without a question nothing is sent.
    EXPECT_FALSE(p.ask_about_page(" \t", PageContext{"http://x", ""}, cx));
  });
}

namespace {

// A stored chat of `turns` questions, each answered with a text and a command's output
// of 8 KiB.
ai::store::SavedChat long_chat(const fs::path& root, size_t turns) {
  using namespace ai::store;
  SavedChat s{"Long", root, 1, {}, {}, std::nullopt, {}, 0, {}};
  for (size_t i = 0; i < turns; ++i) {
    // The number goes into every text, so an entry read back from the wrong place does not compare
    // equal.
    const std::string n = std::to_string(i);
    s.entries.push_back({SavedEntry::User{"question " + n, {}, {}}});
    s.history.push_back(Message::user("question " + n));
    // The output takes one of 26 letters by turn, so neighbouring turns also differ in their large
    // part.
    SavedBlock::Tool tool{"c" + n,
                          "run_command",
                          "Run make",
                          "Ran make",
                          {},
                          SavedDetail{SavedDetail::Command{
                              "make", std::string(8192, static_cast<char>('a' + i % 26))}}};
    s.entries.push_back({SavedEntry::Assistant{
        {{SavedBlock::Text{"answer " + n}}, {std::move(tool)}}, "1k tokens", "m1", 900}});
    // The command is shown in the entries but left out of the history. Both lists then have two
    // items per turn, and entry i belongs to message i.
    s.history.push_back({Message::Assistant{"answer " + n, {}, {}}});
  }
  return s;
}

}  // namespace

// A chat file of several MB opens holding its last turns only; scrolling through it
// reads back what the view shows and lets go of what it left, so what the open chat
// holds does not grow with the file. A message sent into it gets the whole history, and
// the chat is written whole and right.
TEST_F(PanelTest, ALargeStoredChatHoldsWhatTheViewShowsAndIsSavedWhole) {
  const ChatMemory memory{64 << 10, 32 << 10, 128 << 10, 4};
  // The cache, and the last turn with what one read brings.
  const size_t bound = memory.cache_bytes + (48 << 10);
  std::vector<size_t> held_at_open;
  // Two sizes, since the point is that the second file, four times as long, costs no more memory
  // when opened.
  for (size_t turns : {200u, 800u}) {
    const ai::store::SavedChat stored = long_chat(root(), turns);
    store_chat(stored);
    // The outputs alone take 8192 bytes a turn: over 1.6 million bytes for 200 turns and over 6.5
    // million for 800.
    EXPECT_GT(fs::file_size(chats() / "1.json"), turns * 8192);
    make_panel(memory);
    ASSERT_FALSE(chat().loading);
    EXPECT_TRUE(chat().held) << turns;
    // The list has its full length from the start. Entries still in the file stand in it as stored
    // ones, so positions do not shift when they are read.
    ASSERT_EQ(chat().entries.size(), 2 * turns);
    // Counts questions, not all messages, and is right although most of the chat is still in its
    // file.
    EXPECT_EQ(chat().summary().messages, turns);
    held_at_open.push_back(chat().held_bytes());

    // A view of 8 entries jumps on by 40, so each stop needs entries that the stop before did not
    // ask for.
    for (size_t first = 0; first < 2 * turns; first += 40) {
      const size_t end = std::min(first + 8, 2 * turns);
      with([&](AssistantPanel& p, Cx& cx) { p.need_entries(1, first, end, cx); });
      p().drain_store();
      app.run_until_parked();
      for (size_t i = first; i < end; ++i) {
        ASSERT_FALSE(chat().entries[i].is_stored()) << turns << " " << i;
        EXPECT_EQ(chat().entries[i].to_saved(), stored.entries[i]) << i;
        // Even entries are the questions. Their place in the history has to be right even while
        // the history itself is in the file, as regenerating cuts there.
        if (i % 2 == 0)
          EXPECT_EQ(*chat().entries[i].history_index(), std::optional<size_t>(i)) << i;
      }
      // Checked at every stop, so entries left behind must be let go on the way and not just at
      // the end.
      EXPECT_LE(chat().held_bytes(), bound) << turns << " at " << first;
    }

    ChatId id = send("one more");
    EXPECT_TRUE(chat().running());
    EXPECT_TRUE(runs.empty()) << "no run starts on part of the history";
    p().drain_store();
    app.run_until_parked();
    ASSERT_EQ(runs.size(), 1u) << "the run starts once the history is read back";
    // The stored messages, two a turn, plus the new question.
    ASSERT_EQ(chat().history.size(), 2 * turns + 1);
    EXPECT_TRUE(std::equal(stored.history.begin(), stored.history.end(), chat().history.begin()));
    // Streamed text fills the entry only. Without an `AddToolBlocks` step the reply does not join
    // the history, which is why the saved chat gains two entries but one message.
    step(ai::agent::step::ApplyStreamEvents{id, {text_event("the last answer")}});
    with([&](AssistantPanel& p, Cx& cx) { p.finish_reply(id, cx); });
    p().drain_store();
    EXPECT_LE(chat().held_bytes(), bound) << "the history goes back to the file";

    const ai::store::SavedChat saved = saved_chat();
    ASSERT_EQ(saved.entries.size(), 2 * turns + 2);
    EXPECT_TRUE(std::equal(stored.entries.begin(), stored.entries.end(), saved.entries.begin()));
    EXPECT_EQ(std::get<ai::store::SavedEntry::User>(saved.entries[2 * turns].kind).text,
              "one more");
    ASSERT_EQ(saved.history.size(), 2 * turns + 1);
    EXPECT_TRUE(std::equal(stored.history.begin(), stored.history.end(), saved.history.begin()));
    // The next size counts its runs from zero.
    runs.clear();
    panel = {};
    app.run_until_parked();
    // The panel has gone and the app has settled first, so the folder is removed with no panel
    // still using it.
    fs::remove_all(chats());
  }
  // Equal to the byte. The last turns, 199 and 799, have numbers of the same length, so their
  // texts weigh the same.
  EXPECT_EQ(held_at_open[0], held_at_open[1]);
  EXPECT_LE(held_at_open[1], bound);
}

// Copying a selection from an early entry of a stored chat to its last one takes every
// entry it spans, in order, and so does select all; the entries of a large chat that are
// in its file are read back for the copy alone, which leaves the chat holding no more
// than before. A chat held whole copies the same.
TEST_F(PanelTest, ACopyOfAStoredChatTakesEveryEntryItSpansAndHoldsNoneOfThemAfter) {
  using ui::selectable::SelectionPoint;
  const ChatMemory memory{64 << 10, 32 << 10, 128 << 10, 4};
  const size_t bound = memory.cache_bytes + (48 << 10);
  app.set_platform(std::make_unique<gui::test::TestPlatform>());  // for its clipboard
  struct Case {
    size_t turns;
    bool held;
  };
  // 300 turns are too many to hold and 3 fit whole, so the same selections go through both ways of
  // copying.
  for (const Case& c : {Case{300, true}, Case{3, false}}) {
    SCOPED_TRACE(c.turns);
    store_chat(long_chat(root(), c.turns));
    make_panel(memory);
    ASSERT_EQ(chat().held, c.held);
    const ChatId id = chat().id;
    const size_t last = 2 * c.turns - 1;
    // The texts of turns [from, turns) joined, without the first `skip` bytes.
    auto text_of = [&](size_t from, size_t skip) {
      std::string out;
      for (size_t i = from; i < c.turns; ++i)
        out += "question " + std::to_string(i) + "\nanswer " + std::to_string(i) + "\n";
      // Drops the line break after the last answer; breaks stand between the texts only.
      out.pop_back();
      return out.substr(skip);
    };
    const std::string last_answer = "answer " + std::to_string(c.turns - 1);
    // Entry 2 is the question of turn 1, and the selection starts 3 bytes into it, so the copy
    // begins with "stion 1".
    const SelectionPoint early{user_text_id(id, 2), 3, 2};
    // The end of the last answer: the offset is the text's length and the entry is the last one,
    // 599 for 300 turns.
    const SelectionPoint end{"a-" + std::to_string(id) + "-" + std::to_string(last) + "-0-text-1",
                             last_answer.size(), last};
    struct Selection {
      std::optional<SelectionPoint> anchor, head;  // none: select all
      std::string text;
    };
    // Dragging upwards puts the anchor behind the head; the copied text must be the same. The
    // commands' output is not expected in any of them.
    const Selection selections[] = {{early, end, text_of(1, 3)},
                                    {end, early, text_of(1, 3)},
                                    {std::nullopt, std::nullopt, text_of(0, 0)}};
    auto stored = [&] {
      return std::count_if(chat().entries.begin(), chat().entries.end(),
                           [](const ChatEntry& e) { return e.is_stored(); });
    };
    // For the large chat some entries must be in the file, or the case would prove nothing about
    // reading them back.
    const auto stored_before = stored();
    EXPECT_EQ(stored_before > 0, c.held);
    for (const Selection& selection : selections) {
      // A known text, so that a copy that did nothing cannot pass with what the selection before
      // it had copied.
      app.write_to_clipboard(gui::ClipboardItem::of_text("before"));
      with([&](AssistantPanel& p, Cx& cx) {
        if (selection.anchor) {
          p.selection.state().anchor = selection.anchor;
          p.selection.state().head = selection.head;
        } else {
          p.select_whole_chat();
        }
        p.copy_selection(cx);
      });
      // Entries in the file arrive by way of the store's thread, so the clipboard is looked at
      // only after that.
      p().drain_store();
      app.run_until_parked();
      const std::optional<gui::ClipboardItem> copied = app.read_from_clipboard();
      ASSERT_TRUE(copied);
      EXPECT_EQ(copied->text(), selection.text);
      // What was read for the copy did not stay in the chat: as many entries are in the file as
      // before.
      EXPECT_EQ(stored(), stored_before);
      EXPECT_LE(chat().held_bytes(), bound);
    }
    panel = {};
    app.run_until_parked();
    fs::remove_all(chats());
  }
}

// Whatever saves a large chat just opened, before any of it was read back, the file
// keeps every turn it had: stopping a message before its history is back, and
// regenerating the last reply.
TEST_F(PanelTest, ALargeStoredChatJustOpenedKeepsEveryTurnWhenSaved) {
  using ai::store::SavedEntry;
  const ChatMemory memory{64 << 10, 32 << 10, 128 << 10, 4};
  const size_t turns = 300;
  const ai::store::SavedChat stored = long_chat(root(), turns);
  // Compares the first `n` items. The size is checked first, as `std::equal` would otherwise read
  // past the end of a shorter list.
  auto prefix_equal = [](const auto& saved, const auto& stored, size_t n) {
    return saved.size() >= n && std::equal(stored.begin(), stored.begin() + n, saved.begin());
  };
  enum class Action { Stop, Regenerate };
  for (Action action : {Action::Stop, Action::Regenerate}) {
    SCOPED_TRACE(action == Action::Stop ? "stop" : "regenerate");
    store_chat(stored);
    make_panel(memory);
    ASSERT_TRUE(chat().held);
    const ChatId id = chat().id;
    if (action == Action::Stop) {
      send("one more");
      // The stop comes before the store is drained, so the history asked for by the message has
      // not been received yet.
      with([](AssistantPanel& p, Cx& cx) { p.cancel(cx); });
      p().drain_store();
      app.run_until_parked();
      // When the history does arrive, it must not start the run that was stopped meanwhile.
      EXPECT_TRUE(runs.empty());
      EXPECT_FALSE(chat().running());
      const ai::store::SavedChat saved = saved_chat();
      // The new question and the notice; the reply that had not begun is not saved.
      ASSERT_EQ(saved.entries.size(), 2 * turns + 2);
      EXPECT_TRUE(prefix_equal(saved.entries, stored.entries, 2 * turns));
      EXPECT_EQ(std::get<SavedEntry::User>(saved.entries[2 * turns].kind).text, "one more");
      EXPECT_EQ(std::get<SavedEntry::Notice>(saved.entries[2 * turns + 1].kind).text, "Stopped");
      ASSERT_EQ(saved.history.size(), 2 * turns + 1);
      EXPECT_TRUE(prefix_equal(saved.history, stored.history, 2 * turns));
    } else {
      // Regenerating cuts the history, which is still in the file. The run may start only once it
      // is back, so the store is drained before counting runs.
      with([](AssistantPanel& p, Cx& cx) { p.regenerate(cx); });
      p().drain_store();
      app.run_until_parked();
      ASSERT_EQ(runs.size(), 1u);
      // Cut back to the last question, as the model is asked again.
      ASSERT_EQ(chat().history.size(), 2 * turns - 1);
      EXPECT_TRUE(prefix_equal(chat().history, stored.history, 2 * turns - 1));
      step(ai::agent::step::ApplyStreamEvents{id, {text_event("answered again")}});
      StreamDone done = reply_with({});
      // Sets the text that goes into the history; the streamed event before it filled only the
      // entry.
      done.content = "answered again";
      step(ai::agent::step::AddToolBlocks{id, done});
      with([&](AssistantPanel& p, Cx& cx) { p.finish_reply(id, cx); });
      p().drain_store();
      const ai::store::SavedChat saved = saved_chat();
      // The new reply takes the old one's place, so the number of entries is what it was.
      ASSERT_EQ(saved.entries.size(), 2 * turns);
      EXPECT_TRUE(prefix_equal(saved.entries, stored.entries, 2 * turns - 1));
      const auto& again = std::get<SavedEntry::Assistant>(saved.entries.back().kind);
      ASSERT_FALSE(again.blocks.empty());
      EXPECT_EQ(std::get<ai::store::SavedBlock::Text>(again.blocks[0].kind).text, "answered again");
      ASSERT_EQ(saved.history.size(), 2 * turns);
      EXPECT_TRUE(prefix_equal(saved.history, stored.history, 2 * turns - 1));
      EXPECT_EQ(std::get<Message::Assistant>(saved.history.back().kind).content, "answered again");
    }
    runs.clear();
    panel = {};
    app.run_until_parked();
    fs::remove_all(chats());
  }
}

// A chat sent while the chats folder is on a full disk stays shown, is said once to be
// unsaved, and is written by a later try once there is room, with no restart.
TEST_F(PanelTest, AChatThatCouldNotBeWrittenIsSaidOnceAndWrittenWhenThereIsRoom) {
  make_panel();
  int said = 0;
  auto watch = app.subscribe<AssistantEvent>(panel, [&](auto, const AssistantEvent& e, gui::App&) {
    // Adds 1 for a failed save and 0 for any other event.
    said += std::holds_alternative<AssistantEvent::SaveFailed>(e.kind);
  });
  // Room again whatever becomes of the test.
  struct Room {
    // The simulated full disk is not tied to this fixture, and a failed ASSERT leaves the test
    // early, so the destructor switches it off.
    ~Room() { platform::simulate_full_disk(std::nullopt); }
  } room;
  // Set after the panel has opened its store, so it is the chat's own write that fails.
  platform::simulate_full_disk(chats());
  const ChatId id = send("asked on a full disk");
  const fs::path file = chats() / (std::to_string(id) + ".json");
  for (int attempt = 0; attempt < 3; ++attempt) {
    p().drain_store();
    app.run_until_parked();
    ASSERT_TRUE(p().store_notice) << attempt;
    EXPECT_EQ(*p().store_notice, "Couldn't save the chat: No space left on device");
    EXPECT_TRUE(p().store_notice_error);
    EXPECT_EQ(read_file(file).find("asked on a full disk"), std::string::npos);
    EXPECT_TRUE(chat().entries[0].is_user()) << "the chat stays as shown";
    // Moves on to the next try, so the loop sees the first failure and two repeated ones.
    app.advance_clock(AssistantPanel::kSaveRetryDelay);
  }
  // The notice stays up through the failures, but the event that tells the user came once.
  EXPECT_EQ(said, 1);
  // Asked before quitting, the panel writes once more and names what is still unwritten.
  EXPECT_EQ(with([](AssistantPanel& p, Cx& cx) { return p.write_unwritten(cx); }),
            std::vector<std::string>{"Couldn't save the chat: No space left on device"});
  EXPECT_EQ(said, 1);

  platform::simulate_full_disk(std::nullopt);
  app.advance_clock(AssistantPanel::kSaveRetryDelay);
  p().drain_store();
  app.run_until_parked();
  EXPECT_FALSE(p().store_notice);
  EXPECT_TRUE(p().unsaved_chats.empty());
  // Both the chat and its line in the index are caught up; with the index left behind, the chat
  // could be missing from the history.
  EXPECT_NE(read_file(file).find("asked on a full disk"), std::string::npos);
  EXPECT_NE(read_file(chats() / "index.json").find("asked on a full disk"), std::string::npos);
}

// ai.json on a full disk: the change holds in the window, is said once, and is written by
// a later try once there is room.
TEST_F(PanelTest, AssistantSettingsThatCouldNotBeWrittenAreSaidOnceAndWrittenLater) {
  make_panel();
  int said = 0;
  auto watch = app.subscribe<AssistantEvent>(panel, [&](auto, const AssistantEvent& e, gui::App&) {
    if (const auto* failed = std::get_if<AssistantEvent::SaveFailed>(&e.kind)) {
      EXPECT_EQ(failed->sentence, "Couldn't save the assistant settings: No space left on device");
      ++said;
    }
  });
  const fs::path file = tmp.path() / "config" / "orvane-ide" / "ai.json";
  struct Room {
    ~Room() { platform::simulate_full_disk(std::nullopt); }
  } room;
  platform::simulate_full_disk(file.parent_path());
  // Two changes and then a retry, all failing, must still make one announcement.
  with([](AssistantPanel& p, Cx& cx) { p.set_thinking(ai::ThinkingLevel::Off, cx); });
  with([](AssistantPanel& p, Cx& cx) { p.set_access(ai::ToolAccess::Full, cx); });
  app.advance_clock(AssistantPanel::kSaveRetryDelay);
  app.run_until_parked();
  EXPECT_EQ(said, 1);
  // The choice is in effect in the window although the file does not have it.
  EXPECT_EQ(ai::AiConfig::current(app).access, ai::ToolAccess::Full);
  EXPECT_EQ(read_file(file).find("full"), std::string::npos);

  EXPECT_EQ(
      with([](AssistantPanel& p, Cx& cx) { return p.write_unwritten(cx); }),
      std::vector<std::string>{"Couldn't save the assistant settings: No space left on device"});

  platform::simulate_full_disk(std::nullopt);
  app.advance_clock(AssistantPanel::kSaveRetryDelay);
  app.run_until_parked();
  EXPECT_EQ(said, 1);
  EXPECT_NE(read_file(file).find("full"), std::string::npos) << read_file(file);
  // Nothing is waiting any more, so a question before quitting finds nothing to report.
  EXPECT_TRUE(with([](AssistantPanel& p, Cx& cx) { return p.write_unwritten(cx); }).empty());
}

// The windows of an account share ai.json. A window open since before another one wrote
// it changes only what it was asked to, so the other's choice stays, and shows that
// choice from then on, as it does once its menu or its settings open.
TEST_F(PanelTest, AChoiceHereKeepsWhatAnotherWindowWroteAndShowsIt) {
  using ai::AiConfig;
  struct Case {
    const char* what;
    std::function<void(AiConfig&)> other;            // what another window wrote meanwhile
    std::function<void(AssistantPanel&, Cx&)> here;  // what this window does then
    std::function<void(AiConfig&)> here_changes;     // what that changes of the file
  };
  // In the first three cases this window changes a setting; in the last two it only opens
  // something and must write nothing of its own. The removed key checks that this window does not
  // bring back the one it still remembers.
  const Case cases[] = {
      {"access, then thinking here", [](AiConfig& c) { c.access = ai::ToolAccess::Ask; },
       [](AssistantPanel& p, Cx& cx) { p.set_thinking(ai::ThinkingLevel::Low, cx); },
       [](AiConfig& c) { c.thinking = ai::ThinkingLevel::Low; }},
      {"a key, then the provider here", [](AiConfig& c) { c.api_key = "sk-other"; },
       [](AssistantPanel& p, Cx& cx) { p.set_provider(ai::Provider::OpenRouter, cx); },
       [](AiConfig& c) { c.provider = ai::Provider::OpenRouter; }},
      {"the key removed, then a model here", [](AiConfig& c) { c.api_key.reset(); },
       [](AssistantPanel& p, Cx& cx) { p.choose_model("m9", cx); },
       [](AiConfig& c) { c.local_model = "m9"; }},
      {"thinking, then the menu opens here",
       [](AiConfig& c) { c.thinking = ai::ThinkingLevel::High; },
       [](AssistantPanel& p, Cx& cx) { p.toggle_model_menu(cx); }, [](AiConfig&) {}},
      {"the address, then the settings open here",
       [](AiConfig& c) { c.local_url = "http://127.0.0.1:8/v1"; },
       [](AssistantPanel& p, Cx& cx) { p.toggle_view(PanelView::Settings, cx); }, [](AiConfig&) {}},
  };
  const fs::path file = tmp.path() / "config" / "orvane-ide" / "ai.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This window read the file when it held full access and a key.
    AiConfig start;
    start.provider = ai::Provider::Local;
    start.local_url = "http://127.0.0.1:9/v1";
    start.local_model = "m1";
    start.access = ai::ToolAccess::Full;
    start.api_key = "sk-start";
    // File and window start out equal, so any difference later comes from the two changes of the
    // case.
    write_file(file, ai::config_file_text(start));
    app.set_global(start);
    make_panel();
    AiConfig other = start;
    c.other(other);
    // The other window's write: the file changes while this window's settings still hold the old
    // values.
    write_file(file, ai::config_file_text(other));
    with([&](AssistantPanel& p, Cx& cx) { c.here(p, cx); });
    // The other window's settings with this window's one change on top. Writing out this window's
    // whole copy instead would undo the other's choice and fail here.
    AiConfig expected = other;
    c.here_changes(expected);
    EXPECT_EQ(read_file(file), ai::config_file_text(expected));
    EXPECT_EQ(ai::config_file_text(AiConfig::current(app)), ai::config_file_text(expected))
        << "the window shows the file's choices";
    // The address field has to follow too, since it has a text of its own beside the settings.
    EXPECT_EQ(p().server_url_input.read(app).text().str(), expected.local_url);
    fs::remove(file);
  }
}
