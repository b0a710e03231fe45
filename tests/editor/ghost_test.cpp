// Ghost suggestions in a window against the scripted model server: the 220 ms pause on
// the manual clock, the request's shape, the streamed reply shown, typed through,
// accepted by word and whole, dismissed by typing that does not match, and the cache;
// plus the pure helpers (accept-word extent, the cache key).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "ai/config.h"
#include "ai/fake_service.h"
#include "editor/file_context.h"
#include "editor/ghost.h"
#include "editor/view.h"
#include "view_harness.h"

namespace {

using ai::testing::write;
using editor::Editor;
using lsp::Json;
using text::BufferPos;
using namespace std::chrono_literals;

std::string chunk(const std::string& content) {
  return "data: " +
         Json{{"choices", Json::array({Json{{"delta", Json{{"content", content}}}}})}}.dump() +
         "\n\n";
}

class GhostTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ai::AiConfig config = service.local_config();
    config.local_model = "coder";
    ai::AiConfig::save(config, t.app());
  }
  void type(std::string_view text) {
    window->simulate_input(text);
    t.run_until_parked();
  }
  void keys(std::string_view strokes) {
    window->simulate_keystrokes(strokes);
    t.run_until_parked();
  }
  // Runs the UI queue until `done` holds, waiting on the stream thread's posts; 30 s at most.
  bool wait(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      t.run_until_parked();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      t.app().foreground().wait_for_work(deadline);
    }
  }
  bool showing(const std::string& text) {
    return ed().ghost->suggestion && ed().ghost->suggestion->text == text &&
           !ed().ghost->suggestion->partial;
  }

  ai::testing::FakeService service;
};

TEST_F(GhostTest, ASuggestionIsShownTypedThroughAndAcceptedByWordAndWhole) {
  service.stream("/v1/chat/completions",
                 {write(chunk("<completion>eturn")), write(chunk(" value;</completion>")),
                  write("data: [DONE]\n\n")});
  open("int f(int value) {\n  \n}\n", "main.cpp");
  place({1, 2});
  type("r");
  advance(219);
  t.run_until_parked();
  EXPECT_TRUE(service.requests().empty());
  advance(1);
  ASSERT_TRUE(wait([&] { return showing("eturn value;"); }));
  ASSERT_EQ(service.requests().size(), 1u);
  const Json body = Json::parse(service.last_request().body);
  EXPECT_EQ(body["model"], "coder");
  EXPECT_EQ(body["stop"], Json::array({"</completion>"}));
  EXPECT_EQ(body["max_tokens"], 1200);  // the rest of the line is blank
  const std::string prompt = body["messages"][1]["content"];
  EXPECT_NE(prompt.find("\n  r<|cursor|>\n}\n"), std::string::npos) << prompt;
  EXPECT_TRUE(key_context(ed()).contains("ghost"));

  // Typing the next character shortens it; no new request.
  type("e");
  ASSERT_TRUE(ed().ghost->suggestion);
  EXPECT_EQ(ed().ghost->suggestion->text, "turn value;");
  keys("ctrl-right");
  EXPECT_EQ(line_text(ed(), 1), "  return");
  ASSERT_TRUE(ed().ghost->suggestion);
  EXPECT_EQ(ed().ghost->suggestion->text, " value;");
  keys("tab");
  EXPECT_EQ(line_text(ed(), 1), "  return value;");
  EXPECT_FALSE(ed().ghost->suggestion);
  EXPECT_EQ(service.requests().size(), 1u);

  // One undo takes the whole accepted rest back.
  keys("secondary-z");
  EXPECT_EQ(line_text(ed(), 1), "  return");
}

TEST_F(GhostTest, TypingThatDoesNotMatchDismissesItAndTheCacheAnswersAgain) {
  service.stream("/v1/chat/completions",
                 {write(chunk("<completion>eturn 0;</completion>")), write("data: [DONE]\n\n")});
  open("int f() {\n  \n}\n", "main.cpp");
  place({1, 2});
  type("r");
  advance(220);
  ASSERT_TRUE(wait([&] { return showing("eturn 0;"); }));
  type("x");
  EXPECT_FALSE(ed().ghost->suggestion);
  EXPECT_TRUE(ed().ghost->leaving_suggestion);
  EXPECT_EQ(line_text(ed(), 1), "  rx");

  // Back to the same surroundings: the cached suggestion shows at once, no request.
  keys("backspace");
  advance(220);
  t.run_until_parked();
  EXPECT_TRUE(showing("eturn 0;"));
  EXPECT_EQ(service.requests().size(), 1u);
}

