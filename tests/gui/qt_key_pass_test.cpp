// A key's pass on a Qt window: what the key posts to the UI thread runs once the key's
// frame is drawn, before the pass ends, rather than waiting for a wake of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include "gui/element.h"
#include "gui/qt/test_platform.h"
#include "gui/test.h"

namespace {

using namespace gui;

struct Field {
  std::vector<std::string> log;
  FocusHandle focus;
  std::shared_ptr<InputHandler> input;
  AnyElement render(Window&, Context<Field>&) {
    return div().track_focus(focus).size_full().child(
        canvas([](Bounds, PaintContext&, App&) { return std::any(); },
               [this](Bounds, std::any&, PaintContext& cx, App&) {
                 cx.window().handle_input(focus, input);
               })
            .size_full());
  }
};

// Takes the key's text and posts work that notes it and asks for another frame.
struct Poster : InputHandler {
  App* app = nullptr;
  Entity<Field> field;
  std::optional<Utf16Selection> selected_text_range() override { return std::nullopt; }
  std::optional<Utf16Range> marked_text_range() override { return std::nullopt; }
  std::optional<std::string> text_for_range(Utf16Range, Utf16Range*) override { return ""; }
  void replace_text_in_range(std::optional<Utf16Range>, std::string_view t) override {
    field.update(*app, [&](Field& f, Context<Field>& cx) {
      f.log.push_back("typed " + std::string(t));
      cx.notify();
    });
    app->foreground().post([app = app, field = field] {
      field.update(*app, [](Field& f, Context<Field>& cx) {
        f.log.push_back("posted work");
        cx.notify();
      });
    });
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view,
                                      std::optional<Utf16Range>) override {}
  void unmark_text() override {}
  std::optional<Bounds> bounds_for_range(Utf16Range) override { return std::nullopt; }
  std::optional<size_t> character_index_for_point(Point) override { return std::nullopt; }
};

TEST(QtKeyPass, WorkAKeyPostsRunsAfterItsFrameInTheKeysOwnPass) {
  App app;
  test::use_qt_platform(app);
  FocusHandle focus = FocusHandle::create();
  auto field = app.create<Field>([&](Context<Field>&) {
    Field f;
    f.focus = focus;
    return f;
  });
  WindowOptions o;
  o.bounds = Bounds{{0, 0}, {300, 200}};
  auto w = app.open_window(o, [&](Window&, App&) { return AnyView(field); });
  ASSERT_TRUE(w.ok());
  Window& window = **w;
  auto handler = std::make_shared<Poster>();
  handler->app = &app;
  handler->field = field;
  field.update(app, [&](Field& f, Context<Field>&) { f.input = handler; });
  window.focus(focus);
  window.draw();
  auto* qw = dynamic_cast<QWindow*>(window.platform_window());
  ASSERT_TRUE(qw);

  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QCoreApplication::sendEvent(qw, &key);
  // Nothing is left for another wake: the work ran before the event's delivery returned.
  EXPECT_FALSE(app.foreground().has_queued());
  EXPECT_EQ(field.read(app).log, (std::vector<std::string>{"typed x", "posted work"}));
}

}  // namespace
