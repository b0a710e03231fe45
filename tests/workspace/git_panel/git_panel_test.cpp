// The git panel driven through the window with real git: staging with a row's toggle,
// the AI commit message from the scripted model server, committing, pushing to a bare
// remote, stashing and popping, branches, discarding and creating a repository; the
// labels and notices the panel shows on the way; a repository changed from outside the
// program and from its terminal, a discarded new file's tab, and a git that hangs or fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "actions/git_commands.h"
#include "ai/config.h"
#include "ai/fake_service.h"
#include "ai/json.h"
#include "editor/painted_texts.h"
#include "support/git_sandbox.h"
#include "terminal/terminal_window.h"
#include "ui/text_input/text_input.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/git_panel/root.h"
#include "workspace/history_panel/history_list.h"
#include "workspace/init.h"
#include "workspace/orvane.h"
#include "workspace/orvane_projects.h"
#include "workspace/orvane_refresh.h"
#include "workspace/side_panel.h"
#include "workspace/side_view.h"
#include "workspace/terminal_panel/root.h"
#include "workspace/terminal_panel/state.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using namespace std::chrono_literals;
using workspace::git_panel::GitOp;

std::string chunk(const std::string& content) {
  return "data: " +
         ai::to_compact(ai::Json{
             {"choices", ai::Json::array({ai::Json{{"delta", ai::Json{{"content", content}}}}})}}) +
         "\n\n";
}

class GitPanelTest : public WorkspaceTest {
 protected:
  GitPanelTest() {
    // The sandbox's HOME and git configuration; the workspace keeps its own settings.
    box.env().set("XDG_CONFIG_HOME", (dir / "config").string());
    box.env().set("OPENROUTER_API_KEY", std::nullopt);
  }

  const workspace::git_panel::PanelState& panel() const {
    return workspace::git_panel::state(ws());
  }

  // Opens `folder` with the side panel on its Changes view.
  void open_changes(const fs::path& folder) {
    start(folder);
    app->run_until_parked();
    ASSERT_TRUE(window->click_element("Changes"));
    settle();
  }
  // Past every entrance animation, so that rows are drawn in place.
  void settle() {
    app->advance_clock(gui::milliseconds(300));
    window->draw();
  }
  void click(const std::string& id) {
    settle();
    ASSERT_TRUE(window->click_element(id)) << id;
    settle();
  }
  std::vector<std::string> texts() {
    settle();
    std::vector<std::string> out;
    for (const auto& t : view_test::painted_texts(window->window())) out.push_back(t.text);
    return out;
  }
  bool shows(const std::string& text) {
    const auto all = texts();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  // A sentence that may wrap over several painted lines.
  bool reads(const std::string& text) {
    std::string all;
    for (const std::string& t : texts()) all += t;
    return all.find(text) != std::string::npos;
  }
  std::string notice() const {
    const auto& n = panel().notice;
    return n ? n->text.str() : "";
  }
  // Clicks into the commit box's input.
  void focus_commit_box() {
    settle();
    const auto box = window->bounds_of("git-message");
    ASSERT_TRUE(box);
    window->simulate_click(box->center());
  }
  std::string commit_text() const { return panel().commit_input.read(app->app()).text().str(); }
  // Runs the UI queue until `done` holds, waiting on the stream thread's posts.
  bool wait(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      app->run_until_parked();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      app->app().foreground().wait_for_work(deadline);
    }
  }
  void connect_model() {
    ai::AiConfig config = service.local_config();
    config.local_model = "writer";
    app->app().set_global(config);
  }
  // A merge of a branch that changed a.txt as main did, stopped on the conflict.
  void merge_with_a_conflict(const fs::path& repo) {
    box.git(repo, {"switch", "-q", "-c", "feature"});
    box.write(repo / "a.txt", "theirs\n");
    box.commit_all(repo, "Change a on feature");
    box.git(repo, {"switch", "-q", "main"});
    box.write(repo / "a.txt", "ours\n");
    box.commit_all(repo, "Change a on main");
    EXPECT_FALSE(box.try_git(repo, {"merge", "-q", "feature"}).status.success());
  }
  // A repository with one commit pushed to a bare "origin".
  fs::path pushed_repo() {
    const fs::path repo = box.make_repo("project");
    const fs::path bare = box.make_bare();
    box.write(repo / "a.txt", "one\n");
    box.commit_all(repo, "Start the project");
    box.git(repo, {"remote", "add", "origin", bare.string()});
    box.git(repo, {"push", "-q", "-u", "origin", "main"});
    return repo;
  }

  testing_git::GitSandbox box;
  ai::testing::FakeService service;
};

