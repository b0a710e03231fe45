// Text laid out in a window whatever its lines: a line of 600,000 characters without a
// space (a minified file, a base64 blob) in every element that lays text out costs a
// frame what a screenful of text does, wraps inside its box and still selects, places
// and copies every byte; and a paragraph is shaped once for its layout and its paint.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "actions/register.h"
#include "gui/element.h"
#include "gui/test.h"
#include "ui/selectable/element.h"
#include "ui/text_block.h"
#include "ui/text_input/text_input.h"

namespace {

using ui::selectable::SelectableText;
using ui::selectable::TextSelection;

// Letters and digits only: no place where a word may end.
std::string unbroken_line(std::size_t length) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text(length, 'a');
  for (std::size_t i = 0; i < length; ++i) text[i] = kAlphabet[(i * 7) % (sizeof(kAlphabet) - 1)];
  return text;
}

enum class Shown { Selectable, WrappedLabel, CutLabel, Composer };

// One element showing the text in a column 400 px wide.
struct Page {
  TextSelection selection;
  gui::SharedString text;
  Shown shown = Shown::Selectable;
  gui::Entity<ui::text_input::TextInput> input;
  bool stretch = true;
  gui::AnyElement render(gui::Window&, gui::Context<Page>&) {
    selection.begin_frame();
    gui::Div column =
        ui::selectable::selection_container(selection).flex().flex_col().w(gui::px(400));
    if (!stretch) column.items_start();
    switch (shown) {
      case Shown::Selectable:
        column.child(SelectableText("line", text, selection));
        break;
      case Shown::WrappedLabel:
        column.child(gui::text(text));
        break;
      case Shown::CutLabel:
        column.child(gui::div().whitespace_nowrap().overflow_hidden().truncate().child(text));
        break;
      case Shown::Composer:
        column.child(input);
        break;
    }
    return gui::div()
        .size_full()
        .p(gui::px(20))
        .text_size(gui::px(14))
        .line_height(gui::px(20))
        .overflow_hidden()
        .child(std::move(column));
  }
};

class LongLines : public ::testing::Test {
 protected:
  void SetUp() override {
    actions::register_all();
    ui::selectable::key_bindings(t.app());
    ui::text_input::key_bindings(t.app());
  }
  gui::test::TestWindow open(Shown shown, std::string text, bool stretch = true) {
    auto input = ui::text_input::TextInput::create(
        t.app(), "", ui::text_input::TextInputOptions().multi_line(6).with_text(text));
    page = t.app().create<Page>([&](gui::Context<Page>&) {
      return Page{TextSelection(), gui::SharedString(text), shown, input, stretch};
    });
    return t.open_window([this](gui::Window&, gui::App&) { return gui::AnyView(page); });
  }
  gui::TextSystem& text_system() { return t.app().text_system(); }
  const ui::TextBlock& laid_out() {
    const auto& registry = page.read(t.app()).selection.state().registry;
    EXPECT_EQ(registry.size(), 1u);
    return *registry.at(0).layout;
  }

  gui::test::TestApp t;
  gui::Entity<Page> page;
};

constexpr std::size_t kLine = 600'000;
// What a frame of a window this size may shape: the rows in view, a few times over.
constexpr std::size_t kShapedPerFrame = 8 << 10;

TEST_F(LongLines, ALineOfSixHundredThousandCharactersShapesOnlyWhatAFrameShows) {
  const std::string line = unbroken_line(kLine);
  for (Shown shown : {Shown::Selectable, Shown::WrappedLabel, Shown::CutLabel, Shown::Composer}) {
    const std::size_t before = text_system().shaped_bytes();
    auto w = open(shown, line);
    EXPECT_LE(text_system().shaped_bytes() - before, kShapedPerFrame) << static_cast<int>(shown);
    // Every piece painted lies in the window.
    for (const gui::Primitive& p : w.window().scene().primitives) {
      if (const auto* text = std::get_if<gui::TextPrim>(&p.kind)) {
        EXPECT_LT(text->origin.y, 600) << static_cast<int>(shown);
        EXPECT_LE(text->line ? text->line->text.size() : text->wrapped->text.size(),
                  kShapedPerFrame);
      }
    }
  }
}

TEST_F(LongLines, ALongLineWrapsAnywhereInsideItsBoxAndKeepsEveryByte) {
  const std::string line = unbroken_line(kLine);
  auto w = open(Shown::Selectable, line);
  const ui::TextBlock& block = laid_out();
  ASSERT_EQ(block.lines().size(), 1u);
  EXPECT_GT(block.row_count(), kLine / 100);
  EXPECT_LE(block.width(), 400);
  EXPECT_GT(block.width(), 350);
  // Bytes far into the line sit in their row, and a point there finds them again.
  for (std::size_t offset : {std::size_t{0}, std::size_t{1234}, kLine / 2, kLine - 1, kLine}) {
    const std::optional<gui::Point> at = block.position_for_index(offset);
    ASSERT_TRUE(at) << offset;
    EXPECT_LE(at->x, 400) << offset;
    EXPECT_EQ(block.closest_index({at->x + 0.5f, at->y + 10}), offset) << offset;
  }
  EXPECT_NEAR(block.position_for_index(kLine)->y, block.height() - 20, 0.5f);
  // Selecting all of it copies all of it.
  w.simulate_click(w.bounds_of("line")->origin + gui::Point{5, 5});
  w.simulate_keystrokes("secondary-a secondary-c");
  ASSERT_TRUE(t.platform().clipboard);
  EXPECT_EQ(t.platform().clipboard->text(), line);
}

// The layout measured the paragraph at the width it was offered, and it is painted at
// the narrower width of its widest row: the same rows, shaped once.
TEST_F(LongLines, OneLayoutServesTheMeasureAndThePaint) {
  std::string paragraph;
  while (paragraph.size() < 1500) paragraph += "words that wrap ";
  const std::size_t before = text_system().shaped_count();
  auto w = open(Shown::Selectable, paragraph, false);
  EXPECT_EQ(text_system().shaped_count() - before, 1u);
  EXPECT_LT(w.bounds_of("line")->size.width, 400);
}

}  // namespace
