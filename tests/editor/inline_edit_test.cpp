// The inline AI edit in a window against the scripted model server, driven by keys:
// ctrl-k on a selection, an instruction and Enter, the streamed preview, accept, reject
// (the text exactly as before), an edit inside a partial preview ending it, typing made
// after the preview surviving the revert, refine and failures; plus the pure steps
// (reply shaping, labels, the hint's test, the prompt).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "ai/config.h"
#include "ai/fake_service.h"
#include "editor/inline_edit.h"
#include "view_harness.h"

namespace {

using ai::testing::hold;
using ai::testing::write;
using editor::Editor;
using editor::InlineStatus;
using lsp::Json;
using text::BufferPos;
using Kind = InlineStatus::Kind;
using namespace std::chrono_literals;

// Wraps `content` as one server-sent event in the chat-completions streaming shape, at
// choices[0].delta.content. dump() escapes line breaks inside `content`, so the blank line at the
// end is the event's only terminator.
std::string chunk(const std::string& content) {
  return "data: " +
         Json{{"choices", Json::array({Json{{"delta", Json{{"content", content}}}}})}}.dump() +
         "\n\n";
}
// The event that ends a chat-completions stream. A script that closes abruptly leaves it out,
// which is how a reply cut short differs from a finished one.
const std::string kDone = "data: [DONE]\n\n";

const std::string kSource = "int f() {\n  return 1;\n}\nint g;\n";

// Drives the inline edit through keys while a scripted local server plays the model. Each test
// first queues a reply with service.stream(), then opens a text and calls ask(); wait() lets the
// stream's posts reach the editor. A hold() in the script keeps a reply partial until
// service.release().
class InlineEditTest : public view_test::ViewTest {
 protected:
  // The settings are saved before the test body runs, so that Enter finds a model to ask. A test
  // that needs another server, or none, saves its own settings over these.
  void SetUp() override {
    ai::AiConfig config = service.local_config();
    config.local_model = "coder";
    ai::AiConfig::save(config, t.app());
  }
  // The input goes to whatever has the focus: the prompt after ctrl-k, the text after
  // focus_text(). Drawing afterwards brings the layout up to date for the checks and pointer
  // positions that follow.
  void type(std::string_view text) {
    window->simulate_input(text);
    t.run_until_parked();
    window->draw();
  }
  void keys(std::string_view strokes) {
    window->simulate_keystrokes(strokes);
    t.run_until_parked();
    window->draw();
  }
  // Runs the UI queue until `done` holds, waiting on the stream thread's posts; 30 s at most.
  bool wait(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      // The queue is run before `done` is asked, because what the stream thread posts changes the
      // editor only once it runs here.
      t.run_until_parked();
      if (done()) {
        window->draw();
        return true;
      }
      // Checked after `done`, so a condition met by the last batch of work still counts as
      // success.
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // Sleeps until something is posted or the deadline passes, instead of spinning. The deadline
      // is real time, since the stream thread does not follow the manual clock.
      t.app().foreground().wait_for_work(deadline);
    }
  }
  // False also when no edit is open, so a wait on a state can be polled without checking for the
  // edit first.
  bool in(Kind kind) { return *ed().inline_edit && (*ed().inline_edit)->status.is(kind); }
  // Opens the bar on `from`..`to` with ctrl-k and sends `instruction` with Enter.
  void ask(BufferPos from, BufferPos to, std::string_view instruction) {
    // The cursor comes first and the anchor second: the selection runs from `from` to a cursor at
    // `to`.
    place(to, from);
    keys("secondary-k");
    // A fatal assertion in a helper returns from the helper alone; the calling test goes on to its
    // own checks.
    ASSERT_TRUE(*ed().inline_edit);
    type(instruction);
    keys("enter");
  }
  // The keyboard back in the text, as after switching back to the tab.
  void focus_text() {
    update([&](Editor& e, auto&) { e.focus_handle.focus(window->window()); });
  }
  std::string text() { return ed().buffer.text(); }

  ai::testing::FakeService service;
};

