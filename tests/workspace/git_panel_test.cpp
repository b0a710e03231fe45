// The git panel driven through the window with real git: staging with a row's toggle,
// the AI commit message from the scripted model server, committing, pushing to a bare
// remote, stashing and popping, branches, discarding and creating a repository; the
// labels and notices the panel shows on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "ai/config.h"
#include "ai/fake_service.h"
#include "ai/json.h"
#include "editor/view_harness.h"
#include "support/git_sandbox.h"
#include "workspace_harness.h"

namespace {

using namespace workspace_test;
using namespace std::chrono_literals;
using workspace::git_panel::GitOp;

// Builds one server-sent event in the shape of a streamed chat completion: a "data: " line of
// compact JSON with the text under choices[0].delta.content. The blank line ends the event, so
// several chunks can be streamed one after another.
std::string chunk(const std::string& content) {
  return "data: " +
         ai::to_compact(ai::Json{
             {"choices", ai::Json::array({ai::Json{{"delta", ai::Json{{"content", content}}}}})}}) +
         "\n\n";
}

class GitPanelTest : public WorkspaceTest {
 protected:
  // The environment has to be in place before a test calls open_changes, which starts the
  // workspace.
  GitPanelTest() {
    // The sandbox's HOME and git configuration; the workspace keeps its own settings.
    box.env().set("XDG_CONFIG_HOME", (dir / "config").string());
    // With the key unset, a test begins without a model; those that need one call connect_model.
    box.env().set("OPENROUTER_API_KEY", std::nullopt);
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
    // Moves the app's test clock, so no real time passes; the draw afterwards makes lookups by id
    // and painted text see the new frame.
    app->advance_clock(gui::milliseconds(300));
    window->draw();
  }
  // Settles before the click so the element is found in its final place, and after it so the next
  // check sees the result. A failed ASSERT leaves only this helper: the test is marked as failed
  // but carries on with its next line.
  void click(const std::string& id) {
    settle();
    ASSERT_TRUE(window->click_element(id)) << id;
    settle();
  }
  // Settles first, so each call also moves the test clock on by 300 ms.
  std::vector<std::string> texts() {
    settle();
    std::vector<std::string> out;
    for (const auto& t : view_test::painted_texts(window->window())) out.push_back(t.text);
    return out;
  }
  // Compares whole painted texts, so "Commit" does not match "Commit all 2 files".
  bool shows(const std::string& text) {
    const auto all = texts();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  // A sentence that may wrap over several painted lines.
  bool reads(const std::string& text) {
    // The pieces are joined with nothing between them, so a wrapped sentence matches only if its
    // painted lines keep the space at the break.
    std::string all;
    for (const std::string& t : texts()) all += t;
    return all.find(text) != std::string::npos;
  }
  // Gives an empty string when there is no notice.
  std::string notice() const {
    const auto& n = ws().git_view.notice;
    return n ? n->text.str() : "";
  }
  std::string commit_text() const {
    return ws().git_panel.commit_input.read(app->app()).text().str();
  }
  // Runs the UI queue until `done` holds, waiting on the stream thread's posts.
  bool wait(const std::function<bool()>& done) {
    // A real-time limit, unlike the clock in settle, because the stream arrives on another thread.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The order matters: queued work runs first, then the condition is checked, and only then the
    // deadline, so a result that arrives at the last moment still counts. Waiting for work blocks
    // until a post or the deadline instead of spinning.
    for (;;) {
      app->run_until_parked();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      app->app().foreground().wait_for_work(deadline);
    }
  }
  // Sets the config on the running app, so call it after open_changes. The name "writer" comes
  // back as "model" in the request body.
  void connect_model() {
    ai::AiConfig config = service.local_config();
    config.local_model = "writer";
    app->app().set_global(config);
  }
  // A repository with one commit pushed to a bare "origin".
  fs::path pushed_repo() {
    const fs::path repo = box.make_repo("project");
    const fs::path bare = box.make_bare();
    box.write(repo / "a.txt", "one\n");
    box.commit_all(repo, "Start the project");
    box.git(repo, {"remote", "add", "origin", bare.string()});
    // The -u makes origin/main the upstream of main, which gives the status its ahead count and
    // the push its target.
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
  // The reply is cut mid-sentence and wrapped in a code fence; the message expected below has the
  // pieces joined and the fence removed.
  service.stream("/v1/chat/completions", {ai::testing::write(chunk("```text\nAdd the ")),
                                          ai::testing::write(chunk("environment\n```")),
                                          ai::testing::write("data: [DONE]\n\n")});
  open_changes(repo);
  connect_model();

  EXPECT_TRUE(shows("Changes"));
  EXPECT_TRUE(shows("a.txt"));
  EXPECT_TRUE(shows(".env"));
  // Nothing is staged yet, so the button offers to commit both the modified a.txt and the
  // untracked .env.
  EXPECT_TRUE(shows("Commit all 2 files"));
  EXPECT_TRUE(shows("main"));

  click("git-unstaged-.env-toggle");
  EXPECT_TRUE(shows("Staged"));
  EXPECT_TRUE(shows("Commit 1 file"));
  ASSERT_TRUE(window->bounds_of("git-staged-.env"));

  click("git-write-message");
  // The job is emptied once the message is finished, which marks the end of the stream.
  ASSERT_TRUE(wait([&] { return !ws().git_view.commit_job; }));
  EXPECT_EQ(commit_text(), "Add the environment");
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The request carries the staged .env by name in its diff header, but the value "hunter2" must
  // not appear in it.
  const ai::Json body = ai::Json::parse(requests[0].body);
  const std::string user = body["messages"][1]["content"].get<std::string>();
  EXPECT_NE(user.find("diff --git a/.env b/.env"), std::string::npos) << user;
  EXPECT_NE(user.find("contents withheld"), std::string::npos) << user;
  EXPECT_EQ(user.find("hunter2"), std::string::npos) << user;
  EXPECT_EQ(body["model"], "writer");

  click("git-commit");
  EXPECT_EQ(notice(), "Committed \u201cAdd the environment\u201d");
  EXPECT_EQ(commit_text(), "");
  // Only .env was staged, so a.txt is still a change after the commit.
  EXPECT_TRUE(shows("Commit all 1 file"));
  EXPECT_EQ(box.git(repo, {"show", "--format=", "--name-only", "HEAD"}), ".env\n");
  EXPECT_EQ(ws().git_view.repo.status->ahead, 1u);

  click("git-push");
  EXPECT_EQ(notice(), "Pushed to origin/main");
  EXPECT_EQ(box.git(box.root() / "remote.git", {"rev-parse", "main"}),
            box.git(repo, {"rev-parse", "HEAD"}));
  EXPECT_EQ(ws().git_view.repo.status->ahead, 0u);
  // Staging leaves the last notice in place.
  click("git-unstaged-a.txt-toggle");
  EXPECT_EQ(notice(), "Pushed to origin/main");
  // A row opens its file.
  click("git-staged-a.txt");
  EXPECT_EQ(tab_names(*ws().active()), std::vector<std::string>{"a.txt"});
}

TEST_F(GitPanelTest, StashesPopsSwitchesBranchesAndAsksBeforeDiscarding) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "changed\n");
  box.write(repo / "new.txt", "new\n");
  open_changes(repo);
  click("git-stash");
  EXPECT_EQ(notice(), "Stashed your changes");
  // The stash also takes the untracked new.txt, otherwise the panel would still list it.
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
  // The answer is an index into the buttons: 1 is "Cancel", 0 is "Discard".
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

