/*
 * Checks the line tokenizer: which kind each piece of a line gets, and which state the line hands
 * to the next one. Each language has a table of cases run by the shared fixture, which highlights
 * one line from a given start state and compares both spans and end state. Two sweeps with random
 * text then check what must hold for any input, such as full coverage and agreement between
 * highlight_line and end_state. The last tests cover the identifier helpers and the order in which
 * word lists are searched.
 */
#include "syntax/tokenizer.h"

#include "escaped_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using syntax::LineState;
using syntax::TokenKind;

namespace syntax {
// The casts print numbers where a stream would give a raw character or, for an enum class, not
// compile. A double quote, for instance, shows as 34.
void PrintTo(const LineState& s, std::ostream* os) {
  *os << "state(" << static_cast<int>(s.kind) << ", quote " << static_cast<int>(s.quote)
      << ", level " << s.level << ", comment " << s.comment << ")";
}
}  // namespace syntax

namespace {

// One letter per kind keeps the expected tokens in the tables short enough to read beside the
// line.
constexpr TokenKind P = TokenKind::Plain;
constexpr TokenKind K = TokenKind::Keyword;
constexpr TokenKind C = TokenKind::Constant;
constexpr TokenKind S = TokenKind::String;
constexpr TokenKind N = TokenKind::Number;
constexpr TokenKind M = TokenKind::Comment;
constexpr TokenKind T = TokenKind::Type;
constexpr TokenKind F = TokenKind::Function;
constexpr TokenKind U = TokenKind::Punctuation;

// A span as its kind and text, so expectations read like the line.
struct Tok {
  TokenKind kind;
  std::string text;
  bool operator==(const Tok&) const = default;
};

// gtest prints the tokens of a failed comparison through this operator, for example 0:'x' with the
// kind as its number.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << static_cast<int>(t.kind) << ":'" << t.text << "'";
}

// An unknown name fails the test but still returns the first record, so that `check` has something
// to run on.
const syntax::Language& named(std::string_view name) {
  for (const syntax::Language& l : syntax::all_languages())
    if (l.name == name) return l;
  ADD_FAILURE() << "no language " << name;
  return syntax::all_languages()[0];
}

// States that a line may start or end in. The string states carry the quote that has to close
// them, so a line begun inside a backtick string is not ended by a double quote.
const LineState kNormal = LineState::normal();
const LineState kBlock = LineState::block_comment();
const LineState kDouble = LineState::string('"');
const LineState kBacktick = LineState::string('`');

// Most lines start and end in the normal state, hence the defaults. The fields are filled by
// position and `end` comes before `start`, so a case that gives a start state has to spell out its
// end state too, even when that is kNormal.
struct Case {
  std::string line;
  std::vector<Tok> tokens;
  LineState end = kNormal;
  LineState start = kNormal;
};

// Shows the line with its unusual bytes escaped, since some cases hold control characters and
// invalid UTF-8.
void PrintTo(const Case& c, std::ostream* os) {
  *os << escaped(c.line);
}

// Checks a table of lines of one language.
class TokenizerTest : public testing::TestWithParam<Case> {
 protected:
  // Turns the spans back into text before comparing, so the tables need no offsets. Span offsets
  // count bytes, which is why substr can use them directly even in lines with accented letters.
  void check(std::string_view language) {
    const Case& c = GetParam();
    syntax::LineHighlight h = syntax::highlight_line(named(language), c.line, c.start);
    std::vector<Tok> got;
    for (const syntax::HighlightSpan& s : h.spans)
      got.push_back({s.kind, c.line.substr(s.start, s.end - s.start)});
    EXPECT_EQ(got, c.tokens);
    EXPECT_EQ(h.state, c.end);
  }
};

}  // namespace

// One table of lines per language.
#define LANGUAGE_TABLE(Fixture, language)  \
  class Fixture : public TokenizerTest {}; \
  TEST_P(Fixture, Colour) {                \
    check(language);                       \
  }

