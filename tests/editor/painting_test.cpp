// What each layer of the text area draws: selection, current line, caret with its slide
// and blink, line numbers, diagnostics, indentation guides, occurrences, find matches
// and bracket boxes, and tabs in the shaped text.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/columns.h"
#include "editor/text_area.h"
#include "view_harness.h"

namespace {

using gui::hsla;
using gui::rgb;
using text::BufferPos;
using view_test::repeat_lines;
using view_test::ViewTest;

editor::EditorDiagnostic diag(BufferPos start, BufferPos end, std::uint8_t severity,
                              std::string message = "problem", bool unnecessary = false) {
  editor::EditorDiagnostic d;
  d.message = std::move(message);
  d.start = start;
  d.end = end;
  d.severity = severity;
  d.unnecessary = unnecessary;
  return d;
}

TEST_F(ViewTest, SelectionOverThreeLinesStopsBeforeAnEndAtColumnZero) {
  open("zero\none\nthree\n\nfive\nsix");
  place({5, 0}, BufferPos{2, 2});
  auto f = frame();
  // Lines 2, 3 and 4; line 5 gets nothing as the end sits at its column 0.
  ASSERT_EQ(f.selections.size(), 3u);
  const auto& l = layout();
  float x0 = l.text_origin_x;
  EXPECT_NEAR(f.selections[0].bounds.left(), x0 + 2 * cw(), 0.5);
  EXPECT_NEAR(f.selections[0].bounds.size.width, 3 * cw() + 0.6f * cw(), 0.5);
  // The empty line 3 still gets a box 0.6 character widths wide.
  EXPECT_NEAR(f.selections[1].bounds.left(), x0, 0.5);
  EXPECT_NEAR(f.selections[1].bounds.size.width, 0.6f * cw(), 0.5);
  EXPECT_NEAR(f.selections[2].bounds.size.width, 4 * cw() + 0.6f * cw(), 0.5);
  EXPECT_NEAR(f.selections[2].bounds.top() - f.selections[0].bounds.top(), 2 * lh(), 0.01);
  EXPECT_EQ(f.selections[0].background, hsla(0.72f, 0.35f, 0.62f, 0.28f));
  EXPECT_FALSE(f.current_line);  // cursor and anchor on different lines
  auto unfocused = frame(false);
  EXPECT_EQ(unfocused.selections[0].background, hsla(0.72f, 0.35f, 0.62f, 0.16f));
  EXPECT_FALSE(unfocused.caret);
}

TEST_F(ViewTest, CurrentLineAndLineNumbersFollowTheCursor) {
  open("a\nb\nc");
  place({1, 0});
  auto f = frame();
  ASSERT_TRUE(f.current_line);
  EXPECT_FLOAT_EQ(f.current_line->bounds.top(), lh());
  EXPECT_EQ(f.current_line->background, hsla(0, 0, 1, 0.028f));
  EXPECT_EQ(frame(false).current_line->background, hsla(0, 0, 1, 0.015f));
  ASSERT_EQ(f.line_numbers.size(), 3u);
  float right = layout().text_origin_x - 4 - 18;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& n = f.line_numbers[i];
    EXPECT_NEAR(n.origin.x + n.line->width, right, 0.01) << i;
    EXPECT_EQ(n.line->text, std::to_string(i + 1));
  }
  EXPECT_EQ(f.line_numbers[1].line->text, "2");
}

TEST_F(ViewTest, CaretSlidesOneLineButJumpsFarAndShowsOnlyWhenFocused) {
  auto& w = open(repeat_lines(40, "text"));
  auto f = frame();
  ASSERT_TRUE(f.caret);
  EXPECT_FLOAT_EQ(f.caret->bounds.size.width, 2);
  EXPECT_FLOAT_EQ(f.caret->bounds.size.height, lh() - 2);
  w.simulate_keystrokes("down");
  f = frame();
  // The caret stands at its place and slides there from the line above; the window
  // moves it, so the slide asks for no frame of the editor.
  ASSERT_TRUE(f.caret_slide);
  EXPECT_FALSE(f.needs_frame);
  EXPECT_FLOAT_EQ(f.caret->bounds.top(), lh() + 1);
  EXPECT_LT(f.caret_slide->at(f.caret_slide->start).y, lh() + 1);
  advance(100);
  f = frame();
  EXPECT_FALSE(f.caret_slide);
  EXPECT_FLOAT_EQ(f.caret->bounds.top(), lh() + 1);
  place({20, 0});
  f = frame();
  EXPECT_FLOAT_EQ(f.caret->bounds.top(), 20 * lh() + layout().bounds.top() - ed().scroll_y + 1);
  EXPECT_FALSE(frame(false).caret);
}

