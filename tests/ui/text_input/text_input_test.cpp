/*
 * Exercises the text input as a bare model, with no window, layout or focus: each test builds an
 * input, calls its editing methods inside an entity update, then reads back text, selection,
 * marked range, notifications and events. Offsets in the model are UTF-8 bytes, while the ranges
 * exchanged with the platform are UTF-16 units, so many cases use multi-byte characters to tell
 * the two apart. The fixture's make comes first in a test, since the other helpers work on the
 * input it creates. The last test stands outside the fixture and checks the key binding table.
 */
#include "ui/text_input/text_input.h"

#include <gtest/gtest.h>

#include "actions/text_input_commands.h"
#include "settings/settings.h"
#include "support/recording_platform.h"

using namespace ui::text_input;
using O = TextInputOptions;

namespace {

// An input in an application with a manual clock and an in-memory clipboard, counting
// its notifications and events.
class TextInputTest : public ::testing::Test {
 protected:
  // The clock is made manual before any input exists, so timers come due only when a test advances
  // it.
  void SetUp() override {
    app.use_manual_clock();
    platform = &test_support::install_recording_platform(app);
  }

  // May be called several times in one test: it replaces the input and all four subscriptions and
  // zeroes the count, but leaves events and effects as they were, so tests clear those lists
  // themselves. Observing starts after creation, so the initial text is not counted.
  void make(TextInputOptions options = {}, std::string placeholder = "Search") {
    input = TextInput::create(app, placeholder, std::move(options));
    notified = 0;
    observation = app.observe(input, [this](auto, gui::App&) {
      ++notified;
      effects.push_back("notify");
    });
    submits = app.subscribe<SubmitEvent>(
        input, [this](auto, const SubmitEvent&, gui::App&) { events.push_back("submit"); });
    cancels = app.subscribe<CancelEvent>(
        input, [this](auto, const CancelEvent&, gui::App&) { events.push_back("cancel"); });
    images =
        app.subscribe<PasteImageEvent>(input, [this](auto, const PasteImageEvent& e, gui::App&) {
          events.push_back("image " + e.image.image_format);
          // The same event goes into both lists: events keeps its format, while effects keeps only
          // its place relative to the notifications.
          effects.push_back("image");
        });
  }

  // Runs f inside one update of the input. Several calls in one f share that update, so their
  // effects are checked only after the last of them.
  template <class F>
  void act(F f) {
    input.update(app, [&](TextInput& t, TextInput::Cx& cx) { f(t, cx); });
  }

  const TextInput& state() { return input.read(app); }
  std::string text() { return std::string(state().text().view()); }

  // Declared before the input handle and the subscriptions, and so destroyed after them, as
  // members go in reverse order.
  gui::App app;
  test_support::RecordingPlatform* platform = nullptr;
  gui::Entity<TextInput> input;
  int notified = 0;
  std::vector<std::string> events;
  std::vector<std::string> effects;  // notifications, with the events among them
  // The callbacks capture the fixture and write to the members above; being declared last, the
  // subscriptions are destroyed before the lists they fill.
  gui::Subscription observation, submits, cancels, images;
};

}  // namespace

TEST_F(TextInputTest, NewInputIgnoresMovesAndDeletesAtTheStart) {
  make();
  act([](TextInput& t, auto& cx) {
    t.backspace(cx);
    t.delete_forward(cx);
    t.left(cx);
    t.word_left(cx);
    t.right(cx);
    t.end(cx);
  });
  EXPECT_EQ(text(), "");
  EXPECT_EQ(state().selection(), (ByteRange{0, 0}));
  EXPECT_EQ(state().placeholder().view(), "Search");
}

TEST_F(TextInputTest, InitialTextAtTheEndOrWhollySelected) {
  make(O().with_text("abc"));
  // Without the second argument the caret stands after the text. With it the selection runs from 0
  // to 3 and is not reversed, so the caret is still at the end.
  EXPECT_EQ(state().selection(), (ByteRange{3, 3}));
  make(O().with_text("abc", true));
  EXPECT_EQ(state().selection(), (ByteRange{0, 3}));
  EXPECT_FALSE(state().reversed());
}