LANGUAGE_TABLE(JavaScriptLines, "JavaScript")
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, JavaScriptLines,
    testing::Values(
        Case{"let x = foo(1);",
             {{K, "let"},
              {P, " x "},
              {U, "="},
              {P, " "},
              {F, "foo"},
              {U, "("},
              {N, "1"},
              {U, ");"}}},
        Case{"Foo FOO FOO_1 Bar (",
             {{T, "Foo"}, {P, " FOO FOO_1 "}, {F, "Bar"}, {P, " "}, {U, "("}}},
        Case{R"(const s = "a\"b";)",
             {{K, "const"}, {P, " s "}, {U, "="}, {P, " "}, {S, R"("a\"b")"}, {U, ";"}}},
        Case{"x = \"open", {{P, "x "}, {U, "="}, {P, " "}, {S, "\"open"}}, kDouble},
        Case{"more\" + 1",
             {{S, "more\""}, {P, " "}, {U, "+"}, {P, " "}, {N, "1"}},
             kNormal,
             kDouble},
        Case{"", {}, kDouble, kDouble}, Case{"say \"", {{P, "say "}, {S, "\""}}, kDouble},
        Case{"a = 'open", {{P, "a "}, {U, "="}, {P, " "}, {S, "'open"}}},
        Case{"t = `tmpl", {{P, "t "}, {U, "="}, {P, " "}, {S, "`tmpl"}}, kBacktick},
        Case{"/* a */ b // c", {{M, "/* a */"}, {P, " b "}, {M, "// c"}}},
        Case{"a /* open", {{P, "a "}, {M, "/* open"}}, kBlock},
        Case{"still */ x", {{M, "still */"}, {P, " x"}}, kNormal, kBlock},
        Case{"", {}, kBlock, kBlock}, Case{"/*/ x", {{M, "/*/ x"}}, kBlock},
        Case{"null undefined this",
             {{C, "null"}, {P, " "}, {C, "undefined"}, {P, " "}, {K, "this"}}},
        Case{"x\u00a0\u2192y", {{P, "x"}, {U, "\u00a0\u2192"}, {P, "y"}}},
        Case{"na\u00efve \u00c4rger", {{P, "na\u00efve "}, {T, "\u00c4rger"}}},
        Case{"a\vb\tc", {{P, "a"}, {U, "\v"}, {P, "b\tc"}}},
        Case{"\xff x", {{U, "\xff"}, {P, " x"}}},
        Case{"1e-5 0x1F 1.5e10 1_000u32",
             {{N, "1e"},
              {U, "-"},
              {N, "5"},
              {P, " "},
              {N, "0x1F"},
              {P, " "},
              {N, "1.5e10"},
              {P, " "},
              {N, "1_000u32"}}},
        Case{"x.y (z)", {{P, "x"}, {U, "."}, {F, "y"}, {P, " "}, {U, "("}, {P, "z"}, {U, ")"}}},
        Case{"f\u3000()", {{F, "f"}, {U, "\u3000()"}}}));

// `number` stays plain because the record for TypeScript has no list of types, while Foo is a type
// by its spelling alone. The open single quote ends with the line, as in JavaScript.
LANGUAGE_TABLE(TypeScriptLines, "TypeScript")
INSTANTIATE_TEST_SUITE_P(Tokenizer, TypeScriptLines,
                         testing::Values(Case{"interface Foo { x: number }",
                                              {{K, "interface"},
                                               {P, " "},
                                               {T, "Foo"},
                                               {P, " "},
                                               {U, "{"},
                                               {P, " x"},
                                               {U, ":"},
                                               {P, " number "},
                                               {U, "}"}}},
                                         Case{"s = 'a",
                                              {{P, "s "}, {U, "="}, {P, " "}, {S, "'a"}}}));

// Touching punctuation joins into one span, so ":=" and "()" are one token each. Go shares the
// rule that strings in double quotes or backticks stay open across lines.
LANGUAGE_TABLE(GoLines, "Go")
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, GoLines,
    testing::Values(Case{"func main() {",
                         {{K, "func"}, {P, " "}, {F, "main"}, {U, "()"}, {P, " "}, {U, "{"}}},
                    Case{"r := `raw", {{P, "r "}, {U, ":="}, {P, " "}, {S, "`raw"}}, kBacktick},
                    Case{"s := \"a", {{P, "s "}, {U, ":="}, {P, " "}, {S, "\"a"}}, kDouble},
                    Case{"x = nil", {{P, "x "}, {U, "="}, {P, " "}, {C, "nil"}}}));

