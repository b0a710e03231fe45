/*
 * Checks how git's diff text and files on disk turn into review rows with counts of added and
 * removed lines. The parser tests hand build_review_diff literal diff text and a list of changed
 * files, while the ReviewDiff tests mostly let review_diff ask a real git in a sandbox. Results
 * follow the order of the changed files, not of the diff, so the tests pick them out by index.
 * Counts cover the whole change even where rows are capped or left out. A file the diff does not
 * mention may be read from disk, within size and row limits.
 */
#include "git/review_diff.h"

#include <gtest/gtest.h>

#include "support/git_sandbox.h"

using namespace testing_git;
using git::DiffRow;
using git::DiffRowKind;
using git::FileChangeKind;

namespace {

// The default top leads nowhere on disk, so a parser test can only get rows from its diff text. A
// test that wants the contents read from disk passes its repository as top.
git::ChangedFile changed(const std::string& rel, FileChangeKind kind = FileChangeKind::Modified,
                         const fs::path& top = "/nowhere") {
  return {top / rel, gui::SharedString(rel), kind, false, true};
}

// Flattens rows into one line each, as marker, line number, colon and text: an added row 2 reading
// TWO becomes "+2:TWO". A gap between hunks has no number and no text, so it reads "~:".
std::string rows_text(const std::vector<DiffRow>& rows) {
  std::string out;
  for (const DiffRow& r : rows) {
    const char* kind = r.kind == DiffRowKind::Context   ? " "
                       : r.kind == DiffRowKind::Added   ? "+"
                       : r.kind == DiffRowKind::Removed ? "-"
                                                        : "~";
    out += kind + (r.line ? std::to_string(*r.line) : "") + ":" + r.text.str() + "\n";
  }
  return out;
}

}  // namespace

// A removed row carries the new side's line number at that point, not its old one: after ten (10)
// and eleven (11) the removed line reads 12, and so does the added line after it, since a removal
// does not move the count on. Inside a hunk, lines starting with --- or +++ are content, and only
// their first character is the marker. Trailing carriage returns go, and the "No newline" note
// gives no row.
TEST(ReviewDiffParser, HunksGapsAndLineNumbers) {
  std::string diff =
      "diff --git a/f.txt b/f.txt\n"
      "index 1..2 100644\n"
      "--- a/f.txt\n"
      "+++ b/f.txt\n"
      "@@ -1,2 +1,2 @@\n"
      " one\n"
      "-two\n"
      "+TWO\n"
      "@@ -9,3 +10,3 @@ fn context()\n"
      " ten\n"
      "+eleven\n"
      "--- removed line that looks like a header\n"
      "+++ added line that looks like a header\n"
      " twelve\r\r\n"
      "\\ No newline at end of file\n";
  auto result = git::build_review_diff(diff, {changed("f.txt")});
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(rows_text(result[0].rows),
            " 1:one\n-2:two\n+2:TWO\n~:\n 10:ten\n+11:eleven\n"
            "-12:-- removed line that looks like a header\n"
            "+12:++ added line that looks like a header\n 13:twelve\n");
  EXPECT_EQ(result[0].added, 3u);
  EXPECT_EQ(result[0].removed, 2u);
  EXPECT_FALSE(result[0].binary);
}

