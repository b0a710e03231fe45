#include "workspace/agent_host/link.h"

#include <gtest/gtest.h>

#include "ai/agent/run.h"
#include "ai/agent/run_harness.h"
#include "ai/agent/tool_call.h"
#include "editor/editor.h"
#include "editor/editor_context.h"
#include "support/secret_files.h"
#include "terminal/terminal.h"
#include "workspace/agent_host/diagnostics.h"
#include "workspace/assistant/browser_context.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/root.h"
#include "workspace/assistant/send_harness.h"
#include "workspace/assistant/state.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/workspace_harness.h"

using workspace_test::WorkspaceTest;
namespace fs = std::filesystem;

namespace {

class AgentHost : public WorkspaceTest {
 protected:
  void SetUp() override {
    project = dir / "proj";
    write("proj/a.txt", "one\ntwo\n");
    start(project);
    link = workspace::agent_host::workspace_link(app->app(), root.downgrade());
  }
  // Runs one tool call through the same path the agent takes.
  std::string call(const std::string& name, const ai::Json& args) {
    ai::agent::ToolContext c{&app->app(), 1, panel, link, project};
    std::string result;
    auto task = app->app().spawn([&](gui::App&) -> gui::Task<> {
      result = co_await ai::agent::run_tool_call(c, {"id1", name, ai::to_compact(args)});
    });
    app->run_until_parked();
    return result;
  }
  fs::path project;
  std::shared_ptr<agent_test::FakePanel> panel =
      std::make_shared<agent_test::FakePanel>(ai::AiConfig::defaults());
  std::shared_ptr<ai::agent::WorkspaceLink> link;
};

TEST_F(AgentHost, AnEditGoesThroughTheOpenEditorAsOneUndoStep) {
  std::optional<workspace::Tab> tab = open(project / "a.txt");
  ASSERT_TRUE(tab);
  type_into(*tab, "zero\n");  // unsaved
  EXPECT_EQ(call("read_file", {{"path", "a.txt"}}), "    1\tzero\n    2\tone\n    3\ttwo\n");
  EXPECT_EQ(
      call("edit_file", {{"path", "a.txt"}, {"old_string", "zero\none"}, {"new_string", "1"}}),
      "Edited a.txt (+1 \u22122). The file is saved.");
  EXPECT_EQ(read(project / "a.txt"), "1\ntwo\n");
  EXPECT_FALSE(is_modified(tab->read(app->app())));
  tab->update(app->app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) { undo(e, cx); });
  EXPECT_EQ(tab->read(app->app()).buffer.text(), "zero\none\ntwo\n");
}

TEST_F(AgentHost, WritesCreateFoldersAndReportCreatedThenEdited) {
  EXPECT_EQ(call("write_file", {{"path", "new/dir/b.txt"}, {"content", "x\ny\n"}}),
            "Created new/dir/b.txt (+2 lines).");
  EXPECT_EQ(read(project / "new/dir/b.txt"), "x\ny\n");
  EXPECT_EQ(call("write_file", {{"path", "new/dir/b.txt"}, {"content", "x\n"}}),
            "Edited new/dir/b.txt (+0 \u22121). The file is saved.");
  EXPECT_EQ(call("edit_file", {{"path", "gone.txt"}, {"old_string", "a"}, {"new_string", "b"}}),
            "Error: The file doesn't exist or isn't readable text. Use write_file to create it.");
  // A file that can't be read as text is never overwritten blind.
  write("proj/bin.dat", std::string("\0\1\2", 3));
  EXPECT_TRUE(call("write_file", {{"path", "bin.dat"}, {"content", "t"}}).starts_with("Error: "));
  EXPECT_EQ(read(project / "bin.dat"), std::string("\0\1\2", 3));
}

TEST_F(AgentHost, MovesBringOpenTabsAlongAndRefuseWhatTheyMust) {
  write("proj/src/m.txt", "m\n");
  std::optional<workspace::Tab> tab = open(project / "src/m.txt");
  ASSERT_TRUE(tab);
  EXPECT_EQ(call("move_file", {{"from", "src"}, {"to", "lib"}}), "Moved src to lib.");
  EXPECT_EQ(tab->read(app->app()).path, project / "lib/m.txt");
  struct Case {
    std::string from, to, result;
  };
  std::vector<Case> cases = {
      {".", "x", "Error: The project folder itself can't be moved."},
      {"nothing", "x", "Error: There's nothing at that path."},
      {"lib", "lib/inner", "Error: A folder can't be moved inside itself."},
      {"lib", "lib", "Error: Something is already at the destination; move or delete it first."},
      {"lib", "a.txt", "Error: Something is already at the destination; move or delete it first."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call("move_file", {{"from", c.from}, {"to", c.to}}), c.result) << c.from;
  }
}

