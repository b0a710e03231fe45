// Selectable paragraphs in a window, used with the mouse and the keyboard as a reader
// would: clicks, double and triple clicks, drags across paragraphs, shift-clicks, links,
// copy and select-all.
#include <gtest/gtest.h>

#include "actions/register.h"
#include "gui/element.h"
#include "gui/test.h"
#include "ui/selectable/element.h"

using namespace ui::selectable;

namespace {

struct Paragraph {
  std::string id;
  std::string text;
  std::vector<TextLink> links;
};

// An owner of three paragraphs sharing one selection, below a plain area to click on.
struct Doc {
  TextSelection selection;
  std::vector<Paragraph> paragraphs;
  gui::AnyElement render(gui::Window&, gui::Context<Doc>&) {
    selection.begin_frame();
    gui::Div column = selection_container(selection).flex().flex_col().w(gui::px(300));
    for (const Paragraph& p : paragraphs) {
      column.child(SelectableText(p.id, p.text, selection).with_links(p.links));
    }
    return gui::div()
        .size_full()
        .p(gui::px(40))
        .text_size(gui::px(16))
        .line_height(gui::px(20))
        .child(gui::div().id("blank").h(gui::px(40)))
        .child(std::move(column));
  }
};

class SelectableElementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    actions::register_all();
    key_bindings(t.app());
    doc = t.app().create<Doc>([](gui::Context<Doc>&) {
      return Doc{TextSelection(),
                 {{"a", "alpha beta,  gamma", {}},
                  {"b",
                   "see https://example.com or mailto:x",
                   {{4, 23, "https://example.com"}, {27, 35, "mailto:x"}}},
                  {"c", "last line", {}}}};
    });
    w.emplace(t.open_window([this](gui::Window&, gui::App&) { return gui::AnyView(doc); }));
    w->draw();
  }
  const TextSelection& selection() { return doc.read(t.app()).selection; }
  // The window point at a byte offset of a paragraph, in the middle of its row.
  gui::Point at(std::string_view id, std::size_t offset) {
    const auto& s = selection().state();
    const RegisteredText& entry = s.registry.at(*s.find(id));
    const gui::Point p = *entry.layout->position_for_index(offset);
    return {entry.bounds.left() + p.x, entry.bounds.top() + p.y + 10};
  }
  std::string copied() {
    t.platform().clipboard.reset();
    w->simulate_keystrokes("secondary-c");
    auto item = t.platform().clipboard;
    return item ? item->text().value_or("") : "<nothing>";
  }
  void drag(gui::Point from, gui::Point to) {
    w->simulate_mouse_down(from);
    w->simulate_mouse_move(to, gui::MouseButton::Left);
    w->simulate_mouse_up(to);
  }

  gui::test::TestApp t;
  gui::Entity<Doc> doc;
  std::optional<gui::test::TestWindow> w;
};

}  // namespace

TEST_F(SelectableElementTest, DragAcrossParagraphsCopiesTheirSelectedParts) {
  drag(at("a", 6), at("c", 4));
  EXPECT_EQ(copied(), "beta,  gamma\nsee https://example.com or mailto:x\nlast");
  // Backwards, the same.
  drag(at("c", 4), at("a", 6));
  EXPECT_EQ(copied(), "beta,  gamma\nsee https://example.com or mailto:x\nlast");
  // A plain click elsewhere drops it; copying then leaves the clipboard alone.
  w->simulate_click(w->center_of("blank"));
  EXPECT_FALSE(selection().has_selection());
  EXPECT_EQ(copied(), "<nothing>");
}

TEST_F(SelectableElementTest, DraggingBeyondTheParagraphsSelectsToTheirEnds) {
  drag(at("b", 4), {at("b", 4).x, 5});
  EXPECT_EQ(copied(), "alpha beta,  gamma\nsee ");
  drag(at("b", 27), {at("b", 27).x, 590});
  EXPECT_EQ(copied(), "mailto:x\nlast line");
}