TEST_F(GitPanelTest, StagesCommitsWithAWrittenMessageAndPushes) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "one\ntwo\n");
  box.write(repo / ".env", "TOKEN=hunter2\n");
  service.stream("/v1/chat/completions", {ai::testing::write(chunk("```text\nAdd the ")),
                                          ai::testing::write(chunk("environment\n```")),
                                          ai::testing::write("data: [DONE]\n\n")});
  open_changes(repo);
  connect_model();

  EXPECT_TRUE(shows("Changes"));
  EXPECT_TRUE(shows("a.txt"));
  EXPECT_TRUE(shows(".env"));
  EXPECT_TRUE(shows("Commit all 2 files"));
  EXPECT_TRUE(shows("main"));

  click("git-unstaged-.env-toggle");
  EXPECT_TRUE(shows("Staged"));
  EXPECT_TRUE(shows("Commit 1 file"));
  ASSERT_TRUE(window->bounds_of("git-staged-.env"));

  click("git-write-message");
  ASSERT_TRUE(wait([&] { return !panel().commit_job; }));
  EXPECT_EQ(commit_text(), "Add the environment");
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  const ai::Json body = ai::Json::parse(requests[0].body);
  const std::string user = body["messages"][1]["content"].get<std::string>();
  EXPECT_NE(user.find("diff --git a/.env b/.env"), std::string::npos) << user;
  EXPECT_NE(user.find("contents withheld"), std::string::npos) << user;
  EXPECT_EQ(user.find("hunter2"), std::string::npos) << user;
  EXPECT_EQ(body["model"], "writer");

  click("git-commit");
  EXPECT_EQ(notice(), "Committed \u201cAdd the environment\u201d");
  EXPECT_EQ(commit_text(), "");
  EXPECT_TRUE(shows("Commit 1 file"));
  EXPECT_EQ(box.git(repo, {"show", "--format=", "--name-only", "HEAD"}), ".env\n");
  EXPECT_EQ(panel().repo.status->ahead, 1u);

  click("git-push");
  EXPECT_EQ(notice(), "Pushed to origin/main");
  EXPECT_EQ(box.git(box.root() / "remote.git", {"rev-parse", "main"}),
            box.git(repo, {"rev-parse", "HEAD"}));
  EXPECT_EQ(panel().repo.status->ahead, 0u);
  // Staging leaves the last notice in place.
  click("git-unstaged-a.txt-toggle");
  EXPECT_EQ(notice(), "Pushed to origin/main");
  // A row opens its file.
  click("git-staged-a.txt");
  EXPECT_EQ(tab_names(*active(ws())), std::vector<std::string>{"a.txt"});
}

// A push the remote refuses says why, in full sentences that wrap inside the panel.
TEST_F(GitPanelTest, ARejectedPushSaysWhyInsideThePanel) {
  const fs::path repo = pushed_repo();
  const fs::path other = box.root() / "other";
  box.git(box.root(), {"clone", "-q", (box.root() / "remote.git").string(), other.string()});
  box.git(other, {"config", "user.name", "Other"});
  box.git(other, {"config", "user.email", "other@example.com"});
  box.write(other / "a.txt", "theirs\n");
  box.commit_all(other, "Theirs");
  box.git(other, {"push", "-q"});
  box.write(repo / "a.txt", "mine\n");
  box.commit_all(repo, "Mine");
  open_changes(repo);

  click("git-push");
  EXPECT_TRUE(notice().starts_with("Failed to push some refs to")) << notice();
  EXPECT_TRUE(reads("Updates were rejected because the remote contains work that you do"))
      << notice();
  auto shown = window->bounds_of("git-notice");
  auto panel = window->bounds_of("git-stash");
  ASSERT_TRUE(shown && panel);
  EXPECT_LE(shown->right(), panel->right() + 1) << "the notice runs past the panel";
  EXPECT_GT(shown->size.height, 40.f) << "the notice does not wrap";
}

TEST_F(GitPanelTest, StashesPopsSwitchesBranchesAndAsksBeforeDiscarding) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "changed\n");
  box.write(repo / "new.txt", "new\n");
  open_changes(repo);
  click("git-stash");
  EXPECT_EQ(notice(), "Stashed your changes");
  EXPECT_TRUE(reads("No changes. The working tree is clean."));
  EXPECT_TRUE(shows("Stashed"));
  EXPECT_TRUE(shows("Commit"));
  click("stash@{0}-pop");
  EXPECT_EQ(notice(), "Brought the stashed changes back");
  EXPECT_FALSE(shows("Stashed"));
  EXPECT_TRUE(shows("new.txt"));

  // An untracked file asks first; "Cancel" keeps it.
  click("git-unstaged-new.txt-discard");
  ASSERT_EQ(platform().prompts.size(), 1u);
  const gui::PromptRequest asked = answer(1);
  EXPECT_EQ(asked.message, "Discard changes to \u201cnew.txt\u201d?");
  EXPECT_EQ(asked.detail, "The file is new, so it goes to the Trash.");
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Discard", "Cancel"}));
  EXPECT_TRUE(fs::exists(repo / "new.txt"));
  // A tracked file goes back to its last commit.
  click("git-unstaged-a.txt-discard");
  answer(0);
  settle();
  EXPECT_EQ(test_support::read_all(repo / "a.txt"), "one\n");

  act([](auto& o, auto&, auto& cx) {
    workspace::git_panel::run_git_op(o, GitOp::CreateBranch{"feature x", {}}, cx);
  });
  EXPECT_EQ(notice(), "Created and switched to feature-x");
  EXPECT_TRUE(shows("feature-x"));
  git::Branch main;
  main.name = "main";
  act([&](auto& o, auto&, auto& cx) {
    workspace::git_panel::run_git_op(o, GitOp::Switch{main}, cx);
  });
  EXPECT_EQ(notice(), "Switched to main");
  EXPECT_TRUE(shows("main"));
}

