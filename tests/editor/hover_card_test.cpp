// The hover card as the window draws it: its rows and text after the rest, below or
// above its word, kept inside the window, limited in size and scrolling, painted over
// the text and taking the pointer, closing when the pointer leaves it, and replaying its
// entrance for a new anchor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "editor/overlays.h"
#include "hover_harness.h"
#include "support/element_host.h"
#include "support/text_fit.h"
#include "ui/assets.h"

namespace {

using editor::Editor;
using editor::HoverCard;
using editor_test::diagnostic;
using editor_test::kFile;
using hover_test::HoverTest;
using test_support::painted;
using text::BufferPos;
using view_test::texts_inside;

// The popup surface's border lies between the anchored corner and the card.
constexpr float kBorder = 1;

const std::string kText = "int total = count + missing;\nint other;";

// A diagnostic object with a source and a code.
std::string with_origin(std::string d, const std::string& source, const std::string& code) {
  d.pop_back();
  return d + R"(,"source":")" + source + R"(","code":")" + code + R"("})";
}

editor::EditorDiagnostic row_diagnostic(std::string message) {
  editor::EditorDiagnostic d;
  d.start = {0, 0};
  d.end = {0, 3};
  d.severity = editor::kSeverityWarning;
  d.message = std::move(message);
  return d;
}

std::uint32_t hex_of(gui::Hsla c) {
  const auto v = c.to_rgba8();
  return (std::uint32_t{v.r} << 16) | (std::uint32_t{v.g} << 8) | v.b;
}

bool has(const std::vector<std::string>& texts, std::string_view text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class HoverCardTest : public HoverTest {
 protected:
  HoverCardTest() { t.app().set_asset_source(ui::asset_source()); }

  std::optional<gui::Bounds> card() { return window->bounds_of("hover-card"); }
  std::vector<std::string> card_texts() { return texts_inside(window->window(), *card()); }

  // Shows a card at `anchor` with these rows and this markdown, then lets its entrance end.
  void show(gui::Point anchor, std::vector<editor::EditorDiagnostic> rows,
            std::optional<std::string> text = std::nullopt, bool settle = true) {
    update([&](Editor& e, auto& cx) {
      e.hover = HoverCard{std::move(rows), std::nullopt, {{0, 0}, {0, 3}}, anchor, false};
      if (text) e.hover->contents = ui::markdown::parse(*text);
      cx.notify();
    });
    if (settle) advance(200);
  }

  // The word at (0, 20) to (0, 27) under an error with a source and a code and a warning
  // without either.
  void link_missing() {
    link(kText);
    server->publish(
        kFile,
        "[" + with_origin(diagnostic(0, 20, 27, "unknown name"), "clang", "undeclared_var_use") +
            "," + diagnostic(0, 20, 27, "shadowed later", 2) + "]");
  }
};

TEST_F(HoverCardTest, AfterTheRestTheCardShowsItsRowsThenTheServersText) {
  link_missing();
  move_to(over({0, 22}));
  advance(379);
  EXPECT_FALSE(card());
  advance(1);
  ASSERT_TRUE(card());
  advance(200);

  std::vector<std::string> texts = card_texts();
  EXPECT_TRUE(has(texts, "unknown name"));
  EXPECT_TRUE(has(texts, "clang \xC2\xB7 undeclared_var_use"));
  EXPECT_TRUE(has(texts, "shadowed later"));
  // One icon per row, 14 px square, in the severity's colour.
  std::vector<gui::SvgPrim> icons;
  for (const auto& svg : painted<gui::SvgPrim>(window->window()))
    if (card()->contains(svg.bounds.origin)) icons.push_back(svg);
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(hex_of(icons[0].color), 0xF0646Eu);
  EXPECT_EQ(hex_of(icons[1].color), 0xE5B358u);
  EXPECT_FLOAT_EQ(icons[0].bounds.size.width, 14);
  auto dividers = [&] {
    int count = 0;
    for (const auto& q : painted<gui::Quad>(window->window()))
      if (card()->contains(q.bounds.origin) && q.bounds.size.height == 1 && q.background &&
          std::abs(q.background->a - 0.08f) < 0.001f)
        ++count;
    return count;
  };
  EXPECT_EQ(dividers(), 0);

  auto written = server->written();
  ASSERT_EQ(written.size(), 1u);
  server->answer(written[0]["id"], R"({"contents":{"kind":"markdown","value":"**int** missing"}})");
  window->draw();
  texts = card_texts();
  EXPECT_TRUE(has(texts, "unknown name"));
  EXPECT_TRUE(has(texts, "int missing"));
  EXPECT_EQ(dividers(), 1);
  for (const auto& text : view_test::painted_texts(window->window()))
    if (text.text == "int missing") EXPECT_FLOAT_EQ(text.font_size, 12.5f);

  // The card hangs from the word's left edge, 6 px under its line.
  const gui::Point anchor = ed().hover->anchor_point;
  EXPECT_FLOAT_EQ(card()->left(), anchor.x + kBorder);
  EXPECT_FLOAT_EQ(card()->top(), anchor.y + lh() + 6 + kBorder);
  // Deferred: painted after the text area, whose line holds the word.
  const auto all = view_test::painted_texts(window->window());
  ASSERT_FALSE(all.empty());
  EXPECT_TRUE(card()->contains(all.back().origin));
}

// clangd's hover: lines ended by two spaces, and a signature longer than the card.
TEST_F(HoverCardTest, AServersSignatureWrapsInsideTheCardAndItsLinesStayApart) {
  link_missing();
  move_to(over({0, 22}));
  advance(380);
  advance(200);
  auto written = server->written();
  ASSERT_EQ(written.size(), 1u);
  server->answer(
      written[0]["id"],
      R"({"contents":{"kind":"markdown","value":"### function `count_words`  \n\n---\n→ `int`  \nParameters:  \n- `const char * text`  \n\n---\n```cpp\nint count_words(const char *text, int a_rather_long_parameter, int another_long_parameter, int and_one_more)\n```"}})");
  window->draw();
  advance(200);
  const std::vector<std::string> texts = card_texts();
  EXPECT_TRUE(has(texts, "Parameters:")) << testing::PrintToString(texts);
  for (const std::string& fault : test_support::text_faults(window->window(), *card()))
    ADD_FAILURE() << fault;
}

struct PlaceCase {
  const char* name;
  gui::Point anchor;
  std::size_t rows;
  bool below;
};

TEST_F(HoverCardTest, BelowUpToY160AboveFromY161AndKeptInsideTheWindow) {
  open(kText, kFile);
  const PlaceCase cases[] = {
      {"anchor at 160 opens below", {40, 160}, 1, true},
      {"anchor at 161 opens above", {40, 161}, 1, false},
      {"near the right edge", {790, 100}, 1, true},
      {"tall card above a line near the top", {30, 170}, 12, false},
  };
  for (const PlaceCase& c : cases) {
    std::vector<editor::EditorDiagnostic> rows(c.rows, row_diagnostic("a message of some length"));
    show(c.anchor, rows);
    ASSERT_TRUE(card()) << c.name;
    const gui::Bounds b = *card();
    // The surface: the card and its border, never closer than 8 px to the window's edge.
    const float left = b.left() - kBorder, right = b.right() + kBorder;
    const float top = b.top() - kBorder, bottom = b.bottom() + kBorder;
    EXPECT_GE(left, 8) << c.name;
    EXPECT_LE(right, 800 - 8) << c.name;
    EXPECT_GE(top, 8) << c.name;
    EXPECT_LE(bottom, 600 - 8) << c.name;
    if (c.anchor.x + (right - left) <= 792) {
      EXPECT_FLOAT_EQ(left, c.anchor.x) << c.name;
    } else {
      EXPECT_FLOAT_EQ(right, 792) << c.name;
    }
    if (c.below) {
      EXPECT_FLOAT_EQ(top, c.anchor.y + lh() + 6) << c.name;
    } else if (c.anchor.y - 6 - (bottom - top) >= 8) {
      EXPECT_FLOAT_EQ(bottom, c.anchor.y - 6) << c.name;
    } else {
      EXPECT_FLOAT_EQ(top, 8) << c.name;
    }
    update([](Editor& e, auto&) { e.hover.reset(); });
  }
}

TEST_F(HoverCardTest, WithoutALayoutTheLineHeightComesFromTheSettings) {
  open(kText, kFile);
  set_settings([](settings::Settings& s) { s.editor_font_size = 15; });
  update([](Editor& e, auto& cx) {
    e.layout.reset();
    e.hover = HoverCard{{row_diagnostic("x")}, std::nullopt, {{0, 0}, {0, 3}}, {40, 50}, false};
    cx.notify();
  });
  // The render ran before the text area laid itself out again: 15 × 1.6 = 24.
  ASSERT_TRUE(card());
  EXPECT_FLOAT_EQ(card()->top(), 50 + 24 + 6 + kBorder - 4);
}

TEST_F(HoverCardTest, ALongTextIsLimitedInSizeAndScrollsUnderTheWheel) {
  open(view_test::repeat_lines(80, "line"), kFile);
  std::string text = std::string(2000, 'w') + "\n\n";
  for (int i = 0; i < 40; ++i) text += "paragraph " + std::to_string(i) + "\n\n";
  show({20, 40}, {}, text);
  ASSERT_TRUE(card());
  EXPECT_LE(card()->size.width, 560);
  EXPECT_FLOAT_EQ(card()->size.height, 360);

  auto first_para_y = [&] {
    for (const auto& t : view_test::painted_texts(window->window()))
      if (t.text == "paragraph 0") return t.origin.y;
    return std::numeric_limits<float>::quiet_NaN();
  };
  const float before = first_para_y();
  window->simulate_scroll(window->center_of("hover-card"),
                          gui::ScrollDelta{gui::ScrollDelta::Pixels, {0, -60}});
  t.run_until_parked();
  window->draw();
  EXPECT_FLOAT_EQ(first_para_y(), before - 60);
  // The wheel over the card leaves the text beneath where it was.
  advance(300);
  EXPECT_EQ(ed().scroll_y, 0);
}

TEST_F(HoverCardTest, ThePointerOnTheCardKeepsItLeavingItClosesIt) {
  link_missing();
  move_to(over({0, 22}));
  advance(380);
  ASSERT_TRUE(card());
  advance(200);
  const gui::Point inside = window->center_of("hover-card");
  move_to(inside);
  ASSERT_TRUE(ed().hover);
  EXPECT_TRUE(ed().hover->pointer_inside);
  move_to({inside.x + 3, inside.y + 2});
  ASSERT_TRUE(ed().hover);

  // A press on the card does not reach the text beneath it.
  const BufferPos cursor = ed().cursor;
  window->simulate_click(inside);
  t.run_until_parked();
  EXPECT_EQ(ed().cursor, cursor);
  ASSERT_TRUE(ed().hover);

  // Leaving the card, even for the word it hangs from, closes it at once; resting on
  // the word again starts a new wait.
  move_to(over({0, 22}));
  EXPECT_FALSE(ed().hover);
  EXPECT_TRUE(ed().hover_task.is_pending());
  window->draw();
  EXPECT_FALSE(card());
}

TEST_F(HoverCardTest, ANewAnchorPlaysTheEntranceAgain) {
  open(kText, kFile);
  show({40, 60}, {row_diagnostic("first")});
  const float settled = card()->top();
  EXPECT_FLOAT_EQ(settled, 60 + lh() + 6 + kBorder);

  // Below, the card starts 4 px above its place; above, 4 px below it.
  show({40, 80}, {row_diagnostic("second")}, std::nullopt, false);
  EXPECT_FLOAT_EQ(card()->top(), 80 + lh() + 6 + kBorder - 4);
  advance(200);
  EXPECT_FLOAT_EQ(card()->top(), 80 + lh() + 6 + kBorder);
  show({40, 300}, {row_diagnostic("third")}, std::nullopt, false);
  EXPECT_FLOAT_EQ(card()->bottom() + kBorder, 300 - 6 + 4);
}

TEST(HoverEntrance, TheIdHoldsTheAnchorAsWholeNumbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    gui::Point anchor;
    const char* id;
  } cases[] = {
      {{12.9f, 160.2f}, "hover-12-160"},
      {{-3.7f, nan}, "hover--3-0"},
      {{1e20f, -1e20f}, "hover-2147483647--2147483648"},
      {{std::numeric_limits<float>::infinity(), 0}, "hover-2147483647-0"},
  };
  for (const auto& c : cases) EXPECT_EQ(editor::hover_entrance_id(c.anchor), c.id);
}

}  // namespace
