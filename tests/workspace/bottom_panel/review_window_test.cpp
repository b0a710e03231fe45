// The AI Review and History tabs driven through the window with real git and the
// scripted model server: a review's findings listed by severity, opened at their lines,
// one outside the project refused, secrets withheld from the request, Stop ending the
// request; the history of a repository with a merge drawn in two lanes, a commit's
// files unfolded and opened, and the undo of the newest commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "ai/config.h"
#include "ai/fake_service.h"
#include "ai/json.h"
#include "editor/facts.h"
#include "editor/painted_texts.h"
#include "support/git_sandbox.h"
#include "support/secret_files.h"
#include "support/text_fit.h"
#include "workspace/bottom_panel/review_view.h"
#include "workspace/bottom_panel/root.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/history_panel/history_list.h"
#include "workspace/history_panel/state.h"
#include "workspace/orvane.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using namespace std::chrono_literals;
using workspace::bottom_panel::BottomTab;

// Builds one server-sent event of a streamed chat reply: chunk("[") puts "[" in
// choices[0].delta.content. The blank line at the end closes the event. Going through Json escapes
// quotes and line breaks in the content, so the payload stays on its single data line.
std::string chunk(const std::string& content) {
  return "data: " +
         ai::to_compact(ai::Json{
             {"choices", ai::Json::array({ai::Json{{"delta", ai::Json{{"content", content}}}}})}}) +
         "\n\n";
}

// Fixture for both tabs. A test prepares a repository in box, scripts the reply on service, then
// calls open_tab, connect_model and click, and uses wait for results that come from other threads.
// open_tab has to come before connect_model because it starts the app whose global config is set
// there. GoogleTest builds a new fixture for each test, so repositories and scripted replies are
// not shared.
class ReviewWindowTest : public WorkspaceTest {
 protected:
  // The config folder is set inside the test's directory and the key is unset, so settings on the
  // machine running the test do not decide which model is used. box is a member, so it is already
  // built when this body runs.
  ReviewWindowTest() {
    box.env().set("XDG_CONFIG_HOME", (dir / "config").string());
    box.env().set("OPENROUTER_API_KEY", std::nullopt);
  }

  void open_tab(const fs::path& folder, BottomTab tab) {
    start(folder);
    app->run_until_parked();
    act([&](auto& o, auto& w, auto& cx) {
      workspace::bottom_panel::select_bottom_tab(o, tab, w, cx);
    });
    settle();
  }
  // Drains the queue, moves the test clock by 400 ms so that timers due by then fire, and draws,
  // because bounds and painted texts are read from a drawn frame. It does not wait for real
  // threads; use wait for those.
  void settle() {
    app->run_until_parked();
    app->advance_clock(gui::milliseconds(400));
    window->draw();
  }
  // Settles before the click so the element is looked up in a current frame, and after it so the
  // effects are visible. A failed ASSERT here leaves only this helper: the test is marked failed
  // but carries on with its next line.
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
  // Compares whole painted strings, so a label that merely contains the text does not match.
  // Through texts it also settles, so a call moves the test clock by 400 ms.
  bool shows(const std::string& text) {
    const auto all = texts();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  // Runs the UI queue until `done` holds, waiting on the stream thread's posts.
  bool wait(const std::function<bool()>& done) {
    // The limit is in real time because the work waited for runs on real threads. The test clock
    // is not moved here, so a condition that hangs on a timer must advance it itself, as the
    // history test does in follows.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      app->run_until_parked();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // Sleeps until something is posted or the deadline passes, instead of spinning. The loop
      // then drains the queue and tests the condition again.
      app->app().foreground().wait_for_work(deadline);
    }
  }
  void connect_model() {
    ai::AiConfig config = service.local_config();
    config.local_model = "reviewer";
    app->app().set_global(config);
  }
  // Reviews `repo` with a model that finds nothing; the user message the review sent.
  std::string review_request(const fs::path& repo) {
    // Scripted before the click, so the reply is ready when the request arrives. An empty array is
    // a valid answer with no findings, which lets the review finish as done.
    service.stream("/v1/chat/completions",
                   {ai::testing::write(chunk("[]")), ai::testing::write("data: [DONE]\n\n")});
    open_tab(repo, BottomTab::AiReview);
    connect_model();
    click("review-start");
    // Not an ASSERT, because GoogleTest's fatal assertions cannot be used in a function that
    // returns a value. After a timeout the code below still runs.
    EXPECT_TRUE(wait([&] { return panel().review.done() != nullptr; }));
    const ai::Json body = ai::Json::parse(service.last_request().body);
    return body["messages"][1]["content"].get<std::string>();
  }
  const workspace::bottom_panel::BottomPanelState& panel() const {
    return workspace::bottom_panel::state(ws());
  }
  std::optional<fs::path> active_file() const {
    auto tab = active_editor(ws());
    if (!tab) return std::nullopt;
    return editor::path_of(tab->read(app->app()));
  }

