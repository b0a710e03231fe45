// The Qt platform behind `gui::Platform`. In this file, in order:
// - whether a thread may start, the toolkit's pool kept to one thread, and the
//   accessibility bridge settled on that answer;
// - `WakeWatcher`, which names the toolkit's events in the wake log;
// - `QtPlatform`: the run loop and its one timer, the clipboard, URLs, prompts and path
//   pickers, fonts, displays, activation and quitting;
// - `create_platform`.
// Elsewhere in `gui/qt/`: the conversions of Qt's input (`input_conversions.cpp`),
// `QtWindow` and the passes of the UI thread (`qt_window.cpp`), the window's presents
// (`window_present.cpp`), the prompts' and path pickers' dialogs (`prompts.cpp`), and what
// they share (`platform_parts.h`).
#include "gui/qt/platform.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QMimeData>
#include <QScreen>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "gui/qt/application.h"
#include "gui/qt/painter.h"
#include "gui/qt/platform_parts.h"
#include "gui/wake_log.h"
#include "platform/thread_name.h"
#include "platform/toolkit_use.h"
#include "platform/x11_keymap.h"

namespace gui::qt {

namespace {

// Whether the process may start a thread now: one is started and joined. Under an
// address-space or task limit it may not, and then nothing may wait for one.
bool thread_starts() {
  Result<std::thread> probe = platform::try_spawn_named_thread("probe", [] {});
  if (!probe) return false;
  probe->join();
  return true;
}

// The raster engine hands tall fills, scalings and conversions to the toolkit's global
// thread pool and waits for every part; a pool thread that fails to start (no room for
// its stack under an address-space limit) never runs its part, and the window waits for
// good. So the pool gets one thread now, kept for the process's life, and never makes
// another: no wait depends on a thread starting later. False when even that one did not
// run; the painter then keeps its fills short of the pool.
bool keep_one_pool_thread() {
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(-1);
  pool->setMaxThreadCount(1);
  auto ran = std::make_shared<QSemaphore>();
  pool->start([ran] { ran->release(); });
  return ran->tryAcquire(1, 5000);
}

// The toolkit makes its accessibility bridge at the first focus change or dialog, and
// the bridge waits on the UI thread for a D-Bus thread of its own: where none can start,
// the window would never take a key again. Decided once, on the UI thread, just before
// the bridge would be made.
bool g_accessibility_settled = false;

}  // namespace

bool g_without_accessibility = false;

// Makes the bridge when a thread can start (it takes the probe's stack, just freed), and
// goes without it for good when none can.
void settle_accessibility() {
  if (std::exchange(g_accessibility_settled, true)) return;
  if (thread_starts()) {
    (void)QAccessible::isActive();
  } else {
    g_without_accessibility = true;
  }
}

namespace {

// Puts each wake of the UI thread's event loop down to the first event it delivers, for
// the wake log; the platform's own timer and posts are named by what they run instead.
class WakeWatcher : public QObject {
 public:
  explicit WakeWatcher(const QTimer& pump_timer) : pump_timer_(pump_timer) {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                     [] { wake_log::before_wait(); });
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* target, QEvent* e) override {
    const auto type = e->type();
    if (type == QEvent::MetaCall || (type == QEvent::Timer && target == &pump_timer_)) return false;
    if (type == QEvent::Timer && target->isWindowType()) {
      wake_log::note("the toolkit's pause before drawing a frame");
    } else {
      const char* name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
      wake_log::note(std::string("toolkit event ") + (name ? name : "?") + " for " +
                     target->metaObject()->className());
    }
    return false;
  }

 private:
  const QTimer& pump_timer_;
};

class QtPlatform : public Platform {
 public:
  QtPlatform(App& app, int& argc, char** argv) : app_(app) {
    // A window that presents its own image on X11 picks shared memory or the socket per
    // present. One that falls back on the toolkit's backing store has it reach the server
    // through the socket, not shared memory: a shared-memory store waits for the server
    // before every paint over pixels it sent last, which is every step of a caret's slide,
    // while the few pixels a key changes cost little to send. The toolkit reads the switch
    // as it connects; the programs the editor starts do not inherit it, and whoever sets
    // it keeps their choice.
    const bool shm_switch = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (shm_switch) qputenv("QT_XCB_NO_MITSHM", "1");
    platform::notice_keymap_failures();
    if (!QCoreApplication::instance()) qapp_ = create_application(argc, argv);
    if (shm_switch) qunsetenv("QT_XCB_NO_MITSHM");
    platform::retry_keymap_at_keys();
    if (!thread_starts() || !keep_one_pool_thread()) avoid_thread_pool();
    QCoreApplication::setApplicationName("orvane");
    QGuiApplication::setDesktopFileName("orvane");
    QGuiApplication::setQuitOnLastWindowClosed(false);
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { pump(); });
    auto& fg = app_.foreground();
    // Posted with the platform's own timer as the context: a pass asked for as the platform
    // goes (a task started by the last frame) is dropped with it, not run after it.
    fg.set_waker([this] {
      QMetaObject::invokeMethod(
          &timer_, [this] { pump(); }, Qt::QueuedConnection);
    });
    fg.set_timers_changed([this] { arm(); });
    if (wake_log::enabled()) wake_watcher_ = std::make_unique<WakeWatcher>(timer_);
  }
  ~QtPlatform() override {
    app_.foreground().set_waker(nullptr);
    app_.foreground().set_timers_changed(nullptr);
    // A decode still running on a background thread ends before the application object
    // it may reach goes, and none starts after: the exit handlers run without one.
    if (qapp_) platform::end_toolkit_use();
  }

