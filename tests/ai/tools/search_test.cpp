#include "ai/tools/search.h"

#include <gtest/gtest.h>

#include "temp_project.h"

using ai::tools::search;
using test_support::TempProject;
using namespace std::string_literals;

namespace {

std::string found(const TempProject& p, std::string_view pattern,
                  std::optional<std::string_view> path = std::nullopt,
                  std::optional<std::string_view> glob = std::nullopt,
                  bool case_sensitive = false) {
  auto r = search(p.root(), pattern, path, glob, case_sensitive);
  return r ? *r : "error: " + r.message();
}

}  // namespace

TEST(SearchTool, MatchingLinesWithFileAndNumber) {
  TempProject p;
  p.write("src/main.rs", "fn main() {\n    let x = 1;\n}\n");
  p.write("README.md", "Error: one\nerror two\nnothing\nERROR three");
  EXPECT_EQ(found(p, "let x"), "src/main.rs:2: let x = 1;");
  EXPECT_EQ(found(p, "error"),
            "README.md:1: Error: one\nREADME.md:2: error two\nREADME.md:4: ERROR three");
  EXPECT_EQ(found(p, "error", {}, {}, true), "README.md:2: error two");
  EXPECT_EQ(found(p, "^\\}$"), "src/main.rs:3: }");
  EXPECT_EQ(found(p, "absent"), "No matches.");
}

TEST(SearchTool, RefusedArguments) {
  TempProject p;
  EXPECT_EQ(found(p, "(unclosed"), "error: Invalid pattern: missing ): (unclosed");
  EXPECT_EQ(found(p, "x", {}, "{a"), "error: The pattern has an unclosed {.");
  EXPECT_EQ(found(p, "x", "/etc"), "error: “/etc” is outside the project.");
  // A pattern whose program outgrows 4 MiB is refused rather than run.
  EXPECT_TRUE(found(p, "((((a{100}){100}){100}){100})").starts_with("error: Invalid pattern: "));
}

TEST(SearchTool, StopsRightAfterTheHundredTwentiethMatch) {
  TempProject p;
  std::string text;
  for (int i = 0; i < 120; ++i) text += "hit\n";
  p.write("a.txt", text);
  std::string out = found(p, "hit");
  EXPECT_TRUE(
      out.ends_with("a.txt:120: hit\n… stopped after 120 matches; narrow the pattern or path."));
  p.write("b.txt", "hit\n");
  EXPECT_EQ(found(p, "hit"), out);
}

TEST(SearchTool, ShowsTrimmedLinesCutToTwoHundredCharacters) {
  TempProject p;
  std::string long_line = "\t  " + std::string(300, 'a') + std::string(200, 'b');
  std::string accented;
  for (int i = 0; i < 250; ++i) accented += "\xC3\xA9";
  p.write("long.txt", long_line + "\n" + accented + "\n");
  EXPECT_EQ(found(p, "b+$"), "long.txt:1: " + std::string(200, 'a'));
  EXPECT_EQ(found(p, "\xC3\xA9"), "long.txt:2: " + accented.substr(0, 400));
}

TEST(SearchTool, SkipsLargeNonTextAndExcludedFiles) {
  TempProject p;
  p.write("exact.log", std::string((size_t{2} << 20) - 6, ' ') + "needle");
  p.write("big.log", "needle" + std::string(size_t{3} << 20, ' '));
  p.write("latin1.txt", "needle caf\xE9");
  p.write("nul.bin", std::string("needle\0", 7));
  for (const char* f : {"node_modules/a", "dist/a", "target/a", "__pycache__/a", ".cache/a"})
    p.write(f, "needle");
  std::filesystem::create_directories(p.outside() / "ext");
  std::ofstream(p.outside() / "ext" / "secret") << "needle";
  p.link("ext", p.outside() / "ext");
  EXPECT_EQ(found(p, "needle"), "exact.log:1: needle\nnul.bin:1: needle\0"s);
}

