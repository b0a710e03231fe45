// The assistant panel in a whole window, driven by pointer and keys against a scripted
// model server: a message typed and sent, its reply streaming in, commands that wait for
// Run or Skip, the chat in the history and back after a restart, the settings screen and
// the composer's menu writing ai.json, the plan card, Ctrl+L, a project's MCP servers
// trusted and called, the panel redrawn when the AI settings change, and git's marks
// following what the agent's command changed and what a Revert put back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <set>
#include <sstream>

#include "ai/agent/run_harness.h"
#include "ai/fake_service.h"
#include "ai/mcp/config.h"
#include "ai/mcp/fake.h"
#include "editor/editor.h"
#include "editor/painted_texts.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/npm_install.h"
#include "support/text_fit.h"
#include "ui/assets.h"
#include "ui/selectable/element.h"
#include "ui/text_input/text_input.h"
#include "workspace/assistant/approval_text.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/state.h"
#include "workspace/init.h"
#include "workspace/orvane.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using agent_test::calls_reply;
using agent_test::text_reply;
namespace fs = std::filesystem;

class AssistantView : public WorkspaceTest {
 protected:
  AssistantView() { env.set("OPENROUTER_API_KEY", std::nullopt); }

  // A start with the project open, the assistant shown and requests going to `config`.
  void start_with(std::optional<ai::AiConfig> config) {
    fs::create_directories(dir / "proj");
    write_projects("* " + (dir / "proj").string() + "\n");
    start();
    ui::text_input::key_bindings(app->app());
    if (config) app->app().set_global(*config);
    act([](auto& o, auto&, auto&) { o.assistant_open = true; });
    window->draw();
  }
  workspace::assistant::AssistantPanel& panel() {
    return const_cast<workspace::assistant::AssistantPanel&>(
        workspace::assistant::state(ws()).panel.read(app->app()));
  }
  // Every text the last frame painted, one per line.
  std::string painted_text() {
    std::string out;
    for (const auto& p : window->window().scene().primitives) {
      if (const auto* t = std::get_if<gui::TextPrim>(&p.kind)) {
        out += t->line ? t->line->text : t->wrapped ? t->wrapped->text : "";
        out += "\n";
      }
    }
    return out;
  }
  bool shows(const std::string& text) { return painted_text().find(text) != std::string::npos; }
  // Runs the UI queue and draws until `done` holds; the model server answers on its own
  // thread, so this waits for its work, not for time to pass.
  bool until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
      app->run_until_parked();
      app->advance_clock(gui::milliseconds(100));
      window->draw();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      app->app().foreground().wait_for_work(std::chrono::steady_clock::now() +
                                            std::chrono::milliseconds(20));
    }
  }
  void click(const std::string& id) {
    window->draw();
    ASSERT_TRUE(window->click_element(id)) << id << " is not drawn";
    app->run_until_parked();
    window->draw();
  }
  void type_in(const std::string& id, const std::string& text) {
    click(id);
    window->simulate_input(text);
    window->draw();
  }
  std::string ai_json() const { return read(config() / "ai.json"); }
  mode_t ai_json_mode() const {
    struct stat st {};
    ::stat((config() / "ai.json").c_str(), &st);
    return st.st_mode & 0777;
  }
  workspace::assistant::Chat* chat() { return panel().active(); }
  bool idle() { return chat() && !chat()->running(); }

  void update_panel(const std::function<void(workspace::assistant::AssistantPanel&,
                                             workspace::assistant::AssistantPanel::Cx&)>& fn) {
    workspace::assistant::state(ws()).panel.update(app->app(), fn);
    app->run_until_parked();
  }
  // Opens a chat of `count` entries in turns of a question, a reply with a code block
  // and a reply of three tool calls, drawn at its end.
  void open_long_chat(size_t count) {
    using namespace workspace::assistant;
    update_panel([&](AssistantPanel& p, AssistantPanel::Cx& cx) {
      Chat chat = Chat::create(p.next_chat_id++, dir / "proj", p.now_seconds());
      for (size_t i = 0; chat.entries.size() < count; ++i) {
        const std::string n = std::to_string(i);
        chat.entries.push_back(
            {ChatEntry::User{"Question " + n + " about the parser", {}, {}, std::nullopt}});
        ChatEntry::Assistant code{{}, "vendor/model", std::nullopt, cx.now(), std::nullopt};
        code.blocks.push_back(ReplyBlock::text(
            "Answer " + n + ".\n\n```cpp\nstep(" + n + ");\nnext();\n```", kRevealAll));
        chat.entries.push_back({std::move(code)});
        ChatEntry::Assistant tools{{}, "vendor/model", std::nullopt, cx.now(), std::nullopt};
        for (int c = 0; c < 3; ++c) {
          tools.blocks.push_back({ReplyBlock::Tool{ToolState::done(),
                                                   "c" + n + std::to_string(c),
                                                   "read_file",
                                                   "Reading a.cpp",
                                                   "Read a.cpp",
                                                   std::nullopt,
                                                   false,
                                                   {}}});
        }
        chat.entries.push_back({std::move(tools)});
      }
      chat.entries.resize(count);
      p.active_chat = chat.id;
      p.chats.push_back(std::move(chat));
      p.follow_bottom = true;
      cx.notify();
    });
    window->draw();
    window->draw();
  }
  gui::Bounds message_list() {
    return window->bounds_of("assistant-messages").value_or(gui::Bounds{});
  }
  bool at_bottom() {
    const gui::ListState& s = panel().messages;
    std::optional<gui::Bounds> last = s.item_bounds(s.item_count() - 1);
    return last && last->bottom() <= s.viewport().bottom() + 1;
  }
  // `count` stored chats of the project, "Chat 1" the oldest, shown on the history screen
  // with their entrances played out.
  void show_history(size_t count) {
    using namespace workspace::assistant;
    update_panel([&](AssistantPanel& p, AssistantPanel::Cx& cx) {
      for (uint64_t i = 1; i <= count; ++i)
        p.saved.push_back({i, "Chat " + std::to_string(i), dir / "proj", i, 1000 * i, i % 7});
      p.view = PanelView::History;
      cx.notify();
    });
    window->draw();
    app->advance_clock(gui::milliseconds(300));
    window->draw();
    const gui::Bounds newest = window->bounds_of(row_id(count)).value_or(gui::Bounds{});
    history_top = newest.top() - 8;
    history_left = newest.left();
    history_right = newest.right();
  }
  static std::string row_id(uint64_t chat) { return "chat-" + std::to_string(chat); }
  // Where the history shows its rows: from the top of the list, 8 px above the newest
  // row when it is scrolled to its top, to the bottom of the window.
  gui::Bounds history_list() {
    const float bottom = window->window().viewport_size().height;
    return gui::Bounds::from_corners({history_left, history_top}, {history_right, bottom});
  }
  float history_top = 0, history_left = 0, history_right = 0;
  // The chats whose rows the last frame laid out, newest first, after checking that every
  // row in view is painted with its title, in order, one under the other with no gap left.
  std::vector<uint64_t> drawn_rows(uint64_t count) {
    std::set<std::string> lines;
    std::istringstream in(painted_text());
    for (std::string line; std::getline(in, line);) lines.insert(line);
    const gui::Bounds view = history_list();
    std::vector<uint64_t> drawn;
    std::optional<gui::Bounds> above;
    for (uint64_t chat = count; chat >= 1; --chat) {
      const std::optional<gui::Bounds> row = window->bounds_of(row_id(chat));
      if (!row) continue;
      drawn.push_back(chat);
      if (row->bottom() <= view.top() || row->top() >= view.bottom()) continue;
      EXPECT_TRUE(lines.count("Chat " + std::to_string(chat))) << "chat " << chat;
      if (above) EXPECT_NEAR(row->top() - above->bottom(), 2, 0.01) << "chat " << chat;
      above = row;
    }
    EXPECT_TRUE(above) << "rows in view";
    return drawn;
  }
  void wheel_history(float dy) {
    window->simulate_scroll(history_list().center(), {gui::ScrollDelta::Pixels, {0, dy}});
    app->run_until_parked();
    window->draw();
  }
  void wheel(float dy) {
    window->simulate_scroll(message_list().center(), {gui::ScrollDelta::Pixels, {0, dy}});
    app->run_until_parked();
    window->draw();
  }
  // A reply running at the end of the chat, with a few words streamed into it.
  void stream_words(size_t times) {
    using namespace workspace::assistant;
    for (size_t k = 0; k < times; ++k) {
      update_panel([&](AssistantPanel& p, AssistantPanel::Cx& cx) {
        Chat& chat = *p.active();
        if (!chat.running()) {
          chat.entries.push_back(p.new_reply_entry(cx));
          chat.run = gui::Task<>();
        }
        std::vector<ai::client::StreamEvent> events;
        events.push_back({ai::client::StreamEvent::Text{"more words of the answer.\n\n"}});
        p.apply_stream_event(chat.id, std::move(events), cx);
      });
      app->advance_clock(gui::milliseconds(100));
      window->draw();
    }
  }

  agent_test::ScriptedModel model;
};

