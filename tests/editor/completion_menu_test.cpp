// The completion menu of an editor in a window: requests to a server entity with no
// process behind it (the pending text flushed first, one request per word start, stale
// replies dropped), accepting snippets, text edits and additional edits, resolving
// after 70 ms and dropping answers for text that changed, the word fallback without a
// server, the keys and the popup drawn beside the word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/complete.h"
#include "editor/view.h"
#include "hover_harness.h"
#include "support/text_fit.h"

namespace {

using editor::Editor;
using hover_test::HoverTest;
using lsp::Json;
using text::BufferPos;

const std::string kCaps =
    R"({"completionProvider":{"triggerCharacters":["."],"resolveProvider":true}})";

class CompletionTest : public HoverTest {
 protected:
  // Types one character at a time, as a keyboard does.
  void type(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) HoverTest::type(text.substr(i, 1));
  }
  // The server's answer, then a frame, so that the keys see the menu.
  void reply(const Json& id, const std::string& result) {
    server->answer(id, result);
    window->draw();
  }
  // The written messages with `method`, dropping the rest.
  std::vector<Json> sent(const std::string& method) {
    std::vector<Json> out;
    for (Json& m : server->written())
      if (m.value("method", "") == method) out.push_back(std::move(m));
    return out;
  }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    const auto& menu = *ed().completion;
    for (const auto& e : menu.entries)
      if (!e.state.is_leaving()) out.push_back(menu.items[e.item].label);
    return out;
  }
};

std::string items(const std::string& list, bool incomplete = false) {
  return std::string(R"({"isIncomplete":)") + (incomplete ? "true" : "false") + R"(,"items":)" +
         list + "}";
}

TEST_F(CompletionTest, OneRequestPerWordStartAfterTheTextIsFlushed) {
  link("int main() {\n  \n}", kCaps);
  place({1, 2});
  type("f");
  auto written = server->written();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0]["method"], "textDocument/didChange");  // the typed f goes first
  EXPECT_EQ(written[1]["method"], "textDocument/completion");
  EXPECT_EQ(written[1]["params"]["position"], (Json{{"line", 1}, {"character", 3}}));
  const Json id = written[1]["id"];

  // While the reply is awaited, further letters start no second request.
  type("o");
  EXPECT_TRUE(sent("textDocument/completion").empty());
  reply(id, items(R"([{"label":"foo"},{"label":"format"},{"label":"bar"}])"));
  ASSERT_TRUE(ed().completion);
  EXPECT_EQ(labels(), (std::vector<std::string>{"foo", "format"}));
  EXPECT_EQ(ed().completion->word_start, (BufferPos{1, 2}));
  EXPECT_TRUE(key_context(ed()).contains("completing"));

  // Typing in the word refilters locally.
  type("o");
  EXPECT_EQ(labels(), (std::vector<std::string>{"foo"}));
  EXPECT_TRUE(sent("textDocument/completion").empty());

  // Backspacing to the word start keeps it; before the word start closes it.
  keys("backspace backspace backspace");
  EXPECT_TRUE(ed().completion);
  keys("backspace");
  EXPECT_FALSE(ed().completion);
  EXPECT_TRUE(ed().closing_completion);
  advance(150);
  window->draw();
  EXPECT_FALSE(ed().closing_completion);
}

TEST_F(CompletionTest, DigitsTriggersAndStaleReplies) {
  link("x", kCaps);
  place({0, 1});
  type(" 12");
  EXPECT_TRUE(sent("textDocument/completion").empty());

  // A trigger character asks at the cursor after it, with the trigger.
  type(".");
  auto asked = sent("textDocument/completion");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["params"]["context"]["triggerCharacter"], ".");
  reply(asked[0]["id"], items(R"([{"label":"abs"},{"label":"bit"}])"));
  ASSERT_TRUE(ed().completion);
  EXPECT_EQ(ed().completion->word_start, (BufferPos{0, 5}));
  type("a");
  EXPECT_EQ(labels(), (std::vector<std::string>{"abs"}));
  keys("escape");
  EXPECT_FALSE(ed().completion);

  // A reply that arrives after a close is ignored.
  type("b");
  asked = sent("textDocument/completion");
  ASSERT_EQ(asked.size(), 1u);
  update([](Editor& e, auto& cx) { close_completions(e, cx); });
  reply(asked[0]["id"], items(R"([{"label":"abs"}])"));
  EXPECT_FALSE(ed().completion);
}