// A suggestion the cursor leaves fades out over 130 ms where it was shown, its rows
// collapsing and the lines below moving back up, instead of vanishing in one frame.
TEST_F(GhostTest, ASuggestionTheCursorLeavesFadesOutAtItsPlace) {
  service.stream(
      "/v1/chat/completions",
      {write(chunk("<completion>eturn 0;\n  // done</completion>")), write("data: [DONE]\n\n")});
  open("int f() {\n  \n}\n", "main.cpp");
  place({1, 2});
  type("r");
  advance(220);
  ASSERT_TRUE(wait([&] { return showing("eturn 0;\n  // done"); }));
  advance(300);
  window->draw();
  const auto painted = [&](const std::string& text) {
    for (const view_test::PaintedText& p : view_test::painted_texts(window->window()))
      if (p.text == text) return true;
    return false;
  };
  const auto brace_y = [&] {
    for (const view_test::PaintedText& p : view_test::painted_texts(window->window()))
      if (p.text == "}") return p.origin.y;
    return -1.f;
  };
  ASSERT_TRUE(painted("  return 0;"));
  ASSERT_TRUE(painted("  // done"));
  const float pushed = brace_y();

  keys("up");  // the text stays as it was; only the cursor goes
  window->draw();
  EXPECT_FALSE(ed().ghost->suggestion);
  EXPECT_TRUE(painted("  return 0;"));
  advance(65);
  window->draw();
  EXPECT_TRUE(painted("  return 0;"));
  const float halfway = brace_y();
  EXPECT_LT(halfway, pushed);
  advance(70);
  window->draw();
  EXPECT_FALSE(painted("  return 0;"));
  EXPECT_TRUE(painted("  r"));
  EXPECT_LT(brace_y(), halfway);
  EXPECT_FALSE(ed().ghost->leaving_suggestion);
}

TEST_F(GhostTest, NoAutomaticRequestBeforeWordsOrWithASelectionButAltBackslashAsks) {
  service.stream("/v1/chat/completions",
                 {write(chunk("<completion></completion>")), write("data: [DONE]\n\n")});
  open("int f() { return x; }\n", "main.cpp");
  place({0, 17});  // before "x"
  type(" ");
  advance(220);
  t.run_until_parked();
  EXPECT_TRUE(service.requests().empty());
  keys("alt-\\");
  ASSERT_TRUE(wait([&] { return ed().notice.has_value(); }));
  EXPECT_EQ(ed().notice->text, "No suggestion here");
  const Json body = Json::parse(service.last_request().body);
  EXPECT_EQ(body["max_tokens"], 160);
  const std::string prompt = body["messages"][1]["content"];
  EXPECT_TRUE(prompt.ends_with("Complete the current line only.")) << prompt;
}

TEST_F(GhostTest, AShownSuggestionIsLaidOutInsideItsLineAndAsRowsBelowIt) {
  open("int f() {\n  \n}\nint g;\n", "main.cpp");
  place({1, 2});
  update([](Editor& e, auto& cx) { set_suggestion(e, "return 1;\n  // done", false, cx); });
  advance(170);
  window->draw();
  ASSERT_TRUE(layout().ghost);
  EXPECT_EQ(layout().ghost->line, 1u);
  EXPECT_EQ(layout().ghost->column, 2u);
  EXPECT_EQ(layout().ghost->inline_len, 0u);  // with rows, the line's rest moves below
  EXPECT_NEAR(layout().ghost->block_height, lh(), 0.01);
  // Moving away retires it: it fades out at its place, and 130 ms later it has no
  // placement left.
  keys("up");
  window->draw();
  EXPECT_FALSE(ed().ghost->suggestion);
  ASSERT_TRUE(layout().ghost);
  EXPECT_EQ(layout().ghost->line, 1u);
  advance(130);
  window->draw();
  EXPECT_FALSE(layout().ghost);
}