TEST_F(ViewTest, CaretBlinksOnlyWhenTheSettingAllowsIt) {
  open("x");
  advance(600);
  EXPECT_FALSE(frame().caret);  // hidden phase
  advance(530);
  EXPECT_TRUE(frame().caret);
  set_settings([](settings::Settings& s) { s.cursor_blink = false; });
  for (int i = 0; i < 4; ++i) {
    advance(530);
    EXPECT_TRUE(frame().caret) << i;
  }
}

TEST_F(ViewTest, DiagnosticsMarkTheGutterUnderlineAndShowTheirFirstLine) {
  std::string long_message(130, 'm');
  open("let warn = 1;\nlet info = 2;\nlet hint = 3;\nlet long = 4;");
  update([&](editor::Editor& e, auto&) {
    e.diagnostics = {diag({0, 4}, {0, 8}, editor::kSeverityWarning, "warned"),
                     diag({0, 0}, {0, 3}, editor::kSeverityError, "first line\r\nsecond"),
                     diag({1, 4}, {1, 8}, editor::kSeverityInformation),
                     diag({2, 4}, {2, 8}, editor::kSeverityHint, "hint", true),
                     diag({3, 0}, {3, 3}, editor::kSeverityWarning, long_message)};
  });
  auto f = frame();
  ASSERT_EQ(f.diagnostic_dots.size(), 2u);
  EXPECT_EQ(f.diagnostic_dots[0].background, rgb(0xF0646E));
  EXPECT_EQ(f.diagnostic_dots[1].background, rgb(0xE5B358));
  ASSERT_EQ(f.annotations.size(), 2u);
  EXPECT_EQ(f.annotations[0].line->text, "  first line  ");
  EXPECT_EQ(f.annotations[1].line->text, "  " + std::string(120, 'm') + "  ");
  // The message box starts two character widths after the line's text.
  EXPECT_NEAR(f.annotation_boxes[0].bounds.left(),
              layout().text_origin_x + f.lines[0].line->width + 2 * cw(), 0.01);
}

TEST_F(ViewTest, IndentGuidesFollowTheSurroundingLines) {
  open("        eight\n\n    four\n\tone tab\n    last\n");
  auto f = frame();
  std::vector<std::size_t> per_line(6, 0);
  for (const auto& g : f.indent_guides)
    ++per_line[static_cast<std::size_t>((g.bounds.top() - layout().bounds.top()) / lh())];
  EXPECT_EQ(per_line, (std::vector<std::size_t>{2, 1, 1, 1, 1, 0}));
  EXPECT_FLOAT_EQ(f.indent_guides[0].bounds.left(), layout().text_origin_x);
  EXPECT_EQ(f.indent_guides[0].background, hsla(0, 0, 1, 0.055f));
}

TEST_F(ViewTest, OccurrencesOfASelectedWordAreMarkedButNotTheSelectionItself) {
  open("foo foobar\nbar foo\n   ");
  place({0, 3}, BufferPos{0, 0});
  auto f = frame();
  ASSERT_EQ(f.highlights.size(), 2u);  // inside "foobar" and on line 1
  EXPECT_NEAR(f.highlights[0].bounds.left(), layout().text_origin_x + 4 * cw(), 0.5);
  EXPECT_EQ(f.highlights[0].background, hsla(0.72f, 0.3f, 0.62f, 0.1f));
  place({2, 3}, BufferPos{2, 0});  // spaces only
  EXPECT_TRUE(frame().highlights.empty());
  open(std::string(300, 'a'));
  place({0, 201}, BufferPos{0, 0});
  EXPECT_TRUE(frame().highlights.empty());
}

TEST_F(ViewTest, FindMatchesReplaceOccurrencesAndTheCurrentOneStandsOut) {
  auto& w = open("ab ab ab\nab");
  w.simulate_keystrokes("secondary-f");
  w.simulate_input("ab");
  ASSERT_TRUE(ed().find);
  ASSERT_EQ(ed().find->matches.size(), 4u);
  auto f = frame();
  ASSERT_EQ(f.highlights.size(), 4u);
  std::size_t current = *ed().find->current;
  EXPECT_EQ(f.highlights[current].background, rgb(0xD47A5A).with_alpha(0.2f));
  EXPECT_EQ(f.highlights[(current + 1) % 4].background, hsla(0, 0, 1, 0.07f));
  EXPECT_EQ(f.highlights[0].border_widths, gui::Edges<float>::all(1));
}