// Covers where a file's name can come from. A deleted file has /dev/null on its new side, and a
// binary one has no --- and +++ lines at all. Git puts a tab after a name with spaces on those two
// lines, and writes unusual names in quotes with escapes, so \303\251 has to come back as the two
// bytes of é.
TEST(ReviewDiffParser, DeletedFilesBinaryFilesAndQuotedNames) {
  std::string diff =
      "diff --git a/gone.txt b/gone.txt\n"
      "deleted file mode 100644\n"
      "--- a/gone.txt\n"
      "+++ /dev/null\n"
      "@@ -1,2 +0,0 @@\n"
      "-a\n"
      "-b\n"
      "diff --git a/img.png b/img.png\n"
      "Binary files a/img.png and b/img.png differ\n"
      "diff --git a/with space.txt b/with space.txt\n"
      "--- a/with space.txt\t\n"
      "+++ b/with space.txt\t\n"
      "@@ -1 +1 @@\n"
      "-x\n"
      "+y\n"
      "diff --git \"a/t\\303\\251\\tb.txt\" \"b/t\\303\\251\\tb.txt\"\n"
      "--- \"a/t\\303\\251\\tb.txt\"\n"
      "+++ \"b/t\\303\\251\\tb.txt\"\n"
      "@@ -1 +1,2 @@\n"
      " k\n"
      "+n\n"
      "diff --git \"a/n\\303\\251w.bin\" \"b/n\\303\\251w.bin\"\n"
      "Binary files /dev/null and \"b/n\\303\\251w.bin\" differ\n";
  // The list is in another order than the diff, and untouched.txt has no section there: it still
  // gets a result, with no rows and zero counts.
  auto result = git::build_review_diff(
      diff, {changed("gone.txt", FileChangeKind::Deleted), changed("img.png"),
             changed("n\xC3\xA9w.bin", FileChangeKind::Added), changed("t\xC3\xA9\tb.txt"),
             changed("untouched.txt"), changed("with space.txt")});
  ASSERT_EQ(result.size(), 6u);
  // The header's +0,0 leaves nothing on the new side to number, so both removed rows show 1, the
  // lowest number used.
  EXPECT_EQ(rows_text(result[0].rows), "-1:a\n-1:b\n");
  EXPECT_TRUE(result[1].binary);
  EXPECT_TRUE(result[1].rows.empty());
  EXPECT_TRUE(result[2].binary);  // found in git's output, so not read from disk
  EXPECT_EQ(rows_text(result[3].rows), " 1:k\n+2:n\n");
  EXPECT_TRUE(result[4].rows.empty());
  EXPECT_EQ(result[4].added, 0u);
  EXPECT_EQ(rows_text(result[5].rows), "-1:x\n+1:y\n");
  EXPECT_EQ(result[5].file.rel_path.str(), "with space.txt");
}

TEST(ReviewDiffParser, KeepsAtMost800RowsButCountsEverything) {
  std::string diff = "diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -0,0 +1,900 @@\n";
  for (int i = 0; i < 900; ++i) diff += "+line\n";
  diff += "@@ -5 +950 @@\n-old\n";
  auto result = git::build_review_diff(diff, {changed("f")});
  EXPECT_EQ(result[0].rows.size(), 800u);
  EXPECT_EQ(result[0].rows.back().line, 800u);
  EXPECT_EQ(result[0].added, 900u);
  EXPECT_EQ(result[0].removed, 1u);
}

class ReviewDiff : public ::testing::Test {
 protected:
  GitSandbox box;
};

// Outside a repository there is no answer at all, while a clean tree answers with an empty list,
// so a caller can tell the two apart.
TEST_F(ReviewDiff, NoRepositoryCleanTreeAndRealChanges) {
  fs::path plain = box.root() / "plain";
  fs::create_directories(plain);
  EXPECT_FALSE(git::review_diff(plain));

  fs::path repo = box.make_repo();
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "line " + std::to_string(i) + "\n";
  box.write(repo / "a file.txt", text);
  box.write(repo / "doomed.txt", "x\ny\n");
  box.commit_all(repo, "first");
  auto clean = git::review_diff(repo);
  ASSERT_TRUE(clean);
  EXPECT_TRUE(clean->empty());

  std::string changed_text = text;
  changed_text.replace(changed_text.find("line 2\n"), 7, "LINE 2\n");
  changed_text.replace(changed_text.find("line 18\n"), 8, "LINE 18\n");
  box.write(repo / "a file.txt", changed_text);
  fs::remove(repo / "doomed.txt");
  box.write(repo / "new.txt", "n1\nn2\r\n");
  auto diffs = git::review_diff(repo);
  ASSERT_TRUE(diffs);
  ASSERT_EQ(diffs->size(), 3u);
  EXPECT_EQ(rows_text((*diffs)[0].rows),
            " 1:line 1\n-2:line 2\n+2:LINE 2\n 3:line 3\n 4:line 4\n~:\n"
            " 16:line 16\n 17:line 17\n-18:line 18\n+18:LINE 18\n 19:line 19\n 20:line 20\n");
  EXPECT_EQ(rows_text((*diffs)[1].rows), "-1:x\n-1:y\n");
  EXPECT_EQ((*diffs)[1].file.kind, FileChangeKind::Deleted);
  EXPECT_EQ(rows_text((*diffs)[2].rows), "+1:n1\n+2:n2\n");
  EXPECT_EQ((*diffs)[2].file.kind, FileChangeKind::Untracked);
}

