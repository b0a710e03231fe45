// The hover card in a window: the pointer moves through the window's mouse listeners
// over a laid-out text area, the server is an entity with no process behind it, and the
// 380 ms rest runs on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/inline_edit.h"
#include "editor/language.h"
#include "hover_harness.h"

namespace {

using editor::Editor;
using editor_test::diagnostic;
using editor_test::kFile;
using hover_test::HoverTest;
using lsp::Json;
using text::BufferPos;
using text::TextRange;

const std::string kHoverText = "int total = count + missing;\nint other;";
const std::string kMissing = "[" + diagnostic(0, 20, 27, "unknown name") + "]";

TEST_F(HoverTest, RestingOnAWordShowsItsDiagnosticsThenTheServersText) {
  link(kHoverText);
  server->publish(kFile, kMissing);
  move_to(over({0, 22}));
  advance(379);
  EXPECT_FALSE(ed().hover);
  EXPECT_TRUE(server->written().empty());
  advance(1);

  ASSERT_TRUE(ed().hover);
  const editor::HoverCard& card = *ed().hover;
  ASSERT_EQ(card.diagnostics.size(), 1u);
  EXPECT_EQ(card.diagnostics[0].message, "unknown name");
  EXPECT_EQ(card.contents, std::nullopt);
  EXPECT_EQ(card.range, (TextRange{{0, 20}, {0, 27}}));
  const gui::Point edge = edge_of({0, 20});
  EXPECT_NEAR(card.anchor_point.x, edge.x, 0.01);
  EXPECT_NEAR(card.anchor_point.y, edge.y, 0.01);
  auto written = server->written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["method"], "textDocument/hover");
  EXPECT_EQ(written[0]["params"]["position"], (Json{{"line", 0}, {"character", 20}}));

  server->answer(written[0]["id"], R"({"contents":{"kind":"markdown","value":"**int** missing"}})");
  ASSERT_TRUE(ed().hover);
  EXPECT_EQ(ed().hover->contents, ui::markdown::parse("**int** missing"));
  EXPECT_EQ(ed().hover->diagnostics.size(), 1u);

  // Within the word the card stays; on the next word it closes and the wait restarts.
  move_to(over({0, 25}));
  EXPECT_TRUE(ed().hover);
  move_to(over({0, 4}));
  EXPECT_FALSE(ed().hover);
  advance(380);
  written = server->written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["params"]["position"], (Json{{"line", 0}, {"character", 4}}));
  EXPECT_FALSE(ed().hover);  // no diagnostics there: nothing until the answer

  server->answer(written[0]["id"], R"({"contents":"total"})");
  ASSERT_TRUE(ed().hover);
  EXPECT_TRUE(ed().hover->diagnostics.empty());
  EXPECT_EQ(ed().hover->contents, ui::markdown::parse("total"));
  EXPECT_EQ(ed().hover->range, (TextRange{{0, 4}, {0, 9}}));

  // Typing closes it.
  type("z");
  EXPECT_FALSE(ed().hover);
}

// pyright indents a docstring's lines with "&nbsp;" and escapes "<" and ">": the card
// holds the text they stand for.
TEST_F(HoverTest, CharacterReferencesInTheServersTextAreDecoded) {
  namespace md = ui::markdown;
  link(kHoverText);
  move_to(over({0, 5}));
  advance(380);
  const auto written = server->written();
  ASSERT_EQ(written.size(), 1u);
  // pyright 1.1.414's hover of a function whose docstring indents its arguments.
  server->answer(
      written[0]["id"],
      R"({"contents": {"kind": "markdown", "value": "```python\n(function) def configure(name: )"
      R"(str) -> None\n```\n---\nApply the settings of one session.\n\nArgs:  \n&nbsp;&nbsp;)"
      R"(&nbsp;&nbsp;name: the session's name  \n&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;)"
      R"(&nbsp;Indented more: session's settings\n\nReturns & notes: &lt;none&gt;"}, "range": )"
      R"({"start": {"line": 0, "character": 4}, "end": {"line": 0, "character": 9}}})");
  ASSERT_TRUE(ed().hover && ed().hover->contents);
  const std::vector<md::Block> expected = {
      md::block::Code{"python", "(function) def configure(name: str) -> None"},
      md::block::Rule{},
      md::block::Paragraph{{md::span::Text{"Apply the settings of one session."}}},
      md::block::Paragraph{{md::span::Text{
          "Args:\n    name: the session's name\n        Indented more: session's settings"}}},
      md::block::Paragraph{{md::span::Text{"Returns & notes: <none>"}}},
  };
  EXPECT_EQ(*ed().hover->contents, expected);
}

TEST_F(HoverTest, WhiteSpaceAndPunctuationShowNothingAndAskNothing) {
  link(kHoverText);
  for (std::size_t column : {3u, 10u}) {  // the space after "int", the "="
    move_to(over({0, column}));
    advance(1000);
    EXPECT_FALSE(ed().hover) << column;
  }
  // Past the end of a line there is no character: no timer at all.
  move_to({over({1, 10}).x + 30, over({1, 10}).y});
  EXPECT_FALSE(ed().hover_task.is_pending());
  EXPECT_TRUE(server->written().empty());
}