// Enter in the commit box commits what is staged (Ctrl+Enter too) and Shift+Enter breaks
// the line.
TEST_F(GitPanelTest, EnterInTheCommitBoxCommitsTheStagedFiles) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "one\ntwo\n");
  box.write(repo / "b.txt", "b\n");
  open_changes(repo);
  ui::text_input::key_bindings(app->app());
  workspace::init(app->app());
  const auto commits = [&] { return box.git(repo, {"rev-list", "--count", "HEAD"}); };
  const auto type_message = [&](const std::string& text) {
    focus_commit_box();
    window->simulate_keystrokes("secondary-a");
    window->simulate_input(text);
  };

  click("git-unstaged-b.txt-toggle");
  type_message("Add b");
  window->simulate_keystrokes("shift-enter");
  window->simulate_input("With a body");
  EXPECT_EQ(commit_text(), "Add b\nWith a body");
  window->simulate_keystrokes("enter");
  settle();
  EXPECT_EQ(notice(), "Committed \u201cAdd b\u201d");
  EXPECT_EQ(commit_text(), "");
  EXPECT_EQ(box.git(repo, {"show", "--format=%B", "--name-only", "HEAD"}),
            "Add b\nWith a body\n\n\nb.txt\n");

  click("git-unstaged-a.txt-toggle");
  type_message("Change a");
  window->simulate_keystrokes("secondary-enter");
  settle();
  EXPECT_EQ(notice(), "Committed \u201cChange a\u201d");
  EXPECT_EQ(commits(), "3\n");
  EXPECT_EQ(box.git(repo, {"show", "--format=", "--name-only", "HEAD"}), "a.txt\n");
}

// With nothing staged the button reads "Commit all 2 files", and Enter does just that;
// without a message it does nothing, as the button does.
TEST_F(GitPanelTest, EnterWithNothingStagedCommitsAllAsTheButtonSays) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "one\ntwo\n");
  box.write(repo / "b.txt", "b\n");
  open_changes(repo);
  ui::text_input::key_bindings(app->app());
  workspace::init(app->app());
  const auto commits = [&] { return box.git(repo, {"rev-list", "--count", "HEAD"}); };
  for (const char* keys : {"enter", "secondary-enter"}) {
    focus_commit_box();
    window->simulate_keystrokes(keys);
    settle();
    EXPECT_EQ(commits(), "1\n") << keys;
    EXPECT_TRUE(notice().empty()) << keys;
  }

  EXPECT_TRUE(shows("Commit all 2 files"));
  focus_commit_box();
  window->simulate_input("Change a, add b");
  window->simulate_keystrokes("enter");
  settle();
  EXPECT_EQ(notice(), "Committed \u201cChange a, add b\u201d");
  EXPECT_EQ(commits(), "2\n");
  EXPECT_EQ(box.git(repo, {"show", "--format=", "--name-only", "HEAD"}), "a.txt\nb.txt\n");
  EXPECT_EQ(commit_text(), "");
}

// "Commit all" stages the way "git add -A" does: a folder git does not track yet is one
// row, but every file in it that is not ignored is committed, and the button says so.
TEST_F(GitPanelTest, CommitAllCountsEveryFileOfAFoldedFolder) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "one\ntwo\n");
  for (int i = 0; i < 1500; ++i)
    box.write(repo / "node_modules" / ("pkg" + std::to_string(i / 100)) /
                  ("f" + std::to_string(i) + ".js"),
              "x\n");
  box.write(repo / ".git" / "info" / "exclude", "dist/\n");
  box.write(repo / "dist" / "bundle.js", "ignored\n");
  open_changes(repo);
  EXPECT_TRUE(shows("node_modules/"));
  EXPECT_TRUE(shows("Commit all 1,501 files"));

  focus_commit_box();
  window->simulate_input("Add the modules");
  click("git-commit");
  EXPECT_EQ(notice(), "Committed \u201cAdd the modules\u201d");
  const std::string listed = box.git(repo, {"show", "--format=", "--name-only", "HEAD"});
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 1501);
}

// Fetch, Pull and Push run from the palette or their keys show their outcome wherever
// the user was: the Changes view comes forward. Without a remote each says so.
TEST_F(GitPanelTest, OperationsFromThePaletteBringTheirOutcomeForward) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "a.txt", "one\n");
  box.commit_all(repo, "Start the project");
  start(repo);
  app->run_until_parked();
  struct Case {
    std::function<void(gui::Window&)> run;
    bool side_panel_open;
    std::string outcome;
  };
  const Case cases[] = {
      {[](gui::Window& w) { w.dispatch_action(git::Fetch{}); }, true,
       "This repository has no remote to fetch from. Add one with git remote add."},
      {[](gui::Window& w) { w.dispatch_action(git::Pull{}); }, false,
       "This branch doesn't track a remote branch yet. Push it first."},
      {[](gui::Window& w) { w.dispatch_action(git::Push{}); }, true,
       "This repository has no remote to push to. Add one with git remote add."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    act([&](auto& o, auto&, auto& cx) {
      workspace::set_side_view(o, workspace::SideView::Explorer, cx);
      if (o.workspace_open != c.side_panel_open) workspace::toggle_workspace(o, cx);
    });
    settle();
    ASSERT_FALSE(window->bounds_of("git-notice"));
    c.run(window->window());
    app->run_until_parked();
    EXPECT_TRUE(ws().workspace_open);
    EXPECT_EQ(ws().side_view, workspace::SideView::Changes);
    EXPECT_EQ(notice(), c.outcome);
    EXPECT_TRUE(window->bounds_of("git-notice"));
    EXPECT_TRUE(reads(c.outcome));
  }
}

