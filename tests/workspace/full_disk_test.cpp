// The state folder on a full disk: what the window shows stays shown, each state file
// that could not be written is said once in a sentence, and the window writes it once
// there is room again, without a restart; quitting with one still unwritten asks first,
// naming each.
#include <algorithm>
#include <functional>
#include <thread>

#include "ai/mcp/trust.h"
#include "editor/facts.h"
#include "git/repository_config.h"
#include "lsp/project_code.h"
#include "lsp/server_table.h"
#include "platform/fs.h"
#include "settings/settings.h"
#include "settings/update.h"
#include "workspace/dock/root.h"
#include "workspace/facts.h"
#include "workspace/orvane_projects.h"
#include "workspace/project.h"
#include "workspace/saved_panel/root.h"
#include "workspace/saved_panel/store.h"
#include "workspace/session.h"
#include "workspace/states.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;

class FullDisk : public WorkspaceTest {
 protected:
  ~FullDisk() override { platform::simulate_full_disk(std::nullopt); }
  // Runs `ask` on a thread of its own, as the trust questions are, answering each question
  // it puts in the window with Trust; what it gave.
  bool trusted_on_a_thread(const std::function<bool()>& ask) {
    bool yes = false;
    std::thread asking([&] { yes = ask(); });
    while (platform().prompts.empty()) {
      app->app().foreground().wait_for_work(std::chrono::steady_clock::now() +
                                            std::chrono::milliseconds(20));
      app->run_until_parked();
    }
    EXPECT_EQ(answer(0).buttons, (std::vector<std::string>{"Trust", "Don't Trust"}));
    asking.join();
    app->run_until_parked();
    return yes;
  }
  std::vector<std::string> said() {
    std::vector<std::string> out;
    for (auto& prompt : platform().prompts) {
      EXPECT_EQ(prompt.request.level, gui::PromptLevel::Critical);
      out.push_back(prompt.request.message);
    }
    while (!platform().prompts.empty()) answer(0);
    return out;
  }
};

TEST_F(FullDisk, SavedGroupsAndTheSessionAreSaidOnceAndWrittenWhenThereIsRoom) {
  write("project/a.txt", "a");
  start(dir / "project");
  ASSERT_TRUE(open(dir / "project" / "a.txt"));
  app->advance_clock(std::chrono::seconds(3));  // the session as it starts
  said();

  platform::simulate_full_disk(config());
  act([](workspace::Orvane& o, gui::Window&, Cx& cx) {
    workspace::saved_panel::save_selection_to_group(o, cx);
  });
  EXPECT_EQ(said(),
            std::vector<std::string>{"Couldn't save the saved groups: No space left on device"});
  ASSERT_EQ(active(ws())->groups.size(), 1u) << "the sidebar keeps what it shows";
  EXPECT_TRUE(workspace::saved_panel::load_groups(dir / "project").empty());

  // The session changes (a second tab) and cannot be written either: said once, however
  // many passes of the loop fail.
  write("project/b.txt", "b");
  ASSERT_TRUE(open(dir / "project" / "b.txt"));
  app->advance_clock(std::chrono::seconds(3));
  EXPECT_EQ(said(), std::vector<std::string>{"Couldn't save the session: No space left on device"});
  app->advance_clock(std::chrono::seconds(6));
  EXPECT_TRUE(said().empty());

  // Room again: the next pass writes both, with nothing to say.
  platform::simulate_full_disk(std::nullopt);
  app->advance_clock(std::chrono::seconds(3));
  EXPECT_TRUE(said().empty());
  const std::vector<workspace::saved_panel::Group> stored =
      workspace::saved_panel::load_groups(dir / "project");
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_EQ(stored[0].items.size(), 1u);
  const workspace::Session session = workspace::Session::load();
  const workspace::ProjectSession* record = session.project(dir / "project");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->files.size(), 2u);
}

