// The text input in a window, used as a user would: keystrokes, typed text, the mouse,
// and what the frame shows.
#include <gtest/gtest.h>

#include "actions/palette_commands.h"
#include "actions/register.h"
#include "gui/element.h"
#include "gui/qt/platform.h"
#include "gui/test.h"
#include "settings/settings.h"
#include "ui/text_input/text_input.h"

using namespace ui::text_input;
using gui::Point;
using O = TextInputOptions;

namespace {

// A view holding one input in a box of a fixed width, inside a context that binds
// "up" itself, so that declined keys can be seen going on.
struct Host {
  gui::Entity<TextInput> input;
  float width = 300;
  std::vector<std::string> log;
  gui::AnyElement render(gui::Window&, gui::Context<Host>& cx) {
    return gui::div()
        .size_full()
        .bg(gui::rgb(0x000000))
        .text_color(gui::rgb(0xffffff))
        .text_size(gui::px(16))
        .line_height(gui::px(20))
        .key_context("Palette")
        .on_action<palette::PaletteUp>(
            cx.listener([](Host& h, const palette::PaletteUp&, gui::Window&, gui::Context<Host>&) {
              h.log.push_back("palette up");
            }))
        .child(
            gui::div().id("field").mt(gui::px(10)).ml(gui::px(10)).w(gui::px(width)).child(input));
  }
};

class TextInputWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    actions::register_all();
    ui::text_input::key_bindings(t.app());
    t.app().bind_keys({gui::KeyBinding::make<palette::PaletteUp>("up", "Palette")});
    saved = settings::current();
  }
  void TearDown() override { settings::replace_current(saved); }

  gui::test::TestWindow open(O options = {}, std::string placeholder = "Search") {
    input = TextInput::create(t.app(), placeholder, std::move(options));
    host = t.app().create<Host>([&](gui::Context<Host>&) { return Host{input, 300, {}}; });
    auto w = t.open_window([this](gui::Window&, gui::App&) { return gui::AnyView(host); });
    return w;
  }
  void focus(gui::test::TestWindow& w) {
    input.read(t.app()).focus_handle().focus(w.window());
    t.run_until_parked();
  }
  const TextInput& state() { return input.read(t.app()); }
  std::string text() { return state().text().str(); }
  const std::vector<std::string>& log() { return host.read(t.app()).log; }
  // The window x of a byte offset of the shown line.
  float x_of(std::size_t offset) {
    return state().last_bounds()->left() + state().last_layout()->x_for_index(offset);
  }
  float middle_y() { return state().last_bounds()->center().y; }

  gui::test::TestApp t;
  gui::Entity<TextInput> input;
  gui::Entity<Host> host;
  settings::Settings saved;
};

}  // namespace

TEST_F(TextInputWindowTest, TypingAndEditingKeysReachTheFocusedInput) {
  auto w = open();
  w.simulate_input("ignored");  // not focused: no handler
  EXPECT_EQ(text(), "");
  w.simulate_click(w.center_of("field"));
  EXPECT_TRUE(state().focus_handle().is_focused(w.window()));
  w.simulate_input("héllo");
  w.simulate_keystrokes("left left backspace");
  EXPECT_EQ(text(), "hélo");
  w.simulate_keystrokes("ctrl-home delete end shift-left shift-left");
  EXPECT_EQ(text(), "élo");
  EXPECT_EQ(state().selection(), (ByteRange{2, 4}));
  w.simulate_keystrokes("secondary-x");
  EXPECT_EQ(text(), "é");
  EXPECT_EQ(t.platform().clipboard->text(), "lo");
  w.simulate_keystrokes("secondary-a secondary-v");
  EXPECT_EQ(text(), "lo");
  w.simulate_keystrokes("alt-backspace");
  EXPECT_EQ(text(), "");
}

TEST_F(TextInputWindowTest, EnterSubmitsAndEscapeCancels) {
  auto w = open(O().multi_line(4));
  std::vector<std::string> events;
  auto s1 = t.app().subscribe<SubmitEvent>(
      input, [&](auto, const SubmitEvent&, gui::App&) { events.push_back("submit"); });
  auto s2 = t.app().subscribe<CancelEvent>(
      input, [&](auto, const CancelEvent&, gui::App&) { events.push_back("cancel"); });
  focus(w);
  w.simulate_input("a");
  w.simulate_keystrokes("shift-enter alt-enter enter escape");
  EXPECT_EQ(text(), "a\n\n");
  EXPECT_EQ(events, (std::vector<std::string>{"submit", "cancel"}));
}

