// The Qt parts of the test harness: the offscreen application and screenshots.
#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QImage>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "gui/qt/painter.h"
#include "gui/qt/platform.h"
#include "gui/qt/test_platform.h"
#include "gui/test.h"

namespace gui::test {

// Runs a real Qt application for tests, sends Qt input events to their windows and paints scenes
// into images that tests read. One QApplication is made on first need and kept for the life of the
// process. Screenshots and pixel reads paint the window's whole scene afresh, while the present
// recorder keeps one image and repaints just the damaged rectangles into it, so a difference
// between the two shows damage that was left out.
void ensure_qt() {
  if (QCoreApplication::instance()) return;
  // Set before the application is constructed, since Qt picks its platform plugin then; the 0
  // keeps a value already in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Static because QApplication keeps a reference to argc and uses argv for as long as it lives.
  static int argc = 1;
  static char name[] = "orvane-tests";
  static char* argv[] = {name, nullptr};
  // Widgets, so that the platform's dialogs can be opened in tests too.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

void use_qt_platform(App& app) {
  ensure_qt();
  static int argc = 1;
  static char name[] = "t";
  static char* argv[] = {name, nullptr};
  app.set_platform(qt::create_platform(app, argc, argv));
}

std::vector<std::string> TestPlatform::font_families() {
  std::vector<std::string> out;
  for (auto& f : QFontDatabase::families()) out.push_back(f.toStdString());
  return out;
}

void send_input_method(Window& w, const std::string& commit, const std::string& preedit,
                       int preedit_cursor) {
  auto* qw = dynamic_cast<QWindow*>(w.platform_window());
  if (!qw) return;
  QList<QInputMethodEvent::Attribute> attrs;
  // The length of 1 makes the cursor visible. Its position counts UTF-16 units of the preedit, so
  // é is one step though it takes two bytes.
  if (!preedit.empty()) attrs.append({QInputMethodEvent::Cursor, preedit_cursor, 1, QVariant()});
  QInputMethodEvent e(QString::fromStdString(preedit), attrs);
  e.setCommitString(QString::fromStdString(commit));
  QCoreApplication::sendEvent(qw, &e);
}

std::pair<std::string, bool> query_input_method(Window& w) {
  auto* qw = dynamic_cast<QWindow*>(w.platform_window());
  if (!qw) return {"", false};
  QInputMethodQueryEvent q(Qt::ImEnabled | Qt::ImSurroundingText);
  QCoreApplication::sendEvent(qw, &q);
  return {q.value(Qt::ImSurroundingText).toString().toStdString(), q.value(Qt::ImEnabled).toBool()};
}

bool shows_pointing_hand(Window& w) {
  auto* qw = dynamic_cast<QWindow*>(w.platform_window());
  return qw && qw->cursor().shape() == Qt::PointingHandCursor;
}

void process_window_system_events() {
  QCoreApplication::processEvents();
}

namespace {
QImage render(Window& w) {
  Size s = w.viewport_size();
  QImage img(static_cast<int>(s.width), static_cast<int>(s.height), QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  qt::paint_scene(w.scene(), p);
  p.end();
  return img;
}
}  // namespace

struct PresentRecorder::Store {
  QImage image;
  uint64_t frames = 0;
};

PresentRecorder::PresentRecorder(TestWindow& window)
    : window_(window), store_(std::make_unique<Store>()) {
  store_->image = render(window.window());
  store_->frames = window.window().frames_drawn();
  // Drops the counts the render above made, so that the first present is charged for its own
  // painting alone.
  qt::take_paint_counts();
  window.platform().on_present = [this](const Scene& scene, const Damage& damage) {
    QPainter p(&store_->image);
    qt::paint_scene(scene, p, &damage.rects, QColor(Qt::transparent));
    p.end();
    const qt::PaintCounts counts = qt::take_paint_counts();
    const uint64_t frames = window_.window().frames_drawn();
    float repainted = 0;
    // Overlapping rectangles count twice: two equal ones of 10 by 10 add 200.
    for (const Bounds& r : damage.rects) repainted += r.size.width * r.size.height;
    costs_.push_back({frames != store_->frames, counts.primitives, counts.faded_primitives,
                      counts.caret_primitives, counts.pictures, repainted});
    store_->frames = frames;
  };
}

// The callback holds a pointer to this recorder, so it is removed before the recorder goes; the
// window must still be alive here.
PresentRecorder::~PresentRecorder() {
  window_.platform().on_present = nullptr;
}

int PresentRecorder::differing_pixels(std::optional<Bounds> within) {
  const QImage fresh = render(window_.window());
  QRect area = fresh.rect();
  if (within)
    area &= QRectF(within->left(), within->top(), within->size.width, within->size.height)
                .toAlignedRect();
  int n = 0;
  // QRect's bottom() and right() are inclusive, hence the <=; an empty area has its bottom above
  // its top and counts no pixels.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      n += fresh.pixel(x, y) != store_->image.pixel(x, y);
  return n;
}

bool TestWindow::screenshot(const std::filesystem::path& png) {
  return render(*window_).save(QString::fromStdString(png.string()), "PNG");
}

uint32_t TestWindow::pixel(Point p) {
  return render(*window_).pixel(static_cast<int>(p.x), static_cast<int>(p.y));
}

// Goes row by row, left to right, cut to the image: a rect from x -2 with width 5 yields pixels 0
// to 2 of each row, so the result can be shorter than width times height.
std::vector<uint32_t> TestWindow::pixels(Bounds rect) {
  QImage img = render(*window_);
  std::vector<uint32_t> out;
  int x0 = static_cast<int>(rect.origin.x), y0 = static_cast<int>(rect.origin.y);
  int x1 = static_cast<int>(rect.origin.x + rect.size.width);
  int y1 = static_cast<int>(rect.origin.y + rect.size.height);
  for (int y = std::max(y0, 0); y < std::min(y1, img.height()); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, img.width()); ++x)
      out.push_back(img.pixel(x, y));
  return out;
}

}  // namespace gui::test