// The hash belongs to the word after it, which is how "#include" is found in the keyword list;
// "#x" is not in the list and is plain, and a hash before "[" is mere punctuation. NULL is a
// constant although words in capitals are otherwise plain, since the word lists come before the
// spelling rules. Strings end with the line here because the record has multi-line strings
// switched off.
LANGUAGE_TABLE(CLines, "C")
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, CLines,
    testing::Values(
        Case{"#include <stdio.h>",
             {{K, "#include"}, {P, " "}, {U, "<"}, {P, "stdio"}, {U, "."}, {P, "h"}, {U, ">"}}},
        Case{"#define X 1", {{K, "#define"}, {P, " X "}, {N, "1"}}},
        Case{"#x #[", {{P, "#x "}, {U, "#["}}},
        Case{"puts(\"hi", {{F, "puts"}, {U, "("}, {S, "\"hi"}}},
        // A line ending in an opening quote does not carry the string on either.
        Case{"c = '", {{P, "c "}, {U, "="}, {P, " "}, {S, "'"}}},
        Case{"s = \"", {{P, "s "}, {U, "="}, {P, " "}, {S, "\""}}},
        Case{"int x = NULL; // note",
             {{K, "int"},
              {P, " x "},
              {U, "="},
              {P, " "},
              {C, "NULL"},
              {U, ";"},
              {P, " "},
              {M, "// note"}}}));

// A lone capital such as T has no small letter after it and so does not count as a type name,
// whereas Foo does.
LANGUAGE_TABLE(CppLines, "C++")
INSTANTIATE_TEST_SUITE_P(Tokenizer, CppLines,
                         testing::Values(Case{"template <typename T> class Foo {};",
                                              {{K, "template"},
                                               {P, " "},
                                               {U, "<"},
                                               {K, "typename"},
                                               {P, " T"},
                                               {U, ">"},
                                               {P, " "},
                                               {K, "class"},
                                               {P, " "},
                                               {T, "Foo"},
                                               {P, " "},
                                               {U, "{};"}}}));

// Words may start with "@" or "!" when the list has them, as with "@media" and "!important". An
// unknown "@foo" is plain as a whole, sign included. CSS has no line comment, so "//" is
// punctuation and the text after it is coloured as usual.
LANGUAGE_TABLE(CssLines, "CSS")
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, CssLines,
    testing::Values(Case{"@media screen { a { color: red !important; } }",
                         {{K, "@media"},
                          {P, " screen "},
                          {U, "{"},
                          {P, " a "},
                          {U, "{"},
                          {P, " color"},
                          {U, ":"},
                          {P, " red "},
                          {K, "!important"},
                          {U, ";"},
                          {P, " "},
                          {U, "}"},
                          {P, " "},
                          {U, "}"}}},
                    Case{"@import url(x)",
                         {{K, "@import"}, {P, " "}, {F, "url"}, {U, "("}, {P, "x"}, {U, ")"}}},
                    Case{"@foo // no", {{P, "@foo "}, {U, "//"}, {P, " no"}}}));

// An apostrophe is either a lifetime or a quote. 'a followed by another apostrophe is a string,
// and 'a or 'static without one is coloured as a type, even at the end of the line. Before an
// escape, an underscore or a blank it opens a string, which ends with the line; a double quote
// carries on. A name before "!(" or "![" is a macro and coloured as a function, without its "!".
// Some stays a constant before "(" because the constants are searched before the call rule
// applies. In "fn f<" no "(" follows directly, so f is plain.
LANGUAGE_TABLE(RustLines, "Rust")
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, RustLines,
    testing::Values(
        Case{"fn f<'a>(x: &'a str) -> &'static str",
             {{K, "fn"},
              {P, " f"},
              {U, "<"},
              {T, "'a"},
              {U, ">("},
              {P, "x"},
              {U, ":"},
              {P, " "},
              {U, "&"},
              {T, "'a"},
              {P, " str"},
              {U, ")"},
              {P, " "},
              {U, "->"},
              {P, " "},
              {U, "&"},
              {T, "'static"},
              {P, " str"}}},
        Case{"let c = 'a';", {{K, "let"}, {P, " c "}, {U, "="}, {P, " "}, {S, "'a'"}, {U, ";"}}},
        Case{R"('\n')", {{S, R"('\n')"}}},
        Case{"x = 'y", {{P, "x "}, {U, "="}, {P, " "}, {T, "'y"}}}, Case{"'_", {{S, "'_"}}},
        Case{"b'x'", {{P, "b"}, {S, "'x'"}}},
        Case{R"(println!("{}", x);)",
             {{F, "println"}, {U, "!("}, {S, R"("{}")"}, {U, ","}, {P, " x"}, {U, ");"}}},
        Case{"!done", {{P, "!done"}}},
        Case{"#[derive(Debug)]", {{U, "#["}, {F, "derive"}, {U, "("}, {T, "Debug"}, {U, ")]"}}},
        Case{"vec![Some(1), None]",
             {{F, "vec"},
              {U, "!["},
              {C, "Some"},
              {U, "("},
              {N, "1"},
              {U, "),"},
              {P, " "},
              {C, "None"},
              {U, "]"}}},
        Case{"Self::new()", {{K, "Self"}, {U, "::"}, {F, "new"}, {U, "()"}}},
        Case{"s = \"open", {{P, "s "}, {U, "="}, {P, " "}, {S, "\"open"}}, kDouble},
        Case{"s = 'a b", {{P, "s "}, {U, "="}, {P, " "}, {T, "'a"}, {P, " b"}}},
        Case{"s = ' b", {{P, "s "}, {U, "="}, {P, " "}, {S, "' b"}}}));