  testing_git::GitSandbox box;
  ai::testing::FakeService service;
};

// Three findings inside a code fence, not in severity order and in uneven form: an empty file with
// a null line, a category in capitals, a line given as the string "2", a path starting with "./"
// and a path that leaves the project. The test expects "BUG" to show as Correctness and "Critical"
// as High.
const char* const kReply =
    "```json\n[{\"category\": \"maintainability\", \"severity\": \"low\", \"file\": \"\", "
    "\"line\": null, \"title\": \"Dead branch\", \"detail\": \"Remove it.\"},"
    "{\"category\": \"BUG\", \"severity\": \"Critical\", \"file\": \"./src/a.txt\", \"line\": "
    "\"2\", "
    "\"title\": \"Unchecked index\", \"detail\": \"It panics on empty input.\"},"
    "{\"category\": \"security\", \"severity\": \"medium\", \"file\": \"src/../../outside.txt\", "
    "\"line\": 1, \"title\": \"Reads outside\", \"detail\": \"Path traversal.\"}]\n```";

TEST_F(ReviewWindowTest, FindingsAreListedBySeverityAndOpenTheirLines) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "src" / "a.txt", "fn main() {\n    let x = v[0];\n}\n");
  box.commit_all(repo, "Start");
  box.write(repo / "src" / "a.txt", "fn main() {\n    let x = v[1];\n}\n");
  box.write(repo / ".env.local", "TOKEN=hunter2\n");
  // The file really exists beside the project, so the finding that points to it cannot fail to
  // open merely because its target is absent.
  box.write(box.root() / "outside.txt", "not the project's\n");
  // The reply is cut after 40 characters, just behind the first finding's category. Neither piece
  // is valid JSON alone, so the review has to join the pieces before parsing.
  service.stream("/v1/chat/completions",
                 {ai::testing::write(chunk(std::string(kReply).substr(0, 40))),
                  ai::testing::write(chunk(std::string(kReply).substr(40))),
                  ai::testing::write("data: [DONE]\n\n")});
  open_tab(repo, BottomTab::AiReview);
  connect_model();
  // The two are src/a.txt, changed since the commit, and the untracked .env.local. outside.txt is
  // not counted.
  EXPECT_TRUE(shows("Review 2 changed files"));

  click("review-start");
  ASSERT_TRUE(wait([&] { return panel().review.done() != nullptr; }));
  const auto& findings = panel().review.done()->findings;
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].title, "Unchecked index");
  EXPECT_EQ(findings[1].title, "Reads outside");
  EXPECT_EQ(findings[2].title, "Dead branch");
  // "2 files" is the number of files reviewed, not of files named by findings. The maintainability
  // finding counts towards the 3 but gets no part of its own.
  EXPECT_TRUE(shows("3 findings in 2 files \u00b7 1 security \u00b7 1 correctness"));
  EXPECT_TRUE(shows("Correctness \u00b7 High"));
  EXPECT_TRUE(shows("./src/a.txt:2"));

  // What was asked: the project's diff with the secret file's contents withheld.
  const ai::Json body = ai::Json::parse(service.last_request().body);
  EXPECT_EQ(body["model"], "reviewer");
  EXPECT_NEAR(body["temperature"].get<double>(), 0.2, 1e-6);
  const std::string user = body["messages"][1]["content"].get<std::string>();
  EXPECT_NE(user.find("### .env.local (new file, +1 -0)\n(contents withheld"), std::string::npos)
      << user;
  EXPECT_EQ(user.find("hunter2"), std::string::npos) << user;
  // The 2 is the line's number in the new version of the file, the same numbering a finding's line
  // uses.
  EXPECT_NE(user.find("    2 +     let x = v[1];"), std::string::npos) << user;

  // The High finding opens its file at its line.
  click("finding-0");
  ASSERT_EQ(active_file(), repo / "src" / "a.txt");
  const auto tab = *active_editor(ws());
  EXPECT_EQ(editor::cursor_of(tab.read(app->app())).line, 1u);

  // The finding that climbs out of the project opens nothing.
  const auto bounds = window->bounds_of("finding-1");
  ASSERT_TRUE(bounds);
  window->simulate_click(bounds->center());
  settle();
  EXPECT_EQ(active_file(), repo / "src" / "a.txt");
  // The tab count catches a file opened in the background, which the active file alone would not
  // show.
  EXPECT_EQ(ws().projects[*ws().active_project].tabs.size(), 1u);
}