TEST_F(TextInputWindowTest, DeclinedKeysGoOnToTheEnclosingContext) {
  auto w = open();
  focus(w);
  w.simulate_input("abc");
  w.simulate_keystrokes("up");
  EXPECT_EQ(log(), (std::vector<std::string>{"palette up"}));
  // A single-line input declines a new line too, and inserts nothing.
  w.simulate_keystrokes("shift-enter");
  EXPECT_EQ(text(), "abc");
}

TEST_F(TextInputWindowTest, UpOnTheFirstRowGoesToTheStartThenPassesOn) {
  auto w = open(O().multi_line(4).with_text("abcdef\nxy"));
  focus(w);
  w.simulate_keystrokes("ctrl-home right right right");
  EXPECT_EQ(state().cursor(), 3u);
  w.simulate_keystrokes("up");
  EXPECT_EQ(state().cursor(), 0u);
  EXPECT_TRUE(log().empty());
  w.simulate_keystrokes("up");
  EXPECT_EQ(log(), (std::vector<std::string>{"palette up"}));
  // Down keeps its column over a shorter row and comes back to it; at the end it passes on.
  w.simulate_keystrokes("end down");
  EXPECT_EQ(state().cursor(), text().size());
  w.simulate_keystrokes("down");
  EXPECT_EQ(log().size(), 1u);  // "down" has no enclosing binding; nothing else happens
  w.simulate_keystrokes("up");
  EXPECT_EQ(state().cursor(), 6u);
  // Selecting downwards from the top row.
  w.simulate_keystrokes("ctrl-home shift-down");
  EXPECT_EQ(state().selection().start, 0u);
  EXPECT_GT(state().selection().end, 6u);
}

TEST_F(TextInputWindowTest, VerticalMovesKeepTheColumnOfTheFirstPress) {
  auto w = open(O().multi_line(6).with_text("long line here\nab\nanother long line"));
  focus(w);
  w.simulate_keystrokes("ctrl-home end");
  const float column = state().caret_position(state().cursor())->x;
  w.simulate_keystrokes("down");
  EXPECT_EQ(state().cursor(), 17u);  // the end of the short row
  w.simulate_keystrokes("down");
  const std::size_t landed = state().cursor();
  EXPECT_GT(landed, 18u);
  EXPECT_NEAR(state().caret_position(landed)->x, column, 8.0f);
  EXPECT_EQ(state().goal_x(), column);
  // A horizontal move forgets the column.
  w.simulate_keystrokes("left");
  EXPECT_FALSE(state().goal_x());
}

namespace {

const gui::Hsla kCaret = gui::rgb(0xEBEBEB);
const gui::Hsla kSelection = gui::hsla(0.72f, 0.35f, 0.62f, 0.28f);

std::vector<gui::Bounds> quads_of(gui::Window& w, gui::Hsla color) {
  std::vector<gui::Bounds> found;
  for (const auto& p : w.scene().primitives) {
    const auto* q = std::get_if<gui::Quad>(&p.kind);
    if (q && q->background == color) found.push_back(q->bounds);
  }
  return found;
}

std::vector<std::string> painted_texts(gui::Window& w) {
  std::vector<std::string> texts;
  for (const auto& p : w.scene().primitives) {
    if (const auto* text = std::get_if<gui::TextPrim>(&p.kind)) {
      texts.push_back(text->line ? text->line->text : text->wrapped->text);
    }
  }
  return texts;
}

}  // namespace

TEST_F(TextInputWindowTest, EmptyFocusedInputShowsThePlaceholderWithTheCaretAtItsLeft) {
  auto w = open();
  focus(w);
  EXPECT_EQ(painted_texts(w.window()), (std::vector<std::string>{"Search"}));
  const gui::Bounds field = *w.bounds_of("field");
  const auto carets = quads_of(w.window(), kCaret);
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_FLOAT_EQ(carets[0].left(), field.left() - 1);
  EXPECT_FLOAT_EQ(carets[0].size.width, 1.5f);
  EXPECT_FLOAT_EQ(carets[0].size.height, 1.3f * 16);
  EXPECT_FLOAT_EQ(carets[0].center().y, field.center().y);
  // The placeholder's colour: the brightest pixel of its first letters (the caret, to
  // their left, is excluded) on the black background.
  std::uint32_t brightest = 0;
  for (float x = field.left() + 2; x < field.left() + 10; x += 1) {
    for (float y = field.top(); y < field.bottom(); y += 1) {
      brightest = std::max(brightest, w.pixel({x, y}) & 0xFFFFFF);
    }
  }
  EXPECT_LE(brightest, 0x636362u);
  EXPECT_GE(brightest & 0xFF, 0x40u);
}

