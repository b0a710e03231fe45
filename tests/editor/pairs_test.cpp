/*
 * Checks the decisions behind automatic pairing and bracket matching: whether a typed quote gets a
 * partner, which closing tag an opening one calls for, and where a bracket's partner stands. The
 * quote and tag checks hand plain strings to free functions. The comment and bracket checks go
 * through Code, which holds a buffer, its language and its line states together and offers them as
 * a CodeText. Positions are {line, column} from 0 and name the gap before a character, so the
 * expected ones can be counted off in the literals.
 */
#include "editor/pairs.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "escaped_text.h"

using editor::pairs::BracketPair;
using editor::pairs::CodeText;
using editor::pairs::LineStates;
using editor::pairs::MarkupKind;
using editor::pairs::open_tag_at;
using text::Buffer;
using text::BufferPos;

namespace {

// The tests create none of these files; a name such as "a.rs" is enough to pick the language.
const syntax::Language& lang(const char* file) {
  return syntax::language_for_path(file);
}

TEST(PairingQuotes, FollowTheLanguage) {
  EXPECT_TRUE(editor::pairs::is_pairing_quote(lang("a.py"), U'\''));
  EXPECT_TRUE(editor::pairs::is_pairing_quote(lang("a.rs"), U'"'));
  // An apostrophe may start a lifetime.
  EXPECT_FALSE(editor::pairs::is_pairing_quote(lang("a.rs"), U'\''));
  // Plain text pairs no quotes, yet its brackets still get a closer, as the last line of this test
  // shows.
  EXPECT_FALSE(editor::pairs::is_pairing_quote(lang("a.txt"), U'"'));
  EXPECT_FALSE(editor::pairs::closer_for(lang("a.rs"), U'\''));
  EXPECT_EQ(editor::pairs::closer_for(lang("a.txt"), U'{'), U'}');
}

TEST(PairingQuotes, MayPairBeforeEndSpaceAndClosingPunctuation) {
  for (char32_t c : std::u32string(U" \t),.:;=>]}")) EXPECT_TRUE(editor::pairs::may_pair_before(c));
  for (char32_t c : std::u32string(U"a1(\"-\u00E9"))
    EXPECT_FALSE(editor::pairs::may_pair_before(c));
  // No character follows the caret.
  EXPECT_TRUE(editor::pairs::may_pair_before(std::nullopt));
}

TEST(PairingQuotes, OpenStringWalkHonoursEscapes) {
  EXPECT_TRUE(editor::pairs::ends_inside_string("x = \"ab", U'"', false));
  EXPECT_FALSE(editor::pairs::ends_inside_string("x = \"a\" + ", U'"', false));
  // The text is x = "a\" and its last quote is escaped, so the string stays open.
  EXPECT_TRUE(editor::pairs::ends_inside_string("x = \"a\\\"", U'"', false));
  // The last argument says whether the text already begins inside a string; here the quote
  // therefore closes one instead of opening it.
  EXPECT_FALSE(editor::pairs::ends_inside_string("more\"", U'"', true));
}

// The text stops just before the ">" that would end the tag.
struct TagCase {
  std::string text;
  MarkupKind kind;
  // Empty when no closing tag is due.
  std::optional<std::string> closing;
};

// Printed in test names and failures as readable text, not as the object's bytes.
void PrintTo(const TagCase& c, std::ostream* os) {
  *os << escaped(c.text);
}

class OpenTag : public testing::TestWithParam<TagCase> {};

TEST_P(OpenTag, GivesTheClosingTag) {
  EXPECT_EQ(open_tag_at(GetParam().text, GetParam().kind), GetParam().closing)
      << escaped(GetParam().text);
}

// A ">" inside quotes or JSX braces doesn't end the tag, but an unclosed quote or unbalanced brace
// gives nothing. HTML void elements match in either case, XML has none, and JSX tells "<Input"
// from the void "<input". A slash at the end, even with spaces after it, means self-closing. A
// lone "<" is a fragment in JSX only. Test names are indexes, so a case added in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Tags, OpenTag,
    testing::Values(TagCase{"<div class=\"a\"", MarkupKind::Html, "</div>"},
                    TagCase{"<div class=\"a > b\"", MarkupKind::Html, "</div>"},
                    TagCase{"<br", MarkupKind::Html, std::nullopt},
                    TagCase{"<BR", MarkupKind::Html, std::nullopt},
                    TagCase{"<img src='x'", MarkupKind::Html, std::nullopt},
                    TagCase{"<input", MarkupKind::Html, std::nullopt},
                    TagCase{"<p /", MarkupKind::Html, std::nullopt},
                    TagCase{"<p/  ", MarkupKind::Html, std::nullopt},
                    TagCase{"<br", MarkupKind::Xml, "</br>"},
                    TagCase{"<Input", MarkupKind::Jsx, "</Input>"},
                    TagCase{"<input", MarkupKind::Jsx, std::nullopt},
                    TagCase{"<", MarkupKind::Jsx, "</>"},
                    TagCase{"<", MarkupKind::Html, std::nullopt},
                    TagCase{"<a onClick={() => go(1)}", MarkupKind::Jsx, "</a>"},
                    TagCase{"<a x={", MarkupKind::Jsx, std::nullopt},
                    TagCase{"<a x=}", MarkupKind::Jsx, std::nullopt},
                    TagCase{"< b", MarkupKind::Html, std::nullopt},
                    TagCase{"<1", MarkupKind::Html, std::nullopt},
                    TagCase{"</div", MarkupKind::Html, std::nullopt},
                    TagCase{"<div>text", MarkupKind::Html, std::nullopt},
                    TagCase{"<div <span", MarkupKind::Html, std::nullopt},
                    TagCase{"<a title=\"open", MarkupKind::Html, std::nullopt},
                    TagCase{"<svg:rect", MarkupKind::Xml, "</svg:rect>"},
                    TagCase{"<div\"", MarkupKind::Html, std::nullopt}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(MarkupKinds, FromTheExtension) {
  using editor::pairs::markup_kind;
  // The extension's case doesn't matter.
  EXPECT_EQ(markup_kind(std::filesystem::path("a/index.HTML")), MarkupKind::Html);
  EXPECT_EQ(markup_kind(std::filesystem::path("x.htm")), MarkupKind::Html);
  EXPECT_EQ(markup_kind(std::filesystem::path("icon.svg")), MarkupKind::Xml);
  EXPECT_EQ(markup_kind(std::filesystem::path("App.tsx")), MarkupKind::Jsx);
  EXPECT_EQ(markup_kind(std::filesystem::path("main.rs")), std::nullopt);
  EXPECT_EQ(markup_kind(std::filesystem::path("Makefile")), std::nullopt);
  EXPECT_EQ(markup_kind(std::nullopt), std::nullopt);
}

// A buffer with its language and state cache.
struct Code {
  Buffer buffer;
  // A reference, so the language must outlive this object.
  const syntax::Language& language;
  LineStates states;
  Code(const std::string& text, const char* file)
      : buffer(Buffer::from_text(text)), language(lang(file)) {}
  // Tests using this never call ensure() first, so lookups have to give right answers from states
  // nobody has filled.
  CodeText view() { return CodeText{buffer, language, states}; }
};

TEST(LineStateCache, FillsInOrderAndCutsBack) {
  Code code("a /* x\ny */ b\nc", "a.c");
  code.states.ensure(code.buffer, code.language, 1);
  ASSERT_EQ(code.states.size(), 2u);
  EXPECT_EQ(code.states.at(1), syntax::LineState::block_comment());
  code.states.ensure(code.buffer, code.language, 10);
  EXPECT_EQ(code.states.size(), 4u);  // every line and the state after the last
  code.states.cut_to(2);
  EXPECT_EQ(code.states.size(), 2u);
}

TEST(CommentTest, InsideAndAtTheEndOfALineComment) {
  Code code("x = 1 // note\ny /* b */\n", "a.rs");
  auto v = code.view();
  // Column 6 is just before the "//", where the caret is still outside the comment.
  EXPECT_FALSE(v.in_comment_at({0, 6}));
  EXPECT_TRUE(v.in_comment_at({0, 9}));
  EXPECT_TRUE(v.in_comment_at({0, 13}));  // caret at the end of the line comment
  EXPECT_TRUE(v.in_comment_at({1, 5}));
  EXPECT_FALSE(v.in_comment_at({1, 9}));  // right after a block comment ending the line
  // The character after this position, the "/" opening the comment, is what counts as not code.
  EXPECT_FALSE(v.is_code_at({1, 2}));
  EXPECT_TRUE(v.is_code_at({1, 0}));
}

TEST(BracketSearch, SkipsStringsCommentsAndOtherKinds) {
  Code code("f(a, \")\", b[0]) // )\n", "a.rs");
  auto v = code.view();
  // Of the closers, column 6 is in a string and column 13 is a "]", which leaves column 14.
  auto found = v.find_matching_bracket({0, 1}, true, '(', ')', 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (BufferPos{0, 14}));
}

TEST(BracketSearch, FindsAcrossLinesBothWays) {
  Code code("fn f() {\n  if x {\n  }\n}\n", "a.rs");
  auto v = code.view();
  EXPECT_EQ(v.find_matching_bracket({0, 7}, true, '{', '}', 0), (BufferPos{3, 0}));
  EXPECT_EQ(v.find_matching_bracket({3, 1}, false, '{', '}', 0), (BufferPos{0, 7}));
}

TEST(BracketSearch, StopsAfter1500Lines) {
  std::string near = "{\n" + std::string(1499, '\n') + "}";
  std::string far = "{\n" + std::string(1500, '\n') + "}";
  Code a(near, "a.c");
  Code b(far, "a.c");
  EXPECT_TRUE(a.view().find_matching_bracket({0, 0}, true, '{', '}', 0));
  EXPECT_FALSE(b.view().find_matching_bracket({0, 0}, true, '{', '}', 0));
}

// The first position of a pair is the bracket by the cursor and the second its partner, so a
// closer's pair runs backwards.
TEST(BracketPairAtCursor, PrefersTheBracketAtTheCursor) {
  Code code("(a)(b)", "a.rs");
  auto v = code.view();
  // Between ")(": the "(" at the cursor.
  EXPECT_EQ(editor::pairs::bracket_pair_at(v, {0, 3}), (BracketPair{{0, 3}, {0, 5}}));
  // At the line's end the ")" before it.
  EXPECT_EQ(editor::pairs::bracket_pair_at(v, {0, 6}), (BracketPair{{0, 5}, {0, 3}}));
  // A closer at the cursor pairs with its opener.
  EXPECT_EQ(editor::pairs::bracket_pair_at(v, {0, 2}), (BracketPair{{0, 2}, {0, 0}}));
}

TEST(BracketPairAtCursor, IgnoresBracketsInStrings) {
  Code code("x = \")\" + (y)", "a.rs");
  auto v = code.view();
  // Column 5 is the ")" between the quotes; it neither pairs nor falls back to another bracket.
  EXPECT_EQ(editor::pairs::bracket_pair_at(v, {0, 5}), std::nullopt);
  EXPECT_EQ(editor::pairs::bracket_pair_at(v, {0, 10}), (BracketPair{{0, 10}, {0, 12}}));
}

}  // namespace