TEST(SearchTool, LimitsByPathAndGlob) {
  TempProject p;
  for (const char* f : {"a.md", "docs/b.md", "docs/deep/c.md", "docs/d.txt", "src/e.rs"})
    p.write(f, "word\n");
  EXPECT_EQ(found(p, "word", {}, "*.md"),
            "a.md:1: word\ndocs/b.md:1: word\ndocs/deep/c.md:1: word");
  EXPECT_EQ(found(p, "word", {}, "docs/*.md"), "docs/b.md:1: word");
  EXPECT_EQ(found(p, "word", "docs/d.txt"), "docs/d.txt:1: word");
  EXPECT_EQ(found(p, "word", "docs", " "),
            "docs/b.md:1: word\ndocs/d.txt:1: word\ndocs/deep/c.md:1: word");
}

TEST(SearchTool, LineEndsAndAnchorsMeanWhatTheyMeanInOneLine) {
  TempProject p;
  p.write("crlf.txt", "alpha\r\nbeta\r\n\r\ngamma");
  p.write("cr.txt", "lone\rcr\n");
  p.write("nl.txt", "last\n");
  EXPECT_EQ(found(p, "a$"), "crlf.txt:1: alpha\ncrlf.txt:2: beta\ncrlf.txt:4: gamma");
  EXPECT_EQ(found(p, "^$"), "crlf.txt:3: ");
  EXPECT_EQ(found(p, "\\Abeta"), "crlf.txt:2: beta");
  EXPECT_EQ(found(p, "e\\rc"), "cr.txt:1: lone\rcr");
  EXPECT_EQ(found(p, "a\\sb"), "No matches.");
  EXPECT_EQ(found(p, "t\\z"), "nl.txt:1: last");
}

// Whole-file scanning must find exactly the lines that testing each line alone finds;
// a flag group with "m" makes the search test line by line, with the same meaning.
TEST(SearchTool, WholeFileScanAgreesWithLineByLine) {
  TempProject p;
  p.write("one.txt", "foo bar\r\n  Foo\n\nbaz foo\n\tfoo\r\nfoofoo");
  p.write("two.txt", "x\n\n\ny foo\r\r\nend\n");
  p.write("three.txt", "");
  p.write("four.txt", "\n");
  // The long s and the Kelvin sign match "s" and "k" when case is ignored.
  p.write("five.txt", "\xC5\xBFtac\xE2\x84\xAA here\nstack\r\nSTACK foo BAR\nfoo  bar\n");
  for (const char* pattern :
       {"foo",    "^foo",      "foo$",      "^",         "$",      "^$",   "\\bfoo\\b",
        "o\\s*$", "\\s",       "[^a-z]",    "x|y",       ".",      "^.*$", "\\r",
        "\\r$",   "(?i)FOO",   "\\w+ \\w+", "(f)(o)\\2", "^\\s*$", "d$",   "[\\s\\S]",
        "stack",  "tack here", "Foo bar",   "FOO",       "oo  b",  "xyz"}) {
    std::string fast = found(p, pattern);
    std::string per_line = found(p, std::string(pattern) + "(?m:)");
    EXPECT_EQ(fast, per_line) << pattern;
    EXPECT_EQ(found(p, pattern, {}, {}, true),
              found(p, std::string(pattern) + "(?m:)", {}, {}, true))
        << pattern;
  }
  EXPECT_EQ(
      found(p, "stack", "five.txt"),
      "five.txt:1: \xC5\xBFtac\xE2\x84\xAA here\nfive.txt:2: stack\nfive.txt:3: STACK foo BAR");
}

// Likely-secret files stay out of the results, which say so: the model reads them only
// through read_file, which asks.
TEST(SearchTool, LeavesOutFilesThatMayHoldSecretsAndSaysWhich) {
  TempProject p;
  p.write("app.py", "password = os.environ['DB_PASSWORD']\n");
  p.write(".env", "DB_PASSWORD=hunter2\n");
  p.write("deploy/prod.env", "DB_PASSWORD=s3cret\n");
  p.write("keys/deploy", "-----BEGIN OPENSSH PRIVATE KEY-----\nPASSWORD\n");
  p.write("secrets.yaml", "token: abc\n");  // no match: not named
  EXPECT_EQ(found(p, "PASSWORD", {}, {}, true),
            "app.py:1: password = os.environ['DB_PASSWORD']\n"
            "(Left out of the results, as they may hold secrets: .env, deploy/prod.env, "
            "keys/deploy.)");
  EXPECT_EQ(found(p, "hunter2"),
            "No matches.\n(Left out of the results, as they may hold secrets: .env.)");
  EXPECT_EQ(found(p, "absent"), "No matches.");
}