TEST_F(CompletionTest, SnippetsSelectTheirFirstPlaceholderAndReindent) {
  link("int main() {\n    \n}", kCaps);
  place({1, 4});
  type("tw");
  auto asked = sent("textDocument/completion");
  ASSERT_EQ(asked.size(), 1u);
  reply(asked[0]["id"], items(R"([{"label":"twice","insertTextFormat":2,
                            "insertText":"twice(${1:value}, ${2:n})$0"}])"));
  ASSERT_TRUE(ed().completion);
  keys("enter");
  EXPECT_EQ(line_text(ed(), 1), "    twice(value, n)");
  EXPECT_EQ(ed().anchor, (BufferPos{1, 10}));
  EXPECT_EQ(ed().cursor, (BufferPos{1, 15}));
  type("x");
  EXPECT_EQ(line_text(ed(), 1), "    twice(x, n)");

  // A multi-line snippet: each tab becomes the indent unit, continuation lines line up.
  keys("secondary-z secondary-z");
  EXPECT_EQ(line_text(ed(), 1), "    tw");
  place({1, 6});
  server->written();  // the request the typed x made
  keys("ctrl-space");
  asked = sent("textDocument/completion");
  ASSERT_EQ(asked.size(), 1u);
  reply(asked[0]["id"], items(R"([{"label":"twin","insertTextFormat":2,
                                            "insertText":"twin {\n\t$0\n}"}])"));
  keys("tab");
  EXPECT_EQ(ed().buffer.text(), "int main() {\n    twin {\n        \n    }\n}");
  EXPECT_EQ(ed().cursor, (BufferPos{2, 8}));
  EXPECT_FALSE(has_selection(ed()));
}

TEST_F(CompletionTest, AQuoteTypedOverAPlaceholderWrapsItAndItsCloserStepsOver) {
  link("int main() {\n    \n}", kCaps);
  place({1, 4});
  type("tw");
  auto asked = sent("textDocument/completion");
  ASSERT_EQ(asked.size(), 1u);
  reply(asked[0]["id"], items(R"([{"label":"twice","insertTextFormat":2,
                            "insertText":"twice(${1:value}, ${2:n})$0"}])"));
  keys("enter");
  ASSERT_TRUE(has_selection(ed()));
  type("\"x\"");
  EXPECT_EQ(line_text(ed(), 1), "    twice(\"x\", n)");
  EXPECT_EQ(ed().cursor, (BufferPos{1, 13}));
}

TEST_F(CompletionTest, TextEditsReplaceFromTheirStartToTheirEnd) {
  link("a.foo_bar;", kCaps);
  place({0, 5});
  keys("ctrl-space");
  auto asked = sent("textDocument/completion");
  ASSERT_EQ(asked.size(), 1u);
  // Replaces from the dot (before the word start) up to the end of the identifier,
  // which lies after the cursor.
  reply(asked[0]["id"], items(R"([{"label":"foo_baz","textEdit":{
      "range":{"start":{"line":0,"character":1},"end":{"line":0,"character":9}},
      "newText":"->foo_baz"}}])"));
  ASSERT_TRUE(ed().completion);
  keys("enter");
  EXPECT_EQ(ed().buffer.text(), "a->foo_baz;");
  EXPECT_EQ(ed().cursor, (BufferPos{0, 10}));
}

