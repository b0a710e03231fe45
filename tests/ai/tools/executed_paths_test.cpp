#include "ai/tools/executed_paths.h"

#include <gtest/gtest.h>

#include "ai/tools/temp_project.h"

namespace {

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

}  // namespace