// The level of a long bracket is its number of equals signs, and the flag tells a comment from a
// string. "--[==[" therefore ends in level 2 with the flag set, and neither "]]" nor "]=]" closes
// it, only "]==]". An empty line hands the state on unchanged. "--[" without a second bracket is
// an ordinary line comment and leaves no state behind, and "[=" alone is punctuation. Quoted
// strings end with the line, and the backtick is no quote in this record.
LANGUAGE_TABLE(LuaLines, "Lua")
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, LuaLines,
    testing::Values(
        Case{"--[==[ a ]] b", {{M, "--[==[ a ]] b"}}, LineState::long_bracket(2, true)},
        Case{"c ]=] d ]==] e",
             {{M, "c ]=] d ]==]"}, {P, " e"}},
             kNormal,
             LineState::long_bracket(2, true)},
        Case{"", {}, LineState::long_bracket(1, true), LineState::long_bracket(1, true)},
        Case{"x = [[abc",
             {{P, "x "}, {U, "="}, {P, " "}, {S, "[[abc"}},
             LineState::long_bracket(0, false)},
        Case{"abc]] + 1",
             {{S, "abc]]"}, {P, " "}, {U, "+"}, {P, " "}, {N, "1"}},
             kNormal,
             LineState::long_bracket(0, false)},
        Case{"[==[", {{S, "[==["}}, LineState::long_bracket(2, false)},
        Case{"--[[ c ]] x", {{M, "--[[ c ]]"}, {P, " x"}}}, Case{"--[ x", {{M, "--[ x"}}},
        Case{"--", {{M, "--"}}}, Case{"t[=", {{P, "t"}, {U, "[="}}},
        Case{"local s = \"open", {{K, "local"}, {P, " s "}, {U, "="}, {P, " "}, {S, "\"open"}}},
        Case{"a = `x", {{P, "a "}, {U, "="}, {P, " "}, {U, "`"}, {P, "x"}}},
        Case{"if x then return nil end",
             {{K, "if"},
              {P, " x "},
              {K, "then"},
              {P, " "},
              {K, "return"},
              {P, " "},
              {C, "nil"},
              {P, " "},
              {K, "end"}}}));

// Open backtick strings carry over here though the record's multi-line switch is off; open double
// quotes do not. `number` is a type because Luau has a list of types, unlike TypeScript above.
LANGUAGE_TABLE(LuauLines, "Luau")
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, LuauLines,
    testing::Values(Case{"local s = `open",
                         {{K, "local"}, {P, " s "}, {U, "="}, {P, " "}, {S, "`open"}},
                         kBacktick},
                    Case{"x = \"open", {{P, "x "}, {U, "="}, {P, " "}, {S, "\"open"}}},
                    Case{"local n: number = 1",
                         {{K, "local"},
                          {P, " n"},
                          {U, ":"},
                          {P, " "},
                          {T, "number"},
                          {P, " "},
                          {U, "="},
                          {P, " "},
                          {N, "1"}}}));

// Constants such as True are found in the word list before their capital could make them a type.
// An unknown word with a leading "@" is one plain token, and an open string ends with the line.
LANGUAGE_TABLE(PythonLines, "Python")
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, PythonLines,
    testing::Values(Case{"print(\"hi", {{F, "print"}, {U, "("}, {S, "\"hi"}}},
                    Case{"def f(self): # note",
                         {{K, "def"},
                          {P, " "},
                          {F, "f"},
                          {U, "("},
                          {K, "self"},
                          {U, "):"},
                          {P, " "},
                          {M, "# note"}}},
                    Case{"True and None",
                         {{C, "True"}, {P, " "}, {K, "and"}, {P, " "}, {C, "None"}}},
                    Case{"@decorator", {{P, "@decorator"}}}));