// A complete suggestion carries the " Tab " badge after its last row; one still
// streaming does not.
TEST_F(GhostTest, TheTabBadgeFollowsACompleteSuggestionOnly) {
  open("int f() {\n  \n}\nint g;\n", "main.cpp");
  place({1, 2});
  auto badge = [&]() -> std::optional<view_test::PaintedText> {
    advance(170);
    window->draw();
    for (const auto& t : view_test::painted_texts(window->window()))
      if (t.text == " Tab ") return t;
    return std::nullopt;
  };
  update([](Editor& e, auto& cx) { set_suggestion(e, "return 1;\n  // done", true, cx); });
  EXPECT_FALSE(badge());
  update([](Editor& e, auto& cx) { set_suggestion(e, "return 1;\n  // done", false, cx); });
  const auto shown = badge();
  ASSERT_TRUE(shown);
  // On the row below the cursor line (whose number is "2"), in the smaller hint size.
  std::optional<float> cursor_line_y;
  for (const auto& t : view_test::painted_texts(window->window()))
    if (t.text == "2") cursor_line_y = t.origin.y;
  ASSERT_TRUE(cursor_line_y);
  EXPECT_GT(shown->origin.y, *cursor_line_y + 0.5f * lh());
  EXPECT_LT(shown->origin.y, *cursor_line_y + 2 * lh());
}

// A one-line suggestion on a line with an error: the " Tab " badge keeps its place after
// the ghost text and the message starts after the badge, the two never drawn over each
// other.
TEST_F(GhostTest, TheTabBadgeAndTheLinesDiagnosticKeepApart) {
  open("int f() {\n  re\n}\n", "main.cpp");
  place({1, 4});
  update([](Editor& e, auto& cx) {
    editor::EditorDiagnostic d;
    d.message = "\"re\" is not defined";
    d.start = {1, 2};
    d.end = {1, 4};
    d.severity = editor::kSeverityError;
    e.diagnostics = {d};
    set_suggestion(e, "turn 1;", false, cx);
  });
  advance(170);
  window->draw();
  const editor::TextAreaFrame f = frame();
  ASSERT_EQ(f.annotations.size(), 2u);
  ASSERT_EQ(f.annotation_boxes.size(), 2u);
  const auto is_badge = [&](size_t i) { return f.annotations[i].line->text == " Tab "; };
  const size_t badge = is_badge(0) ? 0 : 1;
  ASSERT_TRUE(is_badge(badge));
  const gui::Bounds b = f.annotation_boxes[badge].bounds, m = f.annotation_boxes[1 - badge].bounds;
  EXPECT_LT(std::abs(b.center().y - m.center().y), lh() / 2);  // on the same line
  EXPECT_GE(m.left(), b.right()) << "the message runs under the badge";
  EXPECT_GE(f.annotations[1 - badge].origin.x, b.right());
}

// A suggestion's prompt carries the contexts other files published, not its own.
TEST_F(GhostTest, TheRequestSendsOtherFilesContextsAsRelatedFiles) {
  service.stream("/v1/chat/completions",
                 {write(chunk("<completion></completion>")), write("data: [DONE]\n\n")});
  open("int f() { return x; }\n", "main.cpp");
  t.app().set_global(
      editor::RecentFileContexts{{{"other.cpp", "src/other.cpp", "// lines 1\u20131\nint other();"},
                                  {"main.cpp", "main.cpp", "stale context of this file"}}});
  place({0, 17});
  keys("alt-\\");
  ASSERT_TRUE(wait([&] { return !service.requests().empty(); }));
  const std::string prompt =
      Json::parse(service.last_request().body)["messages"][1]["content"].get<std::string>();
  EXPECT_NE(prompt.find("<related_file path=\"src/other.cpp\">\n// lines 1\u20131\nint other();\n"
                        "</related_file>"),
            std::string::npos)
      << prompt;
  EXPECT_EQ(prompt.find("stale context"), std::string::npos);
  // The request published this file's own context in front.
  const auto& list = t.app().global<editor::RecentFileContexts>().entries;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].path, "main.cpp");
  EXPECT_NE(list[0].text.find("int f() { return x; }"), std::string::npos);
}

