/*
 * Pins down the table of languages and the choice of a language for a path. Two tests walk
 * expected rows against syntax::all_languages(), one for delimiters, quotes and switches, one for
 * the sizes and ends of the word lists. A parameterized test then feeds paths to language_for_path
 * and compares the name of the record it picks. Adding a language or changing a word list means
 * changing the rows here as well.
 */
#include "syntax/language.h"

#include "escaped_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using syntax::Language;

namespace {

// Finds a record by its exact name. An unknown name marks the test as failed without stopping it,
// and the first record is returned so that the caller still has a valid reference to read.
const Language& named(std::string_view name) {
  for (const Language& l : syntax::all_languages())
    if (l.name == name) return l;
  ADD_FAILURE() << "no language " << name;
  return syntax::all_languages()[0];
}

}  // namespace

// Compares by position, so the order of the records is fixed too, not just their content. The
// first record is Plain Text, which is also what `named` falls back to.
TEST(LanguageTest, NineteenRecordsWithTheirDelimitersQuotesAndSwitches) {
  struct Row {
    std::string_view name;
    std::string_view block_open;
    std::string_view line_comment;
    std::string_view quotes;
    std::string_view switches;  // l: long brackets, m: multi-line, r: lifetimes, d: markdown
  };
  const Row rows[] = {
      {"Plain Text", "", "", "", ""},
      {"JavaScript", "/*", "//", "\"'`", "m"},
      {"TypeScript", "/*", "//", "\"'`", "m"},
      {"Go", "/*", "//", "\"'`", "m"},
      {"C", "/*", "//", "\"'", ""},
      {"C++", "/*", "//", "\"'", ""},
      {"CSS", "/*", "", "\"'", ""},
      {"Lua", "", "--", "\"'", "l"},
      {"HTML", "<!--", "", "\"", ""},
      {"Java", "/*", "//", "\"'", ""},
      {"JSON", "", "", "\"", ""},
      {"Luau", "", "--", "\"'`", "l"},
      {"Rust", "/*", "//", "\"'", "mr"},
      {"TOML", "", "#", "\"'", ""},
      {"YAML", "", "#", "\"'", ""},
      {"Shell", "", "#", "\"'", ""},
      {"Swift", "/*", "//", "\"", ""},
      {"Python", "", "#", "\"'", ""},
      {"Markdown", "", "", "`", "d"},
  };
  // Must stop the test on a mismatch: the loop indexes all_languages() by the row number and would
  // run past its end if records were missing.
  ASSERT_EQ(syntax::all_languages().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    const Language& l = syntax::all_languages()[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(l.name, row.name);
    // A language without a block comment is written as an empty opener in its row, and one without
    // a line comment likewise.
    EXPECT_EQ(l.block_comment ? l.block_comment->open : "", row.block_open);
    if (l.block_comment) {
      EXPECT_EQ(l.block_comment->close, row.block_open == "/*" ? "*/" : "-->");
    }
    EXPECT_EQ(l.line_comment.value_or(""), row.line_comment);
    EXPECT_EQ(l.quotes, row.quotes);
    // Letters are appended in the fixed order l, m, r, d, so a row must list them in that order:
    // Rust, with multi-line strings and lifetimes, is "mr" and would fail as "rm".
    std::string switches;
    if (l.long_brackets) switches += 'l';
    if (l.multiline_strings) switches += 'm';
    if (l.lifetimes_and_macros) switches += 'r';
    if (l.markdown) switches += 'd';
    EXPECT_EQ(switches, row.switches);
  }
}

TEST(LanguageTest, WordListsHaveTheirSizesAndEnds) {
  struct Row {
    std::string_view name;
    std::size_t keywords, constants, types;
    std::string_view first_keyword, last_keyword, last_constant;
  };
  const Row rows[] = {
      {"Plain Text", 0, 0, 0, "", "", ""},
      {"JavaScript", 38, 5, 0, "async", "yield", "NaN"},
      {"TypeScript", 50, 5, 0, "abstract", "yield", "NaN"},
      {"Go", 25, 4, 0, "break", "var", "iota"},
      {"C", 41, 5, 0, "auto", "#pragma", "nullptr"},
      {"C++", 60, 5, 0, "auto", "#pragma", "nullptr"},
      {"CSS", 4, 0, 0, "@media", "!important", ""},
      {"Lua", 19, 3, 0, "and", "while", "nil"},
      {"HTML", 0, 0, 0, "", "", ""},
      {"Java", 44, 5, 0, "abstract", "while", "nullptr"},
      {"JSON", 0, 3, 0, "", "", "null"},
      {"Luau", 23, 3, 9, "and", "while", "nil"},
      {"Rust", 37, 6, 0, "as", "yield", "Err"},
      {"TOML", 0, 2, 0, "", "", "false"},
      {"YAML", 0, 5, 0, "", "", "no"},
      {"Shell", 17, 2, 0, "case", "while", "false"},
      {"Swift", 41, 3, 0, "as", "while", "nil"},
      {"Python", 33, 3, 0, "and", "yield", "None"},
      {"Markdown", 0, 0, 0, "", "", ""},
  };
  // Looks records up by name, so unlike the test above this one does not depend on their order.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Language& l = named(row.name);
    // These stop the test on a mismatch because front() and back() below need a list that is not
    // empty.
    ASSERT_EQ(l.keywords.size(), row.keywords);
    ASSERT_EQ(l.constants.size(), row.constants);
    ASSERT_EQ(l.types.size(), row.types);
    if (row.keywords > 0) {
      EXPECT_EQ(l.keywords.front(), row.first_keyword);
      EXPECT_EQ(l.keywords.back(), row.last_keyword);
      // A set drops repeats, so its size equals the count only when no keyword is listed twice.
      EXPECT_EQ(std::set<std::string_view>(l.keywords.begin(), l.keywords.end()).size(),
                row.keywords);
    }
    if (row.constants > 0) {
      EXPECT_EQ(l.constants.back(), row.last_constant);
    }
  }
  EXPECT_EQ(named("Luau").types.front(), "any");
  EXPECT_EQ(named("Luau").types.back(), "vector");
}