TEST_F(TextInputWindowTest, MaskedInputShowsOneAsteriskPerByteAndHidesItsText) {
  auto w = open(O().mask().with_text("pässword"));
  focus(w);
  EXPECT_EQ(painted_texts(w.window()), (std::vector<std::string>{"*********"}));
  const auto carets = quads_of(w.window(), kCaret);
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_FLOAT_EQ(carets[0].left(), x_of(9) - 1);
  // A click between the first two asterisks lands on a character boundary of the text.
  w.simulate_click({x_of(2), middle_y()});
  EXPECT_EQ(state().cursor(), 1u);
  gui::InputHandler* handler = w.window().input_handler();
  ASSERT_NE(handler, nullptr);
  EXPECT_TRUE(handler->masked());
  EXPECT_FALSE(handler->text_for_range({0, 8}, nullptr));
}

// The timers of the inputs' blink loops that are armed.
size_t blink_timers(gui::test::TestApp& t) {
  size_t n = 0;
  for (const auto& [due, site] : t.app().foreground().pending_timers())
    if (site.file && std::string_view(site.file).ends_with("text_input/text_input.cpp")) ++n;
  return n;
}

// A focused input's caret blinks every 530 ms (when the setting asks for it); an input
// painted unfocused keeps no timer and its phase holds, until it is painted focused again.
TEST_F(TextInputWindowTest, OnlyAFocusedInputBlinksAndKeepsATimer) {
  auto w = open();
  w.draw();
  t.run_until_parked();
  EXPECT_EQ(blink_timers(t), 0u);
  for (bool blink : {false, true}) {
    SCOPED_TRACE(blink);
    settings::Settings s = saved;
    s.cursor_blink = blink;
    settings::replace_current(s);
    focus(w);
    w.draw();
    t.run_until_parked();
    EXPECT_EQ(blink_timers(t), 1u);
    std::vector<bool> phases;
    for (int i = 0; i < 3; ++i) {
      t.advance_clock(gui::milliseconds(529));
      phases.push_back(state().caret_visible());
      t.advance_clock(gui::milliseconds(1));
      phases.push_back(state().caret_visible());
    }
    if (blink) {
      EXPECT_EQ(phases, (std::vector<bool>{true, false, false, true, true, false}));
    } else {
      EXPECT_EQ(phases, std::vector<bool>(6, true));
    }
    // An edit shows the caret.
    w.simulate_keystrokes("left");
    EXPECT_TRUE(state().caret_visible());
    // Painted unfocused: the loop ends at its next step, and nothing blinks after it.
    w.window().blur();
    t.run_until_parked();
    w.draw();
    t.advance_clock(gui::milliseconds(530));
    const bool shown = state().caret_visible();
    EXPECT_EQ(blink_timers(t), 0u);
    t.advance_clock(gui::milliseconds(5000));
    EXPECT_EQ(state().caret_visible(), shown);
    EXPECT_EQ(blink_timers(t), 0u);
  }
}

TEST_F(TextInputWindowTest, SelectionCoversTheInputHeightAndHidesTheCaret) {
  auto w = open(O().with_text("abcdefgh"));
  focus(w);
  w.simulate_keystrokes("ctrl-home right right shift-right shift-right shift-right");
  ASSERT_EQ(state().selection(), (ByteRange{2, 5}));
  const gui::Bounds field = *w.bounds_of("field");
  auto check_selection = [&] {
    const auto rects = quads_of(w.window(), kSelection);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_FLOAT_EQ(rects[0].left(), x_of(2));
    EXPECT_FLOAT_EQ(rects[0].right(), x_of(5));
    EXPECT_FLOAT_EQ(rects[0].top(), field.top());
    EXPECT_FLOAT_EQ(rects[0].size.height, field.size.height);
  };
  check_selection();
  EXPECT_TRUE(quads_of(w.window(), kCaret).empty());
  // Unfocused: still the selection, and no caret once it collapses.
  w.window().blur();
  t.run_until_parked();
  w.draw();
  check_selection();
  input.update(t.app(), [](TextInput& i, TextInput::Cx& cx) { i.set_text("x", cx); });
  t.run_until_parked();
  EXPECT_TRUE(quads_of(w.window(), kCaret).empty());
  EXPECT_TRUE(w.window().input_handler() == nullptr);
}

