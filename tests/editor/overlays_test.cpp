// Where the editor's positioned overlays go and how they stack: the completion popup
// below or above its line, the hover card around its word, the rename card under the
// name; each deferred at its priority, kept inside the window and blocking the pointer.
#include <gtest/gtest.h>

#include "editor/complete.h"
#include "editor/inline_edit.h"
#include "editor/overlays.h"
#include "gui/test.h"
#include "view_harness.h"

namespace {

using editor::OverlayPlacement;
using text::BufferPos;
using view_test::ViewTest;

struct PlacementCase {
  const char* name;
  OverlayPlacement got;
  OverlayPlacement want;
};

TEST(OverlayPlacement, BelowOrAboveByTheRoomLeft) {
  constexpr float lh = 20;
  // 12 rows at scale 1 ask for (20 + 8) + (22 × 12 + 10) + 120 = 422 px below the top.
  const PlacementCase cases[] = {
      {"popup fits below",
       editor::completion_placement({100, 177}, lh, 1, 12, 600),
       {{68, 199}, gui::Corner::TopLeft, true}},
      {"popup one pixel short",
       editor::completion_placement({100, 178}, lh, 1, 12, 600),
       {{68, 176}, gui::Corner::BottomLeft, false}},
      {"popup at zoom 1.5",
       editor::completion_placement({100, 40}, lh, 1.5f, 2, 600),
       {{52, 63}, gui::Corner::TopLeft, true}},
      {"hover at 160 goes below",
       editor::hover_placement({30, 160}, lh),
       {{30, 186}, gui::Corner::TopLeft, true}},
      {"hover at 161 goes above",
       editor::hover_placement({30, 161}, lh),
       {{30, 155}, gui::Corner::BottomLeft, false}},
      {"rename under the name",
       editor::rename_placement({50, 100}, lh, 2),
       {{32, 128}, gui::Corner::TopLeft, true}},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(c.got.at.x, c.want.at.x) << c.name;
    EXPECT_FLOAT_EQ(c.got.at.y, c.want.at.y) << c.name;
    EXPECT_EQ(c.got.corner, c.want.corner) << c.name;
    EXPECT_EQ(c.got.below, c.want.below) << c.name;
  }
}

TEST_F(ViewTest, APopupOnALineOfTwoTabsHangsFromDisplayColumnEight) {
  open("\t\tx\ny");
  auto at = editor::line_point(ed(), 0, 2);
  ASSERT_TRUE(at);
  EXPECT_NEAR(at->x, layout().text_origin_x + 8 * cw(), 0.5);
  EXPECT_FLOAT_EQ(at->y, layout().bounds.top());
  auto popup = editor::completion_placement(*at, lh(), 1, 3, 600);
  EXPECT_NEAR(popup.at.x, layout().text_origin_x + 8 * cw() - 32, 0.5);
  // A line that is not laid out has no point.
  EXPECT_FALSE(editor::line_point(ed(), 7, 0));
}

// Three overlapping overlays of different colours over a root that counts its presses.
struct Stack {
  int root_presses = 0;
  gui::AnyElement render(gui::Window&, gui::Context<Stack>& cx) {
    auto card = [](const char* id, std::uint32_t color) {
      return gui::AnyElement(gui::div().id(id).w(gui::px(100)).h(gui::px(50)).bg(gui::rgb(color)));
    };
    OverlayPlacement at{{200, 100}, gui::Corner::TopLeft, true};
    OverlayPlacement edge{{780, 590}, gui::Corner::TopLeft, true};
    return gui::AnyElement(
        gui::div()
            .size_full()
            .bg(gui::rgb(0x000000))
            .on_mouse_down(gui::MouseButton::Left,
                           cx.listener([](Stack& s, const gui::MouseDownEvent&, gui::Window&,
                                          gui::Context<Stack>&) { ++s.root_presses; }))
            .child(editor::place_overlay(card("rename", 0x0000FF), at, editor::kRenameCardPriority))
            .child(editor::place_overlay(card("hover", 0xFF0000), at, editor::kHoverCardPriority))
            .child(editor::place_overlay(card("popup", 0x00FF00), at, editor::kCompletionPriority))
            .child(
                editor::place_overlay(card("edge", 0xFFFFFF), edge, editor::kHoverCardPriority)));
  }
};

TEST(OverlayStack, RenameOverPopupOverHoverKeptInsideAndBlockingThePointer) {
  gui::test::TestApp t;
  auto stack = t.app().create<Stack>([](gui::Context<Stack>&) { return Stack{}; });
  auto w = t.open_window([&](gui::Window&, gui::App&) { return gui::AnyView(stack); });
  w.draw();
  EXPECT_EQ(w.pixel({250, 125}) & 0xFFFFFF, 0x0000FFu);
  auto edge = w.bounds_of("edge");
  ASSERT_TRUE(edge);
  EXPECT_FLOAT_EQ(edge->right(), 800 - 8);
  EXPECT_FLOAT_EQ(edge->bottom(), 600 - 8);
  w.simulate_click({250, 125});
  EXPECT_EQ(stack.read(t.app()).root_presses, 0);
  w.simulate_click({50, 50});
  EXPECT_EQ(stack.read(t.app()).root_presses, 1);
}

}  // namespace