// A merge stopped on a conflict, resolved to the current side and staged, leaves nothing
// to commit: the panel says the merge is under way in git's words, and its commit button
// concludes it under git's message, leaving an unrelated change out.
TEST_F(GitPanelTest, TheCommitBoxConcludesAMergeResolvedToOurs) {
  const fs::path repo = pushed_repo();
  merge_with_a_conflict(repo);
  box.git(repo, {"checkout", "--ours", "a.txt"});
  box.git(repo, {"add", "a.txt"});
  box.write(repo / "README", "unrelated\n");
  open_changes(repo);

  EXPECT_TRUE(shows("Merge in progress"));
  EXPECT_TRUE(reads("All conflicts fixed but you are still merging."));
  EXPECT_TRUE(shows("Commit merge"));
  EXPECT_FALSE(shows("Commit 1 file"));
  click("git-commit");
  EXPECT_EQ(notice(), "Committed the merge \u201cMerge branch 'feature'\u201d");
  EXPECT_EQ(box.git(repo, {"log", "-1", "--format=%s%n%P"}).size(),
            std::string("Merge branch 'feature'\n").size() + 82);
  EXPECT_EQ(box.git(repo, {"status", "--porcelain"}), "?? README\n");
  EXPECT_FALSE(shows("Merge in progress"));
  EXPECT_TRUE(shows("Commit 1 file"));
}

// A commit refused for the unmerged file says why; once that file is resolved and staged
// from the panel, the error about the old state goes, and the panel reads the new one.
TEST_F(GitPanelTest, AnErrorGoesWhenTheStateItWasAboutChanges) {
  const fs::path repo = pushed_repo();
  merge_with_a_conflict(repo);
  open_changes(repo);

  click("git-commit");
  ASSERT_TRUE(wait([&] { return !panel().busy; }));
  settle();
  const std::string refused = notice();
  ASSERT_NE(refused.find("unmerged"), std::string::npos) << refused;
  // A load that reads the same state keeps the error.
  act([](auto& o, auto&, auto& cx) { workspace::refresh_projects(o, cx); });
  ASSERT_TRUE(wait([&] { return !panel().load.root; }));
  EXPECT_EQ(notice(), refused);

  box.write(repo / "a.txt", "both\n");
  act([&](auto& o, auto&, auto& cx) {
    workspace::git_panel::run_git_op(o, GitOp::Stage{{"a.txt"}}, cx);
  });
  ASSERT_TRUE(wait([&] { return !panel().busy && !panel().load.root; }));
  settle();
  EXPECT_TRUE(reads("All conflicts fixed but you are still merging."));
  EXPECT_EQ(notice(), "");
  EXPECT_FALSE(reads("unmerged"));
}

// A repository that came with a filter of its own: opening it asks once whether its
// commands may run, and until the user trusts them the status runs without them; a fetch
// asks again, and a yes there runs the filter on the next status.
TEST_F(GitPanelTest, ARepositorysOwnFilterRunsOnlyOnceTrusted) {
  const fs::path repo = pushed_repo();
  const fs::path marker = box.root() / "ran";
  box.write(repo / ".gitattributes", "*.txt filter=x\n");
  box.commit_all(repo, "Filter the texts");
  box.git(repo, {"config", "filter.x.clean", "touch '" + marker.string() + "'; cat"});
  // As unpacked: git has to read a.txt through the filter again.
  fs::last_write_time(repo / "a.txt", fs::last_write_time(repo / "a.txt") + std::chrono::hours(1));
  size_t answer = 1;
  // The question waits on a worker: it is answered as it comes.
  app = std::make_unique<gui::test::TestApp>();
  platform().answer_at_once = [&](const gui::PromptRequest&) { return answer; };
  open_root(repo);
  app->run_until_parked();
  ASSERT_TRUE(window->click_element("Changes"));
  settle();
  ASSERT_EQ(platform().answered.size(), 1u);
  const gui::PromptRequest& asked = platform().answered.front();
  EXPECT_EQ(asked.message, "Let \u201cproject\u201d run the commands its git configuration names?");
  ASSERT_TRUE(asked.detail);
  EXPECT_NE(asked.detail->find("\nfilter.x.clean = touch '" + marker.string() +
                               "'; cat\n    from " + (repo / ".git" / "config").string()),
            std::string::npos)
      << *asked.detail;
  EXPECT_EQ(asked.default_button, 1u);
  EXPECT_FALSE(fs::exists(marker));
  // Asked once in a run: the next status runs without them again, unasked.
  act([](auto& o, auto&, auto& cx) { workspace::refresh_projects(o, cx); });
  EXPECT_EQ(platform().answered.size(), 1u);
  EXPECT_FALSE(fs::exists(marker));

  answer = 0;
  act([](auto& o, auto&, auto& cx) { workspace::git_panel::run_git_op(o, GitOp::Fetch{}, cx); });
  ASSERT_TRUE(wait([&] { return notice() == "Fetched"; })) << notice();
  EXPECT_EQ(platform().answered.size(), 2u);
  act([](auto& o, auto&, auto& cx) { workspace::refresh_projects(o, cx); });
  EXPECT_TRUE(wait([&] { return fs::exists(marker); }));
  EXPECT_NE(read(config() / "mcp-trust.json").find((repo / ".git" / "config").string()),
            std::string::npos);
}

