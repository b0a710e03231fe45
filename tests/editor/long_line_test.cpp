// A long line is shaped only around the view: what it places and where a click lands
// must be what shaping the whole line would give.
#include <string>

#include "editor/line_part.h"
#include "text/buffer.h"
#include "view_harness.h"

namespace {

using view_test::BufferPos;
using view_test::ViewTest;

struct LongLine {
  std::string name;
  std::string text;
};

// A line of `bytes` or more bytes of `piece` repeated.
std::string repeated(std::string_view piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  return out;
}

void PrintTo(const LongLine& line, std::ostream* os) {
  *os << line.name;
}

class LongLineTest : public ViewTest, public testing::WithParamInterface<LongLine> {
 protected:
  // The whole line shaped in one piece, one plain run, as before parts existed.
  std::shared_ptr<const gui::ShapedLine> shaped_whole(const std::string& text) {
    auto metrics = editor::TextMetrics::measure(window->window().rem_size(),
                                                settings::current().editor_font_size,
                                                settings::code_font(), t.app().text_system());
    std::string shown = text::expand_tabs(text);
    gui::TextRun run;
    run.len = shown.size();
    run.font = metrics.font;
    return t.app().text_system().shape_line(shown, metrics.font_size, {run});
  }

  // Whether x (from the line's start) is inside the text area's visible width. Columns
  // outside it are neither shown nor placed.
  bool in_view(float x) {
    const editor::TextAreaLayout& l = layout();
    float width = l.bounds.size.width - (l.text_origin_x - l.bounds.left());
    return x >= ed().scroll_x && x <= ed().scroll_x + width;
  }

  // Checks that the part places bytes [from, to] of `text` where the whole line does,
  // those in view, and that it checked a good number of them.
  void expect_whole_line_places(const gui::ShapedLine& part, const std::string& text,
                                std::size_t from, std::size_t to) {
    auto whole = shaped_whole(text);
    int checked = 0;
    for (std::size_t c = from; c <= to; ++c) {
      if ((static_cast<unsigned char>(text[c]) & 0xC0) == 0x80) continue;
      if (!in_view(editor::column_x(*whole, text, c))) continue;
      ++checked;
      EXPECT_NEAR(editor::column_x(part, text, c), editor::column_x(*whole, text, c), 0.05)
          << "column " << c;
    }
    EXPECT_GE(checked, 20);
  }