TEST_F(CompletionTest, ResolvedItemsShowDetailsAndBringTheirEditsIntoOneUndoStep) {
  link("int main() {\n  \n}", kCaps);
  place({1, 2});
  type("pr");
  auto asked = sent("textDocument/completion");
  ASSERT_EQ(asked.size(), 1u);
  reply(asked[0]["id"], items(R"([{"label":"printf","data":1},{"label":"print","data":2}])"));
  ASSERT_EQ(labels(), (std::vector<std::string>{"print", "printf"}));
  // Moving quickly: one resolve, for the row that stays selected 70 ms.
  keys("down up down");
  advance(69);
  EXPECT_TRUE(sent("completionItem/resolve").empty());
  advance(1);
  auto resolve = sent("completionItem/resolve");
  ASSERT_EQ(resolve.size(), 1u);
  EXPECT_EQ(resolve[0]["params"]["data"], 1);
  reply(resolve[0]["id"], R"js({"label":"printf","data":1,"detail":"int printf(...)",
      "additionalTextEdits":[{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},
                              "newText":"#include <cstdio>\n"}]})js");
  ASSERT_TRUE(ed().completion);
  EXPECT_EQ(ed().completion->selected_item()->detail, "int printf(...)");
  window->draw();
  EXPECT_TRUE(window->bounds_of("completion-menu"));

  keys("tab");
  EXPECT_EQ(ed().buffer.text(), "#include <cstdio>\nint main() {\n  printf\n}");
  EXPECT_EQ(ed().cursor, (BufferPos{2, 8}));
  keys("secondary-z");
  EXPECT_EQ(ed().buffer.text(), "int main() {\n  pr\n}");
}

TEST_F(CompletionTest, ALongLabelEndsInAnEllipsisBeforeTheTypeColumn) {
  link("int main() {\n  \n}", kCaps);
  place({1, 2});
  type("pr");
  auto asked = sent("textDocument/completion");
  ASSERT_EQ(asked.size(), 1u);
  const std::string item = R"js([{"label":"print_every_word_of_the_input_in_reverse_order_twice",
      "labelDetails":{"detail":"(const char *text, int times)"},
      "detail":"std::vector<std::string>"}])js";
  reply(asked[0]["id"], items(item));
  window->draw();
  const auto row = window->bounds_of("completion-row-0");
  ASSERT_TRUE(row);
  for (const std::string& fault : test_support::text_faults(window->window(), *row))
    ADD_FAILURE() << fault;
  const auto texts = view_test::texts_inside(window->window(), *row);
  ASSERT_EQ(texts.size(), 3u) << testing::PrintToString(texts);
  EXPECT_EQ(texts[0].rfind("print_every", 0), 0u);
  EXPECT_EQ(texts[0].substr(texts[0].size() - 3), "…");
}

// A detail that a server breaks over lines (a long signature, a template) is drawn on the
// row's one line, the whole of it in the documentation below.
TEST_F(CompletionTest, ARowWithATwoLineDetailKeepsItOnOneLine) {
  link("int main() {\n  \n}", kCaps);
  place({1, 2});
  type("pr");
  auto asked = sent("textDocument/completion");
  ASSERT_EQ(asked.size(), 1u);
  reply(asked[0]["id"], items(R"js([{"label":"print","detail":"template <class T>\n  void"},
      {"label":"printf","labelDetails":{"detail":"(const char *,\r\n ...)"},"detail":"int"}])js"));
  window->draw();
  for (const char* id : {"completion-row-0", "completion-row-1"}) {
    const auto row = window->bounds_of(id);
    ASSERT_TRUE(row) << id;
    for (const std::string& fault : test_support::text_faults(window->window(), *row))
      ADD_FAILURE() << id << ": " << fault;
    const auto texts = view_test::texts_inside(window->window(), *row);
    for (const std::string& text : texts)
      EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << id << ": " << text;
    const bool whole =
        std::find(texts.begin(), texts.end(), "template <class T> void") != texts.end() ||
        std::find(texts.begin(), texts.end(), "(const char *, ...)") != texts.end();
    EXPECT_TRUE(whole) << testing::PrintToString(texts);
  }
}