TEST_F(GitPanelTest, OneOperationRunsAtATime) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "changed\n");
  open_changes(repo);
  act([](auto& o, auto&, auto& cx) {
    workspace::git_panel::run_git_op(o, GitOp::Fetch{}, cx);
    // Refused silently while the fetch runs.
    workspace::git_panel::run_git_op(o, GitOp::Stash{}, cx);
  });
  EXPECT_EQ(notice(), "Fetched");
  EXPECT_TRUE(shows("a.txt"));
  EXPECT_TRUE(box.git(repo, {"stash", "list"}).empty());
}

TEST_F(GitPanelTest, StoppingAMessageEndsItsRequest) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "changed\n");
  service.stream("/v1/chat/completions",
                 {ai::testing::write(chunk("Half a ")), ai::testing::hold(),
                  ai::testing::write(chunk("message")), ai::testing::write("data: [DONE]\n\n")});
  open_changes(repo);
  connect_model();
  click("git-write-message");
  ASSERT_TRUE(wait([&] { return commit_text() == "Half a"; }));
  const auto stream_cancel = panel().commit_job->stream_cancel;
  ASSERT_TRUE(stream_cancel);
  EXPECT_FALSE(stream_cancel->load());

  click("git-write-message");
  EXPECT_FALSE(panel().commit_job);
  EXPECT_TRUE(stream_cancel->load());
  service.release();
  settle();
  EXPECT_EQ(commit_text(), "Half a");
}

TEST_F(GitPanelTest, AWrittenMessageLongerThanTheBoxShowsItsSubject) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "changed\n");
  std::string body = "Count the words of the input\n";
  for (int i = 1; i <= 9; ++i) body += "\n- line " + std::to_string(i) + " of the body";
  service.stream("/v1/chat/completions",
                 {ai::testing::write(chunk(body)), ai::testing::write("data: [DONE]\n\n")});
  open_changes(repo);
  connect_model();
  click("git-write-message");
  ASSERT_TRUE(wait([&] { return !panel().commit_job; }));
  settle();
  const auto& input = panel().commit_input.read(app->app());
  EXPECT_EQ(input.scroll_y(), 0.0f);
  EXPECT_TRUE(shows("Count the words of the input"));
}

TEST_F(GitPanelTest, AFolderWithoutARepositoryOffersToCreateOne) {
  const fs::path folder = box.root() / "plain";
  box.write(folder / "x.txt", "x\n");
  open_changes(folder);
  EXPECT_TRUE(reads("This folder isn't a git repository"));
  // Without a model the write button explains how to connect one.
  click("git-init");
  EXPECT_TRUE(fs::exists(folder / ".git"));
  EXPECT_TRUE(shows("Commit 1 file"));
  EXPECT_TRUE(shows("Publish to GitHub"));
  click("git-write-message");
  EXPECT_EQ(
      notice(),
      "Connect a model first: open the assistant with Ctrl+L and add a key or a local server.");
}

}  // namespace