TEST_F(AgentHost, DeletingAFolderIsRefusedAndAFileGoesToTheTrash) {
  write("proj/d/x.txt", "x\n");
  EXPECT_EQ(call("delete_file", {{"path", "d"}}),
            "Error: d is a folder. delete_file removes files; move the folder with move_file, or "
            "ask the user.");
  EXPECT_EQ(call("delete_file", {{"path", "d/x.txt"}}), "Moved d/x.txt to the Trash.");
  EXPECT_EQ(panel->chat.file_changes.at("id1").old_text, "x\n");
  EXPECT_EQ(call("delete_file", {{"path", "d/x.txt"}}), "Error: There's no file at d/x.txt.");
}

TEST_F(AgentHost, TheEditorsPlaceAndContextForAMessage) {
  std::optional<workspace::Tab> tab = open(project / "a.txt");
  ASSERT_TRUE(tab);
  tab->update(app->app(), [](editor::Editor& e, gui::Context<editor::Editor>&) {
    e.anchor = {1, 2};  // selected backwards
    e.cursor = {0, 1};
  });
  const editor::Editor& e = tab->read(app->app());
  using editor::EditorPlace;
  EXPECT_EQ(editor::editor_display_path(e, project), (EditorPlace{"a.txt", true, {0, 1}, {1, 2}}));
  EXPECT_EQ(editor::editor_display_path(e, dir / "elsewhere").path, (project / "a.txt").string());
  tab->update(app->app(), [](editor::Editor& e, gui::Context<editor::Editor>&) {
    e.anchor = e.cursor;
    e.diagnostics = {{.message = "bad", .start = {1, 0}, .severity = editor::kSeverityWarning},
                     {.message = "hint", .start = {1, 0}, .severity = editor::kSeverityHint}};
  });
  ai::prompts::EditorContext c = editor::editor_context(e, project);
  EXPECT_FALSE(c.selection);
  EXPECT_EQ(c.text, "one\ntwo\n");
  ASSERT_EQ(c.problems.size(), 1u);
  EXPECT_EQ(c.problems[0].severity, "warning");
  EXPECT_EQ(c.problems[0].line, 2u);
}

TEST(BrowserContext, ThePageIsTheAddressWithATitleThatSaysMore) {
  auto page = [](std::string url, std::string title) {
    std::string block = workspace::assistant::browser_context(url, title);
    std::string head = "<context>\nSent from orvane's built-in browser, which is showing ";
    EXPECT_TRUE(block.starts_with(head));
    return block.substr(head.size(), block.find(". The request") - head.size());
  };
  EXPECT_EQ(page("http://localhost:3000/", "  Docs "), "http://localhost:3000/ (\"Docs\")");
  EXPECT_EQ(page("http://a/", "http://a/"), "http://a/");
  EXPECT_EQ(page("http://a/", "   "), "http://a/");
}

