// Whole runs through the assistant panel against a scripted model server: the panel
// sends, the agent run streams replies and runs tools through the same steps the
// running program uses, and the chat saved on disk reopens in a fresh panel.
#include <gtest/gtest.h>

#include "ai/agent/run.h"
#include "ai/agent/run_harness.h"
#include "ai/tools/temp_project.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "workspace/assistant/panel.h"

using namespace agent_test;
using namespace workspace::assistant;
using Cx = AssistantPanel::Cx;
using Kind = ToolState::Kind;
using Conversation = std::vector<std::pair<std::string, std::string>>;

namespace {

// Replies are queued in `model_` before the message is sent; `make_panel` comes between, since
// `send`, `chat` and `tool` all work on the panel it creates. Members are destroyed in reverse
// order, so the panel goes before the app it was created in, and the settings folder goes last.
class PanelRun : public ::testing::Test {
 protected:
  // The settings folder is redirected before a panel exists, because opening a project already
  // reads the stored chats from it.
  PanelRun() {
    env_.set("XDG_CONFIG_HOME", config_.path().string());
    app_.use_manual_clock();
    app_.set_global(settings());
  }
  ai::AiConfig settings() const {
    ai::AiConfig config = model_.config();
    config.local_model = "scripted";
    return config;
  }

  // The hooks are set before `set_project`, which looks up the project's latest chat. Calling this
  // a second time in one test stands for starting the program again on the same folder.
  void make_panel() {
    panel_ = app_.create<AssistantPanel>(
        [](Cx& cx) { return AssistantPanel(gui::WeakEntity<workspace::Orvane>(), cx); });
    panel_.update(app_, [&](AssistantPanel& p, Cx& cx) {
      p.run_starter = [](ai::agent::RunInputs inputs, gui::App& app) {
        return ai::agent::run_agent(app, std::move(inputs));
      };
      // A failing model list does not get in the way of sending: the configured model name is
      // enough.
      p.model_loader = [](const ai::AiConfig&) {
        return Result<std::vector<ai::client::ModelInfo>>(err("No list here."));
      };
      p.workspace_link = workspace_;
      p.set_project(std::pair(project_.root(), std::string("demo")), cx);
    });
    // The project's latest chat comes from the store's thread.
    panel().drain_store();
    app_.run_until_parked();
  }
  // `read` gives a const view. The cast lets a test call changing methods such as `drain_store`
  // without opening an update.
  AssistantPanel& panel() { return const_cast<AssistantPanel&>(panel_.read(app_)); }
  Chat& chat() { return *panel().active(); }
  // ASSERT_TRUE returns from the lambda alone, so a refused message marks the test as failed while
  // its body goes on.
  void send(const std::string& text) {
    panel_.update(app_, [&](AssistantPanel& p, Cx& cx) { ASSERT_TRUE(p.send(text, {}, cx)); });
  }
  // Returns whether the run ended. An error as the chat's last entry is reported with its text,
  // since a failed run also stops running and would otherwise look like a normal end.
  bool run_to_end() {
    bool ended = drive(app_, [&] { return !chat().running(); });
    if (auto* error = std::get_if<ChatEntry::Error>(&chat().entries.back().kind)) {
      ADD_FAILURE() << "the run failed: " << error->text;
    }
    return ended;
  }
  // `block` counts every block of the reply, texts included. A wrong kind of entry or block throws
  // from `std::get`; the indexes themselves are not checked.
  const ReplyBlock::Tool& tool(size_t entry, size_t block) {
    auto& reply = std::get<ChatEntry::Assistant>(chat().entries[entry].kind);
    return std::get<ReplyBlock::Tool>(reply.blocks[block].kind);
  }

  test_support::TempDir config_;
  test_support::ScopedEnv env_;
  test_support::TempProject project_;
  ScriptedModel model_;
  gui::App app_;
  gui::Entity<AssistantPanel> panel_;
  std::shared_ptr<DiskWorkspace> workspace_ = std::make_shared<DiskWorkspace>();
};

}  // namespace