TEST_F(SelectableElementTest, DoubleAndTripleClicksSelectWordsAndParagraphs) {
  struct Case {
    std::size_t offset;
    int clicks;
    std::string expected;
  };
  const Case cases[] = {
      {1, 2, "alpha"},
      {11, 2, "  "},         // inside the run of spaces
      {10, 2, ","},          // the punctuation mark alone
      {18, 2, "<nothing>"},  // after the last character
      {7, 3, "alpha beta,  gamma"},
  };
  for (const Case& c : cases) {
    w->simulate_mouse_down(at("a", c.offset), gui::MouseButton::Left, c.clicks);
    w->simulate_mouse_up(at("a", c.offset), gui::MouseButton::Left, c.clicks);
    EXPECT_EQ(copied(), c.expected) << c.offset << " x" << c.clicks;
  }
}

TEST_F(SelectableElementTest, ShiftClickMovesOnlyTheEnd) {
  gui::Modifiers shift;
  shift.shift = true;
  // With no anchor it is a plain click: nothing selected.
  w->simulate_click(at("a", 6), 1, shift);
  EXPECT_FALSE(selection().has_selection());
  drag(at("a", 0), at("a", 5));
  w->simulate_click(at("c", 4), 1, shift);
  EXPECT_EQ(copied(), "alpha beta,  gamma\nsee https://example.com or mailto:x\nlast");
  w->simulate_click(at("a", 2), 1, shift);
  EXPECT_EQ(copied(), "al");
}

TEST_F(SelectableElementTest, ClicksOpenWebLinksOnly) {
  w->simulate_click(at("b", 10));
  EXPECT_EQ(t.platform().opened_urls, (std::vector<std::string>{"https://example.com"}));
  EXPECT_FALSE(selection().state().anchor);
  // A drag that starts on the link cancels it, even back on the link.
  w->simulate_mouse_down(at("b", 10));
  w->simulate_mouse_move(at("b", 14), gui::MouseButton::Left);
  w->simulate_mouse_move(at("b", 10), gui::MouseButton::Left);
  w->simulate_mouse_up(at("b", 10));
  w->simulate_click(at("b", 30));  // mailto: never opens
  EXPECT_EQ(t.platform().opened_urls.size(), 1u);
}

TEST_F(SelectableElementTest, PointerShowsTheHandOverLinksAndTheIBeamOverText) {
  w->simulate_mouse_move(at("b", 10));
  w->draw();
  EXPECT_EQ(w->platform().cursor, gui::CursorStyle::PointingHand);
  w->simulate_mouse_move(at("b", 1));
  w->draw();
  EXPECT_EQ(w->platform().cursor, gui::CursorStyle::IBeam);
  w->simulate_mouse_move(at("c", 1));
  w->draw();
  EXPECT_EQ(w->platform().cursor, gui::CursorStyle::IBeam);
}

TEST_F(SelectableElementTest, SelectAllTakesEveryParagraphOfTheFrame) {
  w->simulate_click(at("a", 1));  // focuses the selection
  w->simulate_keystrokes("secondary-a");
  EXPECT_EQ(copied(), "alpha beta,  gamma\nsee https://example.com or mailto:x\nlast line");
}

TEST(SelectableHighlightTest, OnlyTheBackgroundOfTheSelectedBytesChanges) {
  gui::TextRun bold;
  bold.len = 4;
  bold.font.weight = 700;
  gui::TextRun plain;
  plain.len = 6;
  const auto runs = highlight_runs({bold, plain}, 2, 7);
  ASSERT_EQ(runs.size(), 4u);
  const std::size_t lengths[] = {2, 2, 3, 3};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].len, lengths[i]) << i;
    EXPECT_EQ(runs[i].background.has_value(), i == 1 || i == 2) << i;
    EXPECT_EQ(runs[i].font.weight, i < 2 ? 700 : 400) << i;
  }
  // A range past the text colours nothing beyond it.
  EXPECT_EQ(highlight_runs({plain}, 4, 40).back().len, 2u);
}