// A quote opens a string even in the middle of a word, so the apostrophe in "don't" colours the
// rest of the line, but no further lines. The dollar sign is punctuation and does not belong to
// the name behind it.
LANGUAGE_TABLE(ShellLines, "Shell")
INSTANTIATE_TEST_SUITE_P(Tokenizer, ShellLines,
                         testing::Values(Case{"don't stop", {{P, "don"}, {S, "'t stop"}}},
                                         Case{"if [ -f x ]; then",
                                              {{K, "if"},
                                               {P, " "},
                                               {U, "["},
                                               {P, " "},
                                               {U, "-"},
                                               {P, "f x "},
                                               {U, "];"},
                                               {P, " "},
                                               {K, "then"}}},
                                         Case{"echo $HOME # c",
                                              {{P, "echo "}, {U, "$"}, {P, "HOME "}, {M, "# c"}}}));

// A line whose first character after blanks is "#" is a heading and becomes a single keyword span,
// leading blanks included; a no-break space counts as a blank, and no space is needed after the
// hash. A line that starts with a fence is a single string. Neither leaves any state, so the lines
// inside a fenced block are coloured like normal text, and an open backtick ends with its line.
LANGUAGE_TABLE(MarkdownLines, "Markdown")
INSTANTIATE_TEST_SUITE_P(Tokenizer, MarkdownLines,
                         testing::Values(Case{"  # Title", {{K, "  # Title"}}},
                                         Case{"\u00a0#x", {{K, "\u00a0#x"}}},
                                         Case{"```rust", {{S, "```rust"}}},
                                         Case{"Hello world", {{T, "Hello"}, {P, " world"}}},
                                         Case{"a `code` b", {{P, "a "}, {S, "`code`"}, {P, " b"}}},
                                         Case{"use `open", {{P, "use "}, {S, "`open"}}},
                                         Case{"", {}}));

// Even without delimiters or word lists, the general rules for numbers, calls and type names still
// apply: "See" before "(" is a function. Quotes and slashes are punctuation because the record
// names none of them as a quote or comment.
LANGUAGE_TABLE(PlainTextLines, "Plain Text")
INSTANTIATE_TEST_SUITE_P(Tokenizer, PlainTextLines,
                         testing::Values(Case{"3 items", {{N, "3"}, {P, " items"}}},
                                         Case{"See (1)",
                                              {{F, "See"}, {P, " "}, {U, "("}, {N, "1"}, {U, ")"}}},
                                         Case{"it's \"q\" // x",
                                              {{P, "it"},
                                               {U, "'"},
                                               {P, "s "},
                                               {U, "\""},
                                               {P, "q"},
                                               {U, "\""},
                                               {P, " "},
                                               {U, "//"},
                                               {P, " x"}}}));

LANGUAGE_TABLE(HtmlLines, "HTML")
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, HtmlLines,
    testing::Values(Case{"<a href=\"x\"><!-- c --> t",
                         {{U, "<"},
                          {P, "a href"},
                          {U, "="},
                          {S, "\"x\""},
                          {U, ">"},
                          {M, "<!-- c -->"},
                          {P, " t"}}},
                    Case{"<!-- open", {{M, "<!-- open"}}, kBlock},
                    Case{"x */ --> y", {{M, "x */ -->"}, {P, " y"}}, kNormal, kBlock}));

// Keys and string values look alike to the tokenizer, as nothing looks ahead for the colon.
LANGUAGE_TABLE(JsonLines, "JSON")
INSTANTIATE_TEST_SUITE_P(Tokenizer, JsonLines,
                         testing::Values(Case{"{\"a\": true, \"b\": null}",
                                              {{U, "{"},
                                               {S, "\"a\""},
                                               {U, ":"},
                                               {P, " "},
                                               {C, "true"},
                                               {U, ","},
                                               {P, " "},
                                               {S, "\"b\""},
                                               {U, ":"},
                                               {P, " "},
                                               {C, "null"},
                                               {U, "}"}}}));

LANGUAGE_TABLE(TomlLines, "TOML")
INSTANTIATE_TEST_SUITE_P(Tokenizer, TomlLines,
                         testing::Values(Case{
                             "x = true # c",
                             {{P, "x "}, {U, "="}, {P, " "}, {C, "true"}, {P, " "}, {M, "# c"}}}));

