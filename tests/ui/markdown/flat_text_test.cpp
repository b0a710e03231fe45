/*
 * Checks how parsed Markdown spans are flattened into one string with style and link ranges, and
 * which language a fence tag names. The helper flat runs the parser and the flattening, and
 * segment builds an expected range from flag letters. PrintTo writes the same letters, so a failed
 * comparison reads like the expectation.
 */
#include "ui/markdown/flat_text.h"

#include <gtest/gtest.h>

#include "ui/markdown/parse.h"

#include <ostream>

namespace ui::markdown {
// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// StyleSegment.
void PrintTo(const StyleSegment& s, std::ostream* os) {
  *os << "[" << s.start << "," << s.end << (s.bold ? " b" : "") << (s.italic ? " i" : "")
      << (s.strike ? " s" : "") << (s.code ? " c" : "") << (s.link ? " l" : "") << "]";
}
}  // namespace ui::markdown

using ui::markdown::FlatText;
using ui::markdown::StyleSegment;

namespace {

// The text must begin with a paragraph: at(0) throws if there is no block, and std::get throws if
// the first block is of another kind.
FlatText flat(std::string_view paragraph) {
  const auto blocks = ui::markdown::parse(paragraph);
  FlatText out;
  const auto& p = std::get<ui::markdown::block::Paragraph>(blocks.at(0));
  ui::markdown::flatten_spans(p.spans, {}, out);
  return out;
}

// The letters may come in any order, an empty string means plain text, and an unknown letter is
// ignored.
StyleSegment segment(std::size_t start, std::size_t end, std::string_view flags) {
  StyleSegment s{start, end};
  s.bold = flags.find('b') != std::string_view::npos;
  s.italic = flags.find('i') != std::string_view::npos;
  s.strike = flags.find('s') != std::string_view::npos;
  s.code = flags.find('c') != std::string_view::npos;
  s.link = flags.find('l') != std::string_view::npos;
  return s;
}

}  // namespace

// Ranges are half-open and count in the flattened text, not in the source. The link label "d e"
// covers 6 to 9 as one link, although its styles split it into three segments.
TEST(MarkdownFlatTextTest, SegmentsCarryNestedFlagsAndLinksTheirRanges) {
  const FlatText f = flat("a **b _c_** [`d` **e**](https://x) ~~f~~");
  EXPECT_EQ(f.text, "a b c d e f");
  EXPECT_EQ(f.segments, (std::vector<StyleSegment>{
                            segment(0, 2, ""),
                            segment(2, 4, "b"),
                            segment(4, 5, "bi"),
                            segment(5, 6, ""),
                            segment(6, 7, "cl"),
                            segment(7, 8, "l"),
                            segment(8, 9, "bl"),
                            segment(9, 10, ""),
                            segment(10, 11, "s"),
                        }));
  EXPECT_EQ(f.links, (std::vector<ui::selectable::TextLink>{{6, 9, "https://x"}}));
}

TEST(MarkdownFlatTextTest, EmptyLabelGivesAnEmptyLinkRange) {
  const FlatText f = flat("[](https://x)");
  EXPECT_EQ(f.text, "");
  EXPECT_TRUE(f.segments.empty());
  EXPECT_EQ(f.links, (std::vector<ui::selectable::TextLink>{{0, 0, "https://x"}}));
}

// Tags are trimmed and matched in any case; an empty or unknown tag gives "Plain Text".
TEST(MarkdownFlatTextTest, FenceTagsNameLanguages) {
  struct Case {
    std::string_view tag;
    std::string_view language;
  };
  const Case cases[] = {
      {"rust", "Rust"},        {"RS", "Rust"},
      {"  Python ", "Python"}, {"c++", "C++"},
      {"kotlin", "Java"},      {"kt", "Java"},
      {"console", "Shell"},    {"svg", "HTML"},
      {"", "Plain Text"},      {"brainfuck", "Plain Text"},
      {"jsonc", "JSON"},       {"yml", "YAML"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::markdown::code_language(c.tag).name, c.language) << c.tag;
  }
}