  // Puts the cursor at `column` of line 0 and brings it into view.
  void show_column(std::size_t column) {
    update([&](editor::Editor& e, auto& cx) { move_cursor(e, {0, column}, false, cx); });
  }
};

TEST_P(LongLineTest, FarRightColumnsSitWhereTheWholeLineWouldPlaceThem) {
  const std::string& text = GetParam().text;
  open(text, "main.js");
  std::size_t column = text.size() - 200;
  while ((static_cast<unsigned char>(text[column]) & 0xC0) == 0x80) ++column;
  show_column(column);
  const gui::ShapedLine& part = *layout().lines.at(0);
  ASSERT_TRUE(part.part) << "a long line is shaped in part";
  EXPECT_LT(part.text.size(), 4096u);
  expect_whole_line_places(part, text, column - 60, column + 40);
}

TEST_P(LongLineTest, TypingKeepsFarRightColumnsWhereTheWholeLineWouldPlaceThem) {
  std::string text = GetParam().text;
  auto& w = open(text, "main.js");
  // Typed far left of the view, then near it: the totals before the view are patched.
  for (std::size_t at : {std::size_t{10}, text.size() - 400}) {
    while ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    show_column(at);
    w.simulate_input("\tx;");
    text.insert(at, "\tx;");
  }
  std::size_t column = text.size() - 200;
  while ((static_cast<unsigned char>(text[column]) & 0xC0) == 0x80) ++column;
  show_column(column);
  ASSERT_EQ(ed().buffer.text(), text);
  const gui::ShapedLine& part = *layout().lines.at(0);
  ASSERT_TRUE(part.part);
  expect_whole_line_places(part, text, column - 60, column + 40);
}

TEST_P(LongLineTest, AClickFarRightLandsOnTheByteUnderIt) {
  const std::string& text = GetParam().text;
  auto& w = open(text, "main.js");
  std::size_t column = text.size() - 300;
  show_column(column);
  // Revealed, the cursor sits a few columns from the right edge: every target is in view.
  for (std::size_t target : {column - 60, column - 30, column - 13, column + 3}) {
    // An ASCII byte starts a cluster of its own, where a click can land.
    while (static_cast<unsigned char>(text[target]) >= 0x80) ++target;
    advance(1000);  // separate clicks, not a double click
    w.simulate_click(point_at({0, target}));
    EXPECT_EQ(ed().cursor, (view_test::BufferPos{0, target}));
  }
}

TEST_P(LongLineTest, CaretSelectionAndFindMatchesUseTheSamePlaces) {
  const std::string& text = GetParam().text;
  open(text, "main.js");
  std::size_t column = text.size() - 250;
  while ((static_cast<unsigned char>(text[column]) & 0xC0) == 0x80) ++column;
  // A selection from the line's start to far right.
  update([&](editor::Editor& e, auto& cx) {
    move_cursor(e, {0, column}, false, cx);
    e.anchor = {0, 0};
  });
  advance(200);  // the caret has slid to its place
  auto whole = shaped_whole(text);
  auto f = frame();
  float x0 = layout().text_origin_x - ed().scroll_x;
  ASSERT_TRUE(f.caret);
  EXPECT_NEAR(f.caret->bounds.left(),
              x0 + editor::column_x(*whole, text, column) - window->window().rem_size() / 16, 0.1);
  ASSERT_EQ(f.selections.size(), 1u);
  EXPECT_NEAR(f.selections[0].bounds.right(), x0 + editor::column_x(*whole, text, column), 0.1);
  EXPECT_LT(f.selections[0].bounds.left(), layout().text_origin_x);
}

// Four million columns in, a float x from the line's start is a multiple of 4 px: the
// view must still place neighbouring bytes as far apart as at the line's start.
class FarLongLineTest : public ViewTest {
 protected:
  // The selection box over byte `column` alone: where the view places it and its advance.
  gui::Bounds byte_box(std::size_t column) {
    place({0, column + 1}, BufferPos{0, column});
    auto f = frame();
    EXPECT_EQ(f.selections.size(), 1u);
    return f.selections.empty() ? gui::Bounds{} : f.selections[0].bounds;
  }
  // The caret's left edge with the cursor at `column`, once it has slid there.
  float caret_x(std::size_t column) {
    place({0, column});
    advance(200);
    auto f = frame();
    EXPECT_TRUE(f.caret);
    return f.caret ? f.caret->bounds.left() : 0;
  }
};

TEST_F(FarLongLineTest, NeighbouringBytesFourMillionColumnsInAreAsFarApartAsAtTheStart) {
  const std::string piece = "2483, 90784, ";
  const std::string text = repeated(piece, 4u << 20);
  set_settings([](settings::Settings& s) { s.cursor_blink = false; });
  auto& w = open(text, "big.txt");
  // The same stretch of the pattern near the end, in view after End.
  const std::size_t far = (text.size() / piece.size() - 3) * piece.size();
  ASSERT_GT(far, 4000000u);
  std::vector<float> near_advances, near_carets;
  for (std::size_t c = 0; c <= piece.size(); ++c) {
    near_advances.push_back(byte_box(c).size.width);
    near_carets.push_back(caret_x(c));
  }
  w.simulate_keystrokes("end");
  t.run_until_parked();
  for (std::size_t c = 0; c < piece.size(); ++c) {
    SCOPED_TRACE("byte " + std::to_string(c) + " of the pattern");
    const gui::Bounds box = byte_box(far + c);
    EXPECT_NEAR(box.size.width, near_advances[c], 0.01);
    EXPECT_NEAR(caret_x(far + c + 1) - caret_x(far + c), near_carets[c + 1] - near_carets[c], 0.01);
    // A click on the byte's left third puts the cursor before it.
    advance(1000);
    w.simulate_click({box.left() + box.size.width / 3, box.top() + box.size.height / 2});
    EXPECT_EQ(ed().cursor, (BufferPos{0, far + c}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LongLineTest,
    testing::Values(LongLine{
        "MinifiedScript",
        repeated("var a=function(e,t){return e&&e.x?e:{d:\"s\"}};if(b){c[1]=2.5}", 40000)}),
    [](const testing::TestParamInfo<LongLine>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    NonAscii, LongLineTest,
    testing::Values(LongLine{"CombiningMarks", repeated("e\u0301a\u0308 o\u0302;", 3000)}),
    [](const testing::TestParamInfo<LongLine>& info) { return info.param.name; });

// Characters drawn in a fallback font (the CJK ones) among others of the code font.
INSTANTIATE_TEST_SUITE_P(
    Wide, LongLineTest,
    testing::Values(LongLine{"WideAndMultiByteCharacters",
                             repeated("let s=\"caf\u00e9 \u6f22\u5b57 \u2192\";\tx+=1;", 12000)}),
    [](const testing::TestParamInfo<LongLine>& info) { return info.param.name; });

}  // namespace
