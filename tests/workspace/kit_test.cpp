// The element kit as drawn: sizes that follow the zoom, colours, hover backgrounds, cut
// labels, empty states with their picture, shortcut hints and thousands separators.
#include <gtest/gtest.h>

#include "support/element_host.h"
#include "ui/shortcut_label.h"
#include "workspace/kit.h"

using test_support::open_built;
using test_support::painted;

namespace {

using gui::rgb;

// The background of the topmost quad drawn exactly over the element with this id.
std::optional<gui::Hsla> background_of(gui::test::TestWindow& w, const std::string& id) {
  const auto bounds = w.bounds_of(id);
  if (!bounds) return std::nullopt;
  // An unknown id and an element without a background both give nullopt, so a mistyped id would
  // pass a check that expects no background.
  std::optional<gui::Hsla> found;
  // Quads are walked in the order they were painted, so the last match is the one on top. Two
  // elements with the same bounds cannot be told apart here.
  for (const auto& q : painted<gui::Quad>(w.window()))
    if (q.bounds == *bounds && q.background) found = q.background;
  return found;
}

// A text primitive holds either a single line or wrapped text, so the wrapped one is read only
// when there is no line.
std::vector<std::string> painted_texts(const gui::Window& window) {
  std::vector<std::string> texts;
  for (const auto& t : painted<gui::TextPrim>(window))
    texts.push_back(t.line ? t.line->text : t.wrapped->text);
  return texts;
}

// The row shared by the zoom and hover tests. The zoom test reads the icons by position, so adding
// or moving a button with an icon shifts its indices.
gui::AnyElement buttons() {
  return gui::div()
      .flex()
      .flex_row()
      .gap(gui::px(4))
      .child(workspace::icon_button("icon", ui::icon::IconName::sidebar, 0.9375f, 0x8C8C8B))
      .child(workspace::toggle_icon_button("on", ui::icon::IconName::search, true))
      .child(workspace::toggle_icon_button("off", ui::icon::IconName::search, false))
      .child(workspace::text_button("text").w(gui::px(60)))
      .child(workspace::tab_base(true).id("active-tab"))
      .child(workspace::tab_base(false).id("tab"));
}

TEST(KitTest, FormatThousandsGroupsDigitsInThrees) {
  // The cases sit on both sides of the first separator and end with the largest 32-bit value,
  // whose leading group has a single digit.
  const std::vector<std::pair<uint32_t, std::string>> cases = {
      {0, "0"},          {999, "999"},           {1000, "1,000"},
      {12345, "12,345"}, {1234567, "1,234,567"}, {4294967295u, "4,294,967,295"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(workspace::format_thousands(n), want) << n;
}

TEST(KitTest, ShortcutsReadInLinuxWords) {
  struct Case {
    std::string in, want;
    bool whole_text;
  };
  // Modifiers come out as Ctrl, Shift, Alt whatever their order in the input, and the Control and
  // Command signs merge into one Ctrl, so the two followed by K read "Ctrl+K". Inside running text
  // a key sign is replaced only after a modifier: the lone return sign before "generate" stays,
  // while the one after the Shift sign becomes Enter.
  const std::vector<Case> cases = {
      {"\u21E7\u2318P", "Ctrl+Shift+P", false},
      {"\u2318\u21B5", "Ctrl+Enter", false},
      {"\u2325\u232B", "Alt+Backspace", false},
      {"\u2318", "Ctrl+", false},
      {"\u21B5", "Enter", false},
      {"\u2318K", "Ctrl+K", false},
      {"\u2303\u2318K", "Ctrl+K", false},
      {"\u2325\u21E7\u2318X", "Ctrl+Shift+Alt+X", false},
      {"K\u2318", "Ctrl+K", false},
      {"\u2318\u2212", "Ctrl+-", false},
      {"\u2318\u238B", "Ctrl+Esc", false},
      {"open the assistant with \u2318L and", "open the assistant with Ctrl+L and", true},
      {"\u21B5 generate, then \u21E7\u21B5 new line", "\u21B5 generate, then Shift+Enter new line",
       true},
      {"press \u2318F12 now", "press Ctrl+F12 now", true},
      {"ends in \u2318", "ends in Ctrl+", true},
      {"\u2318 alone", "Ctrl+ alone", true},
      {"no glyphs \u2190 here", "no glyphs \u2190 here", true},
      {"\u2318,", "Ctrl+,", true},
  };
  for (const Case& c : cases) {
    // The flag picks the function: one rewrites the shortcuts found inside a sentence, the other
    // takes a string that is a shortcut as a whole.
    const std::string got = c.whole_text ? ui::shortcut_label(c.in) : ui::modifier_label(c.in);
    EXPECT_EQ(got, c.want) << c.in;
  }
  EXPECT_EQ(ui::key_glyph_name("\u2193"), "Down");
  // A key name that is not a glyph comes back unchanged.
  EXPECT_EQ(ui::key_glyph_name("F12"), "F12");
  EXPECT_EQ(ui::key_glyph_name(""), "");
}

TEST(KitTest, ButtonsAndTabsScaleWithTheZoom) {
  // 16 is the default size and 24 is a zoom of 150%. The factors used below give exact floats at
  // both sizes, for example 0.9375 × 24 = 22.5, which is why plain equality works.
  for (float rem : {16.f, 24.f}) {
    SCOPED_TRACE(rem);
    gui::test::TestApp t;
    auto w = open_built(t, [](gui::Window&) { return buttons(); }, {1000, 200});
    // The size must be set before the draw, since the bounds and primitives read below come from
    // the last frame.
    w.window().set_rem_size(rem);
    w.draw();
    EXPECT_EQ(w.bounds_of("icon")->size, (gui::Size{1.5f * rem, 1.5f * rem}));
    EXPECT_EQ(w.bounds_of("on")->size, (gui::Size{1.875f * rem, 1.875f * rem}));
    EXPECT_EQ(w.bounds_of("text")->size.height, 1.625f * rem);
    EXPECT_EQ(w.bounds_of("tab")->size, (gui::Size{12.5f * rem, 1.875f * rem}));
    const auto svgs = painted<gui::SvgPrim>(w.window());
    // One picture per icon button, in the order buttons() adds them: "icon", "on", "off".
    ASSERT_EQ(svgs.size(), 3u);
    EXPECT_EQ(svgs[0].bounds.size.width, 0.9375f * rem);
    EXPECT_EQ(svgs[0].color, rgb(0x8C8C8B));
    EXPECT_EQ(svgs[1].color, rgb(0xEBEBEB));
    EXPECT_EQ(svgs[2].color, rgb(0x8C8C8B));
    EXPECT_EQ(svgs[1].bounds.size.width, 0.9375f * rem);
    // Centred in their buttons.
    EXPECT_EQ(svgs[1].bounds.center(), w.bounds_of("on")->center());
    EXPECT_EQ(background_of(w, "on"), rgb(0x313131));
    EXPECT_EQ(background_of(w, "off"), std::nullopt);
    EXPECT_EQ(background_of(w, "text"), rgb(0x333433));
    EXPECT_EQ(background_of(w, "active-tab"), rgb(0x2E2E2E));
    EXPECT_EQ(background_of(w, "tab"), std::nullopt);
    // This loop checks nothing when no quad matches. The background checks above cover that, as
    // they already require a quad with exactly the bounds of "text" and "on".
    for (const auto& q : painted<gui::Quad>(w.window())) {
      if (q.bounds == *w.bounds_of("text")) EXPECT_EQ(q.radii.top_left, 0.375f * rem);
      if (q.bounds == *w.bounds_of("on")) EXPECT_EQ(q.radii.bottom_right, 0.5f * rem);
    }
  }
}

TEST(KitTest, HoverSetsTheSharedBackgroundsAndLeavesASelectedToggleAlone) {
  gui::test::TestApp t;
  auto w = open_built(t, [](gui::Window&) { return buttons(); }, {1000, 200});
  w.draw();
  // The selected toggle and the active tab are expected to keep the colour they have without the
  // mouse; the others change.
  const std::vector<std::pair<std::string, std::optional<gui::Hsla>>> cases = {
      {"icon", rgb(0x232323)}, {"on", rgb(0x313131)},         {"off", rgb(0x232323)},
      {"text", rgb(0x3B3C3B)}, {"active-tab", rgb(0x2E2E2E)}, {"tab", rgb(0x232323)},
  };
  for (const auto& [id, want] : cases) {
    // The hover shows in the frame drawn after the move, so each step needs its own draw before
    // the colour is read.
    w.simulate_mouse_move(w.center_of(id));
    w.draw();
    EXPECT_EQ(background_of(w, id), want) << id;
  }
  // Each style replaces the hover an element had before.
  auto v = open_built(t, [](gui::Window&) {
    return workspace::style::hover_raised(
        workspace::icon_button("close", ui::icon::IconName::close, 0.75f, 0x8C8C8B));
  });
  v.draw();
  v.simulate_mouse_move(v.center_of("close"));
  v.draw();
  EXPECT_EQ(background_of(v, "close"), rgb(0x3C3C3B));
}

TEST(KitTest, TruncatedLabelsCutWithAnEllipsisAndNeverPushTheirRow) {
  gui::test::TestApp t;
  std::string text = "a rather long file name that cannot fit in its row.txt";
  // The text is captured by reference, so the test can change it later and have the next build
  // pick it up.
  auto w = open_built(t, [&](gui::Window&) {
    return gui::div()
        .flex()
        .flex_row()
        .w(gui::px(160))
        .text_size(gui::px(13))
        .child(workspace::truncated_text(text, 1.25f).id("label"))
        .child(gui::div().id("after").w(gui::px(40)).h(gui::px(10)).flex_none());
  });
  w.draw();
  // The fixed 40 px neighbour leaves 160 - 40 = 120 for the label. Its height is 1.25 rem, so 1.25
  // × 16 = 20, not a multiple of the 13 px text size.
  EXPECT_EQ(w.bounds_of("label")->size, (gui::Size{120, 20}));
  EXPECT_EQ(w.bounds_of("after")->right(), 160);
  const auto lines = painted<gui::TextPrim>(w.window());
  ASSERT_EQ(lines.size(), 1u);
  const std::string shown = painted_texts(w.window())[0];
  EXPECT_TRUE(shown.starts_with("a rather"));
  EXPECT_TRUE(shown.ends_with("\u2026"));
  // The bounds alone would not show text running past them, so the shaped text with its ellipsis
  // is measured too.
  EXPECT_LE(lines[0].line ? lines[0].line->width : lines[0].wrapped->width, 120);
  if (lines[0].wrapped) EXPECT_EQ(lines[0].wrapped->row_count(), 1u);

  // An empty label must keep its line height, or a row would collapse while its text is missing.
  // The refresh is what makes the window build again with the cleared string.
  text.clear();
  w.window().refresh();
  w.draw();
  EXPECT_EQ(w.bounds_of("label")->size.height, 20);
  auto s = open_built(t, [](gui::Window&) {
    return gui::div().flex().w(gui::px(100)).child(workspace::truncated_str("x").id("str"));
  });
  s.draw();
  EXPECT_EQ(s.bounds_of("str")->size.height, 18);
}

TEST(KitTest, EmptyStatesWrapCentredAndDrawTheirPictureCellByCell) {
  for (float rem : {16.f, 24.f}) {
    SCOPED_TRACE(rem);
    gui::test::TestApp t;
    auto w = open_built(t, [](gui::Window&) {
      return gui::div()
          .w(gui::px(200))
          .child(workspace::empty_state("Open a folder to browse its files and more words",
                                        workspace::open_folder_picture())
                     .id("empty"))
          .child(workspace::empty_state("No changes.").id("plain"));
    });
    w.window().set_rem_size(rem);
    w.draw();
    // Each character of the picture other than a dot is one painted square, so the expected count
    // follows the picture when it is redrawn.
    size_t cells = 0;
    for (std::string_view row : workspace::open_folder_picture().rows)
      for (char c : row) cells += c != '.';
    const auto quads = painted<gui::Quad>(w.window());
    // Squares are recognised by width alone: 6 px at a rem of 16 and 9 px at 24. Another quad of
    // that width in this window would be counted as a cell.
    std::vector<gui::Quad> squares;
    for (const auto& q : quads)
      if (q.background && q.bounds.size.width == 6 * rem / 16) squares.push_back(q);
    ASSERT_EQ(squares.size(), cells);
    // Row 1 starts "o.#": 0x2E2E2E, an empty cell, then 0x5D5E5D two cells to the right.
    EXPECT_EQ(squares[0].background, rgb(0x2E2E2E));
    EXPECT_EQ(squares[1].background, rgb(0x5D5E5D));
    EXPECT_EQ(squares[1].bounds.left() - squares[0].bounds.left(), 2 * 6 * rem / 16);
    const gui::Bounds empty = *w.bounds_of("empty");
    const gui::Bounds plain = *w.bounds_of("plain");
    // Both messages are painted into one list, so each line is assigned by whether its origin lies
    // inside the first empty state.
    std::vector<gui::TextPrim> rows, plain_rows;
    for (const auto& t : painted<gui::TextPrim>(w.window()))
      (empty.contains(t.origin) ? rows : plain_rows).push_back(t);
    // Top padding, then the message lines, then the gap before the picture. At a rem of 16 with
    // two lines that is 40 + 2 × 21 + 19 = 101 px below the top. The column stays 200 px wide at
    // both sizes, so the side margin of the picture shrinks from 52 px to 28 px as it grows.
    EXPECT_EQ(
        squares[0].bounds.top(),
        empty.top() + 2.5f * rem + static_cast<float>(rows.size()) * 1.3125f * rem + 1.1875f * rem);
    // The picture is centred in the column: 96 px wide at zoom 100.
    EXPECT_FLOAT_EQ(squares[0].bounds.left() - empty.left(), (200 - 16 * 6 * rem / 16) / 2);

    // The message wraps into lines that are each centred in the column.
    ASSERT_GE(rows.size(), 2u);
    for (size_t i = 0; i < rows.size(); ++i) {
      // Each row has to be a line of its own, because the checks below read its width and font
      // size through this pointer.
      ASSERT_TRUE(rows[i].line);
      const float size = rows[i].line->font_size;
      EXPECT_EQ(size, 0.8125f * rem);
      // A row's shaped text may keep its trailing space.
      EXPECT_NEAR(rows[i].origin.x + rows[i].line->width / 2, empty.center().x, 0.2f * size);
      EXPECT_EQ(rows[i].origin.y, empty.top() + 2.5f * rem + static_cast<float>(i) * 1.3125f * rem);
    }
    // Lines of different width start at different places when each is centred. Equal starts would
    // mean the message was centred as one block.
    EXPECT_NE(rows[0].origin.x, rows[1].origin.x);
    // Without a picture the column ends with its message.
    ASSERT_FALSE(plain_rows.empty());
    // There is no padding below the message: one line at a rem of 16 gives 40 + 21 = 61 px.
    EXPECT_EQ(plain.size.height,
              2.5f * rem + static_cast<float>(plain_rows.size()) * 1.3125f * rem);
    EXPECT_EQ(plain_rows[0].origin.y, plain.top() + 2.5f * rem);
  }
}

TEST(KitTest, MutedRowsAndShortcutHintsUseTheSmallGreyText) {
  gui::test::TestApp t;
  auto w = open_built(t, [](gui::Window&) {
    return gui::div()
        .w(gui::px(300))
        .child(workspace::muted_label("Nothing staged").id("muted"))
        .child(workspace::muted_text("Recent").id("muted-text"))
        .child(workspace::shortcut_hint("\u2318\u21E7I"))
        .child(workspace::shortcut_hint("K"));
  });
  w.draw();
  EXPECT_EQ(w.bounds_of("muted")->size, (gui::Size{300, 26}));
  EXPECT_EQ(w.bounds_of("muted-text")->size.height, 26);
  // The hint is written with the Command sign before Shift, and the bare K passes through without
  // a modifier.
  EXPECT_EQ(painted_texts(w.window()),
            (std::vector<std::string>{"Nothing staged", "Recent", "Ctrl+Shift+I", "K"}));
  const auto lines = painted<gui::TextPrim>(w.window());
  for (const auto& line : lines)
    EXPECT_EQ(line.line ? line.line->font_size : line.wrapped->font_size, 11.5f);
  EXPECT_EQ(lines[0].origin.x, 14);  // padded 0.875 rem on each side
  // Text colour 0x6E6E6E on black: no pixel of the glyphs is brighter, the solid ones
  // come close.
  uint32_t brightest = 0;
  const gui::Bounds muted = *w.bounds_of("muted");
  // Samples a box inside the padding, where the first glyphs lie. The low byte is enough because a
  // grey has the same value in each channel.
  for (float x = muted.left() + 14; x < muted.left() + 60; x += 1)
    for (float y = muted.top() + 6; y < muted.bottom() - 6; y += 1)
      brightest = std::max(brightest, w.pixel({x, y}) & 0xFF);
  EXPECT_LE(brightest, 0x6Eu);
  // Without this lower bound a label that painted no text would pass. It sits below 0x6E because
  // smoothed glyph edges mix with the black behind them.
  EXPECT_GE(brightest, 0x50u);
}

}  // namespace