namespace {

// A root that holds the editor as a cached view, as the workspace's panes do.
struct CachedEditorRoot {
  gui::Entity<editor::Editor> editor;
  gui::AnyElement render(gui::Window&, gui::Context<CachedEditorRoot>&) {
    return gui::div().size_full().child(gui::ViewElement(gui::AnyView(editor).cached()));
  }
};

}  // namespace

// The rows' motion of an open menu draws frames without a notify: each draws the popup
// anew, and replays the text under it.
TEST_F(ViewTest, TheMenusRowMotionRedrawsThePopupAloneOverAReplayedEditor) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "int value_" + std::to_string(i) + " = 0;\n";
  open(text);
  auto root = t.app().create<CachedEditorRoot>(
      [&](gui::Context<CachedEditorRoot>&) { return CachedEditorRoot{editor}; });
  window.emplace(t.open_window(
      [&](gui::Window& w, gui::App& app) {
        editor.read(app).focus_handle.focus(w);
        return gui::AnyView(root);
      },
      gui::Size{800, 600}));
  window->draw();
  update([](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    e.cursor = e.anchor = {2, 4};
    std::vector<lsp::CompletionItem> items;
    for (int i = 0; i < 30; ++i)
      items.push_back(editor::complete::plain_item("value_" + std::to_string(i),
                                                   lsp::CompletionKind::Variable));
    e.completion =
        editor::completion::CompletionMenu::create({2, 4}, std::move(items), "", false, cx.now());
    cx.notify();
  });
  advance(400);
  window->draw();
  gui::Window& w = window->window();
  // The highlight slides for a while after the selection moves.
  update([](editor::Editor& e, gui::Context<editor::Editor>& cx) {
    move_completion_selection(e, 3, cx);
  });
  const uint64_t editor_renders = w.renders_of(editor.id());
  const auto popup_renders = [&] {
    return ed().completion_view ? w.renders_of(ed().completion_view.id()) : 0;
  };
  const uint64_t popup_before = popup_renders();
  ASSERT_GT(editor_renders, 0u);
  const auto menu = w.element_bounds("completion-menu");
  ASSERT_TRUE(menu);
  for (int step = 0; step < 3; ++step) {
    advance(16);
    window->draw();
  }
  EXPECT_EQ(w.renders_of(editor.id()), editor_renders);
  EXPECT_GT(popup_renders(), popup_before);
  // Drawn where it was.
  const auto after = w.element_bounds("completion-menu");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->origin.x, menu->origin.x);
  EXPECT_EQ(after->origin.y, menu->origin.y);
}

// The inline prompt and the find bar are drawn over the text in that order, so where the
// two meet the find bar is on top.
TEST_F(ViewTest, TheFindBarPaintsOverAnInlinePrompt) {
  auto& w = open("alpha beta alpha\nsecond line\nthird line\n");
  w.simulate_keystrokes("secondary-f");
  update([&](editor::Editor& e, auto&) { e.focus_handle.focus(w.window()); });
  place({0, 0});
  w.simulate_keystrokes("secondary-k");
  t.run_until_parked();
  ASSERT_TRUE(*ed().inline_edit);
  advance(400);
  w.draw();
  const auto find_bar = w.bounds_of("find-bar");
  const auto prompt = w.bounds_of("inline-bar");
  ASSERT_TRUE(find_bar && prompt);
  ASSERT_FALSE(find_bar->intersect(*prompt).empty());
  // The index in paint order of the quad that draws the element's surface.
  const auto painted_at = [&](gui::Bounds b) {
    const auto& prims = w.window().scene().primitives;
    for (std::size_t i = 0; i < prims.size(); ++i)
      if (const auto* q = std::get_if<gui::Quad>(&prims[i].kind); q && q->bounds == b) return i;
    ADD_FAILURE() << "no surface drawn";
    return std::size_t{0};
  };
  EXPECT_GT(painted_at(*find_bar), painted_at(*prompt));
}
