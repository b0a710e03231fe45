// The git state of projects: branch, change totals and change markers read by real git
// after changes on disk, the folders a changed file marks, and refreshes of one root
// applied newest first so a slow older one never overwrites a newer result.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "workspace/git_panel/root.h"
#include "workspace/orvane.h"
#include "workspace/orvane_projects.h"
#include "workspace/orvane_refresh.h"
#include "workspace/side_panel.h"
#include "workspace/side_view.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using git::FileChangeKind;
using workspace::GitFileStatus;
using workspace::GitRefresh;

// Cuts git off from the machine it runs on: no system config, and a global config looked up under
// the test's own folder. The constructor runs before the test body, so the variables are in place
// before a git command or the app starts.
class GitRefreshTest : public WorkspaceTest {
 protected:
  GitRefreshTest() {
    env.set("GIT_CONFIG_NOSYSTEM", "1");
    env.set("GIT_CONFIG_GLOBAL", (dir / "home" / ".gitconfig").string());
    // Git puts these variables above the folder given with -C. If they were inherited, for example
    // when the tests run from a git hook, the commands below would work on the outer repository
    // instead of the one in the test folder.
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE"})
      env.set(name, std::nullopt);
  }
  // Runs git in the given repository and waits for it. A failed ASSERT leaves this helper but not
  // the calling test, which goes on with a half-made repository, so the first failure reported is
  // the one to read.
  void git(const fs::path& repo, std::vector<std::string> args) {
    platform::SpawnOptions o;
    o.argv = {"git", "-C", repo.string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    auto out = platform::run(o);
    ASSERT_TRUE(out.ok() && out->status.success());
  }
  const workspace::Project& project(size_t i) const { return ws().projects[i]; }
};

TEST_F(GitRefreshTest, TotalsAndMarkersFollowTheDiskAfterARefresh) {
  const fs::path repo = dir / "repo";
  write("repo/a.txt", "one\n");
  write("repo/sub/b.txt", "two\n");
  // Naming the branch here keeps the check for "main" independent of git's own default branch
  // name.
  git(repo, {"init", "-q", "-b", "main"});
  git(repo, {"-c", "user.name=T", "-c", "user.email=t@example.com", "add", "-A"});
  // The identity is passed on the command line because git refuses to commit without one, and the
  // global config the fixture points to is not written by this test.
  git(repo, {"-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "-q", "-m", "first"});
  write("plain/x.txt", "x\n");
  write_projects("* " + repo.string() + "\n" + (dir / "plain").string() + "\n");
  start();
  app->run_until_parked();
  EXPECT_EQ(project(0).branch, "main");
  // A repository without changes has totals of zero, while a folder outside git has no totals. The
  // two states must stay apart.
  EXPECT_EQ(project(0).change_totals, (git::ChangeTotals{0, 0}));
  EXPECT_FALSE(project(1).branch);
  EXPECT_FALSE(project(1).change_totals);

  // Three kinds of change at once: two lines appended to a tracked file, an untracked file with
  // one line, and a tracked file emptied of its one line.
  write("repo/sub/b.txt", "two\nthree\nfour\n");
  write("repo/sub/new.txt", "new\n");
  write("repo/a.txt", "");
  act([](auto& o, auto&, auto& cx) { workspace::refresh_projects(o, cx); });
  // Added lines are 2 from b.txt plus 1 from the untracked new.txt, making 3; the 1 removed line
  // is the one a.txt lost.
  EXPECT_EQ(project(0).change_totals, (git::ChangeTotals{3, 1}));
  const auto& status = ws().git_file_status.at(repo);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->kinds, (std::map<fs::path, FileChangeKind>{
                               {repo / "a.txt", FileChangeKind::Modified},
                               {repo / "sub" / "b.txt", FileChangeKind::Modified},
                               {repo / "sub" / "new.txt", FileChangeKind::Untracked}}));
  // a.txt is changed too, but it lies directly in the repository folder, and the root itself is
  // not marked.
  EXPECT_EQ(status->changed_folders, std::set<fs::path>{repo / "sub"});
  // The plain folder still gets an entry with a status object, just an empty one, so the lookup
  // and the dereference both hold.
  EXPECT_TRUE(ws().git_file_status.at(dir / "plain")->kinds.empty());
  EXPECT_EQ(ws().git_changes.state, workspace::GitChanges::State::Loaded);
  EXPECT_EQ(ws().git_changes.files.size(), 3u);

  // The git panel follows the active project: the plain folder is no repository.
  act([](auto& o, auto& w, auto& cx) {
    o.active_project = 1;
    workspace::activate_project(o, w, cx);
    workspace::git_panel::refresh_history(o, cx);
  });
  EXPECT_EQ(ws().git_changes.state, workspace::GitChanges::State::NotRepository);
}

// The paths are not created on disk, so the index has to come from the list of changes alone. The
// file c.txt is listed twice with different kinds to show how a duplicate is settled.
TEST_F(GitRefreshTest, AChangedFileMarksTheFoldersUpToTheRootOnly) {
  const fs::path root = "/r";
  const auto changed = [](fs::path path, FileChangeKind kind) {
    return git::ChangedFile{std::move(path), "", kind, false, true};
  };
  const GitFileStatus status =
      workspace::project::change_index(root, {changed("/r/a/b/c.txt", FileChangeKind::Added),
                                              changed("/r/a/b/d.txt", FileChangeKind::Modified),
                                              changed("/r/top.txt", FileChangeKind::Deleted),
                                              changed("/r/a/b/c.txt", FileChangeKind::Modified)});
  // c.txt and d.txt both mark /r/a/b and its parent /r/a, and the set keeps each once. The parent
  // of top.txt is the root, so it adds no folder.
  EXPECT_EQ(status.changed_folders, (std::set<fs::path>{"/r/a", "/r/a/b"}));
  EXPECT_EQ(status.kinds.at("/r/a/b/c.txt"), FileChangeKind::Modified);  // the later one wins
  EXPECT_EQ(status.kinds.size(), 3u);
}

TEST_F(GitRefreshTest, AnOlderRefreshArrivingLateIsDroppedAndARemovedProjectIgnoresIt) {
  write("p/a.txt", "a\n");
  write("q/b.txt", "b\n");
  write_projects("* " + (dir / "p").string() + "\n" + (dir / "q").string() + "\n");
  start();
  app->run_until_parked();
  const fs::path p = dir / "p";
  // Builds a finished refresh by hand. Neither folder is made a git repository, so a branch name
  // seen later can only come from one of these results.
  const auto result = [&](const fs::path& root, uint64_t generation, const char* branch) {
    return GitRefresh{root, generation, std::string(branch),
                      git::ChangeTotals{static_cast<uint32_t>(generation), 0},
                      std::make_shared<const GitFileStatus>()};
  };
  act([&](auto& o, auto&, auto& cx) {
    // Numbers counted up from the last refresh started are newer than anything the app has applied
    // itself. With a base of 1, result 3 is applied first and result 2 then arrives late, so it
    // must lose to 3 and not to the app's own refresh.
    const uint64_t base = o.git_generations[p].started;
    workspace::apply_git_refresh(o, result(p, base + 2, "newer"), cx);
    workspace::apply_git_refresh(o, result(p, base + 1, "older"), cx);
  });
  EXPECT_EQ(project(0).branch, "newer");

  act([&](auto& o, auto& w, auto& cx) { workspace::remove_project(o, 1, w, cx); });
  act([&](auto& o, auto&, auto& cx) { apply_git_refresh(o, result(dir / "q", 99, "gone"), cx); });
  EXPECT_EQ(ws().projects.size(), 1u);
  // The root's generation record outlives the project, which is why at() still finds it. Since 99
  // is above the number applied so far, the result is dropped because its project is gone, not
  // because it is old.
  EXPECT_LT(ws().git_generations.at(dir / "q").applied, 99u);
}

}  // namespace

namespace {

using namespace workspace_test;

TEST_F(WorkspaceTest, KeptListingsFollowTheDiskWhileTheFileTreeIsShown) {
  write("p/a.txt", "a\n");
  fs::create_directories(dir / "p" / "sub");
  write_projects("* " + (dir / "p").string() + "\n");
  start();
  const fs::path p = dir / "p";
  // Makes a listing in exactly the order given. Whether an entry is a folder is asked of the disk,
  // so the paths must exist when this is called.
  const auto listing = [](const std::vector<fs::path>& paths) {
    std::vector<workspace::DirEntry> entries;
    for (const fs::path& e : paths)
      entries.push_back({gui::SharedString(e.filename().string()), e, fs::is_directory(e)});
    return std::make_shared<const std::vector<workspace::DirEntry>>(std::move(entries));
  };
  const auto kept = [&] {
    std::vector<fs::path> paths;
    for (const auto& e : *ws().dir_cache.at(p)) paths.push_back(e.path);
    return paths;
  };
  // Only p is given a listing. The folder sub exists but has none, which is what the size check
  // further down relies on.
  act([&](auto& o, auto&, auto&) { o.dir_cache[p] = listing({p / "sub", p / "a.txt"}); });
  // Written after the listing was planted, so b.txt can appear in it only if the folder is read
  // again.
  write("p/b.txt", "b\n");
  app->advance_clock(workspace::Orvane::kTreeRefreshInterval);
  EXPECT_EQ(kept(), (std::vector<fs::path>{p / "sub", p / "a.txt", p / "b.txt"}));
  EXPECT_EQ(ws().dir_cache.size(), 1u);  // only kept listings are read again

  // With the search view shown nothing is listed again.
  act([](auto& o, auto&, auto& cx) {
    workspace::set_side_view(o, workspace::SideView::Search, cx);
  });
  // This listing leaves out sub and b.txt on purpose. Both are on disk, so a reading after the
  // interval would bring them back and fail the check below.
  act([&](auto& o, auto&, auto&) { o.dir_cache[p] = listing({p / "a.txt"}); });
  app->advance_clock(workspace::Orvane::kTreeRefreshInterval);
  EXPECT_EQ(kept(), std::vector<fs::path>{p / "a.txt"});
}

}  // namespace