TEST_F(ViewTest, BracketPairAtTheCursorGetsTwoBoxes) {
  open("f(a, b)");
  place({0, 1});
  auto f = frame();
  ASSERT_EQ(f.bracket_boxes.size(), 2u);
  EXPECT_NEAR(f.bracket_boxes[1].bounds.left(), layout().text_origin_x + 6 * cw(), 0.5);
  place({0, 6}, BufferPos{0, 1});
  EXPECT_TRUE(frame().bracket_boxes.empty());
}

TEST_F(ViewTest, TabsShowAsFourSpaces) {
  open("\treturn 42;");
  auto f = frame();
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_EQ(f.lines[0].line->text, "    return 42;");
  // "return" starts at display column 4.
  EXPECT_NEAR(editor::column_x(*f.lines[0].line, "\treturn 42;", 1), 4 * cw(), 0.5);
}

TEST_F(ViewTest, ALetterWithCombiningMarksIsDrawnAsOneCharacter) {
  // Decomposed text, as file names and many sources have it, beside its composed form:
  // both look alike and take the same cells, wherever the syntax colours split them.
  struct Case {
    const char* decomposed;
    const char* composed;
  };
  const Case cases[] = {
      {"int cafe\u0301 = 1;", "int caf\u00e9 = 1;"},
      {"x = man\u0303ana + n\u0303;", "x = ma\u00f1ana + \u00f1;"},
      {"return e\u0301;", "return \u00e9;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.composed);
    const std::string decomposed = c.decomposed, composed = c.composed;
    open(decomposed + "\n" + composed + "\n\n");
    place({2, 0});
    advance(200);  // the caret's slide ends
    window->draw();
    const float width = (static_cast<float>(editor::display_width(composed).value) + 1) * cw();
    // The glyphs' coverage, in the alpha of pixels drawn over nothing.
    const auto row = [&](float line) {
      std::vector<uint32_t> ink = window->pixels(
          {{layout().text_origin_x, layout().bounds.top() + line * lh()}, {width, lh()}});
      for (uint32_t& px : ink) px >>= 24;
      return ink;
    };
    EXPECT_EQ(row(0), row(1));
    // What follows the cluster keeps to the grid the composed line keeps to.
    EXPECT_NEAR(layout().lines[0]->x_for_index(decomposed.size() - 1),
                layout().lines[1]->x_for_index(composed.size() - 1), 0.5);
  }
}

TEST_F(ViewTest, EmojiAreDrawnFromTheColourFont) {
  const auto families = t.app().text_system().font_families();
  if (std::none_of(families.begin(), families.end(),
                   [](const std::string& f) { return f.find("Color Emoji") != std::string::npos; }))
    GTEST_SKIP() << "no colour emoji font is installed";
  // A comment holding a face, a red heart and a family joined into one: the face and
  // the heart are drawn in the colour emoji's colours rather than as outlines in the
  // comment's grey, and the family is one picture of that font, as wide as the face.
  open("// \U0001F600 \u2764\uFE0F \U0001F468\u200D\U0001F469\u200D\U0001F467\n\n");
  place({1, 0});
  const std::string text(line_text(ed(), 0));
  const auto& shaped = *layout().lines[0];
  const std::size_t face = text.find("\U0001F600"), heart = text.find("\u2764"),
                    family = text.find("\U0001F468");
  struct Glyph {
    std::size_t from, to;
  };
  for (Glyph g : {Glyph{face, heart - 1}, Glyph{heart, family - 1}}) {
    SCOPED_TRACE(text.substr(g.from, g.to - g.from));
    const float left = shaped.x_for_index(g.from), right = shaped.x_for_index(g.to);
    ASSERT_GT(right - left, 0.5f * cw());
    std::size_t coloured = 0;
    for (uint32_t px : window->pixels(
             {{layout().text_origin_x + left, layout().bounds.top()}, {right - left, lh()}})) {
      const int r = px >> 16 & 0xff, gr = px >> 8 & 0xff, b = px & 0xff;
      if (std::max({r, gr, b}) - std::min({r, gr, b}) > 60) ++coloured;
    }
    EXPECT_GT(coloured, 4u);
  }
  EXPECT_NEAR(shaped.x_for_index(text.size()) - shaped.x_for_index(family),
              shaped.x_for_index(heart - 1) - shaped.x_for_index(face), 1.0);
}

}  // namespace
