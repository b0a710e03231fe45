// Markdown drawn in a window: block spacing, heading sizes, list markers, code blocks,
// element ids in document order, links, and the runs of segments and of a fading tail.
#include <gtest/gtest.h>

#include "support/element_host.h"
#include "ui/markdown/render.h"

using namespace ui::markdown;
using test_support::open_built;
using test_support::painted;

namespace {

std::vector<std::string> painted_texts(const gui::Window& w) {
  std::vector<std::string> texts;
  for (const auto& p : painted<gui::TextPrim>(w)) {
    texts.push_back(p.wrapped ? p.wrapped->text : p.line->text);
  }
  return texts;
}

bool contains(const std::vector<std::string>& texts, std::string_view text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class MarkdownRenderTest : public ::testing::Test {
 protected:
  // Draws `source` 300 px wide, 40 px from the window's edges.
  void draw(std::string source, bool selectable, std::uint64_t fade = 0) {
    MarkdownStyle style;
    style.id_prefix = "doc";
    if (selectable) style.selection = selection;
    style.fade_chars = fade;
    auto blocks = std::make_shared<std::vector<Block>>(parse(source));
    w.emplace(open_built(t, [this, blocks, style](gui::Window& window) {
      selection.begin_frame();
      return gui::AnyElement(
          gui::div()
              .p(gui::px(40))
              .child(gui::div().w(gui::px(300)).child(render(*blocks, style, window, actions))));
    }));
    w->draw();
  }
  gui::Bounds bounds(const std::string& id) {
    const auto b = w->bounds_of(id);
    EXPECT_TRUE(b) << id;
    return b.value_or(gui::Bounds{});
  }

  gui::test::TestApp t;
  ui::selectable::TextSelection selection;
  std::optional<gui::test::TestWindow> w;
  std::vector<std::pair<std::size_t, std::string>> asked;
  CodeActions actions = [this](std::size_t n, const std::string& code) {
    asked.emplace_back(n, code);
    return std::optional<gui::AnyElement>(gui::div().id("copy").size(gui::px(10)));
  };
};

}  // namespace

TEST_F(MarkdownRenderTest, BlocksAreSpacedAndHeadingsScaled) {
  draw("# Title\n\nfirst\n\nsecond\n\n## Two\n\n### Three\n\n#### Four", true);
  // 13 px text in rows of 1.55 times its size; headings 1.35, 1.2, 1.1 and 1 times.
  const float heights[] = {1.35f, 1, 1, 1.2f, 1.1f, 1};
  for (int n = 1; n <= 6; ++n) {
    EXPECT_NEAR(bounds("doc-text-" + std::to_string(n)).size.height, 1.55f * 13 * heights[n - 1],
                0.01f)
        << n;
  }
  EXPECT_NEAR(bounds("doc-text-3").top() - bounds("doc-text-2").bottom(), 0.6f * 13, 0.01f);
  // Before a heading: the gap and its 0.3 x fs top margin.
  EXPECT_NEAR(bounds("doc-text-4").top() - bounds("doc-text-3").bottom(), 0.9f * 13, 0.01f);
}

TEST_F(MarkdownRenderTest, IdsFollowDocumentOrderThroughNestedBlocks) {
  draw("intro\n\n- item one\n- item two\n\n> quoted\n\n```rust\nfn main() {}\n```", true);
  // 1 intro, 2 the list, 3 and 4 the items' paragraphs, 5 the quote, 6 its paragraph,
  // 7 the code block.
  for (const char* id : {"doc-text-1", "doc-text-3", "doc-text-4", "doc-text-6", "doc-code-7"}) {
    EXPECT_TRUE(w->bounds_of(id)) << id;
  }
  EXPECT_FALSE(w->bounds_of("doc-text-2"));
  // Asked once per render, for the one code block.
  ASSERT_FALSE(asked.empty());
  for (const auto& call : asked)
    EXPECT_EQ(call, (std::pair<std::size_t, std::string>{7, "fn main() {}"}));
  // The header action sits at the right end of the header.
  EXPECT_NEAR(bounds("copy").right(), bounds("doc-code-7").right() - 10, 0.01f);
  // The paragraphs share the selection: select-all and copy takes them all.
  selection.select_all();
  EXPECT_EQ(selection.selected_text(), "intro\nitem one\nitem two\nquoted\nfn main() {}");
}

// What a document not drawn says of its paragraphs is what the drawn one registers, so a
// selection into it copies the same text.
TEST_F(MarkdownRenderTest, ParagraphTextsAreWhatTheDrawnDocumentRegisters) {
  const char* sources[] = {
      "intro\n\n- item one\n- item **two** and `code`\n\n> quoted\n\n```rust\nfn main() {}\n```",
      "# Title\n\n1. first\n2. second\n   - nested [link](https://x.test)\n\n---\n\nlast",
      "```\n```\n\n> > deep\n>\n> ```sh\n> ls\n> ```",
  };
  for (const char* source : sources) {
    draw(source, true);
    std::vector<ui::selectable::ParagraphText> registered;
    for (const auto& entry : selection.state().registry)
      registered.push_back({entry.id, std::string(entry.text)});
    EXPECT_FALSE(registered.empty());
    EXPECT_EQ(paragraph_texts(parse(source), "doc"), registered) << source;
  }
}

TEST_F(MarkdownRenderTest, ListMarkers) {
  draw("0. zero\n1. one\n\n- dot", false);
  const auto texts = painted_texts(w->window());
  for (const char* marker : {"0.", "1.", "\u2022"}) {
    EXPECT_TRUE(contains(texts, marker)) << marker;
  }
}

TEST_F(MarkdownRenderTest, CodeBlocksKeepLinesWholeAndParagraphsWrap) {
  const std::string long_line(120, 'x');
  draw("```\n" + long_line + "\n```\n\n```\n```\n\n" + std::string(60, 'y') + " " +
           std::string(60, 'z'),
       true);
  // A body of 0.75 rem text in rows of 1.125 rem: one row however long the line.
  EXPECT_FLOAT_EQ(bounds("doc-code-1").size.height, 18 + 16);
  EXPECT_FLOAT_EQ(bounds("doc-code-2").size.height, 18 + 16);
  EXPECT_GT(bounds("doc-text-3").size.height, 1.55f * 13 * 1.5f);
  const auto texts = painted_texts(w->window());
  EXPECT_TRUE(contains(texts, "code"));  // the label of a fence without a language
  EXPECT_TRUE(contains(texts, " "));     // the empty block's body
}

TEST_F(MarkdownRenderTest, LinksWithoutASelectionAreClickable) {
  draw("see [site](https://example.com) and [word](example)\n\nplain", false);
  EXPECT_TRUE(w->bounds_of("doc-link-1"));
  EXPECT_FALSE(w->bounds_of("doc-link-2"));
  const gui::Bounds b = bounds("doc-link-1");
  // "see " is about four characters wide; the link follows it.
  w->simulate_click({b.left() + 40, b.top() + 8});
  w->simulate_click({b.right() - 10, b.top() + 8});
  EXPECT_EQ(t.platform().opened_urls, (std::vector<std::string>{"https://example.com"}));
  // A press on the link released elsewhere opens nothing.
  w->simulate_mouse_down({b.left() + 40, b.top() + 8});
  w->simulate_mouse_up({b.left() + 2, b.top() + 8});
  EXPECT_EQ(t.platform().opened_urls.size(), 1u);
}

TEST(MarkdownRunsTest, SegmentRuns) {
  const gui::Font base{"Sans", 400, gui::FontStyle::Normal};
  const gui::Font code{"Mono", 400, gui::FontStyle::Normal};
  MarkdownStyle style;
  style.text_color = 0x123456;
  StyleSegment bold_code_link{0, 3, true, false, false, true, true};
  const gui::TextRun r = segment_run(bold_code_link, code, base, false, style);
  EXPECT_EQ(r.len, 3u);
  EXPECT_EQ(r.font.family.str(), "Mono");
  EXPECT_EQ(r.font.weight, 700);
  EXPECT_EQ(r.color, gui::rgb(0x8FB4E8));
  ASSERT_TRUE(r.underline);
  EXPECT_EQ(r.underline->color, gui::rgb(0x8FB4E8));
  EXPECT_EQ(r.background, gui::hsla(0, 0, 1, 0.07f));
  // In a heading: 600, bold still 700; italic and strike as flagged.
  StyleSegment plain{0, 1, false, true, true, false, false};
  const gui::TextRun h = segment_run(plain, code, base, true, style);
  EXPECT_EQ(h.font.weight, 600);
  EXPECT_EQ(h.font.style, gui::FontStyle::Italic);
  EXPECT_TRUE(h.strikethrough);
  EXPECT_EQ(h.color, gui::rgb(0x123456));
  EXPECT_FALSE(h.background);
  bold_code_link.code = false;
  bold_code_link.link = false;
  EXPECT_EQ(segment_run(bold_code_link, code, base, true, style).font.weight, 700);
}

TEST(MarkdownRunsTest, FadingTail) {
  gui::TextRun run;
  run.len = 7;  // "abcdé" + "f": é is two bytes
  run.color = gui::rgb(0xEBEBEB);
  const std::string text =
      "abcd\xC3\xA9"
      "f";
  EXPECT_EQ(fade_tail(text, {run}, 0), std::vector<gui::TextRun>{run});
  const auto three = fade_tail(text, {run}, 3);
  ASSERT_EQ(three.size(), 4u);
  const std::size_t lengths[] = {3, 1, 2, 1};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(three[i].len, lengths[i]) << i;
  EXPECT_EQ(three[0].color, run.color);
  const gui::Hsla accent = gui::rgb(0xD47A5A);
  // The newest character: b = 1 / 4.
  const gui::Hsla last = three[3].color;
  EXPECT_FLOAT_EQ(last.h, accent.h);
  EXPECT_NEAR(last.s, run.color.s + (accent.s - run.color.s) * 0.75f * 0.55f, 1e-5);
  EXPECT_NEAR(last.l, run.color.l + (accent.l - run.color.l) * 0.75f * 0.55f, 1e-5);
  EXPECT_NEAR(last.a, std::pow(0.25f, 0.7f), 1e-5);
  // Older characters are less faded.
  EXPECT_GT(three[1].color.a, three[2].color.a);
  EXPECT_GT(three[2].color.a, three[3].color.a);
  // More to fade than there is: every character, across runs.
  gui::TextRun first = run;
  first.len = 2;
  gui::TextRun second = run;
  second.len = 5;
  second.font.weight = 700;
  const auto all = fade_tail(text, {first, second}, 50);
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[2].font.weight, 700);
  EXPECT_EQ(all[1].font.weight, 400);
}