TEST_F(TextInputTest, LeftStepsOverGraphemes) {
  // é takes bytes 1 and 2, so the text is 6 bytes long and the fourth step goes from 3 to 1, never
  // to 2.
  make(O().with_text("héllo"));
  std::vector<std::size_t> carets;
  for (int i = 0; i < 5; ++i) {
    act([](TextInput& t, auto& cx) { t.left(cx); });
    carets.push_back(state().cursor());
  }
  EXPECT_EQ(carets, (std::vector<std::size_t>{5, 4, 3, 1, 0}));
}

TEST_F(TextInputTest, WordMovesAndDeletes) {
  make(O().with_text("foo bar"));
  act([](TextInput& t, auto& cx) { t.word_left(cx); });
  EXPECT_EQ(state().cursor(), 4u);
  act([](TextInput& t, auto& cx) { t.word_left(cx); });
  EXPECT_EQ(state().cursor(), 0u);
  // From 7 the word start is 4, so bytes 4 to 7 go and the space before the word stays.
  act([](TextInput& t, auto& cx) {
    t.doc_end(cx);
    t.delete_word_left(cx);
  });
  EXPECT_EQ(text(), "foo ");
  // set_text leaves the caret at the end, hence the doc_start. The first move stops at 3, after
  // "foo"; the second passes both spaces and the comma in one go and stops at 6.
  act([](TextInput& t, auto& cx) {
    t.set_text("foo  ,bar", cx);
    t.doc_start(cx);
    t.word_right(cx);
    t.word_right(cx);
  });
  EXPECT_EQ(state().cursor(), 6u);
}

TEST_F(TextInputTest, SelectionExtendsAndFlips) {
  make(O().with_text("abc"));
  act([](TextInput& t, auto& cx) { t.select_all(cx); });
  // One select_all reaches the observer twice although it ran in a single update, so the count
  // follows notifications, not updates.
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(state().selection(), (ByteRange{0, 3}));
  EXPECT_EQ(state().cursor(), 3u);
  // Only the caret end moves, from 3 to 2; the other end stays at 0.
  act([](TextInput& t, auto& cx) { t.select_left(cx); });
  EXPECT_EQ(state().selection(), (ByteRange{0, 2}));

  // From a caret at 1, selecting left then right past it flips the direction twice.
  act([](TextInput& t, auto& cx) {
    t.doc_start(cx);
    t.right(cx);
    t.select_left(cx);
  });
  EXPECT_EQ(state().selection(), (ByteRange{0, 1}));
  EXPECT_TRUE(state().reversed());
  EXPECT_EQ(state().cursor(), 0u);
  // The fixed end is still 1: the first step brings the caret from 0 back to 1 and empties the
  // selection, the second takes it on to 2.
  act([](TextInput& t, auto& cx) {
    t.select_right(cx);
    t.select_right(cx);
  });
  EXPECT_EQ(state().selection(), (ByteRange{1, 2}));
  EXPECT_FALSE(state().reversed());

  // Left and Right collapse a selection to its ends.
  act([](TextInput& t, auto& cx) {
    t.select_all(cx);
    // With a selection, left goes to its start at 0 instead of stepping one character from the
    // caret, which would give 2.
    t.left(cx);
  });
  EXPECT_EQ(state().selection(), (ByteRange{0, 0}));
  act([](TextInput& t, auto& cx) {
    t.select_all(cx);
    t.right(cx);
  });
  EXPECT_EQ(state().selection(), (ByteRange{3, 3}));
  // Word moves apply from the caret even with a selection.
  act([](TextInput& t, auto& cx) {
    t.select_all(cx);
    t.word_left(cx);
  });
  EXPECT_EQ(state().selection(), (ByteRange{0, 0}));
}

