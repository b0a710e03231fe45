#include "ai/tools/executed_paths.h"

#include <gtest/gtest.h>

#include "ai/tools/temp_project.h"
#include "git/hook_managers.h"
#include "support/git_sandbox.h"

namespace {

namespace fs = std::filesystem;
using ai::tools::runners_of;

TEST(ExecutedPathRunners, TheProgramsThatWouldRunAPathsContent) {
  test_support::TempProject project;
  const auto& root = project.root();
  struct Case {
    const char* path;
    const char* runners;  // empty: nothing of the editor runs it
  };
  const Case cases[] = {
      {".git/config", "git"},
      {".git/hooks/pre-commit", "git"},
      {".git", "git"},  // a ".git" file names the repository folder
      {"vendor/lib/.git/config", "git"},
      {".GIT/config", "git"},  // the same folder on a file system that ignores case
      {"prettier.config.js", "the Prettier formatter"},
      {"web/.prettierrc.cjs", "the Prettier formatter"},
      {".prettierrc", "the Prettier formatter"},
      {"package.json", "the Prettier formatter"},
      {"node_modules/typescript/lib/tsserver.js",
       "the Prettier formatter and the TypeScript language server"},
      {"rust-toolchain.toml", "the rustfmt formatter and the rust-analyzer language server"},
      {"crates/a/Cargo.toml", "the rust-analyzer language server"},
      {"crates/a/build.rs", "the rust-analyzer language server"},
      {".cargo/config.toml", "the rust-analyzer language server"},
      {".luarc.json", "the Lua language server"},
      {"Package@swift-5.9.swift", "the SourceKit language server"},
      {".gitignore", ""},
      {"src/git.txt", ""},
      {"a.prettierrc", ""},
      {"node_modules_old/x.js", ""},
      {"src/build.rs.txt", ""},
      {".clang-format", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::optional<std::string> runners = runners_of(root, root / c.path);
    EXPECT_EQ(runners.value_or(""), c.runners) << c.path;
  }
  EXPECT_FALSE(runners_of(root, project.outside() / ".git" / "config"));
}

// git's folders by what git answers, and folders git would take for a repository,
// whatever their names; the path is checked as given and as resolved.
TEST(ExecutedPathRunners, GitsFoldersAsGitReportsThemAndWhatGitWouldTakeForOne) {
  test_support::TempProject project;
  const auto& root = project.root();
  project.write("store/HEAD", "ref: refs/heads/main\n");
  project.write("docs/head.txt", "");
  const ai::tools::GuardedPaths guards{root, {root / "gitdir", root / ".githooks"}, {}};
  struct Case {
    std::string given;
    std::string resolved;  // empty: the same
    bool git;
  };
  const Case cases[] = {
      {"gitdir/config", "", true},
      {".githooks/pre-commit", "", true},
      {".githooks", "", true},
      {"HEAD", "", true},  // with objects/ and refs/ it makes a repository
      {"pkg/HEAD", "", true},
      {"store/config", "", true},  // beside a HEAD
      {"store/objects/info/keep", "", true},
      {"store", "", true},                       // the folder itself, moved or deleted
      {".git/config", "gitstore/config", true},  // a link named .git
      {"hooks/pre-commit", ".githooks/pre-commit", true},
      {"docs/head.txt", "", false},
      {"docs/HEADER.md", "", false},
      {"githooks/pre-commit", "", false},
      {"gitdirs/config", "", false},
  };
  for (const Case& c : cases) {
    const fs::path given = root / c.given;
    const fs::path resolved = root / (c.resolved.empty() ? c.given : c.resolved);
    EXPECT_EQ(ai::tools::runners_of(guards, given, resolved).value_or(""), c.git ? "git" : "")
        << c.given;
  }
}

// Each hook manager's configuration and script folders, whatever hook runs them; a
// repository without its hooks installed yet says so.
TEST(ExecutedPathRunners, TheHookManagersFilesByTheirNames) {
  test_support::TempProject project;
  const auto& root = project.root();
  const std::string later = " hook manager, once its hooks are installed";
  struct Case {
    const char* path;
    const char* manager;  // empty: none
  };
  const Case cases[] = {
      {".pre-commit-config.yaml", "pre-commit"},
      {"lefthook.yml", "lefthook"},
      {".lefthook.toml", "lefthook"},
      {".config/lefthook.jsonc", "lefthook"},
      {"lefthook-local.yaml", "lefthook"},
      {".lefthook-local.json", "lefthook"},
      {".lefthook/pre-commit/lint.sh", "lefthook"},
      {".lefthook-local/pre-push/x.sh", "lefthook"},
      {".overcommit.yml", "overcommit"},
      {".local-overcommit.yml", "overcommit"},
      {".git-hooks/pre_commit/check.rb", "overcommit"},
      {".husky/pre-commit", "husky"},
      {".husky/_/h", "husky"},
      {".huskyrc.json", "husky"},
      {"husky.config.js", "husky"},
      {"pre-commit-config.yaml", ""},
      {"docs/.pre-commit-config.yaml.md", ""},
      {"husky/pre-commit", ""},
      {"src/husky.ts", ""},
      {"overcommit.yml", ""},
  };
  for (const Case& c : cases) {
    const std::string manager = c.manager;
    EXPECT_EQ(runners_of(root, root / c.path).value_or(""),
              manager.empty() ? "" : "the " + manager + later)
        << c.path;
  }
}

// What the installed hooks say: which operation starts the manager, and the files they
// have it run under names the table does not know.
TEST(ExecutedPathRunners, TheInstalledHooksSayWhenAndWhatTheyRun) {
  test_support::TempProject project;
  const auto& root = project.root();
  using Hook = git::InstalledHook;
  const ai::tools::GuardedPaths guards{
      root,
      {root / ".git", root / ".husky/_"},
      {Hook{"husky", "pre-commit", root / ".husky/pre-commit"},
       Hook{"husky", "pre-push", root / ".husky/pre-push"},
       Hook{"lefthook", "post-checkout", std::nullopt},
       Hook{"lefthook", "pre-commit", std::nullopt},
       Hook{"pre-commit", "pre-commit", root / "tools/hooks.yaml"},
       Hook{"pre-commit", "pre-push", root / ".pre-commit-config.yaml"}}};
  struct Case {
    const char* path;
    const char* runners;
  };
  const Case cases[] = {
      {".husky/pre-commit", "the husky hook manager, at the next commit"},
      {".husky/pre-push", "the husky hook manager, at the next push"},
      {".husky/lib.sh", "the husky hook manager, at the next commit or push"},
      {".husky/_/pre-commit", "git and the husky hook manager, at the next commit or push"},
      {"lefthook.yml", "the lefthook hook manager, at the next commit or checkout"},
      {"tools/hooks.yaml", "the pre-commit hook manager, at the next commit"},
      {".pre-commit-config.yaml", "the pre-commit hook manager, at the next push"},
      {"tools/other.yaml", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runners_of(guards, root / c.path, root / c.path).value_or(""), c.runners) << c.path;
  }
}

// The files git reads as the repository's configuration are git's: what .git/config
// includes, by include.path or includeIf, whether it is there yet or not.
TEST(ExecutedPathRunners, TheFilesTheRepositorysConfigIncludesAreGits) {
  testing_git::GitSandbox box;
  const fs::path repo = box.make_repo();
  box.write(repo / ".gitconfig", "[core]\n");
  box.git(repo, {"config", "include.path", "../.gitconfig"});
  box.git(repo, {"config", "includeIf.gitdir:" + (repo / ".git").string() + ".path",
                 "../conf/later.gitconfig"});
  box.git(repo, {"config", "includeIf.onbranch:main.path", "../conf/main.gitconfig"});
  struct Case {
    const char* path;
    bool git;
  };
  const Case cases[] = {
      {".gitconfig", true},
      {"conf/later.gitconfig", true},  // not there yet: written, git
                                       // reads it
      {"conf/main.gitconfig", true},
      {"conf/other.gitconfig", false},
      {"gitconfig", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runners_of(repo, repo / c.path).value_or(""), c.git ? "git" : "") << c.path;
  }
}

}  // namespace
