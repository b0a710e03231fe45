// A caret blink repaints the caret and nothing else; a caret's slide presents only the
// steps that move a pixel; the presents of its slide and blink, copied from the row kept
// for the frame with the caret over it, show what painting the scene again shows.
#include <QImage>
#include <QPainter>

#include "gui/qt/painter.h"
#include "support/pixels.h"
#include "view_harness.h"

namespace view_test {
namespace {

TEST_F(ViewTest, ACaretBlinkDamagesOnlyTheCaretsRectangle) {
  open("int main() {\n  return 0;\n}\n");
  auto shown = frame().caret;
  ASSERT_TRUE(shown);
  gui::Bounds caret = shown->bounds;
  int before = window->platform().presented;
  advance(600);  // the caret hides
  ASSERT_FALSE(frame().caret);
  ASSERT_GT(window->platform().presented, before);
  const auto& damage = window->platform().damage;
  ASSERT_EQ(damage.size(), 1u);
  gui::Bounds d = damage[0];
  EXPECT_LE(d.left(), caret.left());
  EXPECT_LE(d.top(), caret.top());
  EXPECT_GE(d.right(), caret.right());
  EXPECT_GE(d.bottom(), caret.bottom());
  // Whole pixels and the antialiasing margin only.
  EXPECT_LE(d.size.width, caret.size.width + 4);
  EXPECT_LE(d.size.height, caret.size.height + 4);
}

// A typed character slides the caret one column over 90 ms; past 64 ms the distance left is
// under a quarter of a pixel, so the steps a frame's pace apart stop there.
TEST_F(ViewTest, ACaretSlideStopsOnceItsStepsMoveNoPixel) {
  open("int main() {}\n");
  window->simulate_input("x");
  const gui::Bounds place = frame().caret->bounds;
  std::vector<int> presents;
  for (int step = 0; step < 8; ++step) {
    const int before = window->platform().presented;
    advance(16);
    presents.push_back(window->platform().presented - before);
  }
  EXPECT_EQ(presents, (std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(frame().caret->bounds, place);
}

// A key typed, the caret's slide, then its blink off and on; each present painted into a
// kept picture of the window from the caret's kept row shows what painting the whole
// scene afresh shows.
TEST_F(ViewTest, ACaretsPresentsFromItsKeptRowShowWhatPaintingTheSceneAgainShows) {
  struct Case {
    const char* name;
    std::string text;
    std::string typed;
    bool kept;  // whether its presents come from the kept row
  } const cases[] = {
      {"along a plain line", "int main() {}\n", "x", true},
      {"beside a bracket's boxes", "(alpha)\n", "x", true},
      {"onto the next line", "int a;\nint b;\n", "\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.text);
    const gui::Size viewport = window->window().viewport_size();
    const QSize size(int(viewport.width), int(viewport.height));
    const auto whole = [&](const gui::Scene& scene) {
      return test_support::painted_whole(scene, size, Qt::black);
    };
    QImage store = whole(window->window().scene());
    size_t copied = 0;
    int presents = 0;
    window->platform().on_present = [&](const gui::Scene& scene, const gui::Damage& damage) {
      ++presents;
      {
        QPainter p(&store);
        gui::qt::take_paint_counts();
        gui::qt::paint_scene(scene, p, &damage.rects, QColor(Qt::black));
        copied += gui::qt::take_paint_counts().caret_strips;
      }
      EXPECT_EQ(test_support::differing_pixels(store, whole(scene)), 0) << "present " << presents;
    };
    window->simulate_input(c.typed);
    for (int step = 0; step < 8; ++step) advance(16);
    advance(600);  // the caret hides
    advance(600);  // and shows again
    window->platform().on_present = nullptr;
    EXPECT_GE(presents, 3);
    if (c.kept)
      EXPECT_GT(copied, 0u);
    else
      EXPECT_EQ(copied, 0u);
  }
}

}  // namespace
}  // namespace view_test
