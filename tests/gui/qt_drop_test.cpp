// Files dragged onto a Qt window from another program reach the element under the
// pointer; a drag without local files is refused.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

#include "gui/element.h"
#include "gui/qt/test_platform.h"
#include "gui/test.h"

namespace {

using namespace gui;

// A view notes the paths dropped on its right-hand element, and the test hands Qt drag events
// straight to the window, checking after each what was accepted, whether a drag is active and
// which paths arrived.
struct Explorer {
  std::vector<std::string> dropped;
  AnyElement render(Window&, Context<Explorer>& cx) {
    return div()
        .size_full()
        .flex()
        .child(div().w(px(100)).h_full())
        .child(div().id("tree").flex_1().h_full().on_drop<ExternalPaths>(
            [weak = cx.weak_self()](const ExternalPaths& e, Window&, App& app) {
              // The handler holds the view weakly, so the element tree the view renders does not
              // keep the view alive.
              weak.update(app, [&](Explorer& x, Context<Explorer>&) {
                for (auto& p : e.paths) x.dropped.push_back(p.string());
              });
            }));
  }
};

TEST(QtDrop, LocalFilesDraggedInReachTheElementUnderThePointer) {
  App app;
  test::use_qt_platform(app);
  auto explorer = app.create<Explorer>([](Context<Explorer>&) { return Explorer{}; });
  WindowOptions o;
  o.bounds = Bounds{{0, 0}, {300, 200}};
  auto w = app.open_window(o, [&](Window&, App&) { return AnyView(explorer); });
  ASSERT_TRUE(w.ok());
  (*w)->draw();
  auto* qw = dynamic_cast<QWindow*>((*w)->platform_window());
  ASSERT_TRUE(qw);

  // The events only point to their mime data, so it must outlive them.
  QMimeData web;
  web.setUrls({QUrl("https://example.org/a.png")});
  // In a window 300 wide, x = 200 lies past the 100-pixel column, over the element that takes
  // drops.
  QDragEnterEvent refused(QPoint(200, 50), Qt::CopyAction, &web, Qt::LeftButton, {});
  // sendEvent delivers before it returns, so the checks can follow at once.
  QCoreApplication::sendEvent(qw, &refused);
  EXPECT_FALSE(refused.isAccepted());
  EXPECT_FALSE(app.has_active_drag());

  QMimeData files;
  // A web address between two local files must be left out without refusing the drag or changing
  // the files' order.
  files.setUrls({QUrl::fromLocalFile("/tmp/a.png"), QUrl("https://example.org/b"),
                 QUrl::fromLocalFile("/tmp/c.txt")});
  QDragEnterEvent enter(QPoint(200, 50), Qt::CopyAction, &files, Qt::LeftButton, {});
  QCoreApplication::sendEvent(qw, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(app.has_active_drag());
  QDropEvent drop(QPointF(210, 60), Qt::CopyAction, &files, Qt::LeftButton, {});
  QCoreApplication::sendEvent(qw, &drop);
  EXPECT_EQ(explorer.read(app).dropped, (std::vector<std::string>{"/tmp/a.png", "/tmp/c.txt"}));
  EXPECT_FALSE(app.has_active_drag());

  // Dragged over the window and away again: no drag is left behind.
  QDragEnterEvent again(QPoint(200, 50), Qt::CopyAction, &files, Qt::LeftButton, {});
  QCoreApplication::sendEvent(qw, &again);
  // A leave event carries no position or data, so it alone must end the drag.
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(qw, &leave);
  EXPECT_FALSE(app.has_active_drag());
}

}  // namespace