// The context an editor publishes follows its text through an edit and its undo, however
// often it is published between (its outline is kept for the text it was made of).
TEST_F(GhostTest, ThePublishedContextFollowsTheTextThroughAnEditAndItsUndo) {
  open("struct Alpha {};\nint x = 1;\n", "main.cpp");
  const auto published = [&] {
    update([&](editor::Editor& e, auto&) { publish_active_context(e, t.app()); });
    return t.app().global<editor::RecentFileContexts>().entries.front().text;
  };
  const std::string before = published();
  EXPECT_NE(before.find("struct Alpha"), std::string::npos) << before;
  EXPECT_EQ(published(), before);
  place({1, 0});
  type("struct Beta {};\n");
  const std::string edited = published();
  EXPECT_NE(edited.find("// outline\nstruct Alpha {};\nstruct Beta {};"), std::string::npos)
      << edited;
  EXPECT_EQ(edited, published());
  keys("ctrl-z");
  EXPECT_EQ(published(), before);
}

// The text a suggestion is checked against ends at the start of the 12th line below the
// cursor, or of the last line when that comes first; on the last line it is empty.
TEST_F(GhostTest, TheTextAfterTheCursorStopsAtTheStartOfTheLastLine) {
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "l" + std::to_string(i) + "\n";
  struct Case {
    std::string text;
    BufferPos cursor;
    std::string after;
  };
  for (const Case& c : {
           Case{"a\nb\nc", {0, 1}, "\nb\n"},
           Case{"a\nb\nc", {1, 0}, "b\n"},
           Case{"a\nb\nc)", {2, 1}, ""},
           Case{"f(x)", {0, 2}, ""},
           Case{"a\nb\n", {1, 1}, "\n"},
           Case{twenty, {0, 0}, twenty.substr(0, twenty.find("l12"))},
           Case{twenty, {10, 1}, twenty.substr(twenty.find("l10") + 1)},
       }) {
    open(c.text, "main.cpp");
    place(c.cursor);
    EXPECT_EQ(text_after_cursor(ed()), c.after) << c.text << " at " << c.cursor.line;
  }
  // At the end of a file without a final line break, what follows the cursor on its line
  // is not taken off the suggestion.
  open("int f() {\n  return g(x);\n}\nint h() { return g(); }", "main.cpp");
  place({3, 19});
  update([](Editor& e, auto& cx) { set_suggestion(e, "1);", false, cx); });
  EXPECT_EQ(suggestion_insert_text(ed()), "1);");
  place({1, 12});
  update([](Editor& e, auto& cx) { set_suggestion(e, "1);", false, cx); });
  EXPECT_EQ(suggestion_insert_text(ed()), "1");
}

TEST(GhostHelpers, WordExtent) {
  struct Case {
    std::string text;
    std::size_t n;
  };
  const std::vector<Case> cases = {
      {"\n    word", 5}, {"\n  \t", 4}, {"  ident(arg)", 7}, {"(x)", 1}, {"w\xC3\xA9rd rest", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(editor::ghost::word_extent(c.text), c.n) << c.text;
}

TEST(GhostHelpers, TheCacheKeyCoversTheBytesAroundTheCursorOnly) {
  EXPECT_NE(editor::ghost::siphash13("abcdefgh"), editor::ghost::siphash13("abcdefgi"));
  EXPECT_NE(editor::ghost::siphash13(""), editor::ghost::siphash13(std::string(1, '\0')));
  std::string text(10000, 'a');
  text[100] = 'b';  // more than 4000 bytes before the cursor: outside the key
  EXPECT_EQ(editor::ghost::cache_key(text, 6000),
            editor::ghost::cache_key(std::string(10000, 'a'), 6000));
  text[7499] = 'b';  // inside the 1500 bytes after it
  EXPECT_NE(editor::ghost::cache_key(text, 6000),
            editor::ghost::cache_key(std::string(10000, 'a'), 6000));
}

}  // namespace
