#include "git/repo_info.h"

#include <gtest/gtest.h>

#include "git/age.h"
#include "git/github.h"
#include "git/reads.h"
#include "support/deep_json.h"
#include "support/git_sandbox.h"
#include "workspace/git_panel/pull_request.h"

using namespace testing_git;
namespace gp = workspace::git_panel;

TEST(RelativeAge, BoundariesOfEachUnit) {
  struct Case {
    int64_t age;
    std::string text;
  };
  // Ages are rounded down and tested on both sides of each limit. A year is 365.25 days, or
  // 31,557,600 seconds, and a month is a twelfth of that, 2,629,800. So one second short of a
  // month is still 4w, and one second short of a year is 11mo. A stamp later than now reads as
  // "now".
  for (const Case& c :
       {Case{59, "now"}, Case{60, "1m"}, Case{3'599, "59m"}, Case{3'600, "1h"}, Case{86'399, "23h"},
        Case{86'400, "1d"}, Case{604'799, "6d"}, Case{604'800, "1w"}, Case{2'629'799, "4w"},
        Case{2'629'800, "1mo"}, Case{31'557'599, "11mo"}, Case{31'557'600, "1y"}, Case{0, "now"},
        Case{-5'000, "now"}}) {
    EXPECT_EQ(git::relative_age(1'700'000'000 - c.age, 1'700'000'000), c.text) << c.age;
  }
  // Extreme stamps neither overflow nor read as recent.
  EXPECT_EQ(git::relative_age(INT64_MIN, 1'700'000'000), "292271023045y");
  // Here -10 minus INT64_MAX falls below the smallest 64-bit value, and in the check above the
  // difference exceeds the largest one. A plain 64-bit subtraction would overflow in both.
  EXPECT_EQ(git::relative_age(INT64_MAX, -10), "now");
}

TEST(StashLine, ReadsSelectorTimeAndSubject) {
  using git::StashEntry;
  // The separators are built with a count because a "\0" literal converted to a string would stop
  // at the NUL and add nothing.
  auto line = [](std::string a, std::string b, std::string c) {
    return a + std::string(1, '\0') + b + std::string(1, '\0') + c;
  };
  // Only the text up to the first colon and space is removed, so the later colon in "fix: it"
  // survives.
  EXPECT_EQ(git::parse_stash_line(line("stash@{0}", "1700000000", "WIP on main: abc fix: it")),
            (StashEntry{"stash@{0}", 1700000000, "abc fix: it"}));
  // A time that is not a number becomes zero, and a subject without a colon is kept whole.
  EXPECT_EQ(git::parse_stash_line(line("stash@{1}", "soon", "no colon")),
            (StashEntry{"stash@{1}", 0, "no colon"}));
  // The length of 10 covers the nine characters of the selector and the NUL after it. With just
  // one separator the rest is the time, and the subject stays empty.
  EXPECT_EQ(git::parse_stash_line(std::string("stash@{2}\0", 10) + "12"),
            (StashEntry{"stash@{2}", 12, ""}));
  EXPECT_FALSE(git::parse_stash_line("stash@{0} without separators"));
}

TEST(GithubRemote, EveryAcceptedFormGivesOwnerAndRepository) {
  for (std::string base :
       {"https://github.com/acme/tool", "http://github.com/acme/tool", "git@github.com:acme/tool",
        "ssh://git@github.com/acme/tool", "git://github.com/acme/tool"}) {
    // Each ending is tried on each base, so a .git suffix and closing slashes have to come off in
    // combination as well.
    for (std::string tail : {"", ".git", "/", ".git/", "//"}) {
      EXPECT_EQ(git::parse_github_remote(base + tail), "acme/tool") << base + tail;
    }
  }
  // In the URL forms a numeric port may follow the host and is left out of the result.
  for (std::string with_port :
       {"ssh://git@github.com:22/acme/tool.git", "https://github.com:443/acme/tool",
        "git://github.com:9418/acme/tool"}) {
    EXPECT_EQ(git::parse_github_remote(with_port), "acme/tool") << with_port;
  }
  // The host must be exactly github.com in lower case, a port must be digits and not empty, and
  // the path must have exactly two non-empty parts. In the git@ form the colon starts the path, so
  // "22" counts as a first part there and makes three. The ssh form accepts only the user git.
  for (std::string other :
       {"https://gitlab.com/acme/tool", "https://github.com:/acme/tool",
        "https://github.com:4x/a/b", "https://github.com.evil.example/acme/tool",
        "git@github.com:22/acme/tool", "ssh://me@github.com/acme/tool",
        "https://github.com/acme/tool/extra", "https://github.com/acme", "https://github.com//tool",
        "https://GitHub.com/acme/tool", "git@github.com:acme/", "/srv/git/tool.git", ""}) {
    EXPECT_FALSE(git::parse_github_remote(other)) << other;
  }
}

TEST(PullRequestJson, RequiresItsFields) {
  auto pr = gp::parse_pull_request(
      R"({"number":12,"title":"Fix","state":"OPEN","isDraft":true,"url":"https://github.com/a/b/pull/12"})");
  ASSERT_TRUE(pr);
  // The members are number, title, url, state and draft flag, an order that differs from the JSON
  // above.
  EXPECT_EQ(*pr, (gp::PullRequest{12, "Fix", "https://github.com/a/b/pull/12", "OPEN", true}));
  // The draft flag is the one field that may be missing; it then reads as false.
  auto no_draft = gp::parse_pull_request(R"({"number":1,"title":"t","state":"MERGED","url":"u"})");
  ASSERT_TRUE(no_draft);
  EXPECT_FALSE(no_draft->is_draft);
  // Each of these breaks one rule: a missing url, a number that is negative, fractional or quoted,
  // a null title, a value that is not an object, and text that is not JSON.
  for (const char* bad :
       {R"({"number":1,"title":"t","state":"OPEN"})",
        R"({"number":-1,"title":"t","state":"OPEN","url":"u"})",
        R"({"number":1.5,"title":"t","state":"OPEN","url":"u"})",
        R"({"number":"1","title":"t","state":"OPEN","url":"u"})",
        R"({"number":1,"title":null,"state":"OPEN","url":"u"})", R"([1,2])", "not json", ""}) {
    EXPECT_FALSE(gp::parse_pull_request(bad)) << bad;
  }
  EXPECT_FALSE(gp::parse_pull_request(test_support::deep_json()));
}

class RepoInfo : public ::testing::Test {
 protected:
  GitSandbox box;
};

TEST_F(RepoInfo, OutsideARepositoryIsEmpty) {
  fs::path plain = box.root() / "plain";
  fs::create_directories(plain);
  auto info = git::repo_info(plain);
  EXPECT_FALSE(info.status);
  EXPECT_TRUE(info.stashes.empty());
  EXPECT_FALSE(info.github);
  EXPECT_FALSE(info.default_branch);
  EXPECT_FALSE(git::git_remote_url(plain));
}

TEST_F(RepoInfo, PrefersOriginThenTheFirstRemote) {
  fs::path repo = box.make_repo();
  EXPECT_FALSE(git::git_remote_url(repo));
  box.git(repo, {"remote", "add", "upstream", "https://github.com/up/tool.git"});
  EXPECT_EQ(git::git_remote_url(repo), "https://github.com/up/tool.git");
  // Added second, yet it replaces upstream as the answer: the name origin counts for more than the
  // order.
  box.git(repo, {"remote", "add", "origin", "git@github.com:me/tool.git"});
  EXPECT_EQ(git::git_remote_url(repo), "git@github.com:me/tool.git");
  auto info = git::repo_info(repo);
  ASSERT_TRUE(info.status);
  EXPECT_TRUE(info.status->has_remote);
  EXPECT_EQ(info.github, "me/tool");
  EXPECT_FALSE(info.default_branch);  // nothing fetched, so no remote HEAD

  EXPECT_EQ(git::github_commit_url(repo, "abc123"), "https://github.com/me/tool/commit/abc123");
  // The slash stays as part of the branch path, while the space and the # are escaped. A bare #
  // would start the URL's fragment and cut off the rest of the name.
  EXPECT_EQ(git::github_compare_url(repo, "feature/a b#2"),
            "https://github.com/me/tool/compare/feature/a%20b%232?expand=1");
  fs::path other = box.make_repo("other");
  // A remote on another host is still a remote, but it yields no GitHub name and so no commit
  // link.
  box.git(other, {"remote", "add", "origin", "https://example.com/me/tool.git"});
  EXPECT_FALSE(git::github_commit_url(other, "abc"));
  EXPECT_FALSE(git::repo_info(other).github);
}

TEST_F(RepoInfo, StashesAndDefaultBranch) {
  fs::path bare = box.make_bare();
  fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "1\n");
  box.commit_all(repo, "first");
  box.git(repo, {"remote", "add", "origin", bare.string()});
  box.git(repo, {"push", "-q", "origin", "main"});
  // The remote's HEAD ref is where the default branch is read from; a push alone does not create
  // it.
  box.git(repo, {"remote", "set-head", "origin", "main"});
  box.write(repo / "a.txt", "2\n");
  box.git(repo, {"stash", "push", "-q", "-m", "older: work"}, 1700000000);
  box.write(repo / "a.txt", "3\n");
  // The first stash put a.txt back to its committed state, so the write above gives this one a
  // change of its own. The newest stash is stash@{0}, so the list runs from newest to oldest.
  box.git(repo, {"stash", "push", "-q", "-m", "newer"}, 1700000500);
  auto info = git::repo_info(repo);
  ASSERT_EQ(info.stashes.size(), 2u);
  EXPECT_EQ(info.stashes[0], (git::StashEntry{"stash@{0}", 1700000500, "newer"}));
  // git stores the message behind an "On main: " prefix. Just that prefix is removed, so the colon
  // in the message itself remains.
  EXPECT_EQ(info.stashes[1], (git::StashEntry{"stash@{1}", 1700000000, "older: work"}));
  EXPECT_EQ(info.default_branch, "main");
  EXPECT_FALSE(info.github);
}

TEST_F(RepoInfo, PullRequestComesFromGh) {
  // Has to come before the job below, which would otherwise look for a real gh.
  box.install_fake_gh();
  fs::path repo = box.make_repo();
  box.set_gh_reply(R"({"number":7,"title":"Add x","state":"OPEN","isDraft":false,"url":"u"})");
  auto pr = gp::pull_request_job(repo);
  ASSERT_TRUE(pr);
  EXPECT_EQ(pr->number, 7u);
  // The exact arguments matter because the requested JSON fields are the ones the parser reads.
  EXPECT_EQ(box.gh_lines("args"),
            (std::vector<std::string>{"pr", "view", "--json", "number,title,state,isDraft,url"}));
  // A failing gh, as when the branch has no pull request, gives no value.
  box.set_gh_reply("", "no pull requests found for branch \"x\"", 1);
  EXPECT_FALSE(gp::current_pull_request(repo));
}

TEST(PullRequestLookup, StartsOnlyForFeatureBranchesOfGithubRepositories) {
  auto info = [](std::optional<std::string> head, std::optional<std::string> github,
                 std::optional<std::string> default_branch = std::nullopt) {
    git::RepoInfo i;
    i.status = git::BranchStatus{head, std::nullopt, 0, 0, true};
    i.github = github;
    i.default_branch = default_branch;
    return i;
  };
  using Next = gp::PullRequestState::Next;
  // One state runs through the whole sequence, so each expectation depends on the calls before it.
  gp::PullRequestState state;
  EXPECT_EQ(state.on_repo_info(info("feature", "a/b"), true), Next::Lookup);
  EXPECT_EQ(state.key.branch, "feature");
  EXPECT_EQ(state.on_repo_info(info("feature", "a/b"), true), Next::Nothing);  // same key
  state.pull_request = gp::PullRequest{1, "t", "u", "OPEN", false};
  // The shown pull request stays while the next lookup runs.
  EXPECT_EQ(state.on_repo_info(info("other", "a/b"), true), Next::Lookup);
  EXPECT_TRUE(state.pull_request);
  // While the default branch is unknown, main and master are both treated as default branches and
  // get no lookup.
  EXPECT_EQ(state.on_repo_info(info("main", "a/b"), true), Next::Drop);
  EXPECT_FALSE(state.pull_request);
  EXPECT_EQ(state.on_repo_info(info("master", "a/b"), true), Next::Drop);
  EXPECT_EQ(state.on_repo_info(info("trunk", "a/b", "trunk"), true), Next::Drop);
  // Once the default is known to be trunk, main is a branch like any other and is looked up.
  EXPECT_EQ(state.on_repo_info(info("main", "a/b", "trunk"), true), Next::Lookup);
  EXPECT_EQ(state.on_repo_info(info("x", std::nullopt), true), Next::Drop);
  EXPECT_EQ(state.on_repo_info(info(std::nullopt, "a/b"), true), Next::Drop);
  // The call before it already left the key without a branch, so there is no change to act on.
  EXPECT_EQ(state.on_repo_info(git::RepoInfo{}, true), Next::Nothing);  // still no branch
  // With false as the second argument no lookup starts, yet the key still moves to the new branch.
  EXPECT_EQ(state.on_repo_info(info("y", "a/b"), false), Next::Nothing);
  EXPECT_EQ(state.key.branch, "y");
}

TEST(PullRequestLookup, ALateResultForAnotherBranchIsDropped) {
  gp::PullRequestState state;
  gp::PullRequest a{1, "A", "ua", "OPEN", false};
  // The two branch names have to agree before the result is taken, so an answer for a branch that
  // has since been left cannot replace what is shown.
  state.apply_lookup(std::string("a"), std::string("b"), a);
  EXPECT_FALSE(state.pull_request);
  state.apply_lookup(std::string("b"), std::string("b"), a);
  EXPECT_EQ(state.pull_request, a);
  // A matching answer without a pull request clears the one shown.
  state.apply_lookup(std::string("b"), std::string("b"), std::nullopt);
  EXPECT_FALSE(state.pull_request);
  // Two absent names count as equal, so the result is accepted.
  state.apply_lookup(std::nullopt, std::nullopt, a);
  EXPECT_EQ(state.pull_request, a);
}
