/*
 * Checks the Markdown parser by writing its blocks and spans as short bracketed text and comparing
 * that with an expected string. Most tests are tables that expect_cases runs through parsed, one
 * row at a time. The last two feed text to GrowingParse, which keeps state between updates, and
 * hold its blocks to what a fresh parse of the same text gives. They also check how much of the
 * text it counts as finished.
 */
#include "ui/markdown/parse.h"

#include <gtest/gtest.h>

#include <string>

#include "support/markdown_describe.h"

using test_support::describe;

namespace {

// The expected text uses the notation of describe: "ol3" is an ordered list starting at 3, "code"
// is followed by its info string and body, and "a" by its address and label. Line feeds and
// backslashes appear escaped there, while tabs and carriage returns appear as they are.
struct Case {
  const char* name;
  std::string text;
  std::string expected;
};

std::string parsed(std::string_view text) {
  return describe(ui::markdown::parse(text));
}

void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(parsed(c.text), c.expected) << c.name;
  }
}

std::string repeated(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace

// A carriage return belongs to the line end only when a line feed follows it. So the two spaces in
// "two  \r\n" are still the last characters of their line and keep the break.
TEST(MarkdownParseTest, LinesAndParagraphs) {
  expect_cases({
      {"empty", "", ""},
      {"blank lines only", "\n  \n\t\n", ""},
      {"crlf lines join with a space", "one\r\ntwo\r\n", "(p \"one two\")"},
      {"lone carriage return at the end stays", "```\na\r", "(code \"\" \"a\r\")"},
      {"blank line splits", "one\n\ntwo", "(p \"one\") (p \"two\")"},
      {"lines are trimmed", "  one \n\ttwo ", "(p \"one two\")"},
      {"any block start ends a paragraph", "text\n# head", "(p \"text\") (h1 \"head\")"},
      {"two spaces at a line's end keep the break", "one  \ntwo  \r\nthree \nfour",
       "(p \"one\\ntwo\\nthree four\")"},
  });
}

// Several rows differ from CommonMark, and a change towards it would break them. Dashes under text
// give a rule instead of a heading, a lone hash or a tab after the hashes leaves plain text, and a
// trailing hash is dropped even when it is glued to a word.
TEST(MarkdownParseTest, RulesAndHeadings) {
  expect_cases({
      {"text then dashes", "text\n---", "(p \"text\") (hr)"},
      {"spaced stars", "* * *", "(hr)"},
      {"spaced underscores", "_ _ _", "(hr)"},
      {"two dashes are text", "--", "(p \"--\")"},
      {"mixed marks are text", "-*-", "(p \"-*-\")"},
      {"double underscore word is bold", "__word__", "(p (b \"word\"))"},
      {"level one", "# word", "(h1 \"word\")"},
      {"level six", "###### six", "(h6 \"six\")"},
      {"glued hash", "#word", "(p \"#word\")"},
      {"lone hash", "#", "(p \"#\")"},
      {"seven hashes", "####### word", "(p \"####### word\")"},
      {"tab after hashes", "#\tword", "(p \"#\tword\")"},
      {"trailing hashes dropped", "## Title ##", "(h2 \"Title\")"},
      {"glued trailing hash dropped", "# C#", "(h1 \"C\")"},
      {"heading spans", "# a *b*", "(h1 \"a \" (i \"b\"))"},
  });
}

// A closing fence needs the opener's character and at least its length, so four backticks close
// three but three do not close four. The opener's indent is taken from each body line as far as
// that line has it: with an indent of 2, four spaces before "x" leave two, and the single space
// before "y" goes.
TEST(MarkdownParseTest, FencedCode) {
  expect_cases({
      {"info string of two words", "```rust extra\nfn main() {}\n```",
       "(code \"rust\" \"fn main() {}\")"},
      {"longer closing fence", "```\na\n````\nafter", "(code \"\" \"a\") (p \"after\")"},
      {"tildes do not close backticks", "```\na\n~~~\nb\n```", "(code \"\" \"a\\n~~~\\nb\")"},
      {"shorter fence does not close", "````\na\n```\n", "(code \"\" \"a\\n```\")"},
      {"unclosed keeps every line", "```\na\n\n\nb", "(code \"\" \"a\\n\\n\\nb\")"},
      {"indented fence strips its indent", "  ```\n    x\n y\nz\n  ```",
       "(code \"\" \"  x\\ny\\nz\")"},
      {"content is not parsed", "~~~\n# not a heading\n*x*\n~~~",
       "(code \"\" \"# not a heading\\n*x*\")"},
      {"info string may hold backticks", "``` a`b\nx\n```", "(code \"a`b\" \"x\")"},
      {"empty block", "```\n```", "(code \"\" \"\")"},
  });
}

// A line continues an item when its indent reaches the width of the marker, which is 2 for "- ".
// That width is removed and the rest is parsed as the item's content, which is how nested lists
// and fences arise. A blank line stays inside the item only if an indented line follows; a new
// marker after it starts a separate list. Only the first number of an ordered list counts, so 3
// and 7 share a list that starts at 3.
TEST(MarkdownParseTest, Lists) {
  expect_cases({
      {"bullets mix", "- a\n* b", "(ul (li (p \"a\")) (li (p \"b\")))"},
      {"ordered then bullet", "1. a\n- b", "(ol1 (li (p \"a\"))) (ul (li (p \"b\")))"},
      {"start is the first number", "3. a\n7. b", "(ol3 (li (p \"a\")) (li (p \"b\")))"},
      {"paren markers mix with dots", "2) a\n3. b", "(ol2 (li (p \"a\")) (li (p \"b\")))"},
      {"ten digits are text", "1234567890. a", "(p \"1234567890. a\")"},
      {"nine digits are a list", "123456789. a", "(ol123456789 (li (p \"a\")))"},
      {"marker without space", "-a", "(p \"-a\")"},
      {"blank line between items splits lists", "- a\n\n- b",
       "(ul (li (p \"a\"))) (ul (li (p \"b\")))"},
      {"indented continuation after blank", "- a\n\n  b", "(ul (li (p \"a\") (p \"b\")))"},
      {"nested list", "- a\n  - b", "(ul (li (p \"a\") (ul (li (p \"b\")))))"},
      {"unindented line ends the list", "- a\nb", "(ul (li (p \"a\"))) (p \"b\")"},
      {"tab continuation loses only the tab", "- a\n\tb", "(ul (li (p \"a b\")))"},
      {"deeper indent keeps the rest", "- a\n      b", "(ul (li (p \"a b\")))"},
      {"other indent ends the list", " - a\n- b", "(ul (li (p \"a\"))) (ul (li (p \"b\")))"},
      {"code inside an item", "- x\n  ```\n  code\n  ```",
       "(ul (li (p \"x\") (code \"\" \"code\")))"},
      {"trailing blank lines end the item", "- a\n\n\n", "(ul (li (p \"a\")))"},
  });
}

// Each line of a quote needs its own marker, as there is no lazy continuation. The text behind the
// markers is parsed as blocks again, so lists and further quotes nest.
TEST(MarkdownParseTest, Quotes) {
  expect_cases({
      {"nested quote", "> a\n> > b", "(quote (p \"a\") (quote (p \"b\")))"},
      {"line without marker ends it", "> a\nb", "(quote (p \"a\")) (p \"b\")"},
      {"bare marker separates paragraphs", "> a\n>\n> b", "(quote (p \"a\") (p \"b\"))"},
      {"no space after marker", ">a", "(quote (p \"a\"))"},
      {"list inside a quote", "> - a\n> - b", "(quote (ul (li (p \"a\")) (li (p \"b\"))))"},
  });
}

// The first closer that fits ends a span, even inside a longer run. In "***word***" the first two
// stars open bold, and the first two of the closing three end it. That leaves "*word" inside,
// whose star has no partner and stays literal, and one star over as text.
TEST(MarkdownParseTest, InlineEmphasis) {
  expect_cases({
      {"intraword underscores stay", "snake_case_name", "(p \"snake_case_name\")"},
      {"single underscores", "_word_", "(p (i \"word\"))"},
      {"single tilde stays", "~word~", "(p \"~word~\")"},
      {"double tilde", "~~word~~", "(p (s \"word\"))"},
      {"star before space never opens", "a * b*", "(p \"a * b*\")"},
      {"star after space never closes", "*a *", "(p \"*a *\")"},
      {"triple stars", "***word***", "(p (b \"*word\") \"*\")"},
      {"earliest closer wins", "**bold *it***", "(p (b \"bold *it\") \"*\")"},
      {"nested", "**bold *it* x**", "(p (b \"bold \" (i \"it\") \" x\"))"},
      {"unclosed double is literal", "**a", "(p \"**a\")"},
      {"underscore closer glued to a letter", "_a_b", "(p \"_a_b\")"},
      {"escaped star", "\\*a\\*", "(p \"*a*\")"},
      {"backslash before letter stays", "\\a", "(p \"\\\\a\")"},
      {"trailing backslash", "a\\", "(p \"a\\\\\")"},
  });
}

// Neither code nor addresses look for a balanced end. In "`a``" the first backtick of the closing
// run ends the code and the second is text. In "[x](a(b)c)" the address stops at the first ")",
// giving "a(b" and leaving "c)" as text. A quoted title is accepted but does not show in the
// result.
TEST(MarkdownParseTest, InlineCodeAndLinks) {
  expect_cases({
      {"double backticks hold one", "``a`b``", "(p (c \"a`b\"))"},
      {"one space dropped at each end", "`` `x` ``", "(p (c \"`x`\"))"},
      {"single space kept", "` `", "(p (c \" \"))"},
      {"unpaired backtick", "a `b", "(p \"a `b\")"},
      {"closing run inside a longer run", "`a``", "(p (c \"a\") \"`\")"},
      {"code is not parsed", "`*x*`", "(p (c \"*x*\"))"},
      {"link with title", "[x](http://a.b \"T\")", "(p (a \"http://a.b\" \"x\"))"},
      {"brackets without parenthesis", "[x] (y)", "(p \"[x] (y)\")"},
      {"address ends at first close", "[x](a(b)c)", "(p (a \"a(b\" \"x\") \"c)\")"},
      {"double brackets keep inner", "[[x]](u)", "(p (a \"u\" \"[x]\"))"},
      {"empty address", "[x]()", "(p (a \"\" \"x\"))"},
      {"nothing after the parenthesis", "[x](", "(p \"[x](\")"},
      {"unclosed parenthesis", "[x](abc", "(p \"[x](abc\")"},
      {"label spans", "[**b**](u)", "(p (a \"u\" (b \"b\")))"},
      {"unmatched bracket", "[a [b](u)", "(p \"[a \" (a \"u\" \"b\"))"},
  });
}

// The last number of a ListMarker is the marker's width with its space: "42) x" gives 4, for two
// digits, the parenthesis and the space. Bullets carry the number 0. Without a space after it
// there is no marker, so "-" and "1." alone give nullopt.
TEST(MarkdownParseTest, MarkersAndIndents) {
  using ui::markdown::ListMarker;
  EXPECT_EQ(ui::markdown::list_marker("- x"), (ListMarker{0, false, 2}));
  EXPECT_EQ(ui::markdown::list_marker("+ x"), (ListMarker{0, false, 2}));
  EXPECT_EQ(ui::markdown::list_marker("42) x"), (ListMarker{42, true, 4}));
  EXPECT_EQ(ui::markdown::list_marker("-"), std::nullopt);
  EXPECT_EQ(ui::markdown::list_marker("1."), std::nullopt);
  EXPECT_EQ(ui::markdown::list_marker("1.x"), std::nullopt);
  EXPECT_EQ(ui::markdown::list_marker("a. x"), std::nullopt);
  // A tab counts as four columns, so with two spaces the indent is 6.
  EXPECT_EQ(ui::markdown::indent_width("\t  x"), 6u);
  // The ideographic space counts as one column, although it takes three bytes in UTF-8.
  EXPECT_EQ(ui::markdown::indent_width("\u3000x"), 1u);
  EXPECT_EQ(ui::markdown::indent_width("   "), 3u);
  EXPECT_EQ(ui::markdown::indent_width(""), 0u);
}

// Literal pieces next to each other must end up in one span. The "**" that finds no closer joins
// the text around it as " **e" instead of standing alone.
TEST(MarkdownParseTest, TextSpansNeverTouchAndNeverEmpty) {
  const auto spans = ui::markdown::parse_inline(U"a *b* c `d` **e");
  EXPECT_EQ(describe(spans), "\"a \" (i \"b\") \" c \" (c \"d\") \" **e\"");
}

TEST(MarkdownParseTest, NonAsciiTextSurvives) {
  // The no-break space at the end is trimmed like an ordinary one, so nothing follows the italic
  // word.
  EXPECT_EQ(parsed("héllo *wörld* \u00A0"), "(p \"héllo \" (i \"wörld\"))");
  // Invalid UTF-8 becomes replacement characters rather than being dropped.
  EXPECT_EQ(parsed("a\xff"), "(p \"a\xEF\xBF\xBD\")");
}

TEST(MarkdownParseTest, NestingPastTheLimitReadsAsText) {
  // Thirty-two quote levels nest; the thirty-third marker is text.
  std::string limit = parsed(repeated("> ", ui::markdown::kMaxNesting) + "x");
  EXPECT_EQ(limit, repeated("(quote ", ui::markdown::kMaxNesting) + "(p \"x\")" +
                       repeated(")", ui::markdown::kMaxNesting));
  std::string past = parsed(repeated(">", ui::markdown::kMaxNesting + 1) + "x");
  EXPECT_EQ(past, repeated("(quote ", ui::markdown::kMaxNesting) + "(p \">x\")" +
                      repeated(")", ui::markdown::kMaxNesting));

  // Link labels likewise: the innermost brackets past the limit stay literal.
  const std::size_t links = ui::markdown::kMaxNesting + 1;
  EXPECT_EQ(parsed(repeated("[", links) + "x" + repeated("](u)", links)),
            "(p " + repeated("(a \"u\" ", ui::markdown::kMaxNesting) + "\"[x](u)\"" +
                repeated(")", ui::markdown::kMaxNesting) + ")");

  // Very deep input from a hostile peer does not exhaust the stack.
  EXPECT_FALSE(parsed(repeated(">", 50000)).empty());
  // The inputs from here on reach great depth by other routes: brackets without a closer, list
  // markers on a single line, and lists nested by indent. Each route has to respect the limit by
  // itself; the check is mainly that parsing returns at all.
  EXPECT_FALSE(parsed(repeated("[", 50000)).empty());
  EXPECT_FALSE(parsed(repeated("- ", 50000) + "x").empty());
  std::string indented;
  // Each line is indented two more than the one before, exactly the width of "- ", so it nests in
  // the item above. The last one has 598 spaces.
  for (int i = 0; i < 300; ++i) indented += std::string(2 * i, ' ') + "- x\n";
  EXPECT_FALSE(parsed(indented).empty());
}

// A text fed in pieces gives, after every piece, the parse of everything so far, even
// where a later piece turns what came before into a list item, a fence's body or a
// quote's next line.
TEST(MarkdownGrowingParseTest, EveryPrefixParsesAsTheWhole) {
  const std::vector<std::string> texts = {
      "# Title\n\nA paragraph\nthat goes on.\n\n- one\n- two\n\n  still two\n\nAfter.\n",
      "Intro\n\n```cpp\nint x;\n\nint y;\n```\n\nText `code` **bold**\n\n---\n\n> quoted\n> "
      "more\n\nend",
      "1. first\n\n2. second\n   ```\n   code\n\n   ```\n\nPlain\r\n\r\n* star\n\n",
      "~~~\nunclosed fence\n\n# not a heading\n\npara\n",
      "> q\n\n> q2\n\n    indented\n\npara one\n# heading right after\n\n- a\n\n\n- b\n",
      // Lines starting with a letter right after a list, a quote and a fence, and a table
      // (read as a paragraph) cut between its rows.
      "- a\nNext line\n\n> q\nAfter quote\n```\ncode\n```\nTail\n\n| a | b |\n|---|---|\n| 1 "
      "| 2 |\n\nWord after *table\n  indented* continuation\n\n- x\n\n  y\nz",
  };
  for (const std::string& text : texts) {
    // Step 1 stops at each byte, while 3 and 7 make updates that bring several characters,
    // sometimes with a line end among them.
    for (size_t step : {size_t(1), size_t(3), size_t(7)}) {
      // The parse state and the block list belong together: each update builds on what the
      // previous one left in both. They are therefore fresh for each step size and kept for the
      // whole text.
      ui::markdown::GrowingParse growing;
      std::vector<ui::markdown::Block> blocks;
      for (size_t end = 0; end <= text.size(); end += step) {
        std::string_view prefix = std::string_view(text).substr(0, end);
        growing.update(prefix, blocks);
        // This is an ASSERT because later updates build on the same blocks, so one wrong prefix
        // would make the following failures meaningless.
        ASSERT_EQ(describe(blocks), parsed(prefix)) << "step " << step << " at " << end;
      }
      // A step of 3 or 7 can jump past the end: a text of 10 bytes read by 3 stops at 9, and this
      // call brings the last byte. Where the loop did reach the end, it repeats the same text,
      // which must change nothing.
      growing.update(text, blocks);
      EXPECT_EQ(describe(blocks), parsed(text));
    }
  }
}

// A long reply read again at each batch re-reads only its end.
TEST(MarkdownGrowingParseTest, KeepsFinishedBlocks) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "Paragraph " + std::to_string(i) + " of the reply.\n\n";
  ui::markdown::GrowingParse growing;
  std::vector<ui::markdown::Block> blocks;
  // The line begins with spaces and has no line feed yet, so it is unfinished. It already counts
  // as a block, which makes 50 + 1 = 51.
  growing.update(text + "  Last", blocks);
  EXPECT_EQ(blocks.size(), 51u);
  // The last paragraph before the unfinished line may still gain that line.
  EXPECT_EQ(growing.stable_blocks, 49u);
  // stable_bytes is the offset where the unfinished part begins. Numbering starts at 0, so the 49
  // stable blocks are paragraphs 0 to 48 and the rest starts at paragraph 49.
  EXPECT_EQ(text.substr(growing.stable_bytes), "Paragraph 49 of the reply.\n\n");
  // An unfinished line that starts with a letter can only begin a block of its own.
  struct Case {
    std::string before, line;
    size_t stable;
  };
  // A line starting with a letter finishes all the blocks before it: the 50 paragraphs, or 51 with
  // the list or quote added. A line starting with a marker or a space leaves the block before it
  // open, so the count is one lower: 49 after the paragraphs alone, and 50 when the open block is
  // the list.
  const std::vector<Case> cases = {
      {"", "Last", 50},      {"", "- item", 49},      {"", "1. item", 49},
      {"", "> q", 49},       {"- a\n\n", "Next", 51}, {"- a\n\n", "  more of a", 50},
      {"> q\n", "Next", 51},
  };
  for (const Case& c : cases) {
    // A new state for each case, so the count comes from a single update over the whole text and
    // owes nothing to earlier rows.
    ui::markdown::GrowingParse g;
    std::vector<ui::markdown::Block> b;
    g.update(text + c.before + c.line, b);
    EXPECT_EQ(g.stable_blocks, c.stable) << c.before << c.line;
    EXPECT_EQ(describe(b), parsed(text + c.before + c.line)) << c.before << c.line;
  }
}
