/*
 * Checks the text list_dir returns for one folder: its direct entries, one per line, folders
 * marked with a trailing slash. Each test fills a temporary project and reads the result through
 * one helper, which puts errors into the same string as listings so both compare alike.
 */
#include "ai/tools/list_dir.h"

#include <gtest/gtest.h>

#include "temp_project.h"

using ai::tools::list_dir;
using test_support::TempProject;

namespace {

std::string listed(const TempProject& p, std::string_view path) {
  auto r = list_dir(p.root(), path);
  return r ? *r : "error: " + r.message();
}

}  // namespace

TEST(ListDir, FoldersFirstThenNamesIgnoringCase) {
  TempProject p;
  for (const char* f : {"b.txt", "A.md", ".env", "src/x", "node_modules/y", "Zed/z", "lib/m"})
    p.write(f, "");
  // Byte order would put Zed/ before lib/; ignoring case puts it last among the folders.
  EXPECT_EQ(listed(p, "."), "lib/\nsrc/\nZed/\n.env\nA.md\nb.txt");
}

TEST(ListDir, LeavesOutToolFoldersButNotFilesOfThoseNames) {
  TempProject p;
  for (const char* f : {".git/HEAD", "dist/a", ".next/a", ".venv/a", "target/a", ".build/a",
                        ".DS_Store/a", "__pycache__/a", "sub/node_modules", "sub/.DS_Store",
                        "sub/.github/workflows", "sub/dist.txt"})
    p.write(f, "");
  EXPECT_EQ(listed(p, "."), "sub/");
  // The same names excluded as folders above are kept here, being plain files.
  EXPECT_EQ(listed(p, "sub"), ".github/\ndist.txt\nnode_modules");
}

TEST(ListDir, KeepsFiveHundredEntries) {
  TempProject p;
  for (int i = 0; i < 600; ++i) p.write("many/f" + std::to_string(1000 + i), "");
  std::string out = listed(p, "many");
  // 500 entries have 499 breaks between them; names run from f1000, so the last one kept is f1499.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 499);
  EXPECT_TRUE(out.ends_with("f1499"));
}

TEST(ListDir, Failures) {
  TempProject p;
  p.write("file.txt", "");
  p.mkdir("empty");
  p.link("linked", "empty");
  EXPECT_EQ(listed(p, "empty"), "(empty)");
  EXPECT_EQ(listed(p, "linked"), "(empty)");
  EXPECT_EQ(listed(p, " file.txt "), "error: “ file.txt ” isn't a directory.");
  EXPECT_EQ(listed(p, "missing"), "error: “missing” isn't a directory.");
  EXPECT_EQ(listed(p, ".."), "error: “..” is outside the project.");
  // Root can read a folder whatever its permission bits, so the refusal would not occur.
  if (::geteuid() != 0) {
    std::filesystem::permissions(p.mkdir("locked"), std::filesystem::perms::none);
    EXPECT_EQ(listed(p, "locked"), "error: Permission denied.");
  }
}