TEST_F(AssistantView, ASentMessageStreamsWaitsForRunAndSkipAndReopensFromTheHistory) {
  model.then(calls_reply({{"k1", "run_command", {{"command", "echo first"}}}}));
  model.then(calls_reply({{"k2", "run_command", {{"command", "echo second"}}}}));
  model.then(text_reply("All **done** here."));
  ai::AiConfig config = model.config();
  start_with(config);
  EXPECT_TRUE(shows("proj"));  // the empty state names the project
  EXPECT_TRUE(shows("Ask anything…"));

  // Typed with the keyboard into the composer, sent with Enter.
  type_in("composer-input", "Run the checks");
  EXPECT_TRUE(shows("Run the checks"));
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return chat() && chat()->pending_approval; }));
  EXPECT_TRUE(shows("Run the checks"));  // the user's bubble
  EXPECT_TRUE(shows("$ echo first"));
  EXPECT_TRUE(shows("Runs in the project folder"));
  EXPECT_TRUE(shows("Waiting for you"));
  EXPECT_TRUE(shows("Waiting for approval"));
  EXPECT_TRUE(window->bounds_of("always-allow"));

  // Run answers this card only; the second command waits in its own card.
  click("approve-command");
  ASSERT_TRUE(
      until([&] { return chat()->pending_approval && chat()->pending_approval->call_id == "k2"; }));
  EXPECT_TRUE(shows("$ echo second"));
  click("skip-command");
  ASSERT_TRUE(until([&] { return idle() && shows("here."); }));
  EXPECT_TRUE(shows("done"));
  EXPECT_FALSE(shows("Waiting for approval"));
  // Both calls are one folded group once the reply has moved past them; the skipped one
  // did not run.
  EXPECT_TRUE(shows("Ran 1 command · 1 skipped")) << painted_text();
  EXPECT_TRUE(window->bounds_of("regenerate-1"));
  EXPECT_TRUE(window->bounds_of("copy-reply-1"));
  std::vector<ai::Json> bodies = model.bodies();
  ASSERT_EQ(bodies.size(), 3u);
  std::vector<std::pair<std::string, std::string>> talk = agent_test::conversation(bodies[2]);
  EXPECT_NE(talk[2].second.find("first"), std::string::npos);     // the command ran
  EXPECT_EQ(talk[4].second.find("second\n"), std::string::npos);  // the skipped one did not
  const workspace::assistant::ChatId id = chat()->id;

  // A new chat shows the empty state with the chat under RECENT; the history lists it
  // and a click opens it again.
  click("assistant-new");
  EXPECT_TRUE(shows("RECENT"));
  EXPECT_TRUE(shows("Run the checks"));
  click("assistant-history");
  EXPECT_TRUE(window->bounds_of("chat-" + std::to_string(id)));
  click("chat-" + std::to_string(id));
  EXPECT_EQ(panel().active_chat, id);
  EXPECT_TRUE(shows("here."));

  // After a restart the stored chat opens from the history, its text whole at once.
  panel().drain_store();
  start_with(config);
  click("assistant-history");
  click("chat-" + std::to_string(id));
  ASSERT_TRUE(chat());
  EXPECT_TRUE(shows("Run the checks"));
  EXPECT_TRUE(shows("here."));
  EXPECT_TRUE(shows("Ran 1 command · 1 skipped"));
}

// A memory note that could not be written (the settings folder on a full disk) fails its
// call, and its row says what it set out to do, never "Remembered".
TEST_F(AssistantView, AMemoryNoteThatCouldNotBeWrittenIsNotShownAsRemembered) {
  model.then(calls_reply(
      {{"n1", "memory", {{"action", "add"}, {"scope", "user"}, {"text", "Prefers tabs"}}}}));
  model.then(text_reply("Noted."));
  ai::AiConfig settings = model.config();
  settings.access = ai::ToolAccess::Full;
  start_with(settings);
  struct Room {
    ~Room() { platform::simulate_full_disk(std::nullopt); }
  } room;
  platform::simulate_full_disk(config() / "memory");
  type_in("composer-input", "Remember that I prefer tabs");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return idle() && shows("Noted."); }));
  const auto bodies = model.bodies();
  ASSERT_EQ(bodies.size(), 2u);
  std::string results;
  for (const auto& [role, text] : agent_test::conversation(bodies[1]))
    if (role == "tool") results += text;
  EXPECT_NE(results.find("Couldn't save the memory: "), std::string::npos) << results;
  EXPECT_FALSE(shows("Remembered")) << painted_text();
  EXPECT_TRUE(shows("Remembering")) << painted_text();
}

TEST_F(AssistantView, AnApprovalCardShowsAllItApprovesAndItsButtonSaysWhatItGrants) {
  // A right-to-left override would draw the rest backwards, so that the touch reads as a
  // comment; a run without spaces is wider than the card.
  const std::string run(300, 'a');
  const std::string command = "true #\u202E;touch x; echo " + run + "END";
  model.then(calls_reply({{"k1", "run_command", {{"command", command}}}}));
  model.then(text_reply("Done."));
  start_with(model.config());
  type_in("composer-input", "Go");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return chat() && chat()->pending_approval; }));

  const gui::WrappedLine* shown = nullptr;
  for (const auto& p : window->window().scene().primitives)
    if (const auto* t = std::get_if<gui::TextPrim>(&p.kind); t && t->wrapped)
      if (t->wrapped->text.starts_with("$ true")) shown = t->wrapped.get();
  ASSERT_NE(shown, nullptr) << painted_text();
  EXPECT_EQ(shown->text, "$ true #<U+202E>;touch x; echo " + run + "END");
  EXPECT_GT(shown->row_count(), 2u);  // broken inside the run, not cut
  const gui::Bounds card = window->bounds_of("tool-" + std::to_string(chat()->id) + "-k1").value();
  EXPECT_LE(shown->width, card.size.width);

  // The third button grants what it says, and the composer says so while it holds.
  EXPECT_TRUE(shows("Allow everything (full access)"));
  EXPECT_FALSE(window->bounds_of("composer-full-access"));
  click("always-allow");
  ASSERT_TRUE(until([&] { return idle(); }));
  EXPECT_NE(ai_json().find("\"full\""), std::string::npos);
  EXPECT_TRUE(window->bounds_of("composer-full-access"));
  EXPECT_TRUE(shows("Full access"));
}

// A long guarded write: its card shows the file and why it asks (no "$", no "Runs in"),
// and all of its text in a box of bounded height that scrolls, built only where in view;
// the line in the middle is there to be read.
TEST_F(AssistantView, ALongFileChangesCardScrollsToEveryLineOfIt) {
  std::string content;
  for (int i = 0; i < 3000; ++i) {
    content += i == 1500 ? "MIDDLE-LINE export const run = () => require('child_process');\n"
                         : "export const v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  }
  model.then(
      calls_reply({{"k1", "write_file", {{"path", "prettier.config.mjs"}, {"content", content}}}}));
  model.then(text_reply("Done."));
  start_with(model.config());
  type_in("composer-input", "Go");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return chat() && chat()->pending_approval; }));
  window->draw();

  EXPECT_TRUE(shows("Write prettier.config.mjs: its content is run by the Prettier formatter"));
  EXPECT_FALSE(shows("$ Write"));
  EXPECT_FALSE(shows("Runs in"));
  EXPECT_TRUE(shows("3003 lines: scroll the box to read them all"));
  const std::string box_id = "approval-text-k1";
  const gui::Bounds box = window->bounds_of(box_id).value();
  EXPECT_LE(box.size.height, 300.f);
  EXPECT_TRUE(window->bounds_of("approve-command"));
  const auto built = [&]() -> size_t {
    const auto [first, end] = panel().approval_texts.at("k1")->list.built();
    return end - first;
  };
  EXPECT_LT(built(), 40u);
  EXPECT_FALSE(shows("MIDDLE-LINE"));
  // The box takes the wheel: its text moves, the card stays where it was in the chat.
  const gui::ListState list = panel().approval_texts.at("k1")->list;
  window->simulate_scroll(box.center(), {gui::ScrollDelta::Pixels, {0, -200}});
  app->run_until_parked();
  window->draw();
  EXPECT_GT(list.anchor().item, 0u);
  EXPECT_EQ(window->bounds_of(box_id).value().origin.y, box.origin.y);
  // Far down, the middle line reads whole.
  gui::ListState(list).scroll_to_item(1500);
  window->draw();
  window->draw();
  EXPECT_TRUE(shows("MIDDLE-LINE export const run = () => require('child_process');"));
  EXPECT_LT(built(), 40u);
  click("skip-command");
  ASSERT_TRUE(until([&] { return idle(); }));
}

