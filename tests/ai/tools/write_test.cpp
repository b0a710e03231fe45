/*
 * Writes files through write_project_file into a temporary project, then checks the answer and
 * what is on disk. outcome() turns the result into one string, so refusals, new files and
 * overwrites can be compared alike.
 */
#include "ai/tools/write.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "temp_project.h"

using ai::tools::write_project_file;
using test_support::TempProject;

namespace {

std::string outcome(const TempProject& p, const std::filesystem::path& path,
                    std::string_view text) {
  // Success holds an optional: the text that was there before, or nothing when the file is new.
  // Hence the double dereference below.
  auto r = write_project_file({p.root()}, path, text);
  if (!r) return "error: " + r.message();
  return *r ? "was: " + **r : "new";
}

}  // namespace

TEST(WriteProjectFile, WritesInsideAndGivesThePreviousText) {
  TempProject p;
  auto file = p.write("src/a.txt", "old");
  ::chmod(file.c_str(), 0750);
  EXPECT_EQ(outcome(p, file, "new text"), "was: old");
  EXPECT_EQ(p.read(file), "new text");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // A newly created file would not normally get mode 0750, so finding it here shows that the write
  // kept the old permissions.
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  EXPECT_EQ(outcome(p, p.root() / "new/deep/b.txt", "b"), "new");
  EXPECT_EQ(p.read(p.root() / "new/deep/b.txt"), "b");
  // Through a link inside the project: the link stays, its target changes.
  p.link("alias.txt", "src/a.txt");
  EXPECT_EQ(outcome(p, p.root() / "alias.txt", "via link"), "was: new text");
  EXPECT_TRUE(std::filesystem::is_symlink(p.root() / "alias.txt"));
  EXPECT_EQ(p.read(file), "via link");
}

TEST(WriteProjectFile, NeverLandsOutsideTheProject) {
  TempProject p;
  std::filesystem::create_directories(p.outside() / "other");
  p.link("out", p.outside() / "other");
  // The target does not exist yet, so a write that followed this link would create made.txt
  // outside the project.
  p.link("dangling", p.outside() / "other" / "made.txt");
  for (const auto& path : {p.outside() / "x.txt", p.root() / ".." / "y.txt",
                           p.root() / "out" / "z.txt", p.root() / "dangling"})
    EXPECT_TRUE(outcome(p, path, "x").ends_with("is outside the open projects.")) << path;
  EXPECT_FALSE(std::filesystem::exists(p.outside() / "other" / "z.txt"));
  EXPECT_FALSE(std::filesystem::exists(p.outside() / "other" / "made.txt"));
  EXPECT_FALSE(std::filesystem::exists(p.outside() / "x.txt"));
}

TEST(WriteProjectFile, RefusesToOverwriteWhatIsNotText) {
  TempProject p;
  // The explicit length 6 keeps the two NUL bytes; a plain C string would end at the first.
  auto bin = p.write("logo.png", std::string("\x89PNG\0\0", 6));
  // In UTF-8 the byte 0xE9 opens a three-byte sequence, but the text ends right after it.
  auto latin = p.write("old.txt", "caf\xE9");
  EXPECT_EQ(outcome(p, bin, "text"),
            "error: Won't overwrite “logo.png”: The file looks like a binary file.");
  EXPECT_EQ(outcome(p, latin, "text"),
            "error: Won't overwrite “old.txt”: The file isn't valid UTF-8 text.");
  EXPECT_EQ(p.read(bin), std::string("\x89PNG\0\0", 6));
  EXPECT_EQ(p.read(latin), "caf\xE9");
}