TEST_F(GitPanelTest, AConfirmationActsOnTheProjectItWasAskedAbout) {
  // Two repositories alike: two commits, a stash and a changed file each.
  std::vector<fs::path> repos;
  for (const char* name : {"alpha", "beta"}) {
    const fs::path repo = box.make_repo(name);
    box.write(repo / "a.txt", "one\n");
    box.commit_all(repo, "First");
    box.write(repo / "a.txt", "two\n");
    box.commit_all(repo, "Second");
    box.write(repo / "a.txt", "stashed\n");
    box.git(repo, {"stash", "-q"});
    box.write(repo / "a.txt", "changed\n");
    repos.push_back(fs::canonical(repo));
  }
  const fs::path alpha = repos[0], beta = repos[1];
  struct Case {
    const char* what;
    std::function<void(workspace::Orvane&, gui::Window&, Cx&)> ask;
    std::function<std::string(const fs::path&)> state;
  };
  const Case cases[] = {
      {"drop stash",
       [](auto& o, auto& w, auto& cx) {
         workspace::git_panel::confirm_drop_stash(o, "stash@{0}", w, cx);
       },
       [&](const fs::path& repo) {
         return box.git(repo, {"stash", "list"});
       }},
      {"discard",
       [&](auto& o, auto& w, auto& cx) {
         git::ChangedFile file;
         file.path = alpha / "a.txt";
         file.rel_path = gui::SharedString("a.txt");
         file.unstaged = true;
         workspace::git_panel::confirm_discard(o, file, w, cx);
       },
       [](const fs::path& repo) { return test_support::read_all(repo / "a.txt"); }},
      {"undo commit",
       [](auto& o, auto& w, auto& cx) {
         workspace::history_panel::confirm_undo_commit(o, "Second", w, cx);
       },
       [&](const fs::path& repo) {
         return box.git(repo, {"log", "--format=%s"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(beta);
    act([&](auto& o, auto& w, auto& cx) { workspace::add_project(o, alpha, w, cx); });
    ASSERT_EQ(active(ws())->root, alpha);
    const std::string alpha_before = c.state(alpha), beta_before = c.state(beta);
    act(c.ask);
    // The user looks at the other project before answering.
    act([&](auto& o, auto& w, auto& cx) { workspace::add_project(o, beta, w, cx); });
    ASSERT_EQ(active(ws())->root, beta);
    answer(0);
    ASSERT_TRUE(wait([&] { return !panel().busy; }));
    EXPECT_NE(c.state(alpha), alpha_before) << "the project it was asked about";
    EXPECT_EQ(c.state(beta), beta_before);
  }
}

namespace {

using namespace workspace_test;

TEST_F(GitPanelTest, TheChangesViewFollowsChangesFromOutsideAndFromTheTerminal) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "one\nchanged\n");
  start(repo);
  app->run_until_parked();
  window->draw();
  ASSERT_EQ(ws().git_changes.files.size(), 1u);

  // Another program adds a file while the file tree is shown; switching to the Changes
  // view reads the repository again at once.
  box.write(repo / "outside.txt", "from elsewhere\n");
  ASSERT_TRUE(window->click_element("Changes"));
  app->run_until_parked();
  settle();
  EXPECT_EQ(ws().git_changes.files.size(), 2u);
  EXPECT_TRUE(shows("outside.txt"));
  EXPECT_EQ(ws().projects[0].change_totals, (git::ChangeTotals{2, 0}));

  // While the Changes view stays open, more outside changes show up with the next pass.
  box.write(repo / "later.txt", "x\n");
  app->advance_clock(workspace::Orvane::kTreeRefreshInterval);
  settle();
  EXPECT_TRUE(shows("later.txt"));
  EXPECT_EQ(ws().git_changes.files.size(), 3u);

  // A command in the program's own terminal.
  act([&](auto& o, auto& w, auto& cx) {
    workspace::terminal_panel::state(o).terminal_shell = [](const fs::path& p) {
      return terminal_test::quiet_bash(p);
    };
    workspace::terminal_panel::toggle_terminal(o, w, cx);
  });
  settle();
  ASSERT_EQ(ws().projects[0].terminals.size(), 1u);
  auto term = ws().projects[0].terminals[0];
  const fs::path flag = box.root() / "added";
  term.update(app->app(), [&](terminal::Terminal& t, auto&) {
    t.write_input("echo made > terminal.txt && git add terminal.txt && : > '" + flag.string() +
                  "'\r");
  });
  ASSERT_TRUE(terminal_test::pump_until(
      *app, [&] { return fs::exists(flag); }, [&] { window->draw(); }));
  app->advance_clock(workspace::Orvane::kTreeRefreshInterval);
  settle();
  EXPECT_TRUE(shows("terminal.txt"));
  EXPECT_TRUE(shows("Staged"));
  EXPECT_EQ(ws().git_changes.files.size(), 4u);
}

TEST_F(GitPanelTest, EachChangeListShowsAModifiedFilesLetterInItsColour) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "one\nchanged\n");
  box.write(repo / "new.txt", "new\n");
  // Whether `letter` is painted inside the element `id`, with a pixel of `color`.
  const auto marked = [&](const std::string& id, const std::string& letter, uint32_t color) {
    settle();
    const auto row = window->bounds_of(id);
    if (!row) return false;
    for (const auto& t : view_test::painted_texts(window->window())) {
      if (t.text != letter || !row->contains(t.origin)) continue;
      for (uint32_t pixel : window->pixels(gui::Bounds{t.origin, {12, 16}})) {
        const auto near = [&](int shift) {
          return std::abs(int((pixel >> shift) & 0xFF) - int((color >> shift) & 0xFF)) < 24;
        };
        if (near(16) && near(8) && near(0)) return true;
      }
    }
    return false;
  };
  open_changes(repo);
  EXPECT_TRUE(marked("git-unstaged-a.txt", "M", 0xE1AE20));
  EXPECT_TRUE(marked("git-unstaged-new.txt", "U", 0x6AA585));
  act([](auto& o, auto& w, auto& cx) {
    workspace::bottom_panel::select_bottom_tab(o, workspace::bottom_panel::BottomTab::Changes, w,
                                               cx);
  });
  ASSERT_TRUE(wait([&] { return workspace::bottom_panel::state(ws()).changes.files.size() == 2; }));
  settle();  // the panel's opening and the body's fade
  EXPECT_TRUE(marked("diff-file-a.txt", "M", 0xE1AE20));
  EXPECT_TRUE(marked("diff-file-new.txt", "U", 0x6AA585));
}

// Each section's header stands 0.25 rem below what is above it and is 1.625 rem high,
// taller than the 1.5 rem rows under it; the stash rows come in as one block, so a
// stash made while they show is drawn in place at once.
TEST_F(GitPanelTest, SectionHeadersStandApartAndTheStashRowsComeInAsOneBlock) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "stashed\n");
  box.git(repo, {"stash", "-q"}, 1700000000);
  box.write(repo / "b.txt", "b\n");
  box.git(repo, {"add", "b.txt"});
  box.write(repo / "a.txt", "two\n");
  open_changes(repo);
  const auto list = window->bounds_of("git-change-list");
  const auto staged = window->bounds_of("git-staged-b.txt");
  const auto unstaged = window->bounds_of("git-unstaged-a.txt");
  const auto stash = window->bounds_of("git-stash@{0}-row");
  const auto stashes = window->bounds_of("git-stashes");
  ASSERT_TRUE(list && staged && unstaged && stash && stashes);
  // At 16 px to the rem: 4 px above each header, 26 px of header, 24 px rows.
  EXPECT_FLOAT_EQ(staged->size.height, 24);
  EXPECT_FLOAT_EQ(staged->top() - list->top(), 30);
  EXPECT_FLOAT_EQ(unstaged->top() - staged->bottom(), 30);
  EXPECT_FLOAT_EQ(stash->top() - unstaged->bottom(), 30);
  EXPECT_FLOAT_EQ(stashes->size.height, 26);
  EXPECT_FLOAT_EQ(stashes->bottom(), stash->top());
  // The headers' buttons sit in the middle of their headers.
  EXPECT_FLOAT_EQ(window->center_of("staged").y, staged->top() - 13);
  EXPECT_FLOAT_EQ(window->center_of("unstaged").y, unstaged->top() - 13);

  // A clean tree with the stashes shown; another stash made outside comes with the next
  // reading of the repository and is drawn in its place in the block that already shows.
  const auto read_again = [&] {
    act([](auto& o, auto&, auto& cx) { workspace::refresh_projects(o, cx); });
  };
  box.git(repo, {"stash", "-q", "-u"}, 1700000100);
  read_again();
  ASSERT_TRUE(wait([&] { return panel().repo.stashes.size() == 2; }));
  settle();
  box.write(repo / "a.txt", "third\n");
  box.git(repo, {"stash", "-q"}, 1700000200);
  read_again();
  ASSERT_TRUE(wait([&] { return panel().repo.stashes.size() == 3; }));
  window->draw();
  const auto header = window->bounds_of("git-stashes");
  const auto newest = window->bounds_of("git-stash@{0}-row");
  ASSERT_TRUE(header && newest);
  EXPECT_FLOAT_EQ(newest->top(), header->bottom());
}