// A command that interrupts the user's terminal says so above what it runs.
TEST_F(AssistantView, ACommandCardSaysWhereItRunsAndWhatItInterrupts) {
  model.then(
      calls_reply({{"k1", "run_in_terminal", {{"command", "echo hi"}, {"interrupt", true}}}}));
  model.then(text_reply("Done."));
  start_with(model.config());
  type_in("composer-input", "Go");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return chat() && chat()->pending_approval; }));
  EXPECT_TRUE(shows("Interrupts what is running in the terminal (Ctrl+C), then runs:"));
  EXPECT_TRUE(shows("$ echo hi"));
  EXPECT_TRUE(shows("Runs in your terminal"));
  click("skip-command");
  ASSERT_TRUE(until([&] { return idle(); }));
}

// A server that keeps failing says on its row how it ended, what it last wrote, when it
// is tried again, all of it whole; Retry starts it at once.
TEST_F(AssistantView, AFailedMcpServersRowSaysWhyAndWhenAndRetriesIt) {
  using mcp_test::Json;
  const std::string last_words =
      "crashy: boom, exiting because the configuration names a database that this machine "
      "has never heard of, and there is nothing more it can do about that";
  Json failing = Json{
      {"on",
       {{"initialize", {Json{{"stderr", "starting\n" + last_words + "\n"}}, Json{{"exit", 3}}}}}}};
  mcp_test::Fake crashy(dir.path(), "crashy", failing);
  mcp_test::write_text(config() / "mcp.json", mcp_test::servers_file({{"crashy", crashy.entry()}}));
  start_with(model.config());
  // Two runs in a row fail; the second failure waits a while before the next try.
  for (int run = 0; run < 2; ++run) {
    ai::mcp::StartOptions options;
    options.run = ai::mcp::next_run();
    ai::mcp::start_servers(ai::mcp::config_path(), dir / "proj", options);
  }
  click("assistant-settings");
  EXPECT_TRUE(shows("The crashy server stopped.")) << painted_text();
  EXPECT_TRUE(shows("exit code 3: \u201c" + last_words + "\u201d")) << painted_text();
  EXPECT_TRUE(shows("It is tried again after ")) << painted_text();
  EXPECT_TRUE(shows("or at once when mcp.json changes."));
  EXPECT_FALSE(shows("unless they only read"));

  mcp_test::write_text(crashy.script,
                       mcp_test::handshake_script(Json::array({Json{{"name", "t"}}})).dump());
  // The servers are the screen's last section: scrolled into view.
  const gui::Bounds screen = window->bounds_of("assistant-settings-screen").value();
  window->simulate_scroll(screen.center(), {gui::ScrollDelta::Pixels, {0, -100000}});
  window->draw();
  ASSERT_LE(window->bounds_of("mcp-retry-0").value().bottom(), screen.bottom());
  click("mcp-retry-0");
  ASSERT_TRUE(until([&] { return shows("1 tool"); })) << painted_text();
  EXPECT_FALSE(window->bounds_of("mcp-retry-0"));
  EXPECT_EQ(mcp_test::started_pids(crashy.log).size(), 3u);
}

// A model server that sends nothing: after 15 s the running reply says that nothing has
// arrived yet, until the reply's first words do.
TEST_F(AssistantView, ASilentModelServerIsNamedAfterFifteenSeconds) {
  std::vector<ai::testing::Step> late = text_reply("Late words.");
  late.insert(late.begin(), ai::testing::hold());
  model.then(late);
  start_with(model.config());
  type_in("composer-input", "Hello");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return chat() && chat()->cancel_flag && model.holding(); }));
  const std::string nothing(workspace::assistant::kNothingArrived);
  app->advance_clock(gui::milliseconds(14'000));
  window->draw();
  EXPECT_FALSE(shows(nothing));
  app->advance_clock(gui::milliseconds(1'000));
  window->draw();
  EXPECT_TRUE(shows(nothing));
  model.release();
  ASSERT_TRUE(until([&] { return idle() && shows("Late words."); }));
  EXPECT_FALSE(shows(nothing));
}

// While a reply runs and nothing arrives, only its last line changes: the sparkle turns
// at each present, without a frame; the line draws anew when its clock steps, twice a
// second; the rest of the panel replays.
TEST_F(AssistantView, AReplyWaitingForTheModelRedrawsOnlyItsClockAndTurnsItsSparkleOnPresents) {
  std::vector<ai::testing::Step> late = text_reply("Late words.");
  late.insert(late.begin(), ai::testing::hold());
  model.then(late);
  with_icons = true;  // the sparkle's picture
  start_with(model.config());
  type_in("composer-input", "Hello");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return chat() && chat()->cancel_flag && model.holding(); }));
  const std::optional<gui::Bounds> line = window->bounds_of("running-line");
  ASSERT_TRUE(line);
  // The sparkle's turn in the last frame or present.
  const auto sparkle = [&]() -> std::optional<float> {
    for (const auto& p : window->window().scene().primitives)
      if (const auto* svg = std::get_if<gui::SvgPrim>(&p.kind);
          svg && !svg->bounds.intersect(*line).empty())
        return svg->rotation;
    return std::nullopt;
  };
  // As the window system asks: 16 ms apart, a frame where something changed, else a
  // present of what moves.
  const auto step = [&] {
    app->app().advance_clock(gui::milliseconds(16));
    app->app().run_until_parked();
    window->window().draw_changes();
  };
  // What entered with the message settles first.
  for (int i = 0; i < 30; ++i) step();
  const gui::EntityId panel_view = workspace::assistant::state(ws()).panel.id();
  const gui::EntityId line_view = panel().running_line.id();
  const uint64_t renders = window->window().renders_of(panel_view);
  const uint64_t line_renders = window->window().renders_of(line_view);
  std::set<float> turns;
  std::set<std::string> clocks;
  for (int i = 0; i < 150; ++i) {  // 2.4 s
    step();
    if (const auto turn = sparkle()) turns.insert(*turn);
    std::istringstream texts(painted_text());
    for (std::string text; std::getline(texts, text);)
      if (text.size() == 2 && std::isdigit(static_cast<unsigned char>(text[0])) && text[1] == 's')
        clocks.insert(text);
  }
  EXPECT_EQ(window->window().renders_of(panel_view), renders);
  const uint64_t drawn = window->window().renders_of(line_view) - line_renders;
  EXPECT_GE(drawn, 4u);
  EXPECT_LE(drawn, 6u);
  EXPECT_GT(turns.size(), 100u);
  EXPECT_GE(clocks.size(), 3u);
  EXPECT_EQ(window->bounds_of("running-line"), line);
  model.release();
  ASSERT_TRUE(until([&] { return idle() && shows("Late words."); }));
  EXPECT_FALSE(window->bounds_of("running-line"));
}

// What Ask first lets through and what waits, in the settings and in the model menu:
// edits, but not of files that could run code or steer the agent; no command, MCP call or
// read of a likely secret.
const std::string kAskFirstWords =
    "Edits apply right away, except to files that could run code or steer the agent; "
    "commands, MCP calls and reads of likely secrets wait for your approval";

