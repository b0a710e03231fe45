/*
 * Exercises glob_regex, which turns a file pattern into a matcher or an error message, and
 * find_files, which applies such a pattern to a project tree. Pattern cases need no disk; the
 * search cases each build their own temporary project and compare the whole returned text. That
 * text is paths relative to the root, one per line, or a sentence when nothing matches or the
 * result was cut short.
 */
#include "ai/tools/glob.h"

#include <gtest/gtest.h>

#include "temp_project.h"

using ai::tools::find_files;
using ai::tools::glob_regex;
using test_support::TempProject;

TEST(GlobPattern, RefusedPatterns) {
  for (const char* empty : {"", "   ", "./", "././", "./ "})
    EXPECT_EQ(glob_regex(empty).message(), "The pattern is empty.") << empty;
  EXPECT_EQ(glob_regex("{a,b").message(), "The pattern has an unclosed {.");
  // The only closing brace ends the inner group, so the outer one stays open: nesting has to be
  // counted.
  EXPECT_EQ(glob_regex("src/{a,{b,c}").message(), "The pattern has an unclosed {.");
}

TEST(GlobPattern, Matches) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  for (const Case& c : {
           Case{"*.rs", "main.rs", true},
           Case{"*.rs", "src/deep/lib.RS", true},
           Case{"*.RS", "main.rs", true},
           Case{"*.rs", "main.rsx", false},
           Case{"*config*", "app/my_config.toml", true},
           Case{"src/**/*.{ts,tsx}", "src/a.ts", true},
           Case{"src/**/*.{ts,tsx}", "src/x/y/b.tsx", true},
           Case{"src/**/*.{ts,tsx}", "lib/src/a.ts", false},
           Case{"./src/*.rs", "src/main.rs", true},
           Case{"./src/*.rs", "main.rs", false},
           Case{"src/*", "src/main.rs", true},
           Case{"src/*", "src/ui/view.rs", false},
           Case{"src/**", "src/ui/view.rs", true},
           Case{"***.h", "a/b.h", true},
           Case{"?.c", "a.c", true},
           Case{"?.c", "ab.c", false},
           Case{"a}b", "a}b", true},
           Case{"a,b", "a,b", true},
           Case{"a,b", "a", false},
           Case{"[ab].txt", "[ab].txt", true},
           Case{"[ab].txt", "a.txt", false},
           Case{"a.b", "axb", false},
           Case{"a\\b", "a\\b", true},
           Case{"{src,lib}/*.c", "lib/x.c", true},
           Case{"caf\xC3\xA9.*", "CAF\xC3\x89.md", true},
       }) {
    auto glob = glob_regex(c.pattern);
    ASSERT_TRUE(glob.ok()) << c.pattern;
    EXPECT_EQ(glob->matches(c.path), c.matches) << c.pattern << " ~ " << c.path;
  }
}

TEST(FindFiles, SortedMatchesSkippingHiddenAndBuildFolders) {
  TempProject p;
  for (const char* f : {"src/main.rs", "src/ui/view.rs", "Cargo.toml", "dist/x.rs",
                        "node_modules/m/y.rs", ".git/z.rs", "src/.hidden.rs", "b/A.rs"})
    p.write(f, "");
  // Dot files are listed, unlike the contents of .git, dist and node_modules.
  EXPECT_EQ(*find_files(p.root(), "*.rs", std::nullopt),
            "b/A.rs\nsrc/.hidden.rs\nsrc/main.rs\nsrc/ui/view.rs");
  EXPECT_EQ(*find_files(p.root(), "*.rs", "src/ui"), "src/ui/view.rs");
  EXPECT_EQ(*find_files(p.root(), "*.py", " "), "No files match.");
  // Both arguments are bad here; the pattern's error is the one reported.
  EXPECT_EQ(find_files(p.root(), "", "../x").message(), "The pattern is empty.");
  EXPECT_EQ(find_files(p.root(), "*", "../x").message(), "“../x” is outside the project.");
}

TEST(FindFiles, ResultLimit) {
  TempProject p;
  // Starting at 100 keeps every name three digits long, so sorted order equals numeric order and
  // the 200th file is 299.
  for (int i = 0; i < 201; ++i) p.write("f/" + std::to_string(100 + i) + ".txt", "");
  std::string all = *find_files(p.root(), "*.txt", std::nullopt);
  EXPECT_TRUE(all.ends_with("f/299.txt\n… stopped after 200 files; narrow the pattern or path."));
  // 199 breaks between the 200 paths, plus one before the notice.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 200);
  // Exactly 200 files remain: the limit is reached but nothing is left out, so no notice may
  // appear.
  std::filesystem::remove(p.root() / "f" / "300.txt");
  std::string exact = *find_files(p.root(), "*.txt", std::nullopt);
  EXPECT_TRUE(exact.ends_with("f/299.txt"));
  EXPECT_EQ(std::count(exact.begin(), exact.end(), '\n'), 199);
}

TEST(FindFiles, ExaminesAtMostTwentyThousandCandidates) {
  TempProject p;
  // Walk order puts a/ first: its 20,000 files use up the candidates before b/ is seen.
  for (int i = 0; i < 20'000; ++i) p.write("a/" + std::to_string(i), "");
  p.write("b/late.md", "");
  EXPECT_EQ(*find_files(p.root(), "*.md", std::nullopt), "No files match.");
  // With 19,999 files left in a/, b/late.md becomes candidate 20,000, the last one examined.
  std::filesystem::remove(p.root() / "a" / "0");
  EXPECT_EQ(*find_files(p.root(), "*.md", std::nullopt), "b/late.md");
}
