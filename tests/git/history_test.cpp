/*
 * Follows a commit from git's text to a drawn row: a record is parsed into a Commit, the lane
 * layout turns a list of commits into rows with edges, and loading runs both on a real repository.
 * The layout tests work on bare commits with only a hash and parents, listed newest first, so each
 * expected edge can be traced by hand. Later tests use sandbox repositories for loading, the
 * commit limit, and the files a commit changed.
 */
#include "git/history.h"

#include "git/commit_files.h"

#include <gtest/gtest.h>

#include "support/git_sandbox.h"

using namespace testing_git;
using git::Commit;
using git::GraphEdge;
using git::RefKind;
using git::RefLabel;

namespace {

// The layout cases depend only on the hash and parents, so the other fields keep their defaults.
Commit commit(std::string hash, std::vector<std::string> parents) {
  Commit c;
  c.hash = std::move(hash);
  c.parents = std::move(parents);
  return c;
}

// The last member of a GraphEdge: false for the part of a line above the row's dot, true for the
// part below it. A branch tip therefore has no U edge ending in its dot, and a root has no L edge
// leaving it. The members before it are the lane the line starts in, the lane it ends in and its
// colour.
constexpr bool U = false, L = true;

// What one laid-out row should be.
struct Expected {
  uint32_t lane;
  uint32_t color;
  // Counts lanes in use above or below the dot, so a lane that ends in this row is still included.
  uint32_t width;
  // Compared as a vector, so order matters: upper edges by lane, then edges to a merge's further
  // parents, then the lanes that go on downwards.
  std::vector<GraphEdge> edges;
};

void expect_rows(const std::vector<Commit>& commits, const std::vector<Expected>& expected) {
  auto rows = git::layout_lanes(commits);
  // A failed ASSERT returns from this helper, which keeps the loop from indexing past the shorter
  // list. The calling test itself carries on.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    // Every failure is reported from the same few lines below, so the trace is what tells which
    // commit's row was wrong.
    SCOPED_TRACE("row " + rows[i].commit.hash);
    EXPECT_EQ(rows[i].lane, expected[i].lane);
    EXPECT_EQ(rows[i].color, expected[i].color);
    EXPECT_EQ(rows[i].width, expected[i].width);
    EXPECT_EQ(rows[i].edges, expected[i].edges);
  }
}

}  // namespace

TEST(CommitRecord, ReadsFieldsAndDecorations) {
  // A decoration counts as remote only if its whole first segment is one of these names. "up/x/y"
  // matches "up", while "originx/y" merely begins with the same letters as "origin" and stays
  // local.
  std::vector<std::string> remotes = {"origin", "up"};
  // Newlines before the record are skipped, and the double space between the parents must not
  // produce an empty parent.
  auto c = git::parse_commit_record(
      "\n\n" +
          nul_separated({"abc", "p1  p2", "Ann", "1700000000", "Subject: here",
                         "HEAD, origin/main, main, tag: v1.0, up/x/y, originx/y, origin/HEAD,  "}),
      remotes);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->hash, "abc");
  EXPECT_EQ(c->parents, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(c->author, "Ann");
  EXPECT_EQ(c->time, 1700000000);
  EXPECT_EQ(c->subject, "Subject: here");
  EXPECT_TRUE(c->is_head);
  // HEAD sets is_head and gets no label of its own. The origin/HEAD entry and the blank last piece
  // leave no label either.
  EXPECT_EQ(c->refs, (std::vector<RefLabel>{{"origin/main", RefKind::Remote},
                                            {"main", RefKind::Local},
                                            {"v1.0", RefKind::Tag},
                                            {"up/x/y", RefKind::Remote},
                                            {"originx/y", RefKind::Local}}));

  auto head = git::parse_commit_record(
      nul_separated({"h", "", "A", "x", "s", "HEAD -> main, origin/HEAD"}), remotes);
  ASSERT_TRUE(head);
  EXPECT_TRUE(head->is_head);
  // A time that is not a number reads as zero and does not reject the record.
  EXPECT_EQ(head->time, 0);
  EXPECT_TRUE(head->parents.empty());
  // The arrow marks the branch HEAD is on: it gets the Head kind, where a plain local branch gets
  // Local.
  EXPECT_EQ(head->refs, (std::vector<RefLabel>{{"main", RefKind::Head}}));

  // The decoration field may be absent altogether; the five fields before it are what a record
  // needs.
  auto bare = git::parse_commit_record(nul_separated({"h", "", "A", "-12", "s"}), remotes);
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->refs.empty());
  EXPECT_FALSE(bare->is_head);
  EXPECT_EQ(bare->time, -12);

  EXPECT_FALSE(
      git::parse_commit_record(nul_separated({"h", "", "A", "1"}), remotes));  // no subject
  // A commit without a hash is refused, though it has enough fields.
  EXPECT_FALSE(git::parse_commit_record(nul_separated({"", "", "A", "1", "s"}), remotes));
  EXPECT_FALSE(git::parse_commit_record("\n", remotes));
  // Without remote names every branch decoration is local.
  auto local = git::parse_commit_record(nul_separated({"h", "", "A", "1", "s", "origin/main"}), {});
  EXPECT_EQ(local->refs, (std::vector<RefLabel>{{"origin/main", RefKind::Local}}));
}