// A whole run against the scripted model: it edits the open file through its editor and
// runs a command, asking first in ask mode and not at all in full mode.
TEST_F(AgentHost, ARunEditsAnOpenFileAndRunsACommandInEitherAccessMode) {
  for (ai::ToolAccess access : {ai::ToolAccess::Ask, ai::ToolAccess::Full}) {
    write("proj/a.txt", "one\ntwo\n");
    std::optional<workspace::Tab> tab = open(project / "a.txt");
    ASSERT_TRUE(tab);
    tab->update(app->app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
      reload_from_disk(e, cx);
    });
    agent_test::ScriptedModel model;
    model.then(agent_test::calls_reply(
        {{"e1", "edit_file", {{"path", "a.txt"}, {"old_string", "two"}, {"new_string", "2"}}}}));
    model.then(agent_test::calls_reply({{"k1", "run_command", {{"command", "cat a.txt"}}}}));
    model.then(agent_test::text_reply("Changed it."));
    auto run_panel = std::make_shared<agent_test::FakePanel>(model.config());
    run_panel->settings.access = access;
    run_panel->chat.history.push_back(ai::client::Message::user("Make two a digit"));
    gui::Task<> run =
        ai::agent::run_agent(app->app(), {1, run_panel, link, project, model.config()});
    run.start();
    if (access == ai::ToolAccess::Ask) {
      ASSERT_TRUE(
          agent_test::drive(app->app(), [&] { return run_panel->chat.approval.has_value(); }));
      EXPECT_TRUE(run_panel->answer("k1", true));
    }
    ASSERT_TRUE(agent_test::drive(app->app(), [&] { return !run_panel->chat.running; }));
    EXPECT_TRUE(run_panel->chat.finished);
    EXPECT_EQ(read(project / "a.txt"), "one\n2\n");
    EXPECT_EQ(tab->read(app->app()).buffer.text(), "one\n2\n");
    auto convo = agent_test::conversation(model.bodies().back());
    ASSERT_EQ(convo.size(), 5u);
    EXPECT_EQ(convo[2].second, "e1: Edited a.txt (+1 \u22121). The file is saved.");
    EXPECT_EQ(convo[4].second, "k1: exit code: 0\n--- stdout ---\none\n2\n");
  }
}

lsp::Diagnostic diag(lsp::DiagnosticSeverity s, uint32_t line, std::string message,
                     std::optional<std::string> source = {}, std::optional<std::string> code = {}) {
  lsp::Diagnostic d;
  d.severity = s;
  d.range.start.line = line;
  d.message = std::move(message);
  d.source = std::move(source);
  d.code = std::move(code);
  return d;
}

TEST(AgentDiagnostics, SortedTaggedIndentedAndEachProblemOnce) {
  using S = lsp::DiagnosticSeverity;
  using workspace::agent_host::diagnostics_text;
  fs::path root = "/p";
  lsp::Diagnostic with_note = diag(S::Error, 4, "bad\nthing  ", "rustc", "E1");
  with_note.related = {{"see here", fs::path("/p/b.rs"), 2}, {"and here", std::nullopt, 0}};
  std::vector<workspace::agent_host::DocumentDiagnostic> collected = {
      {"/p/a.rs", diag(S::Warning, 1, "unused")},
      {"/p/z.rs", with_note},
      {"/p/a.rs", diag(S::Hint, 0, "hint")},
      {"/p/a.rs", diag(S::Information, 0, "fyi", "clippy")},
      {"/p/a.rs", diag(S::Warning, 3, "later")},
      // The same warning from a second server, next to its twin once sorted: listed once.
      {"/p/a.rs", diag(S::Warning, 1, "unused")},
      // The same place and message from another source or at another severity: problems
      // of their own.
      {"/p/a.rs", diag(S::Warning, 1, "unused", "other")},
      {"/p/a.rs", diag(S::Error, 1, "unused")},
  };
  EXPECT_EQ(diagnostics_text(root, std::nullopt, collected),
            "a.rs:2:1: error: unused\n"
            "z.rs:5:1: error [rustc E1]: bad\n    thing\n    note (b.rs:3): see here\n    note "
            "(line 1): and here\n"
            "a.rs:2:1: warning: unused\n"
            "a.rs:2:1: warning [other]: unused\n"
            "a.rs:4:1: warning: later\n"
            "a.rs:1:1: info [clippy]: fyi");
  EXPECT_EQ(diagnostics_text(root, std::nullopt, {{"/p/a.rs", diag(S::Hint, 0, "h")}}),
            "No problems reported.");
  EXPECT_TRUE(diagnostics_text(root, fs::path("/p/a.rs"), {})
                  .starts_with("No problems reported for that file."));
  std::vector<workspace::agent_host::DocumentDiagnostic> many;
  for (uint32_t i = 0; i < 151; ++i) many.push_back({"/p/a.rs", diag(S::Error, i, "e")});
  std::string text = diagnostics_text(root, std::nullopt, many);
  EXPECT_TRUE(text.ends_with("\n\u2026and 1 more. Ask about one file at a time to see them."));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 150);
}