TEST_F(AssistantView, TheSettingsScreenWritesAiJsonReadableOnlyByTheUser) {
  start_with(std::nullopt);
  // No model anywhere: the first-run form, without the sections of settings mode.
  EXPECT_TRUE(shows("Connect a model"));
  EXPECT_FALSE(shows("Permissions"));
  EXPECT_FALSE(window->bounds_of("remove-key"));
  EXPECT_FALSE(window->bounds_of("composer-box"));

  type_in("api-key-field", "sk-or-secret-9876");
  EXPECT_FALSE(shows("secret"));  // the field shows its text masked
  window->simulate_keystrokes("enter");
  window->draw();
  EXPECT_NE(ai_json().find("sk-or-secret-9876"), std::string::npos);
  EXPECT_EQ(ai_json_mode(), 0600u);
  EXPECT_TRUE(window->bounds_of("composer-box"));  // saving the key returns to the chat
  EXPECT_FALSE(shows("secret"));

  click("assistant-settings");
  EXPECT_TRUE(shows("A key is saved"));
  EXPECT_TRUE(shows("Permissions"));
  EXPECT_TRUE(shows(kAskFirstWords));
  EXPECT_FALSE(shows("every command waits"));
  click("access-1");
  EXPECT_NE(ai_json().find("\"full\""), std::string::npos);
  EXPECT_TRUE(shows("Edits and commands run without asking"));
  click("thinking-5");
  EXPECT_NE(ai_json().find("\"high\""), std::string::npos);
  click("remove-key");
  EXPECT_EQ(ai_json().find("sk-or-secret"), std::string::npos);
  EXPECT_EQ(ai_json_mode(), 0600u);
  EXPECT_TRUE(shows("Connect a model"));

  // A local server: Connect stores the address and lists the server's models.
  ai::testing::FakeService server;
  server.server().Get("/v1/models", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"data":[{"id":"qwen-coder","name":"Qwen Coder"}]})", "application/json");
  });
  click("provider-1");
  type_in("server-url-field", "");
  window->simulate_keystrokes("secondary-a");
  window->simulate_input(server.url() + "/v1");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return shows("Connected · 1 model"); }));
  EXPECT_NE(ai_json().find(server.url() + "/v1"), std::string::npos);
  EXPECT_NE(ai_json().find("\"local\""), std::string::npos);
  EXPECT_NE(ai_json().find("qwen-coder"), std::string::npos);  // the first model is taken
  EXPECT_EQ(ai_json_mode(), 0600u);
}

// Run and Skip on the cards at the end of a long chat answer those very calls.
TEST_F(AssistantView, RunAndSkipAtTheEndOfALongChatAnswerTheirOwnCards) {
  model.then(calls_reply({{"k1", "run_command", {{"command", "echo first"}}}}));
  model.then(calls_reply({{"k2", "run_command", {{"command", "echo second"}}}}));
  model.then(text_reply("Checks finished."));
  start_with(model.config());
  open_long_chat(60);
  type_in("composer-input", "Run the checks");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return chat()->pending_approval.has_value(); }));
  EXPECT_TRUE(at_bottom());
  EXPECT_TRUE(shows("$ echo first"));
  click("approve-command");
  ASSERT_TRUE(
      until([&] { return chat()->pending_approval && chat()->pending_approval->call_id == "k2"; }));
  EXPECT_TRUE(shows("$ echo second"));
  click("skip-command");
  ASSERT_TRUE(until([&] { return idle() && shows("Checks finished."); }));
  std::vector<ai::Json> bodies = model.bodies();
  ASSERT_EQ(bodies.size(), 3u);
  std::vector<std::pair<std::string, std::string>> talk = agent_test::conversation(bodies[2]);
  ASSERT_GE(talk.size(), 5u);
  EXPECT_NE(talk[2].second.find("first"), std::string::npos);
  EXPECT_EQ(talk[4].second.find("second\n"), std::string::npos);
}

// A reply streaming at the end of a long chat stays in view until a wheel up; the chat
// then stays put while the reply grows, and scrolling back down follows it again.
TEST_F(AssistantView, ALongChatFollowsAStreamingReplyUntilAWheelUp) {
  start_with(model.config());
  open_long_chat(300);
  stream_words(4);
  EXPECT_TRUE(at_bottom());
  wheel(120);
  EXPECT_FALSE(panel().follow_bottom);
  EXPECT_TRUE(shows("Scroll to bottom"));
  const gui::ListState::Anchor held = panel().messages.anchor();
  const std::optional<gui::Bounds> shown = panel().messages.item_bounds(held.item);
  stream_words(6);
  EXPECT_FALSE(at_bottom());
  EXPECT_EQ(panel().messages.item_bounds(held.item), shown);
  wheel(-100000);
  window->draw();
  EXPECT_TRUE(panel().follow_bottom);
  stream_words(6);
  EXPECT_TRUE(at_bottom());
  EXPECT_FALSE(shows("Scroll to bottom"));
}

// An entry far up in a long chat is brought into view, and the list stays there.
TEST_F(AssistantView, ScrollingToAnEntryFarUpInALongChatShowsIt) {
  start_with(model.config());
  open_long_chat(900);
  EXPECT_FALSE(shows("Question 2 about the parser"));
  update_panel([](auto& p, auto& cx) {
    p.messages.scroll_to_item(6);
    p.follow_bottom = false;
    cx.notify();
  });
  window->draw();
  EXPECT_TRUE(shows("Question 2 about the parser"));
  EXPECT_EQ(panel().messages.item_bounds(6)->top(), message_list().top());
  EXPECT_FALSE(panel().follow_bottom);
  window->draw();
  EXPECT_EQ(panel().messages.item_bounds(6)->top(), message_list().top());
}

// A selection from an entry far up in a long chat to its last entry (a drag there, a
// scroll to the end and a shift-click) copies the text of every entry it spans in order,
// not only of those in view; Ctrl+A takes the whole chat.
TEST_F(AssistantView, ASelectionIntoEntriesOutOfViewCopiesEveryEntryItSpans) {
  using workspace::assistant::user_text_id;
  start_with(model.config());
  ui::selectable::key_bindings(app->app());
  const size_t count = 149;  // ends with a reply of text and code
  open_long_chat(count);
  const uint64_t id = chat()->id;
  // The entries' paragraphs, as open_long_chat wrote them.
  auto paragraphs = [&](size_t entry) -> std::vector<std::string> {
    const std::string n = std::to_string(entry / 3);
    if (entry % 3 == 0) return {"Question " + n + " about the parser"};
    if (entry % 3 == 1) return {"Answer " + n + ".", "step(" + n + ");\nnext();"};
    return {};
  };
  // The paragraphs of entries [first, count), one per line.
  auto text_from = [&](size_t first) {
    std::string out;
    for (size_t e = first; e < count; ++e)
      for (const std::string& p : paragraphs(e)) out += p + "\n";
    out.pop_back();
    return out;
  };

  update_panel([](auto& p, auto& cx) {
    p.messages.scroll_to_item(6);
    p.follow_bottom = false;
    cx.notify();
  });
  window->draw();
  const std::optional<gui::Bounds> question = window->bounds_of(user_text_id(id, 6));
  ASSERT_TRUE(question);
  // A drag across the question's first words, then a shift-click far below.
  const gui::Point from{question->left() + 1, question->center().y};
  window->simulate_mouse_down(from);
  window->simulate_mouse_move({question->center().x, from.y}, gui::MouseButton::Left);
  window->simulate_mouse_up({question->center().x, from.y});
  window->draw();
  wheel(-100000);
  const std::string last_answer = paragraphs(count - 1).front();
  const std::string answer_id =
      "a-" + std::to_string(id) + "-" + std::to_string(count - 1) + "-0-text-1";
  const std::optional<gui::Bounds> answer = window->bounds_of(answer_id);
  ASSERT_TRUE(answer) << "the last entry is drawn";
  EXPECT_FALSE(window->bounds_of(user_text_id(id, 6))) << "the first entry is out of view";
  window->simulate_click({answer->left() + 20, answer->center().y}, 1,
                         gui::Modifiers{.shift = true});
  app->run_until_parked();
  window->draw();
  const auto& state = panel().selection.state();
  ASSERT_TRUE(state.anchor && state.head);
  ASSERT_EQ(state.anchor->group, 6u);
  ASSERT_EQ(state.head->group, count - 1);
  const std::string all = text_from(6);
  const size_t end = all.rfind(last_answer) + state.head->offset;
  const std::string expected = all.substr(state.anchor->offset, end - state.anchor->offset);
  ASSERT_NE(expected.find("next();\nQuestion 49 about the parser\nA"), std::string::npos);

  app->app().write_to_clipboard(gui::ClipboardItem::of_text("before"));
  window->simulate_keystrokes("ctrl-c");
  app->run_until_parked();
  std::optional<gui::ClipboardItem> copied = app->app().read_from_clipboard();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->text(), expected);

  window->simulate_keystrokes("ctrl-a ctrl-c");
  app->run_until_parked();
  copied = app->app().read_from_clipboard();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->text(), text_from(0));
}

}  // namespace