TEST_F(TextInputTest, BackspaceAndDeleteRemoveOneGraphemeOrTheSelection) {
  // The e and its combining accent are 3 bytes but one grapheme. Left steps over b from 5 to 4,
  // then backspace removes bytes 1 to 4 in one go.
  make(O().with_text("ae\u0301b"));
  act([](TextInput& t, auto& cx) {
    t.left(cx);
    t.backspace(cx);
  });
  EXPECT_EQ(text(), "ab");
  EXPECT_EQ(state().cursor(), 1u);
  act([](TextInput& t, auto& cx) { t.delete_forward(cx); });
  EXPECT_EQ(text(), "a");
  act([](TextInput& t, auto& cx) {
    t.set_text("hello", cx);
    t.select_left(cx);
    t.select_left(cx);
    // The selection is 3 to 5; backspace removes just that and no further character before it.
    t.backspace(cx);
  });
  EXPECT_EQ(text(), "hel");
}

TEST_F(TextInputTest, HomeAndEndFollowTextLines) {
  make(O().multi_line(4).with_text("one\ntwo\nthree"));
  // "three" starts at byte 8 and the text ends at 13: two steps left give 11, and home goes to 8,
  // not to the start of the text.
  act([](TextInput& t, auto& cx) {
    t.left(cx);
    t.left(cx);
    t.home(cx);
  });
  EXPECT_EQ(state().cursor(), 8u);
  act([](TextInput& t, auto& cx) {
    t.doc_start(cx);
    t.right(cx);
    // End stops at 3, in front of the line break, so the caret stays on its own line.
    t.end(cx);
  });
  EXPECT_EQ(state().cursor(), 3u);
  make(O().with_text("one two"));
  act([](TextInput& t, auto& cx) {
    t.left(cx);
    t.home(cx);
  });
  EXPECT_EQ(state().cursor(), 0u);
  act([](TextInput& t, auto& cx) { t.end(cx); });
  EXPECT_EQ(state().cursor(), 7u);
}

TEST_F(TextInputTest, NewLineOnlyInMultiLineInputs) {
  make();
  bool handled = true;
  // The result tells the caller whether the input took the command; a single-line input returns
  // false and neither changes nor notifies.
  act([&](TextInput& t, auto& cx) { handled = t.new_line(cx); });
  EXPECT_FALSE(handled);
  EXPECT_EQ(notified, 0);
  make(O().multi_line(3).with_text("ab"));
  act([&](TextInput& t, auto& cx) {
    t.left(cx);
    handled = t.new_line(cx);
  });
  EXPECT_TRUE(handled);
  EXPECT_EQ(text(), "a\nb");
  EXPECT_EQ(state().cursor(), 2u);
}

TEST_F(TextInputTest, SinglelineEditsFlattenLineBreaks) {
  make(O().with_text("ab"));
  act([](TextInput& t, auto& cx) {
    // Text made up of nothing but line breaks is dropped whole, without a notification. Once there
    // is other text, as in the last edit, each break becomes a space.
    t.replace_range(std::nullopt, "\n", cx);
    t.replace_range(std::nullopt, "\r\n", cx);
    t.replace_range(std::nullopt, "\r", cx);
  });
  EXPECT_EQ(text(), "ab");
  EXPECT_EQ(notified, 0);
  act([](TextInput& t, auto& cx) { t.replace_range(std::nullopt, "x\ny\rz", cx); });
  EXPECT_EQ(text(), "abx y z");
}

TEST_F(TextInputTest, PasteNormalisesLineBreaks) {
  struct Case {
    std::optional<std::size_t> max_lines;
    std::string clipboard;
    std::string inserted;
  };
  // Without a line limit, a pasted "\n" alone gives a space, unlike the direct edit above, while
  // "\r" alone gives nothing, and "\r\n" between letters gives two spaces. With a limit, "\r\n"
  // becomes "\n" and a lone "\r" is kept.
  const Case cases[] = {
      {std::nullopt, "a\r\nb", "a  b"}, {std::nullopt, "x\ny", "x y"}, {std::nullopt, "\r", ""},
      {std::nullopt, "\n", " "},        {3, "a\r\nb\rc", "a\nb\rc"},
  };
  for (const auto& c : cases) {
    make(c.max_lines ? O().multi_line(*c.max_lines) : O());
    platform->clipboard = gui::ClipboardItem::of_text(c.clipboard);
    act([](TextInput& t, auto& cx) { t.paste(cx); });
    EXPECT_EQ(text(), c.inserted) << c.clipboard;
  }
}

