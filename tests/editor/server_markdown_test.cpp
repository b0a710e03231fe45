/*
 * Checks what editor::parse_server_markdown returns for a table of Markdown strings, comparing
 * whole block trees with ==, so nesting, the split into spans, and list or heading fields must
 * match as well as the text.
 */
#include "editor/server_markdown.h"

#include <gtest/gtest.h>

namespace {

namespace md = ui::markdown;
using md::Block;
using md::Span;

Block paragraph(std::vector<Span> spans) {
  return md::block::Paragraph{std::move(spans)};
}

}  // namespace

// References are decoded wherever the text is prose, however deep it sits; code keeps
// them as written, and what is no reference stays as it is.
TEST(ServerMarkdown, DecodesReferencesInTextAndLeavesCodeAsWritten) {
  struct Case {
    std::string markdown;
    std::vector<Block> blocks;
  };
  // Hexadecimal 3C and decimal 62 give "<" and ">". In the heading row &copy; is decoded while
  // &eacute; stays as written, so only some names are known. The last row keeps a reference
  // without its semicolon and one whose digits are not hexadecimal.
  const Case cases[] = {
      {"a &amp; b &#x3C;T&#62;", {paragraph({md::span::Text{"a & b <T>"}})}},
      {"`a &amp; b` &amp; c", {paragraph({md::span::Code{"a &amp; b"}, md::span::Text{" & c"}})}},
      {"```c\nx &amp;&amp; y\n```", {md::block::Code{"c", "x &amp;&amp; y"}}},
      {"**&quot;q&quot;** [&lt;a&gt;](https://x.example/?a=1&amp;b=2)",
       {paragraph({md::span::Bold{{md::span::Text{"\"q\""}}}, md::span::Text{" "},
                   md::span::Link{{md::span::Text{"<a>"}}, "https://x.example/?a=1&b=2"}})}},
      {"# T&eacute; &copy;", {md::block::Heading{1, {md::span::Text{"T&eacute; \u00A9"}}}}},
      {"- &lt;one&gt;\n\n> &nbsp;two",
       {md::block::List{{{paragraph({md::span::Text{"<one>"}})}}, 1, false},
        md::block::Quote{{paragraph({md::span::Text{" two"}})}}}},
      {"&amp AT&T &#xZZ;", {paragraph({md::span::Text{"&amp AT&T &#xZZ;"}})}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(editor::parse_server_markdown(c.markdown), c.blocks) << c.markdown;
}