LANGUAGE_TABLE(YamlLines, "YAML")
INSTANTIATE_TEST_SUITE_P(Tokenizer, YamlLines,
                         testing::Values(Case{"on: yes",
                                              {{P, "on"}, {U, ":"}, {P, " "}, {C, "yes"}}}));

// String is a type by spelling, as "[" rather than "(" follows it, while main is a function
// because of its bracket.
LANGUAGE_TABLE(JavaLines, "Java")
INSTANTIATE_TEST_SUITE_P(Tokenizer, JavaLines,
                         testing::Values(Case{"public static void main(String[] args)",
                                              {{K, "public"},
                                               {P, " "},
                                               {K, "static"},
                                               {P, " "},
                                               {K, "void"},
                                               {P, " "},
                                               {F, "main"},
                                               {U, "("},
                                               {T, "String"},
                                               {U, "[]"},
                                               {P, " args"},
                                               {U, ")"}}}));

// The record for Swift lists just the double quote, so each apostrophe is punctuation and the text
// between is coloured normally. Self is a keyword although it is spelled like a type, because the
// lists are searched first.
LANGUAGE_TABLE(SwiftLines, "Swift")
INSTANTIATE_TEST_SUITE_P(Tokenizer, SwiftLines,
                         testing::Values(Case{"func f() -> Self 'x'",
                                              {{K, "func"},
                                               {P, " "},
                                               {F, "f"},
                                               {U, "()"},
                                               {P, " "},
                                               {U, "->"},
                                               {P, " "},
                                               {K, "Self"},
                                               {P, " "},
                                               {U, "'"},
                                               {P, "x"},
                                               {U, "'"}}}));

// Whatever the text, the spans are in order, cover every byte, and no two touching
// neighbours share a kind.
TEST(TokenizerTest, SpansCoverEveryLineOfRandomText) {
  // The pieces are chosen to form openers and closers by chance, and include two bytes that are
  // invalid alone. Split or joined at random, they also test escapes and quotes at the end of a
  // line.
  const std::vector<std::string> pieces = {
      "a",  "Zb",   "_",   "9",      ".",      " ",      "\t",     "'",    "\"",  "`",
      "\\", "/",    "*",   "-",      "[",      "=",      "]",      "#",    "!",   "@",
      "(",  "<!--", "-->", "\u00e9", "\u00c4", "\u2192", "\u00a0", "\xff", "\x80"};
  std::mt19937 rng(12345);
  for (const syntax::Language& lang : syntax::all_languages()) {
    // Carried from line to line within one language, so that many lines start inside an open
    // comment or string.
    LineState state;
    for (int n = 0; n < 400; ++n) {
      std::string line;
      // Up to 23 pieces; with none the line is empty, and the checks below then demand that there
      // are no spans.
      int len = static_cast<int>(rng() % 24);
      for (int i = 0; i < len; ++i) line += pieces[rng() % pieces.size()];
      syntax::LineHighlight h = syntax::highlight_line(lang, line, state);
      std::size_t at = 0;
      for (std::size_t i = 0; i < h.spans.size(); ++i) {
        const syntax::HighlightSpan& s = h.spans[i];
        // Starting exactly where the last span ended rules out both gaps and overlaps. Together
        // with the check after the loop it proves that the whole line is covered.
        ASSERT_EQ(s.start, at) << lang.name << " '" << line << "'";
        ASSERT_LT(s.start, s.end) << lang.name << " '" << line << "'";
        if (i > 0) {
          ASSERT_NE(h.spans[i - 1].kind, s.kind) << lang.name << " '" << line << "'";
        }
        at = s.end;
      }
      ASSERT_EQ(at, line.size()) << lang.name << " '" << line << "'";
      state = h.state;
    }
  }
}