TEST_F(ReviewWindowTest, TheStartButtonStandsBelowEveryLineOfTheTextAboveIt) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "a.txt", "one\n");
  box.commit_all(repo, "Start");
  box.write(repo / "a.txt", "two\n");
  open_tab(repo, BottomTab::AiReview);
  connect_model();
  settle();
  const auto button = window->bounds_of("review-start");
  ASSERT_TRUE(button);
  // The message's rows, however it wraps.
  const std::string message =
      "Check your uncommitted changes for security holes, slow code and bugs before you commit.";
  float lowest = 0;
  // A wrapped row is recognised as a piece of the message. Texts under 4 characters are skipped,
  // since a short label could occur in the message by chance. y grows downwards, so the largest
  // bottom is the lowest row.
  for (const auto& t : test_support::placed_texts(window->window()))
    if (t.text.size() >= 4 && message.find(t.text) != std::string::npos)
      lowest = std::max(lowest, t.full.bottom());
  // Without a matching row lowest stays 0 and the comparison below would pass without having
  // checked anything.
  ASSERT_GT(lowest, 0);
  EXPECT_LE(lowest, button->top() + 0.5f);
}

// A folder git does not track yet is reviewed file by file, each with its numbered lines,
// not as the folder's name alone.
TEST_F(ReviewWindowTest, TheFilesOfANewFolderAreReviewedWithTheirLines) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "README.md", "# Project\n");
  box.commit_all(repo, "Start");
  box.write(repo / "demo" / "bad.cpp", "int main() {\n  return *(int*)0;\n}\n");
  box.write(repo / "demo" / "deep" / "note.txt", "one\n");
  const std::string user = review_request(repo);
  ASSERT_TRUE(panel().review.done());
  // bad.cpp and deep/note.txt; the committed README.md is unchanged and does not count.
  EXPECT_EQ(panel().review.done()->files, 2u);
  EXPECT_NE(user.find("### demo/bad.cpp (new file, +3 -0)\n"
                      "    1 + int main() {\n"
                      "    2 +   return *(int*)0;\n"),
            std::string::npos)
      << user;
  EXPECT_NE(user.find("### demo/deep/note.txt (new file, +1 -0)\n    1 + one\n"), std::string::npos)
      << user;
  EXPECT_EQ(user.find("### demo/ ("), std::string::npos) << user;
}