// A message sent from the window's own panel: the model reads the active editor's
// context (selection, unsaved text, open files) in front of the typed text, and the
// file's contents only while the file is new to the chat.
TEST_F(AgentHost, APanelMessageCarriesTheActiveEditorsContextToTheModel) {
  agent_test::ScriptedModel model;
  ai::AiConfig config = model.config();
  config.local_model = "scripted";
  app->app().set_global(config);
  model.then(agent_test::text_reply("Seen."));
  write("proj/b.txt", "bee\n");
  ASSERT_TRUE(open(project / "b.txt"));
  act([](auto& o, auto& w, auto& cx) {
    workspace::new_file(o, w, cx);
  });  // untitled: no file to list
  std::optional<workspace::Tab> tab = open(project / "a.txt");
  ASSERT_TRUE(tab);
  type_into(*tab, "zero\n");  // unsaved
  tab->update(app->app(), [](editor::Editor& e, gui::Context<editor::Editor>&) {
    e.anchor = {2, 3};  // "one\ntwo", selected backwards
    e.cursor = {1, 0};
  });
  auto& panel = workspace::assistant::state(ws()).panel;
  auto send = [&](const std::string& text) {
    return workspace_test::send_from_panel(app->app(), panel, text);
  };
  send("What is this?");
  workspace::assistant::Chat* chat = send("And now?");
  ASSERT_TRUE(chat);

  std::vector<ai::Json> bodies = model.bodies();
  ASSERT_EQ(bodies.size(), 2u);
  const std::string first = agent_test::conversation(bodies[0]).back().second;
  EXPECT_TRUE(first.starts_with("<context>\nActive file: a.txt (")) << first;
  EXPECT_NE(first.find("cursor on line 2\n"), std::string::npos) << first;
  EXPECT_NE(first.find("Selected text (lines 2–3):\n```"), std::string::npos) << first;
  EXPECT_NE(first.find("one\ntwo\n```\n"), std::string::npos) << first;
  EXPECT_NE(first.find("Current contents of a.txt (the editor may hold unsaved changes):"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("zero\none\ntwo"), std::string::npos) << first;
  EXPECT_NE(first.find("Open files: b.txt, a.txt\n"), std::string::npos) << first;
  EXPECT_TRUE(first.ends_with("</context>\n\nWhat is this?")) << first;
  const std::string second = agent_test::conversation(bodies[1]).back().second;
  EXPECT_TRUE(second.starts_with("<context>\nActive file: a.txt (")) << second;
  EXPECT_EQ(second.find("Current contents"), std::string::npos) << second;
  EXPECT_TRUE(second.ends_with("</context>\n\nAnd now?")) << second;
  // The chat shows what was typed, with the file and its lines as chips.
  const auto& user = std::get<workspace::assistant::ChatEntry::User>(chat->entries[2].kind);
  EXPECT_EQ(user.text, "And now?");
  EXPECT_EQ(user.chips, (std::vector<std::string>{"a.txt", "lines 2–3"}));
}

// An open file that may hold secrets stays out of the automatic context: no chip, and
// the model reads the typed text alone, until the user attaches it with the paperclip.
TEST_F(AgentHost, AnOpenSecretFileGoesToTheModelOnlyWhenAttachedOnPurpose) {
  agent_test::ScriptedModel model;
  app->app().set_global(model.config());
  model.then(agent_test::text_reply("Seen."));
  write("proj/.env", "TOKEN=hunter2\n");
  ASSERT_TRUE(open(project / ".env"));
  act([](auto& o, auto&, auto& cx) { workspace::assistant::toggle_assistant(o, cx); });
  auto& panel = workspace::assistant::state(ws()).panel;
  auto send = [&](const std::string& text) {
    workspace_test::send_from_panel(app->app(), panel, text);
    return agent_test::conversation(model.bodies().back()).back().second;
  };
  auto settle = [&] {
    app->run_until_parked();
    app->advance_clock(gui::milliseconds(400));
    window->draw();
  };
  settle();
  ASSERT_TRUE(window->bounds_of("composer-input"));
  EXPECT_FALSE(window->bounds_of("context-chip"));
  EXPECT_EQ(send("What is set?"), "What is set?");

  ASSERT_TRUE(window->click_element("attach-context"));
  settle();
  EXPECT_TRUE(window->bounds_of("context-chip"));
  const std::string attached = send("And now?");
  EXPECT_TRUE(attached.starts_with("<context>\nActive file: .env (")) << attached;
  EXPECT_NE(attached.find("TOKEN=hunter2"), std::string::npos) << attached;

  // Another file of the kind is a new choice; an ordinary file goes as before.
  write("proj/id_ed25519", "PRIVATE KEY\n");
  ASSERT_TRUE(open(project / "id_ed25519"));
  EXPECT_EQ(send("Key?"), "Key?");
  // A key is known by its first line whatever its name; the paperclip shows it detached.
  write("proj/deploy_handle", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbg==\n");
  ASSERT_TRUE(open(project / "deploy_handle"));
  settle();
  EXPECT_FALSE(window->bounds_of("context-chip"));
  EXPECT_EQ(send("Handle?"), "Handle?");
  ASSERT_TRUE(open(project / "a.txt"));
  EXPECT_TRUE(send("Plain?").starts_with("<context>\nActive file: a.txt (")) << "a.txt";
}

// Keys, tokens and credential stores that no name of the old table told stay out of the
// automatic context too: open, each shows no chip and the model reads the typed text
// alone.
TEST_F(AgentHost, AnOpenFileHoldingAKeyOrATokenStaysOutOfTheAutomaticContext) {
  agent_test::ScriptedModel model;
  app->app().set_global(model.config());
  model.then(agent_test::text_reply("Seen."));
  act([](auto& o, auto&, auto& cx) { workspace::assistant::toggle_assistant(o, cx); });
  for (const test_support::SecretFile& f : test_support::secret_files()) {
    SCOPED_TRACE(f.path);
    write("proj/" + f.path, f.content);
    ASSERT_TRUE(open(project / f.path));
    app->run_until_parked();
    app->advance_clock(gui::milliseconds(400));
    window->draw();
    EXPECT_FALSE(window->bounds_of("context-chip"));
    workspace_test::send_from_panel(app->app(), workspace::assistant::state(ws()).panel,
                                    "What is it?");
    EXPECT_EQ(agent_test::conversation(model.bodies().back()).back().second, "What is it?");
  }
  for (const ai::Json& body : model.bodies())
    EXPECT_EQ(body.dump().find(test_support::kSecretMark), std::string::npos);
}

// Projects inside the agent's project move with a folder the agent moves: their roots,
// names unless custom, terminals' folders and the saved project list.
TEST_F(AgentHost, AnAgentsMoveCarriesProjectRootsTerminalsAndTheProjectList) {
  write("proj/group/inner/x/f.txt", "f\n");
  write("proj/group/named/g.txt", "g\n");
  const fs::path group = project / "group";
  write_projects("* " + project.string() + "\n" + (group / "inner").string() + "\n" +
                 (group / "named").string() + "\tname=Mine\n");
  start();
  link = workspace::agent_host::workspace_link(app->app(), root.downgrade());
  ASSERT_EQ(ws().projects.size(), 3u);
  auto shell = app->app().create<terminal::Terminal>(
      [&](auto&) { return terminal::Terminal(group / "inner" / "x"); });
  auto elsewhere =
      app->app().create<terminal::Terminal>([&](auto&) { return terminal::Terminal(dir.path()); });
  act([&](auto& o, auto&, auto&) {
    o.projects[1].terminals.push_back(shell);
    o.projects[1].terminals.push_back(elsewhere);
  });

  EXPECT_EQ(call("move_file", {{"from", "group"}, {"to", "moved"}}), "Moved group to moved.");
  const fs::path moved = project / "moved";
  EXPECT_EQ(ws().projects[0].root, project);
  EXPECT_EQ(ws().projects[1].root, moved / "inner");
  EXPECT_EQ(ws().projects[1].name, "inner");
  EXPECT_EQ(ws().projects[2].root, moved / "named");
  EXPECT_EQ(ws().projects[2].name, "Mine");
  EXPECT_EQ(shell.read(app->app()).cwd(), moved / "inner" / "x");
  EXPECT_EQ(elsewhere.read(app->app()).cwd(), dir.path());
  EXPECT_EQ(read(config() / "projects.txt"), "* " + project.string() + "\n" +
                                                 (moved / "inner").string() + "\n" +
                                                 (moved / "named").string() + "\tname=Mine\n");
}

}  // namespace