// A file row that comes in slides in from 6/16 rem to the left of its place, at any zoom.
TEST_F(GitPanelTest, ANewFileRowSlidesInFromTheLeft) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "changed\n");
  open_changes(repo);
  window->window().set_rem_size(32);
  settle();
  const auto zoomed = window->bounds_of("git-unstaged-a.txt");
  ASSERT_TRUE(zoomed);
  box.write(repo / "b.txt", "new\n");
  act([](auto& o, auto&, auto& cx) { workspace::refresh_projects(o, cx); });
  ASSERT_TRUE(wait([&] { return ws().git_changes.files.size() == 2; }));
  window->draw();
  const auto entering = window->bounds_of("git-unstaged-b.txt");
  ASSERT_TRUE(entering);
  EXPECT_FLOAT_EQ(entering->left(), zoomed->left() - 12);
  EXPECT_FLOAT_EQ(entering->top(), zoomed->bottom());
  settle();
  EXPECT_FLOAT_EQ(window->bounds_of("git-unstaged-b.txt")->left(), zoomed->left());
}

TEST_F(GitPanelTest, DiscardingANewFileClosesItsTab) {
  const fs::path repo = pushed_repo();
  box.write(repo / "new.txt", "new\n");
  box.write(repo / "a.txt", "one\nmore\n");
  open_changes(repo);
  open(repo / "a.txt");
  open(repo / "new.txt");
  ASSERT_EQ(tab_names(*active(ws())), (std::vector<std::string>{"a.txt", "new.txt"}));
  click("git-unstaged-new.txt-discard");
  answer(0);
  settle();
  EXPECT_FALSE(fs::exists(repo / "new.txt"));
  // The tab of the file that went to the Trash is gone; the other stays.
  EXPECT_EQ(tab_names(*active(ws())), std::vector<std::string>{"a.txt"});
}