TEST(LaneLayout, LinearHistoryUsesOneLane) {
  // The dot of c opens lane 0 towards b. The dot of b ends that line and starts the next one in
  // the same lane and colour, and a, having no parents, only ends it.
  expect_rows({commit("c", {"b"}), commit("b", {"a"}), commit("a", {})},
              {{0, 0, 1, {{0, 0, 0, L}}},
               {0, 0, 1, {{0, 0, 0, U}, {0, 0, 0, L}}},
               {0, 0, 1, {{0, 0, 0, U}}}});
}

TEST(LaneLayout, MergeOpensALaneAndBranchesJoinAtTheirBase) {
  // The first parent inherits the merge's lane and colour, while b gets lane 1 and colour 1. Both
  // a and b then wait for r, so two lanes lead to one commit. It is placed in the lower of them,
  // and lane 1 bends into it with the edge {1, 0, 1, U}.
  expect_rows({commit("m", {"a", "b"}), commit("a", {"r"}), commit("b", {"r"}), commit("r", {})},
              {{0, 0, 2, {{0, 1, 1, L}, {0, 0, 0, L}}},
               {0, 0, 2, {{0, 0, 0, U}, {1, 1, 1, U}, {0, 0, 0, L}, {1, 1, 1, L}}},
               {1, 1, 2, {{0, 0, 0, U}, {1, 1, 1, U}, {0, 0, 0, L}, {1, 1, 1, L}}},
               // Both lanes end in the root's dot; the width still counts the second.
               {0, 0, 2, {{0, 0, 0, U}, {1, 0, 1, U}}}});
}

TEST(LaneLayout, BranchTipTakesTheLowestFreeLaneWithANewColour) {
  // Lanes are reused but colours move on: t takes the freed lane 0 with colour 2, since 0 and 1
  // were already given out. Lanes 0 and 1 then both wait for b, which takes lane 0 and the colour
  // that lane has now.
  expect_rows({commit("m", {"a", "b"}), commit("a", {}), commit("t", {"b"}), commit("b", {})},
              {{0, 0, 2, {{0, 1, 1, L}, {0, 0, 0, L}}},
               // A root in lane 0 frees it; lane 1 still waits, so nothing is trimmed.
               {0, 0, 2, {{0, 0, 0, U}, {1, 1, 1, U}, {1, 1, 1, L}}},
               // The tip has no edge into its dot.
               {0, 2, 2, {{1, 1, 1, U}, {0, 0, 2, L}, {1, 1, 1, L}}},
               {0, 2, 2, {{0, 0, 2, U}, {1, 0, 1, U}}}});
}

TEST(LaneLayout, MergeIntoAWaitedParentOpensNoLane) {
  // Lane 0 already waits for b when m arrives, so m's line to its second parent goes to lane 0 in
  // that lane's colour. The first parent a keeps m's own lane 1.
  expect_rows({commit("t", {"b"}), commit("m", {"a", "b"})},
              {{0, 0, 1, {{0, 0, 0, L}}},
               {1, 1, 2, {{0, 0, 0, U}, {1, 0, 0, L}, {0, 0, 0, L}, {1, 1, 1, L}}}});
}