TEST_F(CompletionTest, AResolveAnsweredAfterTheTextChangedIsNotApplied) {
  link("int main() {\n  \n}", kCaps);
  place({1, 2});
  type("pr");
  auto asked = sent("textDocument/completion");
  ASSERT_EQ(asked.size(), 1u);
  reply(asked[0]["id"], items(R"([{"label":"printf","data":1}])"));
  // Accepted before any resolve: the edits are asked for afterwards.
  keys("tab");
  auto resolve = sent("completionItem/resolve");
  ASSERT_EQ(resolve.size(), 1u);
  EXPECT_EQ(line_text(ed(), 1), "  printf");
  // The user types on before the server answers.
  type("(");
  reply(resolve[0]["id"], R"({"label":"printf","additionalTextEdits":[{"range":{
      "start":{"line":0,"character":0},"end":{"line":0,"character":0}},"newText":"#include <cstdio>\n"}]})");
  EXPECT_EQ(ed().buffer.text(), "int main() {\n  printf()\n}");
}

TEST_F(CompletionTest, ALateResolveWithoutTypingJoinsTheAcceptsUndoStep) {
  link("int main() {\n  \n}", kCaps);
  place({1, 2});
  type("pr");
  auto asked = sent("textDocument/completion");
  reply(asked[0]["id"], items(R"([{"label":"printf","data":1}])"));
  keys("tab");
  auto resolve = sent("completionItem/resolve");
  ASSERT_EQ(resolve.size(), 1u);
  reply(resolve[0]["id"], R"({"label":"printf","additionalTextEdits":[{"range":{
      "start":{"line":0,"character":0},"end":{"line":0,"character":0}},"newText":"#include <cstdio>\n"}]})");
  EXPECT_EQ(ed().buffer.text(), "#include <cstdio>\nint main() {\n  printf\n}");
  keys("secondary-z");
  EXPECT_EQ(ed().buffer.text(), "int main() {\n  pr\n}");
}

TEST_F(CompletionTest, WithoutAServerTheKeywordsAndBufferWordsAreOffered) {
  open("fn main() {\n    let counter = 1;\n    \n}", std::filesystem::path("main.rs"));
  place({2, 4});
  type("c");
  EXPECT_FALSE(ed().completion);  // one letter is not enough
  type("o");
  ASSERT_TRUE(ed().completion);
  const std::vector<std::string> shown = labels();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "counter"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "continue"), shown.end());
  keys("escape");
  // Inside a string nothing opens by itself; ctrl-space always lists.
  type(" \"co");
  EXPECT_FALSE(ed().completion);
  keys("ctrl-space");
  EXPECT_TRUE(ed().completion);
}

TEST_F(CompletionTest, PageKeysWrapAndTheWheelScrollsWithoutSelecting) {
  link("", kCaps);
  keys("ctrl-space");
  auto asked = sent("textDocument/completion");
  ASSERT_EQ(asked.size(), 1u);
  std::string list = "[";
  for (int i = 0; i < 30; ++i) {
    char sort[8];
    std::snprintf(sort, sizeof sort, "%02d", i);
    list += std::string(i ? "," : "") + R"({"label":"item)" + std::to_string(i) +
            R"(","sortText":")" + sort + R"("})";
  }
  reply(asked[0]["id"], items(list + "]"));
  ASSERT_TRUE(ed().completion);
  keys("pagedown");
  EXPECT_EQ(ed().completion->selected, 11u);
  EXPECT_EQ(ed().completion->scroll_top, 0u);
  keys("pagedown");
  EXPECT_EQ(ed().completion->selected, 22u);
  EXPECT_EQ(ed().completion->scroll_top, 11u);
  keys("up pageup");
  EXPECT_EQ(ed().completion->selected, 10u);
  keys("pageup");
  EXPECT_EQ(ed().completion->selected, 29u);  // wraps past the top
  keys("down");
  EXPECT_EQ(ed().completion->selected, 0u);
  EXPECT_EQ(ed().cursor, (BufferPos{0, 0}));  // the keys never move the cursor

  update([](Editor& e, auto& cx) {
    scroll_completions(e, {gui::ScrollDelta::Pixels, {0, -39.6f}}, cx);
  });
  EXPECT_EQ(ed().completion->scroll_top, 2u);
  EXPECT_EQ(ed().completion->selected, 0u);
  update([](Editor& e, auto& cx) { scroll_completions(e, {gui::ScrollDelta::Lines, {0, 5}}, cx); });
  EXPECT_EQ(ed().completion->scroll_top, 0u);
}