// The state a line ends in, read without its spans, is the one the colouring scan ends
// in, whatever the text and the state it starts in, in every language and in a record
// whose opener starts with a letter; and which languages carry state across lines.
TEST(TokenizerTest, TheEndStateAloneIsTheColouringScansEndState) {
  const std::vector<std::string> pieces = {
      "a",  "Zb",  "_",      "9",      "1e",     ".",      " ",    "\t",   "'",    "\"",
      "`",  "\\",  "/",      "*",      "-",      "--",     "[",    "[==[", "]==]", "]]",
      "=",  "]",   "#",      "!",      "@",      "(",      "<!--", "-->",  "/*",   "*/",
      "//", "rem", "\u00e9", "\u00c4", "\u2192", "\u00a0", "\xff", "\x80", "'a",   "x'y"};
  static constexpr std::string_view kNone[] = {"x"};
  std::vector<syntax::Language> languages(syntax::all_languages().begin(),
                                          syntax::all_languages().end());
  // A made-up record whose delimiters are letters: "rem" opens a block comment, "x" a line comment
  // and "a" a string. It catches a scan for the end state that skips over words without looking
  // for an opener at their start.
  languages.push_back({.block_comment = syntax::BlockComment{"rem", "mer"},
                       .line_comment = "x",
                       .name = "Letters",
                       .keywords = kNone,
                       .quotes = "\"a"});
  std::mt19937 rng(2024);
  for (const syntax::Language& lang : languages) {
    LineState state;
    for (int n = 0; n < 3000; ++n) {
      std::string line;
      int len = static_cast<int>(rng() % 30);
      for (int i = 0; i < len; ++i) line += pieces[rng() % pieces.size()];
      const syntax::LineHighlight h = syntax::highlight_line(lang, line, state);
      // `state` is replaced only after this check, so the message names the state the line began
      // in, which is needed to repeat a failure.
      ASSERT_EQ(syntax::end_state(lang, line, state), h.state)
          << lang.name << " '" << escaped(line) << "' from state " << static_cast<int>(state.kind);
      state = h.state;
    }
  }
  // Lists the shipped languages in table order, without the made-up record. C is in it for its
  // block comments alone, since its strings end with the line, and Lua for its long brackets.
  // Python, Shell and Markdown are missing: their lines can be coloured without knowing the ones
  // before.
  std::vector<std::string> carrying;
  for (const syntax::Language& lang : syntax::all_languages())
    if (syntax::carries_state(lang)) carrying.emplace_back(lang.name);
  EXPECT_EQ(carrying, (std::vector<std::string>{"JavaScript", "TypeScript", "Go", "C", "C++", "CSS",
                                                "Lua", "HTML", "Java", "Luau", "Rust", "Swift"}));
}

// Lengths are in bytes: the five letters before "!" in the second line take 6, because the
// accented one needs two. A lone first byte of a two-byte letter gives 0, as does a line that
// starts with a sign. A type name starts with a capital and has a small letter as well, also
// beyond ASCII, which is why the last name, all capitals, is refused.
TEST(TokenizerTest, IdentifierLengthAndTypeNames) {
  EXPECT_EQ(syntax::identifier_len("abc_9 x"), 5u);
  EXPECT_EQ(syntax::identifier_len("na\u00efve!"), 6u);
  EXPECT_EQ(syntax::identifier_len("\u00b2x-"), 3u);
  EXPECT_EQ(syntax::identifier_len("-a"), 0u);
  EXPECT_EQ(syntax::identifier_len("\xc3"), 0u);
  EXPECT_TRUE(syntax::is_type_name("Foo"));
  EXPECT_FALSE(syntax::is_type_name("FOO_1"));
  EXPECT_TRUE(syntax::is_type_name("\u00c4\u00df"));
  EXPECT_FALSE(syntax::is_type_name("\u00c4\u00c9"));
}

TEST(TokenizerTest, WordListsAreSearchedKeywordsFirstInAnyRecord) {
  // A record of the caller's own, with a word in two lists: the keyword list wins.
  static constexpr std::string_view kKeywords[] = {"when", "both"};
  static constexpr std::string_view kConstants[] = {"both", "yes"};
  static constexpr std::string_view kTypes[] = {"yes", "num"};
  syntax::Language mini{
      .name = "Mini", .keywords = kKeywords, .constants = kConstants, .types = kTypes};
  // "both" is in the keyword and constant lists and comes out as a keyword; "yes" is in the
  // constant and type lists and comes out as a constant. The search order is thus keywords,
  // constants, types. The three blanks are plain spans between the four words, which makes seven
  // kinds.
  syntax::LineHighlight h = syntax::highlight_line(mini, "both yes num when", LineState::normal());
  std::vector<TokenKind> kinds;
  for (const syntax::HighlightSpan& s : h.spans) kinds.push_back(s.kind);
  EXPECT_EQ(kinds, (std::vector<TokenKind>{K, P, C, P, T, P, K}));
}