TEST_F(TextInputTest, PasteAnnouncesImagesBeforeInsertingText) {
  make(O().with_text("x"));
  gui::ClipboardEntry image;
  image.kind = gui::ClipboardEntry::Image;
  image.image_format = "png";
  image.image_bytes = "\x89PNG";
  image.image_id = 7;
  platform->clipboard = gui::ClipboardItem{{image, gui::ClipboardEntry::of_text("y")}};
  effects.clear();
  act([](TextInput& t, auto& cx) { t.paste(cx); });
  EXPECT_EQ(events, (std::vector<std::string>{"image png"}));
  // The order matters here: the image event arrives before the notification of the text change,
  // even though both come from one paste.
  EXPECT_EQ(effects, (std::vector<std::string>{"image", "notify"}));
  EXPECT_EQ(text(), "xy");

  events.clear();
  // Two images without text give one event each and leave the text alone.
  platform->clipboard = gui::ClipboardItem{{image, image}};
  act([](TextInput& t, auto& cx) { t.paste(cx); });
  EXPECT_EQ(events, (std::vector<std::string>{"image png", "image png"}));
  EXPECT_EQ(text(), "xy");

  // An empty clipboard does nothing.
  platform->clipboard.reset();
  notified = 0;
  act([](TextInput& t, auto& cx) { t.paste(cx); });
  EXPECT_EQ(notified, 0);
}

TEST_F(TextInputTest, CopyAndCutNeedASelectionAndAnUnmaskedInput) {
  make(O().with_text("secret"));
  // A bare caret must not touch the clipboard at all, so the number of writes is checked rather
  // than the content.
  act([](TextInput& t, auto& cx) { t.copy(cx); });
  EXPECT_EQ(platform->clipboard_writes, 0);
  act([](TextInput& t, auto& cx) {
    t.select_left(cx);
    t.select_left(cx);
    t.cut(cx);
  });
  ASSERT_TRUE(platform->clipboard);
  EXPECT_EQ(platform->clipboard->text(), "et");
  EXPECT_EQ(text(), "secr");

  // The whole text is selected, so a missing selection cannot be the reason that copy and cut do
  // nothing. The cut above already counted as a write, hence the comparison with a saved count.
  make(O().mask().with_text("hunter2", true));
  platform->clipboard = gui::ClipboardItem::of_text("kept");
  const int writes = platform->clipboard_writes;
  act([](TextInput& t, auto& cx) {
    t.copy(cx);
    t.cut(cx);
  });
  EXPECT_EQ(platform->clipboard_writes, writes);
  EXPECT_EQ(text(), "hunter2");
  // Paste and typing still work in a masked input.
  act([](TextInput& t, auto& cx) {
    // Collapses the selection first; otherwise the paste would replace the whole text instead of
    // adding to it.
    t.doc_end(cx);
    t.paste(cx);
    t.replace_range(std::nullopt, "!", cx);
  });
  EXPECT_EQ(text(), "hunter2kept!");
}

TEST_F(TextInputTest, SubmitNeedsTextUnlessEmptySubmitsAreAllowed) {
  make(O().with_text("   "));
  // Text of spaces only counts as empty for submit, while cancel does not depend on the text.
  act([](TextInput& t, auto& cx) {
    t.submit(cx);
    t.cancel(cx);
  });
  EXPECT_EQ(events, (std::vector<std::string>{"cancel"}));
  EXPECT_EQ(notified, 0);
  events.clear();
  make(O().allow_empty().with_text("   "));
  act([](TextInput& t, auto& cx) { t.submit(cx); });
  EXPECT_EQ(events, (std::vector<std::string>{"submit"}));
  events.clear();
  make(O().with_text(" x "));
  act([](TextInput& t, auto& cx) { t.submit(cx); });
  EXPECT_EQ(events, (std::vector<std::string>{"submit"}));
  // The surrounding spaces are still in the input after the submit.
  EXPECT_EQ(text(), " x ");
}