// What one key changes with the menu open (the echo, the caret's target, the menu's rows)
// is drawn in one frame, on a display drawing at most one frame each 16 ms. After it the
// caret slides to its place (90 ms) on presents of the caret's rectangles alone, drawing
// no frame, and what follows in the next second (the text's sync, the resolve of the
// selected row, the blink) draws none either.
TEST_F(CompletionTest, OneTypedKeyWithTheMenuOpenIsOneFrame) {
  link("int main() {\n  \n}", kCaps);
  place({1, 2});
  type("f");
  const auto asked = sent("textDocument/completion");
  ASSERT_EQ(asked.size(), 1u);
  reply(asked[0]["id"], items(R"([{"label":"format_one"},{"label":"format_two"}])"));
  advance(1000);  // the menu's opening has run
  ASSERT_TRUE(ed().completion);
  gui::Window& w = window->window();
  const auto frame_at_most = [&] {
    t.app().run_until_parked();
    if (w.needs_redraw()) w.draw_changes();
  };
  const float caret_room = 3 * ed().layout->char_width * ed().layout->line_height;
  const auto caret_bounds = [&] {
    for (const gui::Primitive& p : w.scene().primitives)
      if (p.blinks_with != 0) return std::get<gui::Quad>(p.kind).bounds;
    return gui::Bounds{};
  };
  for (const char* key : {"o", "r"}) {
    SCOPED_TRACE(key);
    const uint64_t frames = w.frames_drawn();
    gui::Keystroke stroke = *gui::Keystroke::parse(key);
    stroke.key_char = key;
    w.dispatch_key_down({stroke, false});
    frame_at_most();
    EXPECT_EQ(w.frames_drawn(), frames + 1);
    EXPECT_EQ(labels(), (std::vector<std::string>{"format_one", "format_two"}));
    const gui::Bounds echoed_caret = caret_bounds();
    int steps = 0;
    for (int ms = 16; ms <= 1000; ms += 16) {
      const int presented = window->platform().presented;
      t.app().advance_clock(gui::milliseconds(16));
      frame_at_most();
      EXPECT_EQ(w.frames_drawn(), frames + 1) << "a frame " << ms << " ms after the key";
      if (window->platform().presented == presented || ms > 112) continue;
      ++steps;
      for (const gui::Bounds& b : window->platform().damage)
        EXPECT_LE(b.size.width * b.size.height, caret_room);
    }
    EXPECT_GE(steps, 3) << "the caret slides in steps";
    EXPECT_LE(steps, 7);
    EXPECT_GT(caret_bounds().origin.x, echoed_caret.origin.x) << "the caret reached its place";
  }
}

// An answer that leaves nothing to show (no item matches what was typed, and no menu was
// open or closing) changes no pixel: it draws no frame.
TEST_F(CompletionTest, AnAnswerWithNothingToShowDrawsNoFrame) {
  link("int main() {\n  \n}", kCaps);
  place({1, 2});
  type("q");
  const auto asked = sent("textDocument/completion");
  ASSERT_EQ(asked.size(), 1u);
  advance(1000);  // the caret's slide and the text's sync are over
  gui::Window& w = window->window();
  const uint64_t frames = w.frames_drawn();
  server->answer(asked[0]["id"], items(R"([{"label":"format"},{"label":"bar"}])"));
  t.app().run_until_parked();
  if (w.needs_redraw()) w.draw_changes();
  EXPECT_FALSE(ed().completion);
  EXPECT_EQ(w.frames_drawn(), frames);
}