// The project list and the panel layout, changed while the disk is full: each is said
// once, by the next pass of the session loop, and written by a pass once there is room.
TEST_F(FullDisk, TheProjectListAndTheLayoutAreSaidOnceAndWrittenWhenThereIsRoom) {
  write("project/a.txt", "a");
  write("second/b.txt", "b");
  start(dir / "project");
  app->advance_clock(std::chrono::seconds(3));
  said();
  fs::remove(config() / "sidebar-layout.txt");

  platform::simulate_full_disk(config());
  act([&](workspace::Orvane& o, gui::Window& w, Cx& cx) {
    add_project(o, dir / "second", w, cx);
    workspace::dock::reset_panel_size(o, workspace::PanelKind::Assistant, cx);
  });
  app->advance_clock(std::chrono::seconds(3));
  std::vector<std::string> sentences = said();
  std::sort(sentences.begin(), sentences.end());
  EXPECT_EQ(sentences, (std::vector<std::string>{
                           "Couldn't save the panel layout: No space left on device",
                           "Couldn't save the project list: No space left on device",
                           "Couldn't save the session: No space left on device",
                       }));
  app->advance_clock(std::chrono::seconds(6));
  EXPECT_TRUE(said().empty());
  EXPECT_EQ(read(config() / "projects.txt").find("second"), std::string::npos);

  platform::simulate_full_disk(std::nullopt);
  app->advance_clock(std::chrono::seconds(3));
  EXPECT_TRUE(said().empty());
  EXPECT_NE(read(config() / "projects.txt").find("second"), std::string::npos);
  EXPECT_TRUE(fs::exists(config() / "sidebar-layout.txt"));
}

// Saved groups, a setting and an MCP trust answer kept from a full disk: Ctrl+Q asks
// before they are lost, naming each, and "Cancel" keeps the window (and the editors'
// question for later); once there is room the next pass writes them all and the window
// closes without a question. "Quit anyway" closes at once.
TEST_F(FullDisk, QuittingWithStateNotWrittenAsksFirstNamingIt) {
  write("project/a.txt", "a");
  start(dir / "project");
  ASSERT_TRUE(open(dir / "project" / "a.txt"));
  app->advance_clock(std::chrono::seconds(3));
  said();

  platform::simulate_full_disk(config());
  act([](workspace::Orvane& o, gui::Window&, Cx& cx) {
    workspace::saved_panel::save_selection_to_group(o, cx);
  });
  act([](workspace::Orvane&, gui::Window& w, Cx&) {
    settings::WindowTarget target(w);
    settings::toggle_minimap(target, true);
  });
  std::vector<std::string> sentences = said();
  // The trust question is asked for the MCP start-up on a thread of its own.
  const fs::path mcp = write("project/.mcp.json", "{}");
  std::shared_ptr<ai::mcp::TrustBook> book = ai::mcp::installed_trust_book();
  ASSERT_TRUE(book);
  bool trusted = false;
  std::thread asking([&] { trusted = book->trusted(mcp, "{}", {}); });
  while (platform().prompts.empty()) {
    app->app().foreground().wait_for_work(std::chrono::steady_clock::now() +
                                          std::chrono::milliseconds(20));
    app->run_until_parked();
  }
  EXPECT_EQ(answer(0).buttons, (std::vector<std::string>{"Trust", "Don't Trust"}));
  asking.join();
  ASSERT_TRUE(trusted);
  app->run_until_parked();
  for (const std::string& sentence : said()) sentences.push_back(sentence);
  std::sort(sentences.begin(), sentences.end());
  const std::vector<std::string> unwritten = {
      "Couldn't save settings: No space left on device",
      "Couldn't save the saved groups: No space left on device",
      "Couldn't save the trusted MCP files: No space left on device",
  };
  EXPECT_EQ(sentences, unwritten);

  window->window().request_close();
  ASSERT_EQ(platform().prompts.size(), 1u);
  const gui::PromptRequest asked = answer(1);  // Cancel
  EXPECT_EQ(asked.message, "Quit without what couldn\u2019t be saved?");
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Quit anyway", "Cancel"}));
  EXPECT_EQ(asked.default_button, 1u);
  for (const std::string& sentence : unwritten)
    EXPECT_NE(asked.detail->find(sentence + "\n"), std::string::npos) << *asked.detail;
  EXPECT_EQ(app->app().windows().size(), 1u);
  EXPECT_TRUE(platform().prompts.empty());

  // Room again: the session loop's next pass writes each, and the close asks nothing.
  platform::simulate_full_disk(std::nullopt);
  app->advance_clock(std::chrono::seconds(3));
  EXPECT_TRUE(said().empty());
  EXPECT_EQ(workspace::saved_panel::load_groups(dir / "project").size(), 1u);
  EXPECT_NE(read(config() / "settings.json").find("\"minimap\": true"), std::string::npos);
  EXPECT_TRUE(book->trusted_already(mcp, "{}"));
  window->window().request_close();
  EXPECT_TRUE(platform().prompts.empty());
  EXPECT_TRUE(app->app().windows().empty());

  // "Quit anyway" lets the window go with what could not be written.
  start(dir / "project");
  app->advance_clock(std::chrono::seconds(3));
  said();
  platform::simulate_full_disk(config());
  act([](workspace::Orvane&, gui::Window& w, Cx&) {
    settings::WindowTarget target(w);
    settings::toggle_minimap(target, true);
  });
  said();
  window->window().request_close();
  EXPECT_EQ(answer(0).detail->find("Couldn't save settings: No space left on device\n"), 0u);
  EXPECT_TRUE(app->app().windows().empty());
}