// A clone may hold a link to any file of the machine: the review sends the link's text.
TEST_F(ReviewWindowTest, AnUntrackedLinkToAFileOutsideSendsOnlyItsText) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "README.md", "# Project\n");
  box.commit_all(repo, "Start");
  box.write(box.root() / "outside" / "secret.txt", "OUTSIDE-SECRET contents\n");
  // The relative target resolves from the repository to the file just written, so following the
  // link would put the marker text into the request.
  fs::create_symlink("../outside/secret.txt", repo / "linkfile.txt");
  const std::string user = review_request(repo);
  EXPECT_NE(user.find("### linkfile.txt (new file, +1 -0)\n    1 + ../outside/secret.txt\n"),
            std::string::npos)
      << user;
  EXPECT_EQ(user.find("OUTSIDE-SECRET"), std::string::npos) << user;
}

// Keys, tokens, the credential stores of more tools and a secret renamed to an ordinary
// name are withheld like the files the names have always told: their headers go,
// nothing of what they hold.
TEST_F(ReviewWindowTest, SecretsKnownByTheirContentStoreOrFormerNameAreWithheld) {
  const fs::path repo = box.make_repo("project");
  const auto files = test_support::plant_secret_changes(box, repo);
  const std::string user = review_request(repo);
  for (const test_support::SecretFile& f : files)
    EXPECT_NE(user.find("### " + f.path + " (new file, "), std::string::npos) << f.path;
  // Checked only up to the bracket, so the test does not demand that this header says "new file"
  // like those in the loop.
  EXPECT_NE(user.find("### cache.txt ("), std::string::npos) << user;
  EXPECT_EQ(user.find(test_support::kSecretMark), std::string::npos) << user;
}

TEST_F(ReviewWindowTest, NothingToReviewAndStopEndsTheRequest) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "a.txt", "one\n");
  box.commit_all(repo, "Start");
  open_tab(repo, BottomTab::AiReview);
  connect_model();
  // Starts the review directly on a clean tree, which must end as failed with a message and send
  // the user to the retry button.
  act([](auto& o, auto& w, auto& cx) { workspace::bottom_panel::start_review(o, w, cx); });
  ASSERT_TRUE(wait([&] { return panel().review.failed() != nullptr; }));
  EXPECT_EQ(panel().review.failed()->message, "There are no uncommitted changes to review.");
  EXPECT_TRUE(shows("Try again"));

  box.write(repo / "a.txt", "two\n");
  // The hold keeps the stream open after "[", so the review is still running when Stop is clicked.
  // Otherwise the reply could finish first.
  service.stream("/v1/chat/completions",
                 {ai::testing::write(chunk("[")), ai::testing::hold(),
                  ai::testing::write(chunk("]")), ai::testing::write("data: [DONE]\n\n")});
  click("review-retry");
  ASSERT_TRUE(wait([&] { return panel().review_cancel != nullptr; }));
  EXPECT_TRUE(shows("Reviewing 1 changed file\u2026"));
  // A copy of the pointer, because Stop clears the panel's own and the flag is still read
  // afterwards.
  const auto cancel = panel().review_cancel;
  EXPECT_FALSE(cancel->load());
  click("review-stop");
  EXPECT_TRUE(cancel->load());
  EXPECT_TRUE(panel().review.idle());
  EXPECT_FALSE(panel().review_cancel);
  // Lets the rest of the reply go out. It arrives after Stop and must not turn the idle review
  // into a finished one.
  service.release();
  settle();
  EXPECT_TRUE(panel().review.idle());
}