TEST_F(InlineEditTest, AStreamedPreviewIsShownWithoutItsFenceAndAcceptedWithOneUndoStep) {
  // The opening fence arrives in the same piece as the first code, and the closing one after the
  // hold, so the partial preview can be inspected while the fence is still open.
  service.stream("/v1/chat/completions", {write(chunk("```cpp\nreturn")), write(chunk(" 2;")),
                                          hold(), write(chunk("\n```")), write(kDone)});
  open(kSource);
  const std::size_t undo_before = ed().undo_stack.size();
  ask({1, 0}, {2, 0}, "return two");
  // The reply's bare "return 2;" has already been given the two spaces of the line it replaces.
  ASSERT_TRUE(wait([&] { return line_text(ed(), 1) == "  return 2;"; })) << text();
  EXPECT_TRUE(in(Kind::Writing));
  EXPECT_EQ(text(), "int f() {\n  return 2;\n}\nint g;\n");  // indentation and break kept

  const Json body = Json::parse(service.last_request().body);
  EXPECT_EQ(body["model"], "coder");
  EXPECT_FLOAT_EQ(body["temperature"].get<float>(), 0.2f);
  EXPECT_EQ(body["messages"][0]["role"], "system");
  const std::string prompt = body["messages"][1]["content"];
  // The selected text ends with its own line break and the prompt adds another before the closing
  // tag, hence the empty line.
  EXPECT_NE(prompt.find("<selection>\n  return 1;\n\n</selection>"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("\nInstruction: return two\n"), std::string::npos) << prompt;

  service.release();
  ASSERT_TRUE(wait([&] { return in(Kind::Review); }));
  EXPECT_EQ(text(), "int f() {\n  return 2;\n}\nint g;\n");
  const editor::InlineEdit& edit = **ed().inline_edit;
  // A replaced line counts on both sides: one added and one removed.
  EXPECT_EQ(edit.lines_added, 1u);
  EXPECT_EQ(edit.lines_removed, 1u);
  EXPECT_EQ(edit.changed_lines, std::vector<std::size_t>{1});
  EXPECT_EQ(ed().anchor, (BufferPos{1, 0}));  // the new text is selected
  EXPECT_EQ(ed().cursor, (BufferPos{2, 0}));
  // The preview was written in several steps as pieces arrived, yet it adds a single undo step.
  // That is why one undo after accepting brings back the whole original.
  EXPECT_EQ(ed().undo_stack.size(), undo_before + 1);

  keys("secondary-enter");
  EXPECT_FALSE(*ed().inline_edit);
  EXPECT_EQ(text(), "int f() {\n  return 2;\n}\nint g;\n");
  EXPECT_EQ(ed().cursor, (BufferPos{2, 0}));
  EXPECT_EQ(ed().anchor, ed().cursor);
  keys("secondary-z");
  EXPECT_EQ(text(), kSource);
}

TEST_F(InlineEditTest, RejectingRestoresTheTextSelectionRevisionAndHistoryExactly) {
  // Two lines replace one, so the preview also shifts the lines below it and rejecting has to move
  // them back.
  service.stream("/v1/chat/completions", {write(chunk("return 2;\nreturn 3;")), write(kDone)});
  open(kSource);
  place({0, 3});
  type("x");  // some history before the edit
  const std::string before = text();
  // Equal text alone could come from a further edit that happens to undo the preview. An equal
  // revision and undo depth show that the earlier state itself was restored.
  const std::uint64_t revision = ed().revision;
  const std::size_t undo_before = ed().undo_stack.size();
  ask({1, 0}, {2, 0}, "two lines");
  ASSERT_TRUE(wait([&] { return in(Kind::Review); }));
  EXPECT_EQ(line_text(ed(), 2), "  return 3;");
  EXPECT_NE(ed().revision, revision);

  keys("escape");
  EXPECT_FALSE(*ed().inline_edit);
  EXPECT_EQ(text(), before);
  EXPECT_EQ(ed().revision, revision);
  EXPECT_EQ(ed().undo_stack.size(), undo_before);
  EXPECT_EQ(ed().anchor, (BufferPos{1, 0}));  // the old text is selected again
  EXPECT_EQ(ed().cursor, (BufferPos{2, 0}));
  // The bar had the keyboard; once it closes, the text must have it again.
  EXPECT_TRUE(window->window().is_focused(ed().focus_handle.id()));
}

TEST_F(InlineEditTest, WithAFullHistoryRejectingStillTakesThePreviewsOwnSnapshot) {
  service.stream("/v1/chat/completions", {write(chunk("return 2;")), write(kDone)});
  open(kSource);
  // Enough steps that the preview's snapshot pushes the oldest one out.
  update([](Editor& e, auto& cx) {
    // The insertions go on the empty last line, so the lines that the edit replaces keep their
    // numbers.
    e.cursor = e.anchor = text_end(e);
    for (int i = 0; i < 600; ++i) insert_text(e, "a", editor::EditKind::Command, cx);
  });
  const std::string before = text();
  const std::uint64_t revision = ed().revision;
  const std::size_t undo_before = ed().undo_stack.size();
  ask({1, 0}, {2, 0}, "two");
  ASSERT_TRUE(wait([&] { return in(Kind::Review); }));
  keys("escape");
  EXPECT_EQ(text(), before);
  EXPECT_EQ(ed().revision, revision);                  // the snapshot itself came back
  EXPECT_EQ(ed().undo_stack.size(), undo_before - 1);  // the step it pushed out stays gone
}

TEST_F(InlineEditTest, AnEditInsideAPartialPreviewEndsItAndTheRestOfTheReplyNeverLands) {
  // The hold leaves " // more" unsent while the user types, so it can arrive only after the edit
  // has ended.
  service.stream("/v1/chat/completions",
                 {write(chunk("return 2;")), hold(), write(chunk(" // more")), write(kDone)});
  open(kSource);
  ask({1, 0}, {2, 0}, "two");
  ASSERT_TRUE(wait([&] { return line_text(ed(), 1) == "  return 2;"; }));
  ASSERT_TRUE(*ed().inline_edit);
  // Copied out now because the edit is gone after the typing below, while the flag must still be
  // readable to show that the request was cancelled.
  const ai::client::CancelFlag flag = (*ed().inline_edit)->cancel_flag;
  ASSERT_TRUE(flag);

  focus_text();
  place({1, 10});  // between "2" and ";"
  type("0");
  EXPECT_FALSE(*ed().inline_edit);
  EXPECT_TRUE(flag->load());
  // Ending the edit this way keeps both the partial preview and the typed digit, unlike a reject,
  // which takes the preview back.
  EXPECT_EQ(line_text(ed(), 1), "  return 20;");

  // The rest of the reply is let go, then the clock and the queue run on, so that a late write
  // would have its chance to show up in the text.
  service.release();
  advance(1000);
  t.run_until_parked();
  EXPECT_EQ(text(), "int f() {\n  return 20;\n}\nint g;\n");
}

TEST_F(InlineEditTest, EditsBeforeTheRegionMoveItAndEditsAfterItLeaveItAlone) {
  service.stream("/v1/chat/completions", {write(chunk("return 2;")), write(kDone)});
  open(kSource);
  ask({1, 0}, {2, 0}, "two");
  ASSERT_TRUE(wait([&] { return in(Kind::Review); }));
  focus_text();
  place({0, 0});
  keys("enter");  // a line above: region and highlights move down
  ASSERT_TRUE(*ed().inline_edit);
  EXPECT_EQ((*ed().inline_edit)->region_start, (BufferPos{2, 0}));
  EXPECT_EQ((*ed().inline_edit)->region_end, (BufferPos{3, 0}));
  EXPECT_EQ((*ed().inline_edit)->changed_lines, std::vector<std::size_t>{2});
  place({4, 5});
  type("h");  // below the region
  ASSERT_TRUE(*ed().inline_edit);
  EXPECT_EQ((*ed().inline_edit)->region_start, (BufferPos{2, 0}));
}

TEST_F(InlineEditTest, TypingMadeAfterThePreviewIsKeptWhenThePreviewIsReverted) {
  service.stream("/v1/chat/completions", {write(chunk("return 2;")), write(kDone)});
  open(kSource);
  ask({1, 0}, {2, 0}, "two");
  ASSERT_TRUE(wait([&] { return in(Kind::Review); }));
  // Taken with the preview in place, so the count already includes the preview's own step.
  const std::size_t undo_with_preview = ed().undo_stack.size();
  focus_text();
  place({3, 5});
  type("h");
  EXPECT_EQ(line_text(ed(), 3), "int gh;");
  // With an edit already open, ctrl-k gives the bar the keyboard instead of starting a new edit,
  // so the escape that follows reaches the bar.
  keys("secondary-k");  // back to the bar, still in review
  ASSERT_TRUE(in(Kind::Review));
  keys("escape");
  EXPECT_FALSE(*ed().inline_edit);
  EXPECT_EQ(text(), "int f() {\n  return 1;\n}\nint gh;\n");
  // Only one step more than with the preview alone, although both a typed letter and a revert came
  // after it.
  EXPECT_EQ(ed().undo_stack.size(), undo_with_preview + 1);
}

TEST_F(InlineEditTest, TypingUndoneBeforeTheRevertLetsThePreviewSnapshotGoExactly) {
  service.stream("/v1/chat/completions", {write(chunk("return 2;")), write(kDone)});
  open(kSource);
  const std::size_t undo_before = ed().undo_stack.size();
  ask({1, 0}, {2, 0}, "two");
  ASSERT_TRUE(wait([&] { return in(Kind::Review); }));
  focus_text();
  place({3, 5});
  type("h");
  // The undo takes back the typed letter, which leaves the text as the preview made it. Escape can
  // then restore the snapshot exactly, and the undo depth returns to its value before the edit.
  keys("secondary-z");
  keys("secondary-k");
  keys("escape");
  EXPECT_EQ(text(), kSource);
  EXPECT_EQ(ed().undo_stack.size(), undo_before);
}

TEST_F(InlineEditTest, ARefineSendsTheOriginalAndThePreviousReplyAndOneUndoStillRestores) {
  // The same script answers both requests, so the second reply is again "return 2;".
  service.stream("/v1/chat/completions", {write(chunk("return 2;")), write(kDone)});
  open(kSource);
  ask({1, 0}, {2, 0}, "two");
  ASSERT_TRUE(wait([&] { return in(Kind::Review); }));
  // The prompt is emptied when the reply is complete, so what is typed next is the whole follow-up
  // instruction.
  EXPECT_EQ((*ed().inline_edit)->prompt_input.read(t.app()).text().str(), "");
  type("shorter");
  keys("enter");
  // The edit was in review before Enter as well, so the number of requests is needed to tell the
  // second reply from the first.
  ASSERT_TRUE(wait([&] { return service.requests().size() == 2 && in(Kind::Review); }));
  const std::string prompt = Json::parse(service.last_request().body)["messages"][1]["content"];
  // The original is the text from before the first preview, not what the region shows now. The
  // previous reply is quoted as the model sent it, without the indentation that the preview added.
  EXPECT_NE(prompt.find("<original>\n  return 1;\n\n</original>"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("<previous>\nreturn 2;\n</previous>"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("The user wants it changed: shorter\n"), std::string::npos) << prompt;
  keys("enter");  // a blank submit in review accepts
  EXPECT_FALSE(*ed().inline_edit);
  focus_text();
  keys("secondary-z");
  EXPECT_EQ(text(), kSource);
}

TEST_F(InlineEditTest, AClickWhileWritingTakesThePreviewBackAndTheReplyLandsOnceUnselected) {
  service.stream("/v1/chat/completions",
                 {write(chunk("return 2;")), hold(), write(chunk("\nreturn 3;")), write(kDone)});
  // Lines far enough below the region that the bar does not cover them.
  std::string tail;
  for (int i = 0; i < 16; ++i) tail += "x;\n";
  open(kSource + tail);
  ask({1, 0}, {2, 0}, "two");
  ASSERT_TRUE(wait([&] { return line_text(ed(), 1) == "  return 2;"; }));
  window->simulate_click(point_at({15, 1}));
  t.run_until_parked();
  ASSERT_TRUE(*ed().inline_edit);
  EXPECT_TRUE((*ed().inline_edit)->detached);
  // While detached the reply keeps streaming, but nothing of it is in the text until it is
  // complete.
  EXPECT_EQ(text(), kSource + tail);
  EXPECT_EQ(ed().cursor, (BufferPos{15, 1}));
  type("_");
  service.release();
  ASSERT_TRUE(wait([&] { return in(Kind::Review); }));
  EXPECT_EQ(line_text(ed(), 16), "x_;");
  EXPECT_EQ(line_text(ed(), 2), "  return 3;");
  EXPECT_EQ(ed().cursor, (BufferPos{16, 2}));  // moved with the text, nothing selected
  EXPECT_EQ(ed().anchor, ed().cursor);
}

// Each line of the region gets a background across the whole width, under the strip too,
// and a bar in the gutter: a violet pulse while the model writes, in review green on the
// changed lines and faintly green on the others, faintly green all over once it failed.
TEST_F(InlineEditTest, TheRegionsLinesAreTintedByTheEditsState) {
  using Tints = std::vector<std::pair<std::size_t, gui::Hsla>>;
  service.stream("/v1/chat/completions", {write(chunk("int f() {\n  return 2;")), hold(),
                                          write(chunk("\n")), write(kDone)});
  open(kSource + view_test::repeat_lines(80, "x;"));
  ask({0, 0}, {2, 0}, "two");
  ASSERT_TRUE(wait([&] { return line_text(ed(), 1) == "  return 2;"; })) << text();
  ASSERT_TRUE(in(Kind::Writing));
  const float left = layout().bounds.left();
  const float width = layout().bounds.size.width;
  // The bar's left edge is 7 left of where the text starts; being 2 wide, it leaves a gap of 5.
  const float bar_left = layout().text_origin_x - 4 - 3;
  // The tinted lines with their backgrounds, checking each line's extent and bar.
  const auto tinted = [&](const editor::TextAreaFrame& f) {
    Tints out;
    EXPECT_EQ(f.line_backgrounds.size() % 2, 0u);
    // The quads come in pairs, a line's background followed by its gutter bar, so the count must
    // be even and the loop steps by two.
    for (std::size_t i = 0; i + 1 < f.line_backgrounds.size(); i += 2) {
      const gui::Quad& ground = f.line_backgrounds[i];
      const gui::Quad& bar = f.line_backgrounds[i + 1];
      const float y = ground.bounds.top() - layout().bounds.top() + ed().scroll_y;
      const auto line = static_cast<std::size_t>(y / lh() + 0.5f);
      EXPECT_FLOAT_EQ(ground.bounds.left(), left) << line;
      EXPECT_FLOAT_EQ(ground.bounds.size.width, width) << line;
      EXPECT_FLOAT_EQ(ground.bounds.size.height, lh()) << line;
      EXPECT_EQ(bar.bounds, (gui::Bounds{{bar_left, ground.bounds.top()}, {2, lh()}})) << line;
      EXPECT_EQ(bar.background, gui::hsla(0.7f, 0.8f, 0.7f, 0.8f)) << line;
      out.emplace_back(line, ground.background.value_or(gui::Hsla{}));
    }
    return out;
  };
  // The region's lines, each with the colour `of` gives it.
  const auto region = [&](const std::function<gui::Hsla(std::size_t)>& of) {
    Tints out;
    // The line that region_end is on is included, whatever its column.
    for (std::size_t line = (*ed().inline_edit)->region_start.line;
         line <= (*ed().inline_edit)->region_end.line; ++line)
      out.emplace_back(line, of(line));
    return out;
  };
  // The advances add up: the frames are checked 0, 200 and 650 ms after the first look.
  for (int ms : {0, 200, 450}) {
    SCOPED_TRACE(ms);
    advance(ms);
    const float seconds =
        std::chrono::duration<float>(t.app().now() - (*ed().inline_edit)->started_at).count();
    // The opacity swings between 0.07 and 0.11. At 0.2 s, for example, |sin 0.6| is about 0.565,
    // which gives about 0.093.
    const float alpha = std::abs(std::sin(3 * seconds)) * 0.04f + 0.07f;
    const editor::TextAreaFrame f = frame();
    const Tints lines = tinted(f);
    // Only the number of lines matters here, so the colour passed in is a dummy.
    ASSERT_EQ(lines.size(), region([](std::size_t) { return gui::Hsla{}; }).size());
    EXPECT_EQ(lines.front().first, 0u);
    for (const auto& [line, c] : lines) {
      // Hue, saturation and lightness must match exactly, so they are compared with the opacity
      // zeroed; the opacity comes from a sine and gets a tolerance.
      EXPECT_EQ(c.with_alpha(0), gui::hsla(0.68f, 0.8f, 0.65f, 0)) << line;
      EXPECT_NEAR(c.a, alpha, 1e-4) << line;
    }
    EXPECT_TRUE(f.needs_frame);
  }
  // Scrolled away from the region, the pulse draws nothing and asks for no frame.
  update([](Editor& e, auto&) { e.scroll_y = 1e6f; });
  // An animation that kept asking for frames while out of sight would redraw the window for
  // nothing.
  EXPECT_TRUE(frame().line_backgrounds.empty());
  EXPECT_FALSE(frame().needs_frame);
  update([](Editor& e, auto&) { e.scroll_y = 0; });

  service.release();
  ASSERT_TRUE(wait([&] { return in(Kind::Review); }));
  ASSERT_EQ((*ed().inline_edit)->changed_lines, std::vector<std::size_t>{1});
  const editor::TextAreaFrame review = frame();
  EXPECT_EQ(tinted(review), region([](std::size_t line) {
              return line == 1 ? gui::hsla(0.39f, 0.55f, 0.5f, 0.17f)
                               : gui::hsla(0.39f, 0.4f, 0.5f, 0.05f);
            }));
  EXPECT_FALSE(review.needs_frame);

  // Saving this server's settings sends the next request to it instead of to the fixture's server.
  ai::testing::FakeService failing;
  ai::AiConfig config = failing.local_config();
  config.local_model = "coder";
  ai::AiConfig::save(config, t.app());
  // A fence with nothing inside holds no code, so the edit fails even though the stream ends
  // normally.
  failing.stream("/v1/chat/completions", {write(chunk("```\n\n```")), write(kDone)});
  keys("escape");
  ASSERT_FALSE(*ed().inline_edit);
  ask({0, 0}, {2, 0}, "three");
  ASSERT_TRUE(wait([&] { return in(Kind::Failed); }));
  EXPECT_EQ(tinted(frame()),
            region([](std::size_t) { return gui::hsla(0.39f, 0.4f, 0.5f, 0.05f); }));
}

TEST_F(InlineEditTest, FailuresKeepTheInstructionForARetry) {
  // An empty `message` means that the exact wording is not checked, only that there is some.
  struct Case {
    const char* name;
    std::vector<ai::testing::Step> steps;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"blank reply",
       {write(chunk("```\n\n```")), write(kDone)},
       std::string(editor::inline_edit::kNoCode)},
      {"closed early", {write(chunk("return 2;")), ai::testing::close_abruptly()}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a server of its own, so one script cannot answer the other case's request.
    ai::testing::FakeService local;
    ai::AiConfig config = local.local_config();
    config.local_model = "coder";
    ai::AiConfig::save(config, t.app());
    local.stream("/v1/chat/completions", c.steps);
    open(kSource);
    ask({1, 0}, {2, 0}, "two");
    ASSERT_TRUE(wait([&] { return in(Kind::Failed); }));
    if (!c.message.empty()) EXPECT_EQ((*ed().inline_edit)->status.message, c.message);
    EXPECT_FALSE((*ed().inline_edit)->status.message.empty());
    EXPECT_EQ(text(), kSource);  // the preview was taken back
    EXPECT_EQ((*ed().inline_edit)->prompt_input.read(t.app()).text().str(), "two");
    keys("escape");
    EXPECT_FALSE(*ed().inline_edit);
  }
}

TEST_F(InlineEditTest, WithoutAModelTheBarSaysHowToConnectOneAndNothingIsSent) {
  ai::AiConfig::save(ai::AiConfig{}, t.app());
  open(kSource);
  // No selection, so the bar takes its insert form, with a placeholder asking what to add.
  place({1, 2});
  keys("secondary-k");
  ASSERT_TRUE(*ed().inline_edit);
  EXPECT_FALSE((*ed().inline_edit)->had_selection);
  EXPECT_EQ((*ed().inline_edit)->prompt_input.read(t.app()).placeholder().str(),
            "Describe what to add here\xE2\x80\xA6");
  keys("enter");  // blank: nothing
  EXPECT_TRUE(in(Kind::Prompting));
  type("add");
  keys("enter");
  // No wait is needed: without a model the failure is set while the key press is handled.
  ASSERT_TRUE(in(Kind::Failed));
  EXPECT_EQ((*ed().inline_edit)
                ->status.message.find("Connect a model first: open the assistant with "
                                      "Ctrl+L"),
            0u);
  EXPECT_TRUE(service.requests().empty());
}

// Fixing a problem selects the top-level item around it and starts the edit with the
// problem as the instruction, replacing an edit that was open.
TEST_F(InlineEditTest, FixingAProblemEditsTheItemAroundItWithTheProblemAsInstruction) {
  // Holding first leaves the request recorded but unanswered, so the prompt can be read before the
  // text changes.
  service.stream("/v1/chat/completions",
                 {hold(), write(chunk("int f() {\n  return 2;\n}\n")), write(kDone)});
  open(kSource);
  place({3, 5}, BufferPos{3, 0});
  keys("secondary-k");  // an edit waiting for its instruction
  ASSERT_TRUE(in(Kind::Prompting));
  type("an earlier request");
  update([&](Editor& e, auto& cx) {
    fix_problem_with_ai(e, 1, 9, 1, 10, "Fix this error on line 2: bad", window->window(), cx);
  });
  ASSERT_TRUE(*ed().inline_edit);
  EXPECT_EQ((*ed().inline_edit)->prompt_input.read(t.app()).text().str(),
            "Fix this error on line 2: bad");
  // The request goes out without Enter being pressed.
  ASSERT_TRUE(wait([&] { return service.requests().size() == 1; }));
  const std::string prompt =
      Json::parse(service.last_request().body)["messages"][1]["content"].get<std::string>();
  EXPECT_NE(prompt.find("Instruction: Fix this error on line 2: bad"), std::string::npos) << prompt;
  // "int f() {" through its "}".
  EXPECT_NE(prompt.find("<selection>\nint f() {\n  return 1;\n}\n"), std::string::npos) << prompt;
  service.release();
  ASSERT_TRUE(wait([&] { return in(Kind::Review); })) << text();
  EXPECT_EQ(text(), "int f() {\n  return 2;\n}\nint g;\n");
}

// The lines a fix takes, by the rules for items, closers, one-line problems and size.
TEST_F(InlineEditTest, AProblemsFixTakesItsItemOrThreeLinesEitherSide) {
  std::string long_body = "void big() {\n";
  for (int i = 0; i < 130; ++i) long_body += "  step();\n";
  long_body += "}\n";
  struct Case {
    std::string text;
    std::size_t start, end, first, last;
  };
  const Case cases[] = {
      {kSource, 1, 1, 0, 2},                                  // inside a block: the whole function
      {kSource, 0, 0, 0, 2},                                  // its first line opens the block
      {kSource, 3, 3, 3, 3},                                  // a one-line item stays one line
      {"x = 1\ndef f():\n\n    y = 2\nz = 3\n", 1, 1, 1, 3},  // ":" opens, blank lines skipped
      {"  a\n  b\n  c\n  d\n  e\n", 2, 2, 0, 5},              // no item: three lines either side
      {long_body, 60, 60, 57, 63},                            // over 120 lines: the fallback
      {"int a;\n}\nint b;\n", 1, 1, 0, 1},                    // a closer is not an item start
  };
  for (const Case& c : cases) {
    open(c.text);
    EXPECT_EQ(problem_fix_lines(ed(), c.start, c.end), std::pair(c.first, c.last))
        << c.text.substr(0, 40) << " @" << c.start;
  }
}

TEST(InlineEditShaping, RepliesFitTheirTarget) {
  // `line` is the text of the line where the target starts and `column` the position in it. They
  // decide whether the reply begins after code, after indentation alone or at the line's start.
  struct Case {
    const char* name;
    std::string reply;
    bool had_selection;
    std::string old_text;
    std::string line;
    std::size_t column;
    std::string shaped;
  };
  // With a selection, the old text decides the final break and the indentation. Without one, the
  // reply loses the indentation already before the cursor: six spaces at column 2 leave four.
  const std::vector<Case> cases = {
      {"break added back", "x = 1;", true, "  y = 2;\n", "  y = 2;", 0, "  x = 1;\n"},
      {"break dropped", "x = 1;\n", true, "y = 2;", "a y = 2;", 2, "x = 1;"},
      {"indent kept when present", "  x;\n  y;", true, "  a;\n  b;", "  a;", 0, "  x;\n  y;"},
      {"lost indent restored, blanks stay empty", "x;\n\ny;", true, "\tq;\n", "\tq;", 0,
       "\tx;\n\n\ty;\n"},
      {"start after code: no reindent", "x;", true, "  q;", "a = q;", 4, "x;"},
      {"cursor indentation not repeated", "    foo();", false, "", "    ", 4, "foo();"},
      {"only as much as the column", "      foo();", false, "", "  ", 2, "    foo();"},
      {"cursor after code keeps the reply", "  foo();", false, "", "x ", 2, "  foo();"},
      {"cursor at column 0", "  foo();", false, "", "", 0, "  foo();"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        editor::inline_edit::shape_reply(c.reply, c.had_selection, c.old_text, c.line, c.column),
        c.shaped)
        << c.name;
  }
}

TEST(InlineEditShaping, LabelsHintsAndProjectNames) {
  EXPECT_EQ(editor::inline_edit::prompt_label(true, "a;", 4), "1 line selected");
  // The final break does not count as starting a third line.
  EXPECT_EQ(editor::inline_edit::prompt_label(true, "a;\nb;\n", 4), "2 lines selected");
  EXPECT_EQ(editor::inline_edit::prompt_label(false, "", 0), "Insert at line 1");
  // White space does not count: "a " has one real character and is refused, "ab" has two and
  // passes. The no-break space below takes two bytes but is still white space.
  EXPECT_FALSE(editor::inline_edit::worth_a_hint("a "));
  EXPECT_FALSE(editor::inline_edit::worth_a_hint(" \t\xC2\xA0 "));
  EXPECT_TRUE(editor::inline_edit::worth_a_hint("ab"));
  EXPECT_EQ(editor::inline_edit::project_name("/home/me/app/"), "app");
  // The root has no last path component to use, so a general word takes its place.
  EXPECT_EQ(editor::inline_edit::project_name("/"), "project");
}

TEST(InlineEditPrompt, TheCursorFormAsksForCodeAtTheMarker) {
  ai::prompts::EditorContext context;
  context.path = "src/main.cpp";
  context.language = "C++";
  context.text = "int a;\nint b;";
  context.cursor = {1, 0};
  // The problem's line counts from 1 already and is printed as it is, while the cursor above
  // counts from 0. The message has two lines and only the first is expected in the list.
  context.problems.push_back({"error", 2, "unknown type\nmore"});
  const auto messages = editor::inline_edit::build_prompt(context, "add c", "app", std::nullopt);
  ASSERT_EQ(messages.size(), 2u);
  const std::string user = std::get<ai::client::Message::User>(messages[1].kind).text;
  EXPECT_TRUE(
      user.starts_with("File: src/main.cpp (C++) in project \xE2\x80\x9C"
                       "app\xE2\x80\x9D.\n"))
      << user;
  EXPECT_NE(user.find("<file>\nint a;\n<cursor/>int b;\n</file>\n"), std::string::npos) << user;
  EXPECT_NE(user.find("\nProblems the language server reports in this file:\n- line 2: error: "
                      "unknown type\n"),
            std::string::npos)
      << user;
  EXPECT_TRUE(user.ends_with("start your reply with a newline.")) << user;
}

}  // namespace