TEST(LaneLayout, OctopusMergeFansOut) {
  // Each further parent gets its own lane and colour. When a ends and frees lane 0, the others do
  // not shift left: b stays in lane 1, c in lane 2, and the width stays 3 down to the last row.
  expect_rows({commit("o", {"a", "b", "c"}), commit("a", {}), commit("b", {}), commit("c", {})},
              {{0, 0, 3, {{0, 1, 1, L}, {0, 2, 2, L}, {0, 0, 0, L}}},
               {0, 0, 3, {{0, 0, 0, U}, {1, 1, 1, U}, {2, 2, 2, U}, {1, 1, 1, L}, {2, 2, 2, L}}},
               {1, 1, 3, {{1, 1, 1, U}, {2, 2, 2, U}, {2, 2, 2, L}}},
               {2, 2, 3, {{2, 2, 2, U}}}});
}

TEST(LaneLayout, ParentsBeyondTheLoadedCommitsKeepTheirLanes) {
  // Neither "a" nor "unloaded" is in the list, so both lanes are still open below the last row.
  auto rows = git::layout_lanes({commit("b", {"a"}), commit("x", {"unloaded"})});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].lane, 1u);
  EXPECT_EQ(rows[1].edges, (std::vector<GraphEdge>{{0, 0, 0, U}, {0, 0, 0, L}, {1, 1, 1, L}}));
}

// GoogleTest builds a new fixture object for each test, so no repository is shared between them.
class History : public ::testing::Test {
 protected:
  GitSandbox box;
};

TEST_F(History, NoRepositoryAndNoCommits) {
  fs::path plain = box.root() / "plain";
  fs::create_directories(plain);
  // No repository gives no value, while a repository without commits gives an empty list. Callers
  // can tell the two apart.
  EXPECT_FALSE(git::load_history(plain));
  fs::path repo = box.make_repo();
  auto rows = git::load_history(repo);
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());

  git::HistoryState state;
  EXPECT_FALSE(state.history);
  state.apply(git::run_history_load(plain));
  EXPECT_TRUE(state.history_not_repo);
  // After a failed load the history is present but empty; only the flag says why. An absent
  // history means that nothing has been applied yet, or that the state was reset.
  ASSERT_TRUE(state.history);
  EXPECT_TRUE(state.history->empty());
  EXPECT_FALSE(state.history_top);
  state.apply(git::run_history_load(repo));
  EXPECT_FALSE(state.history_not_repo);
  EXPECT_EQ(state.history_top, repo);
  state.reset();
  EXPECT_FALSE(state.history);
}

TEST_F(History, BranchesMergesAndDecorations) {
  fs::path bare = box.make_bare();
  fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "1\n");
  std::string base = box.commit_all(repo, "base", 1700000000);
  box.git(repo, {"remote", "add", "origin", bare.string()});
  // Only the base commit is pushed, so origin/main stays behind on it while main moves on.
  box.git(repo, {"push", "-q", "-u", "origin", "main"});
  box.git(repo, {"switch", "-q", "-c", "side"});
  box.write(repo / "b.txt", "side\n");
  std::string side = box.commit_all(repo, "side work", 1700000100);
  box.git(repo, {"switch", "-q", "main"});
  box.write(repo / "a.txt", "2\n");
  std::string mine = box.commit_all(repo, "main work", 1700000200);
  // The times rise by 100 seconds per commit, the merge included, which makes the newest-first
  // order predictable.
  box.git(repo, {"merge", "-q", "--no-edit", "side"}, 1700000300);
  box.git(repo, {"tag", "v1"});
  std::string merge = box.head(repo);

  // The path ends in a separator here, and loading has to cope with that.
  auto rows = git::load_history(repo / "");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 4u);
  const auto& top = (*rows)[0].commit;
  EXPECT_EQ(top.hash, merge);
  // Parent order is part of the result: the branch merged into comes first, then the one merged.
  EXPECT_EQ(top.parents, (std::vector<std::string>{mine, side}));
  EXPECT_TRUE(top.is_head);
  EXPECT_EQ(top.author, "Test User");
  EXPECT_EQ(top.time, 1700000300);
  EXPECT_EQ(top.refs, (std::vector<RefLabel>{{"main", RefKind::Head}, {"v1", RefKind::Tag}}));
  EXPECT_EQ((*rows)[0].width, 2u);
  EXPECT_EQ((*rows)[3].commit.hash, base);
  EXPECT_EQ((*rows)[3].commit.refs, (std::vector<RefLabel>{{"origin/main", RefKind::Remote}}));
  fs::create_directories(repo / "deep" / "er");
  EXPECT_EQ(git::toplevel(repo / "deep" / "er"), repo);
}