TEST_F(ReviewDiff, NewFilesAreReadFromDiskWithinLimits) {
  fs::path repo = box.make_repo();
  std::string long_text;
  for (int i = 0; i < 1000; ++i) long_text += "l\n";
  box.write(repo / "long.txt", long_text);
  // Two mebibytes is over the limit for reading, so this file ends up with neither rows nor a
  // count.
  box.write(repo / "huge.txt", std::string(2u << 20, 'x'));
  // The length is given because the literal would otherwise end at its zero byte, and that byte is
  // what makes the file binary.
  box.write(repo / "bin.dat", std::string("a\0b", 3));
  box.write(repo / "staged.txt", "s\n");
  box.git(repo, {"add", "staged.txt"});
  box.write(repo / "folder" / "inner.txt", "i\n");
  auto diffs = git::review_diff(repo);  // no commits: git's diff fails
  ASSERT_TRUE(diffs);
  ASSERT_EQ(diffs->size(), 5u);
  const auto& bin = (*diffs)[0];
  EXPECT_TRUE(bin.binary);
  EXPECT_TRUE(bin.rows.empty());
  // A new folder is reviewed by its files, not by its name alone.
  const auto& inner = (*diffs)[1];
  EXPECT_EQ(std::string(inner.file.rel_path), "folder/inner.txt");
  EXPECT_EQ(rows_text(inner.rows), "+1:i\n");
  EXPECT_FALSE(inner.binary);
  const auto& huge = (*diffs)[2];
  EXPECT_TRUE(huge.rows.empty());
  EXPECT_EQ(huge.added, 0u);
  const auto& lng = (*diffs)[3];
  EXPECT_EQ(lng.rows.size(), 800u);
  EXPECT_EQ(lng.rows[799].line, 800u);
  EXPECT_EQ(lng.added, 1000u);
  // Staged, so its kind is Added rather than Untracked, yet with git's diff failing its row has to
  // come from disk as well.
  EXPECT_EQ((*diffs)[4].file.kind, FileChangeKind::Added);
  EXPECT_EQ(rows_text((*diffs)[4].rows), "+1:s\n");
}

// git keeps a link as its text; a review that read through it would send whatever the
// link leads to, inside the project or out of it.
TEST_F(ReviewDiff, ALinkIsReviewedAsItsTextNeverThroughIt) {
  fs::path repo = box.make_repo();
  box.write(repo / "a.txt", "a\n");
  box.commit_all(repo, "first");
  box.write(box.root() / "outside" / "secret.txt", "OUTSIDE-SECRET contents\n");
  fs::create_symlink("../outside/secret.txt", repo / "linkfile.txt");
  // One link stays untracked and is read from disk, the other is staged and shows up in git's
  // diff, so both ways to a row are covered.
  fs::create_symlink("a.txt", repo / "staged-link");
  box.git(repo, {"add", "staged-link"});
  auto diffs = git::review_diff(repo);
  ASSERT_TRUE(diffs);
  ASSERT_EQ(diffs->size(), 2u);
  EXPECT_EQ(std::string((*diffs)[0].file.rel_path), "linkfile.txt");
  EXPECT_EQ(rows_text((*diffs)[0].rows), "+1:../outside/secret.txt\n");
  EXPECT_EQ((*diffs)[0].added, 1u);
  // Read through the link, this row would be "+1:a", the contents of a.txt.
  EXPECT_EQ(rows_text((*diffs)[1].rows), "+1:a.txt\n");
  EXPECT_EQ(rows_text(git::read_review_file(repo / "linkfile.txt").rows),
            "+1:../outside/secret.txt\n");
  EXPECT_EQ(git::count_review_file(repo / "linkfile.txt").added, 1u);
}