TEST_F(TextInputWindowTest, MouseClicksDragsAndShiftClicksPlaceTheCaret) {
  auto w = open(O().with_text("hello world"));
  w.draw();
  w.simulate_mouse_down({x_of(2) + 1, middle_y()});
  EXPECT_EQ(state().selection(), (ByteRange{2, 2}));
  w.simulate_mouse_move({x_of(7) + 1, middle_y()}, gui::MouseButton::Left);
  EXPECT_EQ(state().selection(), (ByteRange{2, 7}));
  // Outside the input the drag does not follow; a release anywhere ends it.
  w.simulate_mouse_move({x_of(9), middle_y() + 200}, gui::MouseButton::Left);
  EXPECT_EQ(state().selection(), (ByteRange{2, 7}));
  w.simulate_mouse_up({x_of(9), middle_y() + 200});
  EXPECT_FALSE(state().selecting());
  w.simulate_mouse_move({x_of(9) + 1, middle_y()});
  EXPECT_EQ(state().selection(), (ByteRange{2, 7}));
  w.simulate_mouse_down({x_of(4) + 1, middle_y()});
  w.simulate_mouse_up({x_of(4) + 1, middle_y()});
  gui::Modifiers shift;
  shift.shift = true;
  w.simulate_click({x_of(9) + 1, middle_y()}, 1, shift);
  EXPECT_EQ(state().selection(), (ByteRange{4, 9}));
  // Left of the text: the start.
  w.simulate_click({x_of(0), middle_y() - 9});
  EXPECT_EQ(state().cursor(), 0u);
}

TEST_F(TextInputWindowTest, CompositionThroughTheWindowHandler) {
  auto w = open(O().with_text("ab"));
  focus(w);
  gui::InputHandler* handler = w.window().input_handler();
  ASSERT_NE(handler, nullptr);
  handler->replace_and_mark_text_in_range(std::nullopt, "にほ", std::nullopt);
  t.run_until_parked();
  // Every frame registers a new handler; the one before is gone.
  handler = w.window().input_handler();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(text(), "abにほ");
  EXPECT_EQ(state().marked_range(), (ByteRange{2, 8}));
  EXPECT_EQ(state().cursor(), 8u);
  EXPECT_EQ(handler->marked_text_range(), (gui::Utf16Range{2, 4}));
  // The input method asks where the composition is drawn, and what lies under a point.
  const auto box = handler->bounds_for_range({2, 4});
  ASSERT_TRUE(box);
  EXPECT_FLOAT_EQ(box->left(), x_of(2));
  EXPECT_FLOAT_EQ(box->right(), x_of(8));
  EXPECT_EQ(handler->character_index_for_point({x_of(1) + 1, middle_y()}), 1u);
  EXPECT_EQ(handler->character_index_for_point({x_of(0), middle_y() + 100}), std::nullopt);
  handler->replace_text_in_range(std::nullopt, "日本");
  t.run_until_parked();
  EXPECT_EQ(text(), "ab日本");
  EXPECT_FALSE(state().marked_range());
}

TEST_F(TextInputWindowTest, MarkedTextIsUnderlined) {
  auto w = open(O().with_text("ab"));
  focus(w);
  auto lit_pixels = [&] {
    int lit = 0;
    // Every other column of the lower half, where the line runs (each sample renders).
    for (float x = x_of(2) + 1; x < x_of(5) - 2; x += 2) {
      for (float y = middle_y(); y < state().last_bounds()->bottom(); y += 1) {
        lit += (w.pixel({x, y}) & 0xFF) > 0x80;
      }
    }
    return lit;
  };
  w.window().input_handler()->replace_and_mark_text_in_range(std::nullopt, "xyz", std::nullopt);
  t.run_until_parked();
  const int marked = lit_pixels();
  w.window().input_handler()->replace_text_in_range(std::nullopt, "xyz");
  t.run_until_parked();
  ASSERT_EQ(text(), "abxyz");
  // The same glyphs, less the line under them.
  EXPECT_GT(marked - lit_pixels(), static_cast<int>((x_of(5) - x_of(2)) / 4));
}