struct DetectCase {
  std::string path;
  std::string_view language;
};

// Lets a failing case show its path in readable form, since one of the paths holds a byte that is
// not valid UTF-8.
void PrintTo(const DetectCase& c, std::ostream* os) {
  *os << escaped(c.path);
}

class LanguageForPathTest : public testing::TestWithParam<DetectCase> {};

TEST_P(LanguageForPathTest, PicksByNameThenExtension) {
  EXPECT_EQ(syntax::language_for_path(GetParam().path).name, GetParam().language)
      << GetParam().path;
}

// Whole names are compared first: "Makefile" is Shell but "makefile" is not, and "Dockerfile.dev"
// has lost its name and has no known extension. Extensions ignore case, as "main.RS" and "ci.YML"
// show. ".luaurc" matches as a whole name in either case, yet "config.LuauRC" does not match as an
// extension. A trailing slash is ignored ("dir.rs/" is Rust), and whatever matches nothing, even
// an empty path, is Plain Text.
INSTANTIATE_TEST_SUITE_P(
    Paths, LanguageForPathTest,
    testing::Values(DetectCase{"/home/u/.bashrc", "Shell"}, DetectCase{".zshrc", "Shell"},
                    DetectCase{"src/Makefile", "Shell"}, DetectCase{"Dockerfile", "Shell"},
                    DetectCase{"makefile", "Plain Text"},
                    DetectCase{"Dockerfile.dev", "Plain Text"}, DetectCase{".luaurc", "JSON"},
                    DetectCase{"pkg/.LUAURC", "JSON"}, DetectCase{"config.LuauRC", "Plain Text"},
                    DetectCase{"main.RS", "Rust"}, DetectCase{"x.H", "C"}, DetectCase{"x.c", "C"},
                    DetectCase{"x.m", "C++"}, DetectCase{"x.mm", "C++"}, DetectCase{"a.cc", "C++"},
                    DetectCase{"a.hxx", "C++"}, DetectCase{"build.kts", "Java"},
                    DetectCase{"A.java", "Java"}, DetectCase{"m.kt", "Java"},
                    DetectCase{"Cargo.lock", "TOML"}, DetectCase{"yarn.lock", "TOML"},
                    DetectCase{"icon.svg", "HTML"}, DetectCase{"pom.xml", "HTML"},
                    DetectCase{"index.htm", "HTML"}, DetectCase{"tsconfig.jsonc", "JSON"},
                    DetectCase{"app.mjs", "JavaScript"}, DetectCase{"lib.cjs", "JavaScript"},
                    DetectCase{"view.tsx", "TypeScript"}, DetectCase{"x.cts", "TypeScript"},
                    DetectCase{"stub.pyi", "Python"}, DetectCase{"main.go", "Go"},
                    DetectCase{"run.fish", "Shell"}, DetectCase{"notes.markdown", "Markdown"},
                    DetectCase{"init.lua", "Lua"}, DetectCase{"game.luau", "Luau"},
                    DetectCase{"ci.YML", "YAML"}, DetectCase{"s.less", "CSS"},
                    DetectCase{"App.swift", "Swift"}, DetectCase{"archive.tar.gz", "Plain Text"},
                    DetectCase{"README", "Plain Text"}, DetectCase{"notes.", "Plain Text"},
                    DetectCase{".gitignore", "Plain Text"}, DetectCase{"dir.rs/", "Rust"},
                    DetectCase{"..", "Plain Text"}, DetectCase{"", "Plain Text"},
                    DetectCase{"bad.r\xffs", "Plain Text"}));