// The menu fades and slides in over 190 ms and out over 150 ms on the window's presents:
// no frame is drawn for the fade, the menu's layer reaches full opacity in its place, and
// the frame that lets the closed menu go is drawn once it has faded out.
TEST_F(CompletionTest, TheMenuFadesInAndOutWithoutFrames) {
  link("int main() {\n  \n}", kCaps);
  place({1, 2});
  type("f");
  const auto asked = sent("textDocument/completion");
  ASSERT_EQ(asked.size(), 1u);
  advance(1000);  // the caret's slide and the text's sync are over
  gui::Window& w = window->window();
  server->answer(asked[0]["id"], items(R"([{"label":"format_one"},{"label":"format_two"}])"));
  t.app().run_until_parked();
  if (w.needs_redraw()) w.draw_changes();
  ASSERT_TRUE(ed().completion);
  const auto menu_layer = [&]() -> const gui::LayerNode* {
    for (const gui::LayerNode& l : w.scene().layers)
      if (l.fade) return &l;
    return nullptr;
  };
  ASSERT_TRUE(menu_layer());
  EXPECT_EQ(menu_layer()->opacity, 0.f);
  const uint64_t frames = w.frames_drawn();
  float last = 0;
  for (int ms = 16; ms <= 192; ms += 16) {
    t.app().advance_clock(gui::milliseconds(16));
    t.app().run_until_parked();
    if (w.needs_redraw()) w.draw_changes();
    ASSERT_TRUE(menu_layer());
    // It rises to its end, then stays there: the ease's tail draws nothing more.
    if (last < 1)
      EXPECT_GT(menu_layer()->opacity, last) << ms << " ms in";
    else
      EXPECT_EQ(menu_layer()->opacity, 1.f) << ms << " ms in";
    last = menu_layer()->opacity;
  }
  EXPECT_EQ(w.frames_drawn(), frames);
  EXPECT_EQ(menu_layer()->opacity, 1.f);
  EXPECT_EQ(menu_layer()->offset, (gui::Point{0, 0}));

  keys("escape");
  ASSERT_FALSE(ed().completion);
  ASSERT_TRUE(ed().closing_completion);
  const uint64_t closed = w.frames_drawn();
  for (int ms = 16; ms <= 144; ms += 16) {
    t.app().advance_clock(gui::milliseconds(16));
    t.app().run_until_parked();
    if (w.needs_redraw()) w.draw_changes();
  }
  EXPECT_EQ(w.frames_drawn(), closed);
  EXPECT_TRUE(ed().closing_completion);
  t.app().advance_clock(gui::milliseconds(16));
  t.app().run_until_parked();
  if (w.needs_redraw()) w.draw_changes();
  t.app().run_until_parked();
  if (w.needs_redraw()) w.draw_changes();
  EXPECT_EQ(w.frames_drawn(), closed + 1);
  EXPECT_FALSE(ed().closing_completion);
}

// A key that filters out most of a long list leaves its rows shrinking in place for
// 150 ms, all in one place: only those that reach into the menu's box are built, not
// every one of them.
TEST_F(CompletionTest, RowsLeftByAFilterAreBuiltOnlyWhileTheyShow) {
  link("int main() {\n  \n}", kCaps);
  place({1, 2});
  type("f");
  const auto asked = sent("textDocument/completion");
  ASSERT_EQ(asked.size(), 1u);
  std::string list = R"([{"label":"foo"})";
  for (int i = 0; i < 300; ++i) list += R"(,{"label":"f_item_)" + std::to_string(i) + R"("})";
  reply(asked[0]["id"], items(list + "]"));
  advance(1000);
  type("o");
  ASSERT_EQ(labels(), (std::vector<std::string>{"foo"}));
  const auto built = [&] {
    size_t n = 0;
    for (const gui::Primitive& p : window->window().scene().primitives)
      if (auto* t = std::get_if<gui::TextPrim>(&p.kind);
          t && (t->wrapped ? t->wrapped->text : t->line->text).starts_with("f_item_"))
        ++n;
    return n;
  };
  EXPECT_LE(built(), 13u);
}

}  // namespace