  void pump() {
    PassScope pass(*pass_);
    auto& fg = app_.foreground();
    {
      // The timers the pass fires and sets are armed once, at its end.
      const bool outer = !std::exchange(pumping_, true);
      fg.fire_due_timers();
      fg.run_ready();
      if (outer) pumping_ = false;
    }
    arm();
  }
  void arm() {
    if (pumping_) return;
    auto next = app_.foreground().next_wake();
    if (!next) {
      timer_.stop();
      return;
    }
    // A timer armed for this wake already is left as it is: making it again costs the
    // toolkit a timer's removal and registration.
    if (timer_.isActive() && armed_for_ == *next) return;
    armed_for_ = *next;
    // Rounded up: a timer that fired a fraction of a millisecond early would find nothing
    // due and wake the thread once more for it.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - app_.now()).count();
    timer_.start(static_cast<int>(std::clamp<long long>(ms, 0, 1 << 30)));
  }

  void write_to_clipboard(const ClipboardItem& item) override {
    auto* mime = new QMimeData();
    if (auto t = item.text()) mime->setText(QString::fromStdString(*t));
    for (auto& e : item.entries) {
      if (e.kind == ClipboardEntry::Image) {
        mime->setData(QString::fromStdString("image/" + e.image_format),
                      QByteArray(e.image_bytes.data(), static_cast<int>(e.image_bytes.size())));
      }
    }
    QGuiApplication::clipboard()->setMimeData(mime);
  }
  std::optional<ClipboardItem> read_from_clipboard() override {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime) return std::nullopt;
    ClipboardItem item;
    for (auto& format : mime->formats()) {
      if (!format.startsWith("image/")) continue;
      QByteArray bytes = mime->data(format);
      ClipboardEntry e;
      e.kind = ClipboardEntry::Image;
      e.image_format = format.mid(6).toStdString();
      e.image_bytes = bytes.toStdString();
      e.image_id = static_cast<uint64_t>(qHash(bytes));
      item.entries.push_back(std::move(e));
      break;
    }
    if (mime->hasText())
      item.entries.push_back(ClipboardEntry::of_text(mime->text().toStdString()));
    if (item.entries.empty()) return std::nullopt;
    return item;
  }
  void open_url(const std::string& url) override {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
  }
  void reveal_path(const std::filesystem::path& p) override {
    auto folder = std::filesystem::is_directory(p) ? p : p.parent_path();
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
  }
  // A dialog tells the accessibility bridge of itself, making it first.
  bool can_prompt() const override {
    settle_accessibility();
    return !g_without_accessibility;
  }
  Reply<size_t> prompt(gui::Window*, const PromptRequest& r) override {
    auto [tx, rx] = reply<size_t>();
    if (can_prompt()) open_prompt(r, std::move(tx));
    return std::move(rx);
  }
  Reply<std::vector<std::filesystem::path>> prompt_for_paths(const PathPromptOptions& o) override {
    auto [tx, rx] = reply<std::vector<std::filesystem::path>>();
    if (can_prompt()) open_path_picker(o, std::move(tx));
    return std::move(rx);
  }
  Reply<std::filesystem::path> prompt_for_new_path(const std::filesystem::path& dir,
                                                   const std::string& name) override {
    auto [tx, rx] = reply<std::filesystem::path>();
    if (can_prompt()) open_new_path_picker(dir, name, std::move(tx));
    return std::move(rx);
  }
  std::vector<std::string> font_families() override {
    std::vector<std::string> out;
    for (auto& f : QFontDatabase::families()) out.push_back(f.toStdString());
    return out;
  }
  std::optional<Bounds> primary_display_bounds() override {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return std::nullopt;
    QRect g = s->availableGeometry();
    return Bounds{{static_cast<float>(g.x()), static_cast<float>(g.y())},
                  {static_cast<float>(g.width()), static_cast<float>(g.height())}};
  }
  std::unique_ptr<PlatformWindow> open_window(gui::Window& window,
                                              const WindowOptions& o) override {
    return std::make_unique<QtWindow>(window, o, pass_);
  }
  void run(std::function<void()> on_launch) override {
    QTimer::singleShot(0, [on_launch = std::move(on_launch), this] {
      on_launch();
      pump();
    });
    QCoreApplication::exec();
  }
  // The application has already said goodbye (the session saved, the unsaved text kept
  // when a signal asked); the toolkit's own quit would first close every window, which an
  // open question refuses, so the loop is left without asking.
  void quit() override { QCoreApplication::exit(0); }
  void activate() override {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
      w->raise();
      w->requestActivate();
    }
  }

 private:
  App& app_;
  std::unique_ptr<QApplication> qapp_;
  QTimer timer_;
  gui::Instant armed_for_{};  // the wake `timer_` was last started for
  bool pumping_ = false;      // firing timers and running ready work
  std::shared_ptr<FramePass> pass_ = std::make_shared<FramePass>();
  std::unique_ptr<WakeWatcher> wake_watcher_;
};

}  // namespace

std::unique_ptr<Platform> create_platform(App& app, int& argc, char** argv) {
  return std::make_unique<QtPlatform>(app, argc, argv);
}

}  // namespace gui::qt