TEST_F(HoverTest, PunctuationWithADiagnosticShowsTheDiagnosticAlone) {
  link(kHoverText);
  server->publish(kFile, "[" + diagnostic(0, 27, 28, "expected ';'") + "]");
  move_to(over({0, 27}));
  advance(380);
  ASSERT_TRUE(ed().hover);
  EXPECT_EQ(ed().hover->range, (TextRange{{0, 27}, {0, 27}}));
  EXPECT_EQ(ed().hover->diagnostics.size(), 1u);
  EXPECT_TRUE(server->written().empty());
}

TEST_F(HoverTest, TheRequestFlushesPendingEditsFirst) {
  link(kHoverText);
  place({1, 10});
  type(";");
  update([](Editor& e, auto& cx) { request_hover(e, {0, 5}, cx); });
  EXPECT_EQ(server->methods(),
            (std::vector<std::string>{"textDocument/didChange", "textDocument/hover"}));
  EXPECT_FALSE(ed().lsp_sync_task.is_pending());
}

TEST_F(HoverTest, ANoHoverServerGetsNoRequestButTheDiagnosticsShow) {
  link(kHoverText, "{}");
  server->publish(kFile, kMissing);
  move_to(over({0, 21}));
  advance(380);
  ASSERT_TRUE(ed().hover);
  EXPECT_EQ(ed().hover->diagnostics.size(), 1u);
  EXPECT_TRUE(server->written().empty());
}

TEST_F(HoverTest, AnAnswerAfterThePointerMovedOnIsDropped) {
  link(kHoverText);
  move_to(over({0, 5}));
  advance(380);
  auto written = server->written();
  ASSERT_EQ(written.size(), 1u);
  move_to(over({0, 3}));  // white space: the wait for the answer is cancelled
  server->answer(written[0]["id"], R"({"contents":"total"})");
  EXPECT_FALSE(ed().hover);

  // An error answer or one without text leaves the card as it is.
  server->publish(kFile, kMissing);
  for (const char* answer : {R"(null)", R"({"contents":""})"}) {
    move_to(over({1, 0}));
    move_to(over({0, 22}));
    advance(380);
    written = server->written();
    ASSERT_EQ(written.size(), 1u);
    server->answer(written[0]["id"], answer);
    ASSERT_TRUE(ed().hover) << answer;
    EXPECT_EQ(ed().hover->contents, std::nullopt) << answer;
  }
}

TEST_F(HoverTest, NoCardWhileCompletingDraggingOrOffTheText) {
  link(kHoverText);
  update([](Editor& e, auto&) { e.completion = editor::CompletionMenu{}; });
  move_to(over({0, 5}));
  EXPECT_FALSE(ed().hover_task.is_pending());
  update([](Editor& e, auto&) { e.completion.reset(); });

  // A drag extends the selection instead.
  window->simulate_mouse_down(over({0, 0}));
  move_to(over({0, 5}), gui::MouseButton::Left);
  EXPECT_EQ(ed().cursor, (BufferPos{0, 5}));
  EXPECT_EQ(ed().anchor, (BufferPos{0, 0}));
  EXPECT_FALSE(ed().hover_task.is_pending());
  window->simulate_mouse_up(over({0, 5}));

  // Over the gutter or outside the text area the card closes and the wait stops.
  move_to(over({0, 5}));
  EXPECT_TRUE(ed().hover_task.is_pending());
  move_to({layout().text_origin_x - 5, over({0, 5}).y});
  EXPECT_FALSE(ed().hover_task.is_pending());
  move_to(over({0, 5}));
  const gui::Point outside{layout().bounds.right() + 10, 10};
  update([&](Editor& e, auto& cx) { on_mouse_move(e, {outside, std::nullopt, {}}, cx); });
  EXPECT_FALSE(ed().hover_task.is_pending());
  advance(1000);
  EXPECT_FALSE(ed().hover);
  EXPECT_TRUE(server->written().empty());
}

// An inline prompt open over the text keeps the card away until a click sets it aside.
TEST_F(HoverTest, NoCardWhileAnInlinePromptIsOpenUntilItIsSetAside) {
  link(kHoverText);
  server->publish(kFile, kMissing);
  place({1, 0});
  keys("secondary-k");
  ASSERT_TRUE(*ed().inline_edit);
  move_to(over({0, 22}));
  EXPECT_FALSE(ed().hover_task.is_pending());
  advance(1000);
  EXPECT_FALSE(ed().hover);

  update([](Editor& e, auto&) { (*e.inline_edit)->detached = true; });
  move_to(over({0, 21}));
  advance(380);
  EXPECT_TRUE(ed().hover);
}

TEST_F(HoverTest, ThePointerOverTheCardKeepsIt) {
  link(kHoverText);
  server->publish(kFile, kMissing);
  move_to(over({0, 22}));
  advance(380);
  server->written();
  ASSERT_TRUE(ed().hover);
  update([](Editor& e, auto&) { e.hover->pointer_inside = true; });
  move_to(over({1, 2}));
  EXPECT_TRUE(ed().hover);
}