TEST_F(ReviewDiff, NewFilesPastTheRowBudgetKeepTheirCountsButNoRows) {
  fs::path repo = box.make_repo();
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) box.write(repo / name, "1234\n5678\n");
  box.write(repo / ".env", "SECRET=1\nMORE=2\n");
  std::vector<git::ChangedFile> files;
  for (const char* name : {".env", "a.txt", "b.txt", "c.txt"})
    files.push_back(changed(name, FileChangeKind::Untracked, repo));
  // Eight bytes of row text: the first file that reaches them is the last kept whole; a
  // file whose rows never reach a prompt uses none of them.
  const auto diffs = git::build_review_diff("", files, 8);
  ASSERT_EQ(diffs.size(), 4u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(diffs[i].rows.size(), 2u) << i;
    EXPECT_FALSE(diffs[i].rows_deferred) << i;
  }
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_TRUE(diffs[i].rows.empty()) << i;
    EXPECT_TRUE(diffs[i].rows_deferred) << i;
    EXPECT_EQ(diffs[i].added, 2u) << i;
  }
  // Deferred rows are not lost: reading the one file by its path gives them in full.
  EXPECT_EQ(rows_text(git::read_review_file(diffs[3].file.path).rows), "+1:1234\n+2:5678\n");
}

TEST_F(ReviewDiff, ExactlyOneMebibyteIsStillRead) {
  fs::path file = box.root() / "edge.txt";
  // The newline brings this to 1048576 bytes, the largest size still read. The next file is one
  // byte longer and counts nothing, the same result a missing file gives.
  box.write(file, std::string((1u << 20) - 1, 'x') + "\n");
  EXPECT_EQ(git::read_review_file(file).added, 1u);
  box.write(file, std::string(1u << 20, 'x') + "\n");
  EXPECT_EQ(git::read_review_file(file).added, 0u);
  EXPECT_EQ(git::read_review_file(box.root() / "missing").added, 0u);
}

// The names in git's list of changes and in its diff are written differently, and must decode to
// the same bytes for a file to find its rows. The .bin files differ only in their last byte and
// test the same for sections without --- and +++ lines.
TEST_F(ReviewDiff, AwkwardNamesMatchTheirChangedFiles) {
  fs::path repo = box.make_repo();
  const std::vector<std::string> names = {"with space.txt", "tab\tname.txt",
                                          "\xC3\xA9t\xC3\xA9.txt", "quote\"d.txt"};
  for (const auto& name : names) box.write(repo / name, "old\n");
  box.write(repo / "pic.bin", std::string("\0\1\2", 3));
  box.write(repo / "\xC3\xA9.bin", std::string("\0\1\2", 3));
  box.commit_all(repo, "first");
  for (const auto& name : names) box.write(repo / name, "new\n");
  box.write(repo / "pic.bin", std::string("\0\1\3", 3));
  box.write(repo / "\xC3\xA9.bin", std::string("\0\1\3", 3));
  auto diffs = git::review_diff(repo);
  ASSERT_TRUE(diffs);
  ASSERT_EQ(diffs->size(), 6u);
  for (const auto& d : *diffs) {
    if (d.file.rel_path.str().ends_with(".bin")) {
      EXPECT_TRUE(d.binary) << d.file.rel_path.str();
    } else {
      EXPECT_EQ(rows_text(d.rows), "-1:old\n+1:new\n") << d.file.rel_path.str();
    }
  }
}