// A yes for a repository's own git commands and one for a project's code in a language
// server, given while the disk is full: each holds for the run (the server's is not asked
// again), is said once, and is named by the quit question; once there is room the session
// loop writes both to mcp-trust.json and the close asks nothing.
TEST_F(FullDisk, TrustAnswersForGitAndLanguageServersNotWrittenAreNamedWhenQuitting) {
  write("project/a.txt", "a");
  start(dir / "project");
  app->advance_clock(std::chrono::seconds(3));
  said();
  std::shared_ptr<git::ConfigTrust> git_trust = git::installed_config_trust();
  std::shared_ptr<lsp::ServerTrust> server_trust = lsp::installed_server_trust();
  ASSERT_TRUE(git_trust && server_trust);

  platform::simulate_full_disk(config());
  git::RepositoryConfig commands;
  commands.config_file = dir / "project" / ".git" / "config";
  commands.commands = {{"core.fsmonitor", "my-fsmonitor", commands.config_file}};
  EXPECT_TRUE(trusted_on_a_thread([&] { return git_trust->ask(commands); }));
  EXPECT_TRUE(git_trust->trusted(commands));
  std::vector<std::string> sentences = said();
  const lsp::ServerSpec& spec = *lsp::server_for_language("Rust");
  const lsp::ProjectCode code{
      {"the build scripts"}, "it builds none of them", dir / "project" / "Cargo.toml", "[package]"};
  EXPECT_TRUE(
      trusted_on_a_thread([&] { return server_trust->trusted(spec, dir / "project", code); }));
  EXPECT_TRUE(server_trust->trusted(spec, dir / "project", code)) << "asked once";
  for (const std::string& sentence : said()) sentences.push_back(sentence);
  std::sort(sentences.begin(), sentences.end());
  const std::vector<std::string> unwritten = {
      "Couldn't save the projects trusted in language servers: No space left on device",
      "Couldn't save the trusted git commands: No space left on device",
  };
  EXPECT_EQ(sentences, unwritten);
  app->advance_clock(std::chrono::seconds(6));
  EXPECT_TRUE(said().empty()) << "said once";

  window->window().request_close();
  ASSERT_EQ(platform().prompts.size(), 1u);
  const gui::PromptRequest asked = answer(1);  // Cancel
  EXPECT_EQ(asked.message, "Quit without what couldn\u2019t be saved?");
  for (const std::string& sentence : unwritten)
    EXPECT_NE(asked.detail->find(sentence + "\n"), std::string::npos) << *asked.detail;
  EXPECT_EQ(app->app().windows().size(), 1u);

  platform::simulate_full_disk(std::nullopt);
  app->advance_clock(std::chrono::seconds(3));
  EXPECT_TRUE(said().empty());
  const std::string store = read(config() / "mcp-trust.json");
  EXPECT_NE(store.find(".git/config"), std::string::npos) << store;
  EXPECT_NE(store.find("Cargo.toml"), std::string::npos) << store;
  window->window().request_close();
  EXPECT_TRUE(platform().prompts.empty());
  EXPECT_TRUE(app->app().windows().empty());
}

// "Don't Save" for the editors, then "Cancel" for what could not be written: the window
// stays with its edits, and the next close asks about them again.
TEST_F(FullDisk, CancellingTheSecondQuestionKeepsTheFirstForTheNextClose) {
  write("project/a.txt", "a");
  start(dir / "project");
  auto tab = open(dir / "project" / "a.txt");
  ASSERT_TRUE(tab);
  app->advance_clock(std::chrono::seconds(3));
  said();
  type_into(*tab, "edit ");
  platform::simulate_full_disk(config());
  act([](workspace::Orvane& o, gui::Window&, Cx& cx) {
    workspace::saved_panel::save_selection_to_group(o, cx);
  });
  said();

  window->window().request_close();
  EXPECT_EQ(answer(1).buttons, (std::vector<std::string>{"Save All", "Don't Save", "Cancel"}));
  EXPECT_EQ(answer(1).buttons, (std::vector<std::string>{"Quit anyway", "Cancel"}));
  EXPECT_EQ(app->app().windows().size(), 1u);
  EXPECT_TRUE(editor::is_modified(tab->read(app->app())));
  window->window().request_close();
  EXPECT_EQ(answer(2).buttons, (std::vector<std::string>{"Save All", "Don't Save", "Cancel"}));
  EXPECT_EQ(app->app().windows().size(), 1u);
}

}  // namespace