TEST_F(History, ReadsAtMostTheLatest400Commits) {
  // fast-import writes 450 commits in one process.
  std::string stream;
  // Each commit names the one before it by mark, and the first has no "from" line, so the result
  // is one chain with a single root. Times grow with the index, making commit 450 the newest.
  // "data 2" is the byte length of the message, the letter and its newline, and has to match it.
  for (int i = 1; i <= 450; ++i) {
    stream += "commit refs/heads/main\nmark :" + std::to_string(i) + "\ncommitter T <t@e> " +
              std::to_string(1700000000 + i) + " +0000\ndata 2\nc\n";
    if (i > 1) stream += "from :" + std::to_string(i - 1) + "\n";
    stream += "\n";
  }
  fs::path repo = box.make_repo();
  platform::SpawnOptions o;
  o.argv = {"git", "-C", repo.string(), "fast-import", "--quiet"};
  o.stdin_mode = platform::StdinMode::Pipe;
  platform::RunOptions ro;
  ro.input = stream;
  auto imported = platform::run(o, ro);
  ASSERT_TRUE(imported.ok() && imported->status.success()) << imported->err;

  auto rows = git::load_history(repo);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), git::kHistoryLimit);
  EXPECT_EQ(rows->front().commit.time, 1700000450);
  // The last row's parent was not loaded: its line runs off the bottom.
  EXPECT_EQ(rows->back().edges, (std::vector<GraphEdge>{{0, 0, 0, U}, {0, 0, 0, L}}));
}

TEST(CommitFiles, StatusPiecesBecomeKindsAndPaths) {
  // Renames and copies carry a score and two paths, old then new; only the new path is kept. A
  // copy is reported as Renamed and a type change, T, as Modified. The empty last piece gives no
  // entry.
  const std::string out =
      nul_separated({"M", "a.txt", "A", "new/b.txt", "D", "gone.txt", "R087", "old.txt",
                     "moved.txt", "C100", "src.txt", "copy.txt", "T", "link", ""});
  EXPECT_EQ(git::parse_commit_files(out),
            (std::vector<git::CommitFileChange>{{git::FileChangeKind::Modified, "a.txt"},
                                                {git::FileChangeKind::Added, "new/b.txt"},
                                                {git::FileChangeKind::Deleted, "gone.txt"},
                                                {git::FileChangeKind::Renamed, "moved.txt"},
                                                {git::FileChangeKind::Renamed, "copy.txt"},
                                                {git::FileChangeKind::Modified, "link"}}));
  // A status whose path never came is dropped.
  EXPECT_TRUE(git::parse_commit_files(nul_separated({"R100", "old.txt"})).empty());
  EXPECT_TRUE(git::parse_commit_files("").empty());
}

TEST_F(History, CommitFilesListARenameOnceAndAMergeAgainstItsFirstParent) {
  fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "one\ntwo\nthree\nfour\n");
  box.write(repo / "b.txt", "b\n");
  box.commit_all(repo, "base");
  // The file moves with its content unchanged, which lets git pair the two paths as a rename. The
  // contents of b.txt and c.txt have nothing in common, so those stay a deletion and an addition.
  box.git(repo, {"mv", "a.txt", "renamed.txt"});
  box.git(repo, {"rm", "-q", "b.txt"});
  box.write(repo / "c.txt", "c\n");
  std::string moved = box.commit_all(repo, "move things");
  EXPECT_EQ(git::commit_files(repo, moved),
            (std::vector<git::CommitFileChange>{{git::FileChangeKind::Deleted, "b.txt"},
                                                {git::FileChangeKind::Added, "c.txt"},
                                                {git::FileChangeKind::Renamed, "renamed.txt"}}));

  box.git(repo, {"switch", "-q", "-c", "side"});
  box.write(repo / "side.txt", "s\n");
  box.commit_all(repo, "side");
  box.git(repo, {"switch", "-q", "main"});
  // Main has not moved since side was created, so a plain merge would just fast-forward; --no-ff
  // forces the merge commit this test needs.
  box.git(repo, {"merge", "-q", "--no-ff", "--no-edit", "side"});
  EXPECT_EQ(git::commit_files(repo, box.head(repo)),
            (std::vector<git::CommitFileChange>{{git::FileChangeKind::Added, "side.txt"}}));
  // A hash the repository does not have gives an empty list.
  EXPECT_TRUE(git::commit_files(repo, std::string(40, 'f')).empty());
}