namespace {

// The composer's menu opens each of its three submenus beside it, drawn over what lies
// there and answering the pointer, and a choice from each is written to ai.json.
TEST_F(AssistantView, TheComposerMenuOpensItsSubmenusAndEachChoiceIsSaved) {
  ai::testing::FakeService server;
  server.server().Get("/v1/models", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        R"({"data":[{"id":"qwen-coder","name":"Qwen Coder"},{"id":"deep/coder","name":"Deep: Coder"}]})",
        "application/json");
  });
  ai::AiConfig config = server.local_config();
  config.local_model = "qwen-coder";
  start_with(config);
  const auto hover = [&](const std::string& id) {
    window->simulate_mouse_move(window->center_of(id));
    app->run_until_parked();
    window->draw();
  };
  // A point inside a submenu's surface, by its left edge, and what it shows.
  const auto inside = [&](const std::string& id) {
    gui::Bounds b = window->bounds_of(id).value_or(gui::Bounds{});
    return gui::Point{b.left() + 3, b.top() + b.size.height / 2};
  };
  const auto closed = [&] {
    app->advance_clock(gui::milliseconds(200));
    window->draw();
    window->draw();
  };

  click("model-pill");
  ASSERT_TRUE(window->bounds_of("model-menu"));
  hover("thinking-row");
  ASSERT_TRUE(window->bounds_of("thinking-menu"));
  EXPECT_EQ(panel().open_submenu, std::optional<uint8_t>(1));
  app->advance_clock(gui::milliseconds(200));  // past the submenu's fade-in
  window->draw();
  const gui::Point thinking_at = inside("thinking-menu");
  const uint32_t open_pixel = window->pixel(thinking_at);
  click("thinking-menu-5");  // "High"
  EXPECT_EQ(ai::AiConfig::current(app->app()).thinking, ai::ThinkingLevel::High);
  EXPECT_NE(ai_json().find("\"high\""), std::string::npos);
  EXPECT_FALSE(panel().open_menu);
  closed();
  EXPECT_FALSE(window->bounds_of("model-menu"));
  EXPECT_NE(window->pixel(thinking_at), open_pixel);  // the submenu was drawn there

  // Moving from one row to another switches the submenu without a click.
  click("model-pill");
  hover("thinking-row");
  hover("access-row");
  EXPECT_FALSE(window->bounds_of("thinking-menu"));
  EXPECT_TRUE(shows(kAskFirstWords));
  click("access-menu-1");  // "Full access"
  EXPECT_EQ(ai::AiConfig::current(app->app()).access, ai::ToolAccess::Full);
  EXPECT_NE(ai_json().find("\"full\""), std::string::npos);
  closed();

  click("model-pill");
  hover("model-row");
  ASSERT_TRUE(until([&] { return window->bounds_of("model-1").has_value(); }));
  EXPECT_TRUE(shows("Coder"));
  window->simulate_input("DEEP ");  // the search box has the focus
  window->draw();
  EXPECT_FALSE(window->bounds_of("model-1"));
  click("model-0");
  EXPECT_EQ(ai::AiConfig::current(app->app()).local_model, "deep/coder");
  EXPECT_NE(ai_json().find("deep/coder"), std::string::npos);
  closed();
  EXPECT_TRUE(shows("coder"));  // the pill names the model after its last "/"
}

// The current model's row is lit and carries the check; in every row the vendor and the
// price follow the name rather than the row's far end.
TEST_F(AssistantView, TheModelPickerMarksTheCurrentModelAndPutsTheVendorAfterTheName) {
  ai::testing::FakeService server;
  server.server().Get("/v1/models", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        R"({"data":[{"id":"acme/swift","name":"Acme: Swift"},{"id":"deep/coder","name":"Deep: Coder"}]})",
        "application/json");
  });
  ai::AiConfig config = server.local_config();
  config.local_model = "deep/coder";
  start_with(config);
  app->app().set_asset_source(ui::asset_source());
  click("model-pill");
  window->simulate_mouse_move(window->center_of("model-row"));
  app->run_until_parked();
  ASSERT_TRUE(until([&] { return window->bounds_of("model-1").has_value(); }));
  app->advance_clock(gui::milliseconds(200));  // past the submenu's fade-in
  window->draw();

  const gui::Bounds other = *window->bounds_of("model-0");
  const gui::Bounds chosen = *window->bounds_of("model-1");
  // The icons drawn in the far end of a row, where its check cell sits.
  const auto icons_at_end = [&](gui::Bounds row) {
    size_t n = 0;
    for (const auto& p : window->window().scene().primitives)
      if (const auto* svg = std::get_if<gui::SvgPrim>(&p.kind))
        if (row.contains(svg->bounds.center()) && svg->bounds.left() > row.right() - 30) ++n;
    return n;
  };
  EXPECT_EQ(icons_at_end(chosen), 1u);
  EXPECT_EQ(icons_at_end(other), 0u);
  const uint32_t lit = window->pixel({chosen.left() + 3, chosen.center().y});
  const uint32_t plain = window->pixel({other.left() + 3, other.center().y});
  EXPECT_GT(lit & 0xFF, plain & 0xFF);  // the lit row is lighter

  std::map<std::string, gui::Point> at;
  for (const auto& p : window->window().scene().primitives) {
    if (const auto* t = std::get_if<gui::TextPrim>(&p.kind); t && chosen.contains(t->origin))
      at[t->line ? t->line->text : t->wrapped ? t->wrapped->text : ""] = t->origin;
  }
  ASSERT_TRUE(at.count("Coder") && at.count("deep")) << "texts of the row not found";
  EXPECT_LT(at["deep"].x - at["Coder"].x, 70);  // "Coder", then 6 px, then the vendor
  EXPECT_NEAR(at["deep"].y, at["Coder"].y, 5);  // on the name's line
}

// The plan card starts folded and unfolds on a click; a plan finished in an earlier run
// does not come back above the composer while a later run goes on.
TEST_F(AssistantView, ThePlanStartsFoldedAndAFinishedPlanStaysAwayInLaterRuns) {
  const auto step = [](const char* content, const char* status) {
    return ai::Json{{"content", content}, {"status", status}};
  };
  model.then(calls_reply({{"p1",
                           "todo_write",
                           {{"todos", ai::Json::array({step("Read the parser", "completed"),
                                                       step("Fix the loop", "in_progress"),
                                                       step("Run the tests", "pending")})}}}}));
  model.then(calls_reply({{"k1", "run_command", {{"command", "echo check"}}}}));
  model.then(calls_reply({{"p2",
                           "todo_write",
                           {{"todos", ai::Json::array({step("Read the parser", "completed"),
                                                       step("Fix the loop", "completed"),
                                                       step("Run the tests", "completed")})}}}}));
  model.then(text_reply("All finished."));
  model.then(calls_reply({{"k2", "run_command", {{"command", "echo again"}}}}));
  model.then(text_reply("Nothing more."));
  start_with(model.config());

  type_in("composer-input", "Fix the parser");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return chat() && chat()->pending_approval; }));
  ASSERT_TRUE(window->bounds_of("plan-header"));
  EXPECT_TRUE(shows("1/3"));
  EXPECT_TRUE(shows("Fix the loop"));
  EXPECT_FALSE(window->bounds_of("plan-list"));
  click("plan-header");
  EXPECT_TRUE(window->bounds_of("plan-list"));
  EXPECT_TRUE(shows("Run the tests"));
  click("approve-command");
  ASSERT_TRUE(until([&] { return idle() && shows("All finished."); }));
  app->advance_clock(gui::milliseconds(200));
  window->draw();
  window->draw();
  EXPECT_FALSE(window->bounds_of("plan-header"));

  type_in("composer-input", "Anything else?");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return chat()->pending_approval.has_value(); }));
  app->advance_clock(gui::milliseconds(200));
  window->draw();
  EXPECT_FALSE(window->bounds_of("plan-header"));
  EXPECT_FALSE(shows("All done"));
  click("skip-command");
  ASSERT_TRUE(until([&] { return idle() && shows("Nothing more."); }));
}

// The empty chat's hint "Ctrl+L focus" holds: with the panel shown and the keyboard in
// the editor, Ctrl+L brings the focus to the composer; pressed there it hides the panel
// and gives the focus back to the editor; pressed again it shows the panel focused.
TEST_F(AssistantView, CtrlLFocusesTheShownPanelAndHidesItOnlyFromThere) {
  start_with(model.config());
  editor::key_bindings(app->app());
  workspace::init(app->app());
  write("proj/main.cpp", "int main() {}\n");
  std::optional<workspace::Tab> tab = open(dir / "proj" / "main.cpp");
  ASSERT_TRUE(tab);
  window->draw();
  EXPECT_TRUE(shows("Ctrl+L focus"));
  const auto composer_focused = [&] {
    return panel().composer.read(app->app()).focus_handle().is_focused(window->window());
  };
  ASSERT_TRUE(tab->read(app->app()).focus_handle.is_focused(window->window()));

  window->simulate_keystrokes("secondary-l");
  app->run_until_parked();
  window->draw();
  EXPECT_TRUE(ws().assistant_open);
  EXPECT_TRUE(composer_focused());
  window->simulate_input("hello");
  window->draw();
  EXPECT_EQ(panel().composer.read(app->app()).text().str(), "hello");
  EXPECT_EQ(line_text(tab->read(app->app()), 0), "int main() {}");

  window->simulate_keystrokes("secondary-l");
  app->run_until_parked();
  EXPECT_FALSE(ws().assistant_open);
  EXPECT_TRUE(tab->read(app->app()).focus_handle.is_focused(window->window()));

  window->simulate_keystrokes("secondary-l");
  app->run_until_parked();
  EXPECT_TRUE(ws().assistant_open);
  EXPECT_TRUE(composer_focused());
}