TEST_F(TextInputTest, OwnerChangesResetCaretAndComposition) {
  make(O().with_text("abc"));
  act([](TextInput& t, auto& cx) {
    // Leaves a composition open on purpose, so that set_text has a mark to end as well as a caret
    // to move to 5.
    t.replace_and_mark_range(std::nullopt, "ni", std::nullopt, cx);
    t.set_text("hello", cx);
  });
  EXPECT_EQ(state().selection(), (ByteRange{5, 5}));
  EXPECT_FALSE(state().marked_range());
  notified = 0;
  act([](TextInput& t, auto& cx) { t.set_text_if_changed("hello", cx); });
  EXPECT_EQ(notified, 0);
  act([](TextInput& t, auto& cx) { t.set_text_if_changed("hello!", cx); });
  EXPECT_EQ(notified, 1);
  act([](TextInput& t, auto& cx) { t.clear(cx); });
  EXPECT_EQ(text(), "");
  EXPECT_EQ(state().selection(), (ByteRange{0, 0}));
}

TEST_F(TextInputTest, CompositionMarksReplacesAndCommits) {
  make(O().with_text("ab"));
  act([](TextInput& t, auto& cx) {
    t.left(cx);
    // に is 3 bytes but one UTF-16 unit. Inserted at byte 1 it is marked as bytes 1 to 4, or units
    // 1 to 2. The selected range counts units within the new text, so {1, 1} means just after it,
    // at byte 4.
    t.replace_and_mark_range(std::nullopt, "に", gui::Utf16Range{1, 1}, cx);
  });
  EXPECT_EQ(text(), "aにb");
  EXPECT_EQ(state().marked_range(), (ByteRange{1, 4}));
  EXPECT_EQ(state().selection(), (ByteRange{4, 4}));
  EXPECT_EQ(state().marked_range_utf16(), (gui::Utf16Range{1, 2}));

  // The next composition step replaces the marked text; without a selected range the
  // caret goes after the new text.
  act([](TextInput& t, auto& cx) {
    t.replace_and_mark_range(std::nullopt, "にほ", std::nullopt, cx);
  });
  EXPECT_EQ(text(), "aにほb");
  EXPECT_EQ(state().selection(), (ByteRange{7, 7}));

  // Deleting during a composition removes the marked text, not the selection.
  act([](TextInput& t, auto& cx) { t.backspace(cx); });
  EXPECT_EQ(text(), "ab");
  EXPECT_FALSE(state().marked_range());

  // Committing replaces the marked text and ends the composition.
  act([](TextInput& t, auto& cx) {
    t.replace_and_mark_range(std::nullopt, "n", std::nullopt, cx);
    // With no range given, the edit goes to the marked "n" rather than to the caret; the 3-byte ん
    // then leaves the caret at 1 + 3 = 4.
    t.replace_range(std::nullopt, "ん", cx);
  });
  EXPECT_EQ(text(), "aんb");
  EXPECT_EQ(state().cursor(), 4u);
  EXPECT_FALSE(state().marked_range());

  // An empty composition clears the mark.
  act([](TextInput& t, auto& cx) {
    t.replace_and_mark_range(std::nullopt, "x", std::nullopt, cx);
    t.replace_and_mark_range(std::nullopt, "", std::nullopt, cx);
  });
  EXPECT_EQ(text(), "aんb");
  EXPECT_FALSE(state().marked_range());
}

