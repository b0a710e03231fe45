// The project walk on temporary trees: the order of files and folders, the folders and
// entries it passes over (hidden and build folders, links leaving the root, FIFOs, big
// and non-text files), its caps, and how lines match and are previewed.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "text/unicode.h"
#include "workspace/project_search/walk.h"

namespace {

namespace fs = std::filesystem;
using workspace::project_search::SearchMatch;
using workspace::project_search::walk_files;

// Each test lays out its files in a "p" folder inside a fresh temporary directory, so it can also
// put things beside the walked root, and then compares what walk_files returns. Nothing makes the
// root up front: write creates it along with a file, and a test that makes its files by other
// means has to create it first.
class WalkTest : public ::testing::Test {
 protected:
  fs::path root() const { return dir.path() / "p"; }
  // Binary mode keeps "\r\n" and raw bytes exactly as given. The unnamed stream closes at the end
  // of its statement, so the text is on disk before a walk starts.
  fs::path write(const std::string& rel, const std::string& text) {
    fs::path p = root() / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Keeps the order of the matches, so comparing with a list checks the walk's order as well as
  // what it found.
  std::vector<std::string> labels(const std::string& query, size_t max = 500) {
    std::vector<std::string> out;
    for (const SearchMatch& m : walk_files(root(), query, max).matches)
      out.push_back(m.label.str());
    return out;
  }
  test_support::TempDir dir;
};

// Names compare by byte, so "B" (0x42) comes before "a" (0x61). Reversed for folders, that gives
// y, x, Z. B.txt and b.txt must be two files, which needs a case-sensitive file system.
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
  // The byte 0xFF never occurs in UTF-8, so this file is not text although it starts with the
  // query.
  write("binary.bin", std::string("hit\xff\xfe\n", 6));
  // Four bytes over the limit, with the match on the first line: the file is passed over whole,
  // not searched up to the limit.
  write("big.txt", "hit\n" + std::string(workspace::project_search::kMaxSearchedFileBytes, 'x'));
  write("sub/inner.txt", "hit\n");
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "hit\n";
  fs::create_symlink(outside / "secret.txt", root() / "link-out.txt");
  fs::create_symlink(outside, root() / "dir-out");
  // A link to a file inside the root is searched under its own name, so the text of keep.txt is
  // found twice.
  fs::create_symlink(root() / "keep.txt", root() / "link-in.txt");
  fs::create_symlink(root() / "sub", root() / "dir-in");  // never entered
  // Opening a FIFO for reading blocks until a writer appears, so a walk that tried to read it
  // would hang here.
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
  // Makes one file fewer than the limit, all with names that sort before "y", so y-last.txt takes
  // the last place.
  for (size_t i = 0; i + 1 < workspace::project_search::kMaxWalkedFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%05zu", i);
    std::ofstream(root() / name);
  }
  write("y-last.txt", "hit\n");  // the 20,000th file
  // Reaching the limit exactly is not a stop; the flag needs one more file beyond it.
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
  // "hit\n" is 4 bytes, so this file has exactly the limit's size and is still searched.
  write("b-exactly-the-limit.txt",
        "hit\n" + std::string(workspace::project_search::kMaxSearchedFileBytes - 4, 'x'));
  write("sub/c-big.bin", big);
  // The link counts as a large file of its own: a-big.txt, link-to-big and sub/c-big.bin make 3.
  fs::create_symlink(root() / "a-big.txt", root() / "link-to-big");
  const auto walk = walk_files(root(), "hit", 500);
  EXPECT_EQ(walk.matches.size(), 1u);
  EXPECT_EQ(walk.coverage.too_large_files, 3u);
  EXPECT_FALSE(walk.coverage.stopped_at_file_limit);
  // A walk that ends at its match limit has not gone as far as the later large files.
  write("0-first.txt", "hit\n");
  // "0" sorts before "a", so the only match allowed is found before any large file is met and the
  // coverage keeps its default values.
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
      {"length changed by lowering far after the match",
       "     hit" + std::string(40, ' ') + "\u0130", "hit", 0, 0,
       "hit" + std::string(40, ' ') + "\u0130"},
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
    // Asserted, because the checks below read matches[0].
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

// Files of ASCII, of other scripts, of both on one line and on different lines, with
// "\r\n" and lone "\r", with and without a final line break: the walk finds the lines a
// plain reading finds, line by line, lower-casing each, with the same columns, and stops
// where the limit says, whichever way it searched a file.
TEST_F(WalkTest, FindsWhatLowerCasingEachLineFinds) {
  // Four of the 18 pieces break a line, which keeps lines short. The Kelvin sign (E2 84 AA) lowers
  // to a one-byte "k", so it can match "kit" and also changes the length of its line.
  const std::vector<std::string> pieces = {
      "hit",      "HIT",          "Hi",   "t",   " ",          "x",
      "\r",       "\n",           "\r\n", "\n",  "\n",         "\xC3\xA9",
      "\xC4\xB0", "\xE2\x84\xAA", "kilo", "KIT", "h\xC3\xAFt", "\t"};
  // A fixed seed, and the remainder instead of a library distribution, give the same texts on
  // every run and platform.
  std::mt19937 random(97);
  std::vector<std::string> texts;
  for (int f = 0; f < 60; ++f) {
    std::string text;
    const int pieces_in_file = static_cast<int>(random() % 400);
    for (int i = 0; i < pieces_in_file; ++i) text += pieces[random() % pieces.size()];
    // Some files of ASCII alone, most lines ASCII in the rest.
    if (f % 3 == 0)
      std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    texts.push_back(text);
    char name[16];
    // Two digits make name order equal to index order, which the comparison with expected relies
    // on.
    std::snprintf(name, sizeof name, "f%02d.txt", f);
    write(name, text);
  }
  // "t\r" can match only a "\r" that stays in its line: "t\r\r\n" leaves the line "t\r".
  for (const std::string query : {"hit", "HI", "t", "kit",
                                  "\xE2\x84\xAA"
                                  "it",
                                  "t\r"}) {
    const std::string lowered_query = text::to_lower(query);
    std::vector<std::string> expected;
    for (std::size_t f = 0; f < texts.size(); ++f) {
      std::string_view text = texts[f];
      std::size_t index = 0;
      // start may equal the size: an empty text, or one that ends in a line break, has a last
      // empty line, which matches none of these queries.
      for (std::size_t start = 0; start <= text.size(); ++index) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A "\r" at the very end of the text has no "\n" after it and stays in the line.
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string lowered = text::to_lower(line);
        const std::size_t at = lowered.find(lowered_query);
        // An offset in the lowered line is a column of the real line only while both have the same
        // length; otherwise 0 is expected.
        if (at != std::string::npos)
          expected.push_back(std::to_string(f) + ":" + std::to_string(index) + ":" +
                             std::to_string(lowered.size() == line.size() ? at : 0));
        if (last) break;
        start = end + 1;
      }
    }
    // 7 cuts the list short, while 100,000 is out of reach: 60 files of at most 399 pieces have
    // fewer than 24,000 lines.
    for (std::size_t limit : {std::size_t{7}, std::size_t{100'000}}) {
      std::vector<std::string> found;
      for (const SearchMatch& m : walk_files(root(), query, limit).matches)
        found.push_back(m.label.str().substr(1, 2) + ":" + std::to_string(m.line) + ":" +
                        std::to_string(m.column));
      // Labels give the file as two digits and expected has a plain number, so "07:3:0" becomes
      // "7:3:0" and "00:" becomes "0:".
      for (std::string& e : found)
        if (e.front() == '0') e.erase(0, 1);
      std::vector<std::string> want(expected.begin(),
                                    expected.begin() + std::min(limit, expected.size()));
      EXPECT_EQ(found, want) << "query " << query << ", limit " << limit;
    }
  }
}

TEST_F(WalkTest, AStoppedWalkReturnsNothing) {
  write("a.txt", "hit\n");
  // Set before the walk begins, so the result does not depend on timing.
  std::atomic<bool> stop{true};
  EXPECT_TRUE(walk_files(root(), "hit", 500, &stop).matches.empty());
}

}  // namespace