TEST_F(TextInputWindowTest, TextAreaGrowsToItsRowLimitThenScrollsToTheCaret) {
  auto w = open(O().multi_line(6));
  focus(w);
  auto height = [&] { return w.bounds_of("field")->size.height; };
  EXPECT_FLOAT_EQ(height(), 20);
  for (int rows = 2; rows <= 8; ++rows) {
    w.simulate_keystrokes("shift-enter");
    w.simulate_input("row");
    EXPECT_FLOAT_EQ(height(), 20.0f * static_cast<float>(std::min(rows, 6))) << rows;
  }
  // Eight rows in six: the caret row sits at the bottom edge.
  EXPECT_FLOAT_EQ(state().scroll_y(), 40);
  const auto carets = quads_of(w.window(), kCaret);
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_FLOAT_EQ(carets[0].center().y, w.bounds_of("field")->bottom() - 10);
  w.simulate_keystrokes("ctrl-home");
  EXPECT_FLOAT_EQ(state().scroll_y(), 0);
}

TEST_F(TextInputWindowTest, TextAreaSelectionRows) {
  auto w = open(O().multi_line(6).with_text("abc\n\ndef"));
  focus(w);
  const gui::Bounds field = *w.bounds_of("field");
  // From inside the first row to the start of the third: the empty row is filled to the
  // right edge, the third row not at all.
  w.simulate_keystrokes("ctrl-home right shift-down shift-down shift-left");
  ASSERT_EQ(state().selection(), (ByteRange{1, 5}));
  auto rects = quads_of(w.window(), kSelection);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_FLOAT_EQ(rects[0].right(), field.right());
  EXPECT_FLOAT_EQ(rects[1].left(), field.left());
  EXPECT_FLOAT_EQ(rects[1].size.width, field.size.width);
  EXPECT_FLOAT_EQ(rects[1].top(), field.top() + 20);
  w.simulate_keystrokes("ctrl-home down shift-down");
  ASSERT_EQ(state().selection(), (ByteRange{4, 5}));
  rects = quads_of(w.window(), kSelection);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_FLOAT_EQ(rects[0].size.width, field.size.width);
  // A hair space is narrower than the minimum block.
  input.update(t.app(), [](TextInput& i, TextInput::Cx& cx) { i.set_text("\xE2\x80\x8A", cx); });
  t.run_until_parked();
  w.simulate_keystrokes("ctrl-home shift-right");
  rects = quads_of(w.window(), kSelection);
  ASSERT_EQ(rects.size(), 1u);
  const float advance = state().caret_position(3)->x - state().caret_position(0)->x;
  EXPECT_FLOAT_EQ(rects[0].size.width, std::max(advance, 4.0f));
}

namespace {

// A view holding one input, in a window of the real (offscreen) platform.
struct Field {
  gui::Entity<TextInput> input;
  gui::AnyElement render(gui::Window&, gui::Context<Field>&) {
    return gui::div().size_full().p(gui::px(20)).child(input);
  }
};

gui::Window* open_qt_window(gui::App& app, gui::Entity<TextInput> input) {
  static int argc = 1;
  static char name[] = "t";
  static char* argv[] = {name, nullptr};
  app.set_platform(gui::qt::create_platform(app, argc, argv));
  auto field = app.create<Field>([&](gui::Context<Field>&) { return Field{input}; });
  gui::WindowOptions o;
  o.bounds = gui::Bounds{{0, 0}, {300, 100}};
  o.title = "input";
  auto w = app.open_window(o, [field](gui::Window&, gui::App&) { return gui::AnyView(field); });
  return w.ok() ? *w : nullptr;
}

}  // namespace

TEST(TextInputInputMethodTest, CompositionsReachTheInputAndAMaskedInputShowsNothing) {
  gui::test::ensure_qt();
  for (const bool masked : {false, true}) {
    gui::App app;
    auto input =
        TextInput::create(app, "", masked ? O().mask().with_text("a") : O().with_text("a"));
    gui::Window* w = open_qt_window(app, input);
    ASSERT_NE(w, nullptr);
    input.read(app).focus_handle().focus(*w);
    w->draw();
    gui::test::send_input_method(*w, "", "にほ", 2);
    EXPECT_EQ(input.read(app).text().str(), "aにほ");
    EXPECT_EQ(input.read(app).marked_range(), (ByteRange{1, 7}));
    w->draw();
    gui::test::send_input_method(*w, "日本", "", 0);
    EXPECT_EQ(input.read(app).text().str(), "a日本");
    EXPECT_FALSE(input.read(app).marked_range());
    w->draw();
    const auto [surrounding, enabled] = gui::test::query_input_method(*w);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(surrounding, masked ? "" : "a日本") << masked;
  }
}