TEST_F(TextInputTest, PlatformRangesAreUtf16) {
  make(O().with_text("a\U0001F600bc"));
  // The emoji is 2 units but 4 bytes, so units 1 to 3 are bytes 1 to 5. Taken as bytes, the range
  // would cut the character apart.
  act([](TextInput& t, auto& cx) { t.replace_range(gui::Utf16Range{1, 3}, "-", cx); });
  EXPECT_EQ(text(), "a-bc");
  const auto part = state().text_in_range({1, 3});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->text, "-b");
  EXPECT_EQ(part->range, (gui::Utf16Range{1, 3}));
  const auto past_end = state().text_in_range({2, 40});
  EXPECT_EQ(past_end->text, "bc");
  // The end is limited from 40 to the text's 4 units, and the range returned is the one really
  // covered, not the one asked for.
  EXPECT_EQ(past_end->range, (gui::Utf16Range{2, 4}));
  const auto selected = state().selected_range_utf16();
  EXPECT_EQ(selected.range, (gui::Utf16Range{2, 2}));
  EXPECT_FALSE(selected.reversed);
}

TEST_F(TextInputTest, MaskedInputHidesItsTextFromTheInputMethod) {
  make(O().mask().with_text("pässword"));
  // The range lies within the text, so the empty result comes from the mask alone.
  EXPECT_FALSE(state().text_in_range({0, 4}));
}

TEST_F(TextInputTest, AnInputNeverPaintedFocusedKeepsItsCaretPhaseAndNoTimer) {
  // The settings are shared beyond this test, so they are saved here and put back at the end. The
  // checks in between are EXPECTs, which do not leave the test early.
  const settings::Settings saved = settings::current();
  make();
  for (bool blink : {false, true}) {
    settings::Settings s = saved;
    s.cursor_blink = blink;
    settings::replace_current(s);
    for (int i = 0; i < 6; ++i) {
      app.advance_clock(gui::milliseconds(530));
      EXPECT_TRUE(state().caret_visible());
    }
  }
  EXPECT_TRUE(app.foreground().pending_timers().empty());
  // Nothing was shown or told.
  EXPECT_EQ(notified, 0);
  settings::replace_current(saved);
}

// (That edits show the caret again is seen on a focused input, in the window's tests.)
TEST_F(TextInputTest, DroppingTheInputEndsTheLoop) {
  const settings::Settings saved = settings::current();
  settings::Settings s = saved;
  s.cursor_blink = true;
  settings::replace_current(s);
  make(O().with_text("a"));
  app.advance_clock(TextInput::kBlinkInterval);
  // The subscriptions go before the entities are counted, so that the drop by one afterwards can
  // only be the input itself.
  observation.reset();
  submits.reset();
  cancels.reset();
  images.reset();
  const std::size_t before = app.entity_count();
  input = {};
  app.run_until_parked();
  EXPECT_EQ(app.entity_count(), before - 1);
  // Moves time well past the drop, so that a timer still due in that span would run without its
  // input.
  app.advance_clock(gui::milliseconds(5000));
  settings::replace_current(saved);
}

TEST(TextInputKeyBindingsTest, ThirtyTwoBindingsInTheTextInputContext) {
  gui::App app;
  ui::text_input::key_bindings(app);
  const auto& bindings = app.keymap().bindings();
  // An ASSERT, because the checks below index up to 31. They also fix the order: a binding
  // inserted in the middle shifts the later ones. Entries 18 and 19 are two bindings for the same
  // action.
  ASSERT_EQ(bindings.size(), 32u);
  for (const auto& b : bindings) EXPECT_EQ(b.context, "TextInput");
  EXPECT_EQ(bindings[0].action->name(), "text_input::Backspace");
  EXPECT_EQ(bindings[0].keystrokes[0].to_string(), "backspace");
  EXPECT_EQ(bindings[18].action->name(), "text_input::NewLine");
  EXPECT_EQ(bindings[19].action->name(), "text_input::NewLine");
  EXPECT_EQ(bindings[24].action->name(), "text_input::DeleteWordLeft");
  EXPECT_EQ(bindings[31].action->name(), "text_input::DocEnd");
  EXPECT_EQ(bindings[31].keystrokes[0].to_string(), "ctrl-end");
}