TEST_F(HoverTest, TheAnchorFollowsScrollingTabsAndAGhostBlockAbove) {
  // A long line among many, so that the view scrolls both ways.
  link("a\n\tvalue = 1; // " + std::string(300, 'x') + "\n" + view_test::repeat_lines(100, "b"));
  server->publish(kFile, "[" + diagnostic(1, 1, 6, "unused") + "]");
  update([](Editor& e, auto&) {
    e.scroll_x = 15;
    e.scroll_y = 5;
  });
  const float sx = ed().scroll_x;
  const float sy = ed().scroll_y;
  ASSERT_GT(sx, 0);
  ASSERT_GT(sy, 0);
  move_to(over({1, 3}));
  advance(380);
  ASSERT_TRUE(ed().hover);
  EXPECT_EQ(ed().hover->range, (TextRange{{1, 1}, {1, 6}}));
  // The tab shows as four columns.
  EXPECT_NEAR(ed().hover->anchor_point.x, layout().text_origin_x - sx + 4 * cw(), 0.5);
  const float top = lh() + layout().bounds.top() - sy;
  EXPECT_NEAR(ed().hover->anchor_point.y, top, 0.01);

  // A multi-line ghost block shown under line 0 moves the card down by its height.
  editor.update(t.app(), [](Editor& e, auto& cx) {
    e.layout->ghost = editor::GhostPlacement{0, 1, 0, 40};
    request_hover(e, {1, 3}, cx);
  });
  ASSERT_TRUE(ed().hover);
  EXPECT_NEAR(ed().hover->anchor_point.y, top + 40, 0.01);
}

TEST_F(HoverTest, MovingTheCursorClosesTheCard) {
  link(kHoverText);
  server->publish(kFile, kMissing);
  move_to(over({0, 22}));
  advance(380);
  ASSERT_TRUE(ed().hover);
  keys("right");
  EXPECT_FALSE(ed().hover);
  EXPECT_FALSE(ed().hover_task.is_pending());
}

TEST_F(HoverTest, DetachingDropsDiagnosticsAndPendingWork) {
  link(kHoverText);
  server->publish(kFile, kMissing);
  type(" ");  // an edit whose sync is still pending (a space asks for no completions)
  move_to(over({0, 22}));
  update([](Editor& e, auto& cx) { detach_language_server(e, cx); });
  EXPECT_TRUE(ed().diagnostics.empty());
  EXPECT_FALSE(ed().lsp_sync_task.is_pending());
  EXPECT_FALSE(ed().hover_task.is_pending());
  EXPECT_FALSE(ed().lsp_dirty);
  EXPECT_EQ(server->methods(), (std::vector<std::string>{"textDocument/didClose"}));
  advance(1000);
  EXPECT_TRUE(server->written().empty());
}

TEST_F(HoverTest, MovingOntoTheScrollStripClosesTheCard) {
  link(kHoverText);
  server->publish(kFile, kMissing);
  move_to(over({0, 22}));
  advance(380);
  ASSERT_TRUE(ed().hover);
  ASSERT_TRUE(ed().strip_layout);
  const gui::Bounds strip = ed().strip_layout->strip_rect;
  move_to({strip.left() + strip.size.width / 2, over({0, 22}).y});
  EXPECT_FALSE(ed().hover);
  advance(1000);
  EXPECT_FALSE(ed().hover);
}

// The wheel moves the text from under the card: a card shown, a request waiting for its
// answer and a rest still running all end with it, and nothing shows afterwards.
TEST_F(HoverTest, TheWheelClosesTheCardAndDropsThePendingRequest) {
  enum class Stage { Resting, Asked, Shown };
  for (const Stage stage : {Stage::Resting, Stage::Asked, Stage::Shown}) {
    SCOPED_TRACE(static_cast<int>(stage));
    link(kHoverText + "\n" + view_test::repeat_lines(100, "b"));
    if (stage == Stage::Shown) server->publish(kFile, kMissing);
    move_to(over({0, 22}));
    advance(stage == Stage::Resting ? 200 : 380);
    auto written = server->written();
    ASSERT_EQ(written.size(), stage == Stage::Resting ? 0u : 1u);
    ASSERT_EQ(ed().hover.has_value(), stage == Stage::Shown);
    ASSERT_TRUE(ed().hover_task.is_pending());

    window->simulate_scroll(over({0, 22}), gui::ScrollDelta{gui::ScrollDelta::Lines, {0, -3}});
    t.run_until_parked();
    EXPECT_GT(ed().scroll_y, 0);
    EXPECT_FALSE(ed().hover);
    EXPECT_FALSE(ed().hover_task.is_pending());
    if (!written.empty()) server->answer(written[0]["id"], R"({"contents":"int missing"})");
    advance(1000);
    EXPECT_FALSE(ed().hover);
    EXPECT_TRUE(server->written().empty());
  }
}

}  // namespace