TEST_F(ReviewWindowTest, HistoryDrawsTheLanesOfAMergeAndListsACommitsFiles) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "a.txt", "1\n");
  box.commit_all(repo, "Base");
  box.git(repo, {"switch", "-q", "-c", "side"});
  box.write(repo / "side.txt", "side\n");
  box.git(repo, {"mv", "a.txt", "moved.txt"});
  const std::string side = box.commit_all(repo, "Side work");
  box.git(repo, {"switch", "-q", "main"});
  box.write(repo / "main.txt", "main\n");
  // With a commit of its own on main the merge cannot fast-forward, so it creates a merge commit.
  // That makes four rows: Base, Side work, Main work and the merge.
  box.commit_all(repo, "Main work");
  box.git(repo, {"merge", "-q", "--no-edit", "side"});
  const std::string merge = box.head(repo);

  open_tab(repo, BottomTab::History);
  ASSERT_TRUE(wait([&] {
    const auto& rows = workspace::history_panel::state(ws()).history.history;
    return rows && rows->size() == 4;
  }));
  settle();
  EXPECT_TRUE(window->bounds_of("history-" + merge));
  EXPECT_TRUE(shows("Side work"));
  EXPECT_TRUE(shows(side.substr(0, 7)));
  EXPECT_TRUE(shows("main"));

  // The merge row opens a second lane with a curve of a new colour.
  const gui::Bounds merge_row = *window->bounds_of("history-" + merge);
  bool curve = false;
  for (const auto& prim : window->window().scene().primitives) {
    const auto* path = std::get_if<gui::PathPrim>(&prim.kind);
    // A lane change is looked for as a path of exactly two operations, a start point and one cubic
    // curve. It must begin inside the merge row, end further right and have the expected colour.
    if (!path || path->path.ops.size() != 2 || path->path.ops[1].kind != gui::Path::Op::Cubic)
      continue;
    const gui::Point start = path->path.ops[0].p;
    const gui::Point end = path->path.ops[1].p;
    if (merge_row.contains(start) && end.x > start.x && path->color == gui::rgb(0x6AA585))
      curve = true;
  }
  EXPECT_TRUE(curve);

  click("history-" + side);
  ASSERT_TRUE(wait([&] {
    const auto& files = workspace::history_panel::list_state(ws()).commit_files;
    // The entry may be present while its file list is still empty of a value, so both are tested.
    auto it = files.find(side);
    return it != files.end() && it->second;
  }));
  EXPECT_TRUE(shows("moved.txt"));
  EXPECT_TRUE(shows("R"));
  EXPECT_TRUE(shows("side.txt"));
  const auto& files = *workspace::history_panel::list_state(ws()).commit_files.at(side);
  // The row's id contains the file's index in the list, so it is looked up rather than assumed
  // from git's order.
  const size_t moved = std::find_if(files.begin(), files.end(),
                                    [](const auto& f) { return f.path == "moved.txt"; }) -
                       files.begin();
  click("history-file-" + side + "-" + std::to_string(moved));
  EXPECT_EQ(active_file(), repo / "moved.txt");

  // A second click folds the files away; the hover buttons leave the row alone.
  click("history-" + side);
  EXPECT_FALSE(workspace::history_panel::state(ws()).history.selected_commit);
  EXPECT_FALSE(window->bounds_of("history-file-" + side + "-" + std::to_string(moved)));
  click("history-" + side + "-copy");
  // Had the click on the copy button also reached the row, the commit would be selected again.
  EXPECT_FALSE(workspace::history_panel::state(ws()).history.selected_commit);
  ASSERT_TRUE(platform().clipboard);
  // The clipboard gets the full hash, though the row shows its first 7 characters.
  EXPECT_EQ(platform().clipboard->text(), side);
}

