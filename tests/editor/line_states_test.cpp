// Long lines are tokenized in parts from resume points: every part, also after edits
// inside the line, colours its bytes as tokenizing the whole line does, and the state
// the line hands to the next one is the same.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "editor/pairs.h"
#include "syntax/language.h"
#include "syntax/tokenizer.h"
#include "text/buffer.h"

namespace {

using editor::pairs::LineStates;
using syntax::TokenKind;

// The kind of every byte of [from, to) in `spans`; Plain where none covers it.
std::vector<TokenKind> kinds(const std::vector<syntax::HighlightSpan>& spans, std::size_t from,
                             std::size_t to) {
  std::vector<TokenKind> out(to - from, TokenKind::Plain);
  for (const auto& s : spans)
    for (std::size_t i = std::max(s.start, from); i < std::min(s.end, to); ++i)
      out[i - from] = s.kind;
  return out;
}

struct Source {
  const char* file;
  std::string piece;
};

class LongLineStates : public testing::TestWithParam<Source> {
 protected:
  const syntax::Language& language() { return syntax::language_for_path(GetParam().file); }

  // Checks parts of line 0 and the state after it against a whole-line scan.
  void expect_like_whole(const text::Buffer& b, LineStates& states, std::mt19937& random) {
    std::string_view line = *b.line(0);
    auto whole = syntax::highlight_line(language(), line, syntax::LineState::normal());
    states.ensure(b, language(), 1);
    EXPECT_EQ(states.at(1), whole.state);
    for (int k = 0; k < 6; ++k) {
      std::size_t from = random() % line.size();
      std::size_t to = std::min(line.size(), from + 1 + random() % 3000);
      ASSERT_EQ(kinds(states.spans(b, language(), 0, from, to), from, to),
                kinds(whole.spans, from, to))
          << "bytes " << from << " to " << to;
    }
  }
};

TEST_P(LongLineStates, PartsColourAsTheWholeLineAlsoAfterEdits) {
  std::string line;
  while (line.size() < 3 * editor::pairs::kLongLineBytes) line += GetParam().piece;
  text::Buffer b = text::Buffer::from_text(line + "\nnext();");
  LineStates states;
  std::mt19937 random(7);
  expect_like_whole(b, states, random);
  // Edits that open and close strings and comments, as typing does.
  for (std::string typed : {"\"", "/*", "*/", "x", "'", "`", "//", ""}) {
    std::size_t start = random() % b.line(0)->size();
    std::size_t end = std::min(b.line(0)->size(), start + random() % 4);
    states.note_edit(0, start, end, typed.size());
    b.delete_range({{0, start}, {0, end}});
    b.insert({0, start}, typed);
    states.cut_to(1);
    expect_like_whole(b, states, random);
  }
}

// What the completion asks before it offers words: the kind at the end of the line cut
// at the caret, which a long line gives without tokenizing all of the bytes before it.
TEST_P(LongLineStates, TheKindBeforeACutIsTheLastKindOfTheCutLine) {
  std::string line;
  while (line.size() < 3 * editor::pairs::kLongLineBytes) line += GetParam().piece;
  text::Buffer b = text::Buffer::from_text(line + "\nnext();");
  LineStates states;
  states.ensure(b, language(), 1);
  std::mt19937 random(11);
  std::vector<std::size_t> cuts = {0, 1, line.size(), line.size() - 1};
  for (int k = 0; k < 40; ++k) cuts.push_back(random() % line.size());
  for (std::size_t cut : cuts) {
    auto whole = syntax::highlight_line(language(), std::string_view(line).substr(0, cut),
                                        syntax::LineState::normal());
    std::optional<TokenKind> expected;
    if (!whole.spans.empty()) expected = whole.spans.back().kind;
    ASSERT_EQ(states.last_kind_before(b, language(), 0, cut), expected) << "cut at " << cut;
  }
  // The next line is short: it is cut and tokenized whole, from the state it starts in.
  auto next = syntax::highlight_line(language(), "next", states.at(1));
  EXPECT_EQ(states.last_kind_before(b, language(), 1, 4), next.spans.back().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, LongLineStates,
    testing::Values(
        Source{"a.js",
               "var a=function(e,t){return e&&e.x?e:{d:\"s;)\"}};/* c; */if(b){c[1]=2.5e3}"
               "let q=`t ${x};`,r='x;y';f(a) (g);"},
        Source{"a.json", "{\"id\":12,\"name\":\"item; {x}\",\"tags\":[\"a\",\"b\"],\"ok\":true},"},
        Source{"a.lua", "local t={x=1};--[[ c; ]] s=[==[ a;]] ]==];f(t);"},
        Source{"a.txt", "The quick brown fox; jumps (over) the lazy dog, again. "}),
    [](const testing::TestParamInfo<Source>& info) {
      std::string name = info.param.file;
      return name.substr(2);
    });

}  // namespace