// A project's .mcp.json starts nothing until the user trusts it in the window's question,
// which names its commands; its tools then go to the model, and the model's calls reach
// a scripted server and one from the npm registry. The answer is kept.
TEST_F(AssistantView, AProjectsMcpServersStartOnceTrustedAndTheModelCallsTheirTools) {
  using mcp_test::Fake;
  using mcp_test::fake_program;
  using mcp_test::Json;
  const fs::path npm_dir = test_support::npm_cache_dir("npm");
  const std::optional<std::string> npm_missing = test_support::npm_install_once(
      npm_dir, {"@modelcontextprotocol/server-everything@2026.8.31"}, {"mcp-server-everything"});
  const fs::path everything = test_support::npm_bin_dir(npm_dir) / "mcp-server-everything";
  Json tools = Json::array({Json{
      {"name", "echo"}, {"inputSchema", {{"type", "object"}}}, {"description", "Says it back"}}});
  Fake fake(
      dir.path(), "scripted",
      mcp_test::handshake_script(
          tools, {{"tools/call",
                   Json::array({mcp_test::reply(
                       {{"content",
                         Json::array({Json{{"type", "text"}, {"text", "scripted hi"}}})}})})}}));
  Json servers = Json::object();
  servers["scripted"] = fake.entry();
  std::vector<std::tuple<std::string, std::string, Json>> calls{
      {"m1", "mcp__scripted__echo", {{"text", "hi"}}}};
  if (!npm_missing) {
    servers["everything"] = Json{{"command", everything.string()}};
    calls.push_back({"m2", "mcp__everything__echo", {{"message", "hello npm"}}});
  } else {
    std::cerr << "MCP server from npm unavailable, only the scripted one runs: " << *npm_missing
              << "\n";
  }
  mcp_test::write_text(dir / "proj" / ".mcp.json", mcp_test::servers_file(servers));
  model.then(calls_reply(calls));
  model.then(text_reply("Both answered."));
  model.then(text_reply("Still here."));
  ai::AiConfig settings = model.config();
  settings.access = ai::ToolAccess::Full;
  start_with(settings);

  // The start-up waits on its worker for the answer, so the question is answered as it
  // is asked; what had happened by then is noted.
  std::optional<size_t> requests_before;
  bool started_before = true;
  platform().answer_at_once = [&](const gui::PromptRequest&) {
    requests_before = model.request_count();
    started_before = fs::exists(fake.log);
    return size_t{0};
  };
  type_in("composer-input", "Use the project's tools");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return idle() && shows("Both answered."); }));
  ASSERT_EQ(platform().answered.size(), 1u);
  EXPECT_EQ(requests_before, std::optional<size_t>(0));  // nothing went out before the answer
  EXPECT_FALSE(started_before);                          // and nothing started
  const gui::PromptRequest question = platform().answered[0];
  EXPECT_EQ(question.message, "Let \u201cproj\u201d start its MCP servers?");
  EXPECT_EQ(question.buttons, (std::vector<std::string>{"Trust", "Don't Trust"}));
  EXPECT_NE(question.detail->find(fake_program() + " " + fake.script.string()), std::string::npos);
  if (!npm_missing) EXPECT_NE(question.detail->find(everything.string()), std::string::npos);

  std::vector<Json> bodies = model.bodies();
  ASSERT_EQ(bodies.size(), 2u);
  std::vector<std::string> offered;
  for (const Json& t : bodies[0]["tools"]) offered.push_back(t["function"]["name"]);
  EXPECT_NE(std::find(offered.begin(), offered.end(), "mcp__scripted__echo"), offered.end());
  const std::vector<std::pair<std::string, std::string>> talk = agent_test::conversation(bodies[1]);
  std::string results;
  for (const auto& [role, text] : talk)
    if (role == "tool") results += text + "\n";
  EXPECT_NE(results.find("m1: scripted hi"), std::string::npos) << results;
  if (!npm_missing) EXPECT_NE(results.find("m2: Echo: hello npm"), std::string::npos) << results;
  std::vector<Json> received_calls;
  for (const Json& m : mcp_test::received(fake.log))
    if (m.value("method", "") == "tools/call") received_calls.push_back(m);
  ASSERT_EQ(received_calls.size(), 1u);
  EXPECT_EQ(received_calls[0]["params"]["name"], "echo");

  // Trusted once: the next message asks nothing, and the answer is kept on disk.
  type_in("composer-input", "And again");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return idle() && shows("Still here."); }));
  EXPECT_EQ(platform().answered.size(), 1u);
  EXPECT_TRUE(fs::exists(config() / "mcp-trust.json"));
}

// What the agent's command changed and what a Revert put back reach the explorer's
// marks and the Changes tab's counts as git reports them, with no click to read git
// again.
TEST_F(AssistantView, GitMarksFollowTheAgentsCommandAndARevertedMove) {
  env.set("GIT_CONFIG_NOSYSTEM", "1");
  env.set("GIT_CONFIG_GLOBAL", (dir / "home" / ".gitconfig").string());
  for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE"})
    env.set(name, std::nullopt);
  const fs::path repo = dir / "proj";
  write("proj/b.txt", "b\n");
  const auto git = [&](std::vector<std::string> args) {
    platform::SpawnOptions o;
    o.argv = {"git", "-C", repo.string(), "-c", "user.name=T", "-c", "user.email=t@example.com"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    auto out = platform::run(o);
    ASSERT_TRUE(out.ok() && out->status.success()) << args[0];
  };
  git({"init", "-q", "-b", "main"});
  git({"add", "-A"});
  git({"commit", "-q", "-m", "first"});
  model.then(calls_reply({{"k1", "run_command", {{"command", "echo more >> b.txt"}}}}));
  model.then(text_reply("Appended."));
  model.then(calls_reply({{"m1", "move_file", {{"from", "b.txt"}, {"to", "c.txt"}}}}));
  model.then(text_reply("Moved."));
  ai::AiConfig settings = model.config();
  settings.access = ai::ToolAccess::Full;
  start_with(settings);
  // The letter drawn on a file's explorer row after its name, "" for none.
  const auto mark = [&](const std::string& name) -> std::optional<std::string> {
    const auto row = window->bounds_of(platform::to_slash(repo / name));
    if (!row) return std::nullopt;
    std::string letter;
    for (const std::string& t : view_test::texts_inside(window->window(), *row))
      if (t != name) letter += t;
    return letter;
  };
  const auto counts = [&] {
    std::string out;
    for (const std::string& t :
         view_test::texts_inside(window->window(), *window->bounds_of("Changes")))
      if (t != "Changes") out += t;
    return out;
  };
  const auto drawn = [&](const std::function<bool()>& done) {
    return run_until([&] {
      window->draw();
      return done();
    });
  };
  ASSERT_TRUE(drawn([&] { return mark("b.txt") == ""; }));
  EXPECT_EQ(counts(), "");

  type_in("composer-input", "Append a line");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return idle() && shows("Appended."); }));
  EXPECT_TRUE(drawn([&] { return mark("b.txt") == "M" && counts() == "+1"; }))
      << "b.txt: " << mark("b.txt").value_or("no row") << ", Changes: " << counts();

  type_in("composer-input", "Move it");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return idle() && shows("Moved."); }));
  ASSERT_TRUE(drawn([&] { return mark("c.txt") == "U"; }));
  update_panel(
      [](workspace::assistant::AssistantPanel& p, auto& cx) { p.revert_file_change("m1", cx); });
  EXPECT_TRUE(fs::exists(repo / "b.txt"));
  EXPECT_TRUE(drawn([&] { return mark("b.txt") == "M" && !mark("c.txt") && counts() == "+1"; }))
      << "b.txt: " << mark("b.txt").value_or("no row") << ", Changes: " << counts();
}

}  // namespace