TEST_F(ReviewWindowTest, HistoryFollowsCommitsAndBranchMovesMadeOutside) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "a.txt", "1\n");
  const std::string base = box.commit_all(repo, "Base");
  open_tab(repo, BottomTab::History);
  ASSERT_TRUE(wait([&] {
    return workspace::history_panel::state(ws()).history.history &&
           workspace::history_panel::state(ws()).history.history->size() == 1;
  }));
  // The newest row, with the name of the branch chip it carries when HEAD is on it.
  const auto top = [&] {
    const git::HistoryRow& row = workspace::history_panel::state(ws()).history.history->front();
    // Stays empty when HEAD is not on the newest row, so a comparison with a branch name then
    // fails.
    std::string chip;
    for (const auto& ref : row.commit.refs)
      if (ref.kind == git::RefKind::Head) chip = ref.name;
    return std::pair(row.commit.hash, chip);
  };
  const auto follows = [&](const std::string& hash, const std::string& chip, size_t rows) {
    return wait([&] {
      // Refreshing runs on the test clock, so each check first moves it by one refresh interval.
      app->advance_clock(workspace::Orvane::kTreeRefreshInterval);
      // The size is compared first: top reads the front row, which needs a list that is not empty.
      return workspace::history_panel::state(ws()).history.history->size() == rows &&
             top() == std::pair(hash, chip);
    });
  };

  // A commit from a shell leaves the working tree as clean as it was.
  box.write(repo / "a.txt", "2\n");
  const std::string outside = box.commit_all(repo, "From a shell");
  EXPECT_TRUE(follows(outside, "main", 2));
  EXPECT_TRUE(shows("From a shell"));

  // The branch moved back, then a new branch checked out at the same commit.
  box.git(repo, {"reset", "-q", "--hard", base});
  EXPECT_TRUE(follows(base, "main", 1));
  // Hash and row count stay the same here, so the chip's name is the only sign that the history
  // was refreshed.
  box.git(repo, {"switch", "-q", "-c", "topic"});
  EXPECT_TRUE(follows(base, "topic", 1));
}

TEST_F(ReviewWindowTest, TheNewestUnpushedCommitCanBeUndone) {
  const fs::path repo = box.make_repo("project");
  box.write(repo / "a.txt", "1\n");
  box.commit_all(repo, "Base");
  box.write(repo / "a.txt", "2\n");
  const std::string newest = box.commit_all(repo, "Second");
  open_tab(repo, BottomTab::History);
  // Waits for the git status as well as the two rows, so the undo button is looked for once both
  // are loaded.
  ASSERT_TRUE(wait([&] {
    return workspace::history_panel::state(ws()).history.history &&
           workspace::history_panel::state(ws()).history.history->size() == 2 &&
           workspace::git_panel::state(ws()).repo.status;
  }));
  settle();
  EXPECT_TRUE(window->bounds_of("history-" + newest + "-undo"));
  click("history-" + newest + "-undo");
  // Index 0 picks "Undo Commit" and the prompt is returned for the checks below.
  const gui::PromptRequest asked = answer(0);
  EXPECT_EQ(asked.message, "Undo \u201cSecond\u201d?");
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Undo Commit", "Cancel"}));
  ASSERT_TRUE(wait([&] { return !workspace::git_panel::state(ws()).busy; }));
  EXPECT_NE(box.head(repo), newest);
  // The undo moves HEAD back but keeps the work: the change to a.txt is still staged.
  EXPECT_EQ(box.git(repo, {"diff", "--cached", "--name-only"}), "a.txt\n");
}

}  // namespace

namespace {

TEST(ReviewSummary, CountsCategoriesAndNotesCutsAndLaterChanges) {
  using namespace workspace::bottom_panel;
  const ReviewFinding security{"Leak", ReviewCategory::Security, ReviewSeverity::High, "a", 1, ""};
  const ReviewFinding tidy{"Tidy", ReviewCategory::Maintainability, ReviewSeverity::Low, "", {},
                           ""};
  ChangesState loaded{ChangesState::Kind::Loaded, {}};
  struct Case {
    ReviewState::Done done;
    ChangesState changes;
    // The fingerprint of the current changes, compared with the third value of done, taken at the
    // review. In the last case 8 differs from 7 and the summary says so. In the second 9 differs
    // too, but the changes are not loaded, so no note is added.
    uint64_t fingerprint;
    std::string summary;
  };
  const Case cases[] = {
      {{{security}, 1, 7, false}, loaded, 7, "1 finding in 1 file \u00b7 1 security"},
      {{{security, tidy, security}, 3, 7, false}, {}, 9, "3 findings in 3 files \u00b7 2 security"},
      {{{}, 2, 7, true},
       loaded,
       7,
       "Nothing to flag in 2 changed files \u00b7 only part of the diff fit"},
      {{{tidy}, 1, 7, false}, loaded, 8, "1 finding in 1 file \u00b7 files changed since"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(review_summary(c.done, c.changes, c.fingerprint), c.summary);
}

}  // namespace
