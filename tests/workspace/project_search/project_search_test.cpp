// The project walk on temporary trees: the order of files and folders, the folders and
// entries it passes over (hidden and build folders, links leaving the root, FIFOs, big
// and non-text files), its caps, and how lines match and are previewed.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "workspace/project_search/walk.h"

namespace {

namespace fs = std::filesystem;
using workspace::project_search::SearchMatch;
using workspace::project_search::walk_files;

class WalkTest : public ::testing::Test {
 protected:
  fs::path root() const { return dir.path() / "p"; }
  fs::path write(const std::string& rel, const std::string& text) {
    fs::path p = root() / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::vector<std::string> labels(const std::string& query, size_t max = 500) {
    std::vector<std::string> out;
    for (const SearchMatch& m : walk_files(root(), query, max).matches)
      out.push_back(m.label.str());
    return out;
  }
  test_support::TempDir dir;
};

TEST_F(WalkTest, FilesOfAFolderComeBeforeItsSubfoldersWhichGoInReverseNameOrder) {
  for (const char* rel :
       {"b.txt", "B.txt", "a.md", "x/one.txt", "x/deep/two.txt", "y/three.txt", "Z/four.txt"})
    write(rel, "hit\n");
  EXPECT_EQ(labels("hit"), (std::vector<std::string>{"B.txt", "a.md", "b.txt", "y/three.txt",
                                                     "x/one.txt", "x/deep/two.txt", "Z/four.txt"}));
}

TEST_F(WalkTest, SkipsHiddenAndBuildFoldersLinksOutOfTheRootFifosAndNonText) {
  write("keep.txt", "hit\n");
  write(".hidden-file", "hit\n");  // only folders are skipped by a leading dot
  for (const char* folder : {".git", ".next", "dist", "target", "node_modules"})
    write(std::string(folder) + "/f.txt", "hit\n");
  write("Dist/f.txt", "hit\n");  // the names are case-sensitive
  write("binary.bin", std::string("hit\xff\xfe\n", 6));
  write("big.txt", "hit\n" + std::string(workspace::project_search::kMaxSearchedFileBytes, 'x'));
  write("sub/inner.txt", "hit\n");
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "hit\n";
  fs::create_symlink(outside / "secret.txt", root() / "link-out.txt");
  fs::create_symlink(outside, root() / "dir-out");
  fs::create_symlink(root() / "keep.txt", root() / "link-in.txt");
  fs::create_symlink(root() / "sub", root() / "dir-in");  // never entered
  ASSERT_EQ(::mkfifo((root() / "pipe.txt").c_str(), 0600), 0);
  EXPECT_EQ(labels("hit"), (std::vector<std::string>{".hidden-file", "keep.txt", "link-in.txt",
                                                     "sub/inner.txt", "Dist/f.txt"}));
}

TEST_F(WalkTest, StopsAtTheMatchLimitWithOneMatchPerLine) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "hit hit\n";
  write("a.txt", text);
  write("b.txt", "hit\n");
  const auto matches = walk_files(root(), "HIT", 500).matches;
  ASSERT_EQ(matches.size(), 500u);
  EXPECT_EQ(matches[499].line, 499u);
  EXPECT_EQ(matches[499].label.str(), "a.txt");
  EXPECT_TRUE(walk_files(root(), "", 500).matches.empty());
  EXPECT_EQ(walk_files(root(), "hit", 100'000).matches.size(), 601u);
}

TEST_F(WalkTest, EndsAtTheFileAfterTheTwentyThousandthAndSaysSo) {
  fs::create_directories(root());
  for (size_t i = 0; i + 1 < workspace::project_search::kMaxWalkedFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%05zu", i);
    std::ofstream(root() / name);
  }
  write("y-last.txt", "hit\n");  // the 20,000th file
  EXPECT_FALSE(walk_files(root(), "hit", 500).coverage.stopped_at_file_limit);
  write("z-first-past.txt", "hit\n");
  const auto walk = walk_files(root(), "hit", 500);
  EXPECT_EQ(walk.matches.size(), 1u);
  EXPECT_EQ(walk.matches[0].label.str(), "y-last.txt");
  EXPECT_TRUE(walk.coverage.stopped_at_file_limit);
}

TEST_F(WalkTest, CountsTheFilesTooLargeToSearch) {
  const std::string big(workspace::project_search::kMaxSearchedFileBytes + 1, 'x');
  write("a-big.txt", big);
  write("b-exactly-the-limit.txt",
        "hit\n" + std::string(workspace::project_search::kMaxSearchedFileBytes - 4, 'x'));
  write("sub/c-big.bin", big);
  fs::create_symlink(root() / "a-big.txt", root() / "link-to-big");
  const auto walk = walk_files(root(), "hit", 500);
  EXPECT_EQ(walk.matches.size(), 1u);
  EXPECT_EQ(walk.coverage.too_large_files, 3u);
  EXPECT_FALSE(walk.coverage.stopped_at_file_limit);
  // A walk that ends at its match limit has not gone as far as the later large files.
  write("0-first.txt", "hit\n");
  EXPECT_EQ(walk_files(root(), "hit", 1).coverage, workspace::project_search::WalkCoverage{});
}

TEST_F(WalkTest, LinesMatchIgnoringCaseWithColumnsAndPreviews) {
  struct Case {
    const char* name;
    std::string text;
    std::string query;
    uint32_t line;
    uint32_t column;
    std::string preview;
  };
  const std::vector<Case> cases = {
      {"crlf", "one\r\ntwo Needle\r\n", "needle", 1, 4, "two Needle"},
      {"leading white space", "\t \u3000  find me", "FIND", 0, 7, "find me"},
      {"greek final sigma", "x\n\u03c3\u03b1\u03c2\n", "\u03a3\u0391\u03a3", 1, 0,
       "\u03c3\u03b1\u03c2"},
      {"length changed by lowering", "\u0130 and key", "key", 0, 0, "\u0130 and key"},
      {"kelvin sign query", "a kilo", "\u212a", 0, 2, "a kilo"},
      {"non-ascii line keeps the column", "caf\u00e9 Hit", "hit", 0, 6, "caf\u00e9 Hit"},
      {"preview cut to 160 characters", "\u00e9\u00e9" + std::string(300, 'b') + " end", "end", 0,
       305, "\u00e9\u00e9" + std::string(158, 'b')},
      {"no line break at the end", "first\nlast hit", "HIT", 1, 5, "last hit"},
      {"one character", "ab\nzQz", "q", 1, 1, "zQz"},
      {"only letters match in either case", "x`y\nx@Y", "@y", 1, 1, "x@Y"},
      {"ascii line of a non-ascii file", "caf\u00e9\nplain Hit", "hit", 1, 6, "plain Hit"},
      {"second of two occurrences is not another match", "x\nhit hit\nhit", "hit", 1, 0, "hit hit"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root());
    write("f.txt", c.text);
    const auto matches = walk_files(root(), c.query, 1).matches;
    ASSERT_EQ(matches.size(), 1u) << c.name;
    EXPECT_EQ(matches[0].line, c.line) << c.name;
    EXPECT_EQ(matches[0].column, c.column) << c.name;
    EXPECT_EQ(matches[0].preview.str(), c.preview) << c.name;
    EXPECT_EQ(matches[0].path, root() / "f.txt") << c.name;
  }
  // The "\r" before a line break belongs to no line.
  fs::remove_all(root());
  write("f.txt", "ab\r\nxab\r\n");
  EXPECT_TRUE(walk_files(root(), "b\r", 500).matches.empty());
  EXPECT_EQ(walk_files(root(), "AB", 500).matches.size(), 2u);
}

TEST_F(WalkTest, AStoppedWalkReturnsNothing) {
  write("a.txt", "hit\n");
  std::atomic<bool> stop{true};
  EXPECT_TRUE(walk_files(root(), "hit", 500, &stop).matches.empty());
}

}  // namespace