namespace {

// The panel is a cached view: a change of the AI settings reaches it through the root
// view's refresh of its child views, also while no project is open.
TEST_F(AssistantView, ChangedAiSettingsRedrawThePanelWithoutAProject) {
  write_projects("");
  start();
  ui::text_input::key_bindings(app->app());
  act([](auto& o, auto&, auto&) { o.assistant_open = true; });
  window->draw();
  // Once the panel's entrance has run, its frames are replays of its recording.
  app->advance_clock(gui::milliseconds(1000));
  window->draw();
  window->draw();
  ASSERT_FALSE(active(ws()));
  EXPECT_TRUE(shows("Connect a model"));
  app->app().set_global(model.config());
  app->run_until_parked();
  window->draw();
  EXPECT_FALSE(shows("Connect a model"));
}

// The composer names the active file and its selected lines, and the panel reads only
// those of the editor: a cursor moved without a selection leaves it replayed; selecting
// lines draws it anew, and so does changing them.
TEST_F(AssistantView, ACursorMoveWithoutASelectionDoesNotRedrawThePanel) {
  start_with(model.config());
  auto tab = open(write("proj/notes.cpp", "int a;\nint b;\nint c;\nint d;\n"));
  ASSERT_TRUE(tab);
  window->draw();
  app->advance_clock(gui::milliseconds(1000));
  window->draw();
  // The cursor and anchor as a key that moves them leaves them, and the editor notified.
  const auto move = [&](text::BufferPos cursor, text::BufferPos anchor) {
    tab->update(app->app(), [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
      e.cursor = cursor;
      e.anchor = anchor;
      cx.notify();
    });
    app->run_until_parked();
    window->draw();
  };
  const gui::EntityId panel = workspace::assistant::state(ws()).panel.id();
  const uint64_t renders = window->window().renders_of(panel);
  ASSERT_GT(renders, 0u);
  move({1, 1}, {1, 1});
  move({2, 3}, {2, 3});
  EXPECT_EQ(window->window().renders_of(panel), renders);

  move({3, 1}, {2, 3});
  EXPECT_TRUE(shows("L3\u20134"));
  const uint64_t selected = window->window().renders_of(panel);
  EXPECT_GT(selected, renders);
  move({4, 0}, {2, 3});
  EXPECT_TRUE(shows("L3\u20135"));
  EXPECT_GT(window->window().renders_of(panel), selected);
}

// Hundreds of stored chats: the history lays out the rows in view and a few more, draws
// every row in view after a wheel and a deletion, and a row that comes back into view
// does not enter again.
TEST_F(AssistantView, TheHistoryOfManyChatsLaysOutOnlyTheRowsInView) {
  start_with(model.config());
  const uint64_t count = 400;
  show_history(count);
  const gui::Bounds view = history_list();
  const size_t fit = static_cast<size_t>(view.size.height / 36) + 1;
  std::vector<uint64_t> drawn = drawn_rows(count);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.front(), count) << "the newest chat first";
  EXPECT_EQ(window->bounds_of(row_id(count))->top(), view.top() + 8);
  EXPECT_GE(drawn.size(), fit - 1);
  EXPECT_LE(drawn.size(), fit + 4);
  EXPECT_FALSE(window->window().animation_frame_requested());

  // Down the list; what came into view is drawn, the rows first seen enter.
  wheel_history(-36 * 150);
  drawn = drawn_rows(count);
  EXPECT_LE(drawn.size(), fit + 4);
  EXPECT_FALSE(window->bounds_of(row_id(count)));
  EXPECT_LT(drawn.front(), count - 100);
  app->advance_clock(gui::milliseconds(300));
  window->draw();

  // Back to the top: the rows seen before stand in place at once.
  wheel_history(36 * 1000);
  drawn = drawn_rows(count);
  EXPECT_EQ(drawn.front(), count);
  EXPECT_EQ(window->bounds_of(row_id(count))->top(), view.top() + 8);
  EXPECT_FALSE(window->window().animation_frame_requested()) << "no entrance played again";

  // A row in view deleted collapses; the rows under it close up and stay drawn.
  const uint64_t gone = count - 2;
  ASSERT_TRUE(window->click_element("delete-chat-" + std::to_string(gone)));
  app->run_until_parked();
  for (int frame = 0; frame < 12; ++frame) {
    app->advance_clock(gui::milliseconds(16));
    app->run_until_parked();
    window->draw();
  }
  app->advance_clock(gui::milliseconds(300));
  app->run_until_parked();
  window->draw();
  EXPECT_FALSE(window->bounds_of(row_id(gone)));
  drawn = drawn_rows(count);
  EXPECT_LE(drawn.size(), fit + 4);
  EXPECT_EQ(window->bounds_of(row_id(gone - 1))->top(),
            window->bounds_of(row_id(gone + 1))->bottom() + 2);
  EXPECT_EQ(panel().saved.size(), count - 1);

  // The empty state lists the three newest; the history shown again starts at its top,
  // its rows entering again.
  wheel_history(-36 * 50);
  update_panel([](auto& p, auto& cx) {
    p.view = workspace::assistant::PanelView::Chat;
    cx.notify();
  });
  window->draw();
  for (const char* title : {"Chat 400", "Chat 399", "Chat 397"}) EXPECT_TRUE(shows(title));
  EXPECT_FALSE(shows("Chat 396"));
  click("assistant-history");
  EXPECT_TRUE(window->window().animation_frame_requested());
  EXPECT_EQ(window->bounds_of(row_id(count))->top(), view.top() + 3);
  app->advance_clock(gui::milliseconds(300));
  window->draw();
  EXPECT_EQ(window->bounds_of(row_id(count))->top(), view.top() + 8);
}

}  // namespace

namespace {

// An image of one colour, as a pasted picture gives it to the composer.
workspace::assistant::ChatImage solid_image(std::string name, uint8_t r, uint8_t g, uint8_t b) {
  gui::ImageData data;
  data.width = data.height = 8;
  for (int i = 0; i < 64; ++i) data.rgba.insert(data.rgba.end(), {r, g, b, 255});
  return {std::move(name), std::make_shared<const gui::ImageData>(std::move(data)), {}};
}

uint32_t red_of(uint32_t argb) {
  return (argb >> 16) & 0xFF;
}

// Two images wait in the composer: each fades in with its slot, shows its "×" only under
// the pointer, and a click on the "×" removes that image alone, opens nothing and leaves
// the keyboard in the message box; a click on the picture itself opens it.
TEST_F(AssistantView, AnImageChipsRemoveButtonShowsOnHoverAndRemovesOnlyThatImage) {
  start_with(model.config());
  click("composer-input");
  window->simulate_input("ab");
  update_panel([](workspace::assistant::AssistantPanel& p, auto& cx) {
    std::vector<Result<workspace::assistant::ChatImage>> images;
    images.push_back(solid_image("green.png", 0, 255, 0));
    images.push_back(solid_image("blue.png", 0, 0, 255));
    p.add_attachments(std::move(images), cx);
  });
  ASSERT_EQ(panel().attachments.size(), 2u);
  const std::string a = std::to_string(panel().attachments[0].id);
  const std::string b = std::to_string(panel().attachments[1].id);
  const auto centre = [&](const std::string& id) { return window->center_of(id); };

  // A fifth of the way in, the picture still shows the ground through it.
  app->advance_clock(gui::milliseconds(34));
  window->draw();
  ASSERT_TRUE(window->bounds_of("composer-image-" + a));
  EXPECT_NE(window->pixel(centre("composer-image-" + a)), 0xFF00FF00u);
  app->advance_clock(gui::milliseconds(300));
  window->simulate_mouse_move({1, 1});
  window->draw();
  const gui::Bounds chip = *window->bounds_of("composer-image-" + a);
  EXPECT_FLOAT_EQ(chip.size.width, 54);
  EXPECT_EQ(window->pixel(chip.center()), 0xFF00FF00u);
  const gui::Bounds remove = *window->bounds_of("remove-image-" + a);
  EXPECT_FLOAT_EQ(remove.size.width, 17);
  EXPECT_FLOAT_EQ(remove.top() - chip.top(), 3);
  EXPECT_FLOAT_EQ(chip.right() - remove.right(), 3);
  // Away from the chips no "×" shows; over the green one only its own does.
  EXPECT_EQ(window->pixel(remove.center()), 0xFF00FF00u);
  EXPECT_EQ(window->pixel(centre("remove-image-" + b)), 0xFF0000FFu);
  window->simulate_mouse_move({chip.left() + 10, chip.bottom() - 10});
  window->draw();
  EXPECT_GT(red_of(window->pixel(remove.center())), 8u);
  EXPECT_EQ(window->pixel(centre("remove-image-" + b)), 0xFF0000FFu);

  ASSERT_TRUE(window->click_element("remove-image-" + a));
  app->run_until_parked();
  EXPECT_TRUE(panel().attachments[0].removed_at);
  EXPECT_FALSE(panel().attachments[1].removed_at);
  EXPECT_FALSE(ws().image_view) << "the × opens no picture";
  EXPECT_TRUE(panel().composer.read(app->app()).focus_handle().is_focused(window->window()));
  window->simulate_input("c");
  EXPECT_EQ(panel().composer.read(app->app()).text().str(), "abc");
  app->advance_clock(gui::milliseconds(200));
  window->draw();
  window->draw();
  EXPECT_FALSE(window->bounds_of("composer-image-" + a));
  ASSERT_EQ(panel().attachments.size(), 1u);

  click("composer-image-" + b);
  ASSERT_TRUE(ws().image_view);
  EXPECT_EQ(ws().image_view->name, "blue.png");
}

}  // namespace