  // The space in the name becomes a hyphen: "feature x" is created as "feature-x".
  act([](auto& o, auto&, auto& cx) { o.run_git_op(GitOp::CreateBranch{"feature x", {}}, cx); });
  EXPECT_EQ(notice(), "Created and switched to feature-x");
  EXPECT_TRUE(shows("feature-x"));
  git::Branch main;
  main.name = "main";
  act([&](auto& o, auto&, auto& cx) { o.run_git_op(GitOp::Switch{main}, cx); });
  EXPECT_EQ(notice(), "Switched to main");
  EXPECT_TRUE(shows("main"));
}

TEST_F(GitPanelTest, OneOperationRunsAtATime) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "changed\n");
  open_changes(repo);
  // Both operations are requested within one callback, so the second arrives before the fetch can
  // finish.
  act([](auto& o, auto&, auto& cx) {
    o.run_git_op(GitOp::Fetch{}, cx);
    // Refused silently while the fetch runs.
    o.run_git_op(GitOp::Stash{}, cx);
  });
  EXPECT_EQ(notice(), "Fetched");
  EXPECT_TRUE(shows("a.txt"));
  EXPECT_TRUE(box.git(repo, {"stash", "list"}).empty());
}

TEST_F(GitPanelTest, StoppingAMessageEndsItsRequest) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "changed\n");
  // The hold keeps the stream open after the first piece, so the test can stop a request that is
  // still running.
  service.stream("/v1/chat/completions",
                 {ai::testing::write(chunk("Half a ")), ai::testing::hold(),
                  ai::testing::write(chunk("message")), ai::testing::write("data: [DONE]\n\n")});
  open_changes(repo);
  connect_model();
  click("git-write-message");
  // The piece sent is "Half a " and the box shows it without the trailing space.
  ASSERT_TRUE(wait([&] { return commit_text() == "Half a"; }));
  // Copied before the stop, because the second click empties commit_job and the flag is checked
  // after that.
  const auto stream_cancel = ws().git_view.commit_job->stream_cancel;
  ASSERT_TRUE(stream_cancel);
  EXPECT_FALSE(stream_cancel->load());

  click("git-write-message");
  EXPECT_FALSE(ws().git_view.commit_job);
  EXPECT_TRUE(stream_cancel->load());
  // Lets the rest of the reply go; "message" must not reach the box any more.
  service.release();
  settle();
  EXPECT_EQ(commit_text(), "Half a");
}

TEST_F(GitPanelTest, AWrittenMessageLongerThanTheBoxShowsItsSubject) {
  const fs::path repo = pushed_repo();
  box.write(repo / "a.txt", "changed\n");
  // Eleven lines in all: the subject, an empty line and nine lines of body.
  std::string body = "Count the words of the input\n";
  for (int i = 1; i <= 9; ++i) body += "\n- line " + std::to_string(i) + " of the body";
  service.stream("/v1/chat/completions",
                 {ai::testing::write(chunk(body)), ai::testing::write("data: [DONE]\n\n")});
  open_changes(repo);
  connect_model();
  click("git-write-message");
  ASSERT_TRUE(wait([&] { return !ws().git_view.commit_job; }));
  settle();
  const auto& input = ws().git_panel.commit_input.read(app->app());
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
  // The new repository has x.txt as its one untracked file and no remote, hence the two labels
  // below.
  EXPECT_TRUE(fs::exists(folder / ".git"));
  EXPECT_TRUE(shows("Commit all 1 file"));
  EXPECT_TRUE(shows("Publish to GitHub"));
  click("git-write-message");
  EXPECT_EQ(
      notice(),
      "Connect a model first: open the assistant with Ctrl+L and add a key or a local server.");
}

}  // namespace