TEST_F(PanelRun, EditsAFileSavesTheChatAndReopensIt) {
  project_.write("greet.txt", "hello\nworld\n");
  model_.then(calls_reply({{"c1", "read_file", {{"path", "greet.txt"}}}}));
  model_.then(
      calls_reply({{"c2",
                    "edit_file",
                    {{"path", "greet.txt"}, {"old_string", "world"}, {"new_string", "there"}}}}));
  model_.then(text_reply("Done."));
  make_panel();
  send("Fix the greeting");
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(project_.read(project_.root() / "greet.txt"), "hello\nthere\n");
  // One request per scripted reply. The third is sent after both tools ran, so its conversation
  // shows the whole exchange, with each result under the id of its call.
  std::vector<Json> bodies = model_.bodies();
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(conversation(bodies[2]),
            (Conversation{{"user", "Fix the greeting"},
                          {"assistant", "[read_file]"},
                          {"tool", "c1:     1\thello\n    2\tworld\n"},
                          {"assistant", "[edit_file]"},
                          {"tool", "c2: Edited greet.txt (+1 \u22121). The file is saved."}}));
  // The three model turns share one reply entry: the read is block 0, the edit block 1 and the
  // closing text the last block.
  ASSERT_EQ(chat().entries.size(), 2u);
  EXPECT_EQ(tool(1, 0).state, ToolState::done());
  EXPECT_EQ(tool(1, 1).state, ToolState::done());
  auto& reply = std::get<ChatEntry::Assistant>(chat().entries[1].kind);
  EXPECT_EQ(std::get<ReplyBlock::Text>(reply.blocks.back().kind).text, "Done.");
  EXPECT_EQ(reply.usage_label, "45 tokens");
  // Copies, because the panel that owns this chat is about to be replaced.
  ChatId id = chat().id;
  std::vector<Message> history = chat().history;
  std::string label = tool(1, 1).label;

  // A fresh panel finds the chat on disk as it was left.
  panel().drain_store();
  // The store was drained first, so what the old panel queued is on disk before the new one reads
  // the folder.
  panel_ = {};
  app_.run_until_parked();
  make_panel();
  ASSERT_EQ(panel().active_chat, id);
  EXPECT_EQ(chat().history, history);
  EXPECT_EQ(chat().title, "Fix the greeting");
  EXPECT_EQ(tool(1, 1).label, label);
  EXPECT_EQ(tool(1, 1).state, ToolState::done());
  EXPECT_EQ(std::get<ChatEntry::User>(chat().entries[0].kind).history_index, 0u);
}

TEST_F(PanelRun, ACommandWaitsForItsCardsRunButton) {
  model_.then(calls_reply({{"k1", "run_command", {{"command", "echo ran"}}}}));
  model_.then(text_reply("It ran."));
  make_panel();
  send("Run it");
  ASSERT_TRUE(drive(app_, [&] { return chat().pending_approval.has_value(); }));
  EXPECT_EQ(tool(1, 0).state.kind, Kind::AwaitingApproval);
  panel_.update(app_, [](AssistantPanel& p, Cx& cx) { p.approve_tool_call("k1", cx); });
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(tool(1, 0).state, ToolState::done());
  std::vector<Json> bodies = model_.bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_NE(conversation(bodies[1]).back().second.find("ran"), std::string::npos);
}

TEST_F(PanelRun, FullAccessRunsCommandsWithoutAsking) {
  ai::AiConfig config = settings();
  config.access = ai::ToolAccess::Full;
  app_.set_global(config);
  model_.then(calls_reply({{"k1", "run_command", {{"command", "echo ran"}}}}));
  model_.then(text_reply("It ran."));
  make_panel();
  send("Run it");
  // Nothing here presses Run, so a run that still asked would not get to its end.
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(tool(1, 0).state, ToolState::done());
  EXPECT_FALSE(chat().pending_approval);
}

TEST_F(PanelRun, StoppingDuringACommandAnswersItAndSaves) {
  // One reply is enough: the stop comes while the card waits, before a second request could be
  // made.
  model_.then(calls_reply({{"k1", "run_command", {{"command", "echo ran"}}}}));
  make_panel();
  send("Run it");
  ASSERT_TRUE(drive(app_, [&] { return chat().pending_approval.has_value(); }));
  panel_.update(app_, [](AssistantPanel& p, Cx& cx) { p.cancel(cx); });
  app_.run_until_parked();
  EXPECT_FALSE(chat().running());
  EXPECT_EQ(tool(1, 0).state, ToolState::skipped("Stopped"));
  EXPECT_EQ(tool(1, 0).label, "Run echo ran") << "it did not run";
  // The stopped call still gets a result, so the history holds no call without an answer.
  EXPECT_EQ(std::get<Message::Tool>(chat().history.back().kind).content, "Cancelled by the user.");
  EXPECT_EQ(std::get<ChatEntry::Notice>(chat().entries.back().kind).text, "Stopped");
}

// A reply stopped before it ended stays out of the history, so the next message follows
// the one it answered: the request joins the two, and its roles still alternate, as the
// chat templates of local servers require.
TEST_F(PanelRun, AfterAStopTheNextRequestStillAlternatesRoles) {
  // The reply sends its first words and then stays open. The wait below needs both the block on
  // screen and the server holding, so the stop lands in the middle of the reply.
  model_.then({ai::testing::write(text_chunk("Half an ans")), ai::testing::hold()});
  model_.then(text_reply("Done."));
  make_panel();
  send("First question");
  ASSERT_TRUE(drive(app_, [&] {
    auto* reply = std::get_if<ChatEntry::Assistant>(&chat().entries.back().kind);
    return reply && !reply->blocks.empty() && model_.holding();
  }));
  panel_.update(app_, [](AssistantPanel& p, Cx& cx) { p.cancel(cx); });
  // Released after the stop, so the rest of the reply cannot arrive while the chat still accepts
  // it.
  model_.release();
  send("Second question");
  ASSERT_TRUE(run_to_end());
  std::vector<Json> bodies = model_.bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(conversation(bodies[1]), (Conversation{{"user", "First question\n\nSecond question"}}));
  // The stored history keeps both messages as they were sent.
  EXPECT_EQ(chat().history.size(), 3u);
}