// A git of our own ahead of the real one on the PATH: it counts its runs, waits while a
// hold file exists, and fails when told to.
class FakeGitTest : public GitPanelTest {
 protected:
  FakeGitTest() {
    fs::create_directories(dir / "fakebin");
    const fs::path git = dir / "fakebin" / "git";
    std::ofstream(git) << "#!/bin/sh\n"
                       << "echo \"$*\" >> '" << log().string() << "'\n"
                       << "while [ -e '" << hold().string() << "' ]; do sleep 0.01; done\n"
                       << "[ -e '" << fail().string() << "' ] && exit 1\n"
                       << "exec /usr/bin/git \"$@\"\n";
    fs::permissions(git, fs::perms::owner_all);
    box.env().set("PATH", (dir / "fakebin").string() + ":/usr/bin:/bin");
  }
  fs::path log() const { return dir / "git.log"; }
  fs::path hold() const { return dir / "hold"; }
  fs::path fail() const { return dir / "fail"; }
  size_t runs() {
    std::ifstream in(log());
    size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
};

TEST_F(FakeGitTest, RefreshesOfARootWaitingForGitAreCoalescedIntoOneMore) {
  const fs::path repo = pushed_repo();
  start(repo);
  app->run_until_parked();
  // One refresh of everything: how many git runs it takes.
  fs::remove(log());
  act([](auto& o, auto&, auto& cx) { workspace::refresh_projects(o, cx); });
  const size_t one = runs();
  ASSERT_GT(one, 0u);

  // Git hangs; refreshes keep being asked for meanwhile.
  fs::remove(log());
  std::ofstream(hold()).close();
  const uint64_t before = ws().git_generations.at(repo).started;
  root.update(app->app(), [](workspace::Orvane& o, auto& cx) {
    for (int i = 0; i < 4; ++i) workspace::refresh_projects(o, cx);
  });
  EXPECT_EQ(ws().git_generations.at(repo).started, before + 1);
  EXPECT_TRUE(ws().git_generations.at(repo).running);
  EXPECT_TRUE(ws().git_generations.at(repo).again);
  // Git answers at last: the waiting requests ran as one more refresh, not four.
  fs::remove(hold());
  app->run_until_parked();
  EXPECT_EQ(runs(), 2 * one);
  EXPECT_FALSE(ws().git_generations.at(repo).running);
  EXPECT_EQ(ws().projects[0].branch, "main");
}

TEST_F(FakeGitTest, AtRestBothChangesViewsLookAtTheStatusOnlyAndDrawNothing) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "one\nchanged\n");
  for (int i = 0; i < 50; ++i) box.write(repo / "data" / (std::to_string(i) + ".txt"), "x\n");
  open_changes(repo);
  act([](auto& o, auto& w, auto& cx) {
    workspace::bottom_panel::select_bottom_tab(o, workspace::bottom_panel::BottomTab::Changes, w,
                                               cx);
  });
  ASSERT_TRUE(
      wait([&] { return workspace::bottom_panel::state(ws()).changes.files.size() == 51; }));
  const auto pass = [&] {
    app->advance_clock(workspace::Orvane::kTreeRefreshInterval);
    app->run_until_parked();
  };
  pass();
  settle();
  fs::remove(log());
  const uint64_t frames = window->window().frames_drawn();
  for (int i = 0; i < 4; ++i) pass();
  std::ifstream in(log());
  std::vector<std::string> reads;
  for (std::string line; std::getline(in, line);) reads.push_back(line);
  EXPECT_FALSE(reads.empty());
  for (const std::string& line : reads) {
    // "-C <folder> [--git-dir=… --work-tree=…] <command> …"
    std::string command = line.substr(line.find(' ', 3) + 1);
    while (command.starts_with("--")) command = command.substr(command.find(' ') + 1);
    EXPECT_TRUE(command.starts_with("status ") || command.starts_with("rev-parse ")) << line;
  }
  EXPECT_EQ(window->window().frames_drawn(), frames);

  // A file edited again, already listed as changed: the next pass reads it in full.
  const uint64_t fingerprint = workspace::bottom_panel::state(ws()).changes_fingerprint;
  box.write(repo / "a.txt", "one\nchanged again\n");
  ASSERT_TRUE(wait([&] {
    pass();
    return workspace::bottom_panel::state(ws()).changes_fingerprint != fingerprint;
  }));
}

TEST_F(FakeGitTest, AGitThatFailsIsShownAsSuchNotAsNoRepository) {
  const fs::path repo = pushed_repo();
  const fs::path other = box.make_repo("other");
  std::ofstream(fail()).close();
  start(repo);
  app->run_until_parked();
  window->draw();
  ASSERT_TRUE(window->click_element("Changes"));
  app->run_until_parked();
  settle();
  EXPECT_EQ(ws().projects[0].git_read, workspace::GitRead::Failed);
  EXPECT_EQ(ws().git_changes.state, workspace::GitChanges::State::Failed);
  EXPECT_FALSE(shows("No repository"));
  EXPECT_FALSE(reads("This folder isn't a git repository"));
  EXPECT_FALSE(window->bounds_of("git-init"));
  EXPECT_TRUE(reads("Git couldn\u2019t read this folder\u2019s repository"));
  // The branch comes from .git/HEAD without git.
  EXPECT_TRUE(shows("main"));

  // A folder git never looked at yet reads as such while git is busy.
  std::ofstream(hold()).close();
  root.update(app->app(), [&](workspace::Orvane& o, auto& cx) {
    workspace::add_project(o, other, window->window(), cx);
  });
  EXPECT_FALSE(ws().projects.back().git_read);
  fs::remove(hold());
  app->run_until_parked();
  EXPECT_EQ(ws().projects.back().git_read, workspace::GitRead::Failed);
  // A plain folder is no repository, whatever git says.
  write("plain/x.txt", "x\n");
  act([&](auto& o, auto& w, auto& cx) { workspace::add_project(o, dir / "plain", w, cx); });
  EXPECT_EQ(ws().projects.back().git_read, workspace::GitRead::NotRepository);
  settle();
  EXPECT_TRUE(shows("No repository"));
}

}  // namespace