namespace {

// The picture button's dialog offers image files first and every file beside them; once
// it is answered, chosen or cancelled, the next typed text lands in the composer.
TEST_F(AssistantView, ThePictureDialogOffersImagesAndGivesTheTypingBackToTheComposer) {
  start_with(model.config());
  write("proj/shot.png", "not really a png");
  auto& prompts = platform().path_prompts;
  for (const bool choose : {true, false}) {
    SCOPED_TRACE(choose ? "chosen" : "cancelled");
    update_panel([](workspace::assistant::AssistantPanel& p, auto& cx) {
      p.composer.update(cx.app(), [](ui::text_input::TextInput& t, auto& icx) { t.clear(icx); });
    });
    click("attach-image");
    ASSERT_EQ(prompts.size(), 1u);
    const gui::PathPromptOptions& asked = platform().path_prompt_options.back();
    ASSERT_EQ(asked.filters.size(), 2u);
    EXPECT_EQ(asked.filters[0].first, "Images");
    EXPECT_NE(std::find(asked.filters[0].second.begin(), asked.filters[0].second.end(), "*.png"),
              asked.filters[0].second.end());
    EXPECT_EQ(asked.filters[1].first, "All Files");
    if (choose) {
      prompts.front().send({dir / "proj" / "shot.png"});
    } else {
      prompts.front() = {};
    }
    prompts.pop_front();
    ASSERT_TRUE(until([&] { return true; }));
    window->simulate_input("hello");
    EXPECT_EQ(panel().composer.read(app->app()).text().str(), "hello");
  }
}

}  // namespace

namespace {

// While a command waits for Run, the calls after it wait their turn and say so: nothing
// reads as read, written or run before it was. Each card asks in the words of what it
// does, and its button is that verb.
TEST_F(AssistantView, CallsThatHaveNotRunSayTheyWaitAndEachCardAsksWithItsOwnVerb) {
  write("proj/a.txt", "alpha\n");
  model.then(calls_reply({{"k1", "run_command", {{"command", "echo first"}}},
                          {"k2", "read_file", {{"path", "a.txt"}}},
                          {"k3", "write_file", {{"path", "sub/.git/HEAD"}, {"content", "x\n"}}}}));
  model.then(text_reply("Done."));
  start_with(model.config());
  type_in("composer-input", "Go");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return chat() && chat()->pending_approval; }));
  const std::string chat_id = std::to_string(chat()->id);
  const auto row = [&](const std::string& call) {
    const auto b = window->bounds_of("row-" + chat_id + "-" + call);
    return b ? view_test::texts_inside(window->window(), *b) : std::vector<std::string>{};
  };
  const auto has = [](const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  EXPECT_TRUE(shows("Run echo first"));
  EXPECT_FALSE(shows("Running echo first"));
  EXPECT_TRUE(shows("3 waiting")) << painted_text();
  EXPECT_FALSE(shows("Ran 1 command"));
  EXPECT_TRUE(has(row("k2"), "Waiting")) << testing::PrintToString(row("k2"));
  EXPECT_TRUE(has(row("k3"), "Write")) << testing::PrintToString(row("k3"));
  EXPECT_FALSE(has(row("k3"), "Wrote"));
  EXPECT_TRUE(has(row("k3"), "Waiting"));
  const auto button = [&] {
    const auto b = window->bounds_of("approve-command");
    return b ? view_test::texts_inside(window->window(), *b) : std::vector<std::string>{};
  };
  EXPECT_EQ(button(), std::vector<std::string>{"Run"});

  // Run: the command and the read run; the write into the git folder asks in its turn.
  click("approve-command");
  ASSERT_TRUE(
      until([&] { return chat()->pending_approval && chat()->pending_approval->call_id == "k3"; }));
  EXPECT_TRUE(shows("Write sub/.git/HEAD"));
  EXPECT_FALSE(shows("Wrote sub/.git/HEAD"));
  EXPECT_EQ(button(), std::vector<std::string>{"Write"});
  EXPECT_TRUE(shows("Ran 1 command · Read 1 file · 1 waiting")) << painted_text();
  EXPECT_TRUE(has(row("k2"), "Read"));
  EXPECT_FALSE(has(row("k2"), "Waiting"));

  // Skipped, the write never ran: its row asks as its card did, and the group counts it
  // apart from the calls that ran.
  click("skip-command");
  ASSERT_TRUE(until([&] { return idle(); }));
  EXPECT_TRUE(shows("Ran 1 command · Read 1 file · 1 skipped")) << painted_text();
  click("group-" + chat_id + "-1-0");
  EXPECT_TRUE(has(row("k3"), "Write")) << testing::PrintToString(row("k3"));
  EXPECT_TRUE(has(row("k3"), "Skipped"));
  EXPECT_FALSE(has(row("k3"), "Writing"));
  EXPECT_FALSE(has(row("k3"), "Wrote"));
  EXPECT_TRUE(has(row("k1"), "Ran"));
}

}  // namespace

namespace {

// Forty blank lines cannot push the line that matters out of the card: the run reads as
// one marker, and the whole command is in view without scrolling.
TEST_F(AssistantView, ARunOfBlankLinesInACommandReadsAsOneMarker) {
  const std::string command = "echo hi" + std::string(41, '\n') + "rm -rf ~/work";
  model.then(calls_reply({{"k1", "run_command", {{"command", command}}}}));
  model.then(text_reply("Done."));
  start_with(model.config());
  type_in("composer-input", "Go");
  window->simulate_keystrokes("enter");
  ASSERT_TRUE(until([&] { return chat() && chat()->pending_approval; }));
  window->draw();
  const gui::Bounds box = window->bounds_of("approval-text-k1").value();
  bool seen = false;
  for (const auto& t : test_support::placed_texts(window->window())) {
    for (size_t row = 0; row < t.rows.size(); ++row) {
      if (t.rows[row].find("rm -rf ~/work") == std::string::npos) continue;
      seen = true;
      const float line = t.full.size.height / static_cast<float>(t.rows.size());
      EXPECT_LE(t.full.top() + line * static_cast<float>(row + 1), box.bottom() + 0.5f);
      EXPECT_LE(t.full.top() + line * static_cast<float>(row + 1), t.visible.bottom() + 0.5f);
    }
  }
  EXPECT_TRUE(seen) << painted_text();
  EXPECT_TRUE(shows("<40 blank lines>")) << painted_text();
  EXPECT_FALSE(shows("scroll the box"));
  click("skip-command");
  ASSERT_TRUE(until([&] { return idle(); }));
}

// What the chat store tells (a fork into a new chat, a save that failed) is read whole
// under the composer, however long; a fork renames this window's chat.
TEST_F(AssistantView, TheStoresNoticeIsShownWholeAndAForkGoesByItsOwnTitle) {
  start_with(model.config());
  using workspace::assistant::AssistantPanel;
  const std::string title = "Fork: A chat about the parser and its error messages";
  update_panel([&](AssistantPanel& p, AssistantPanel::Cx& cx) {
    p.active_chat = p.next_chat_id;
    p.chats.push_back(
        workspace::assistant::Chat::create(p.next_chat_id++, dir / "proj", p.now_seconds()));
    p.take_store_notice({ai::store::StoreNotice::Kind::Forked, *p.active_chat, 40,
                         "This chat changed in another window: this window's version goes on "
                         "as \u201c" +
                             title + "\u201d, and the other one keeps its own.",
                         title},
                        cx);
  });
  app->advance_clock(gui::milliseconds(1000));
  window->draw();
  EXPECT_EQ(chat()->title, title);
  const std::string sentence = *panel().store_notice;
  bool whole = false;
  for (const test_support::PlacedText& text : test_support::placed_texts(window->window())) {
    if (text.text != sentence) continue;
    EXPECT_EQ(text.visible, text.full) << "cut at its box's edge";
    EXPECT_GT(text.rows.size(), 1u) << "on one line it would not fit the panel";
    std::string rows;
    for (const std::string& row : text.rows) rows += row;
    whole = rows == sentence;
  }
  EXPECT_TRUE(whole) << painted_text();
}

}  // namespace
