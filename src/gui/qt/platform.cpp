// The Qt platform behind `gui::Platform`. In this file, in order:
// - conversions of Qt's modifiers, keys, buttons and rectangles, and of our cursors and
//   resize edges to Qt's;
// - whether a thread may start, the toolkit's pool kept to one thread, and the
//   accessibility bridge settled on that answer;
// - `FramePass` and `PassScope`: a pass of the UI thread, whose frames are drawn at its end;
// - `QtWindow`, one window painting into its own image on X11 (or a raster backing
//   store): frames and their pace, presenting a scene's damage, the window system's
//   events, keys, the mouse, the wheel, dragged files, input methods, the alpha channel,
//   the image's presents and warming;
// - `WakeWatcher`, which names the toolkit's events in the wake log;
// - `QtPlatform`: the run loop and its one timer, the clipboard, URLs, prompts and path
//   pickers, fonts, displays, activation and quitting;
// - `create_platform`.
#include "gui/qt/platform.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaEnum>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QStyleHints>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "gui/element.h"
#include "gui/house_colours.h"
#include "gui/qt/application.h"
#include "gui/qt/dialogs.h"
#include "gui/qt/painter.h"
#include "gui/wake_log.h"
#include "platform/process_memory.h"
#include "platform/thread_name.h"
#include "platform/toolkit_use.h"
#include "platform/warm_memory.h"
#include "platform/x11_present.h"

namespace gui::qt {

namespace {

// Qt's own file dialog, so that it takes the window's look; a desktop portal's would not.
void style_file_dialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  style_dialog(dialog);
}

Modifiers to_modifiers(Qt::KeyboardModifiers m) {
  Modifiers out;
  out.control = m & Qt::ControlModifier;
  out.alt = m & Qt::AltModifier;
  out.shift = m & Qt::ShiftModifier;
  out.platform = m & Qt::MetaModifier;
  return out;
}

std::optional<std::string> key_name(int key, const QString& text) {
  switch (key) {
    case Qt::Key_Left:
      return "left";
    case Qt::Key_Right:
      return "right";
    case Qt::Key_Up:
      return "up";
    case Qt::Key_Down:
      return "down";
    case Qt::Key_PageUp:
      return "pageup";
    case Qt::Key_PageDown:
      return "pagedown";
    case Qt::Key_Home:
      return "home";
    case Qt::Key_End:
      return "end";
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return "enter";
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return "tab";
    case Qt::Key_Escape:
      return "escape";
    case Qt::Key_Space:
      return "space";
    case Qt::Key_Insert:
      return "insert";
    case Qt::Key_Delete:
      return "delete";
    case Qt::Key_Backspace:
      return "backspace";
    case Qt::Key_Menu:
      return "menu";
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
      return std::nullopt;
    default:
      break;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return "f" + std::to_string(key - Qt::Key_F1 + 1);
  if (key > 0x20 && key < 0x110000 && key != Qt::Key_unknown) {
    char32_t c = static_cast<char32_t>(key);
    QString s = QString::fromUcs4(&c, 1).toLower();
    return s.toStdString();
  }
  if (!text.isEmpty() && text[0].isPrint()) return text.toLower().toStdString();
  return std::nullopt;
}

std::optional<MouseButton> to_button(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    case Qt::BackButton:
      return MouseButton::Back;
    case Qt::ForwardButton:
      return MouseButton::Forward;
    default:
      return std::nullopt;
  }
}

Qt::CursorShape to_shape(CursorStyle c) {
  switch (c) {
    case CursorStyle::Arrow:
      return Qt::ArrowCursor;
    case CursorStyle::IBeam:
      return Qt::IBeamCursor;
    case CursorStyle::PointingHand:
      return Qt::PointingHandCursor;
    case CursorStyle::ResizeLeftRight:
    case CursorStyle::ResizeColumn:
      return Qt::SizeHorCursor;
    case CursorStyle::ResizeUpDown:
    case CursorStyle::ResizeRow:
      return Qt::SizeVerCursor;
    case CursorStyle::Crosshair:
      return Qt::CrossCursor;
    case CursorStyle::ClosedHand:
      return Qt::ClosedHandCursor;
    case CursorStyle::OpenHand:
      return Qt::OpenHandCursor;
    case CursorStyle::OperationNotAllowed:
      return Qt::ForbiddenCursor;
    case CursorStyle::DragCopy:
      return Qt::DragCopyCursor;
    case CursorStyle::ResizeDiagonalNwse:
      return Qt::SizeFDiagCursor;
    case CursorStyle::ResizeDiagonalNesw:
      return Qt::SizeBDiagCursor;
  }
  return Qt::ArrowCursor;
}

Qt::Edges to_edges(ResizeEdge e) {
  switch (e) {
    case ResizeEdge::Top:
      return Qt::TopEdge;
    case ResizeEdge::TopRight:
      return Qt::TopEdge | Qt::RightEdge;
    case ResizeEdge::Right:
      return Qt::RightEdge;
    case ResizeEdge::BottomRight:
      return Qt::BottomEdge | Qt::RightEdge;
    case ResizeEdge::Bottom:
      return Qt::BottomEdge;
    case ResizeEdge::BottomLeft:
      return Qt::BottomEdge | Qt::LeftEdge;
    case ResizeEdge::Left:
      return Qt::LeftEdge;
    case ResizeEdge::TopLeft:
      return Qt::TopEdge | Qt::LeftEdge;
  }
  return Qt::TopEdge;
}

// The whole pixels covering a rectangle.
QRect to_rect(Bounds b) {
  return QRectF(b.left(), b.top(), b.size.width, b.size.height).toAlignedRect();
}

class QtWindow;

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

// A pass of the UI thread over its work: a timer or posted work, or an event of the
// window system. A frame asked for during a pass is drawn at its end, in the same wake,
// rather than after the toolkit's pause before drawing, which would wake the thread once
// more; a frame asked for right after one was drawn (an animation's next, a server's
// answer) keeps the toolkit's pace, except in a pass that handles a key: its echo is
// never held back behind a frame something else drew just before.
struct FramePass {
  int depth = 0;
  bool typing = false;
  std::vector<QPointer<QtWindow>> wanted;
};

// Opens a pass for its lifetime; the outermost one draws the frames asked for in it.
class PassScope {
 public:
  explicit PassScope(FramePass& pass, bool typing = false) : pass_(pass) {
    if (++pass_.depth == 1) pass_.typing = typing;
  }
  ~PassScope();
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

 private:
  FramePass& pass_;
};

// One top-level frameless window. On X11 with shared memory it paints into an image of
// its own and presents it itself, a large present through the shared segment and a small
// one copied into the request (the toolkit's store can only do one or the other); anywhere
// else it paints through a raster backing store.
class QtWindow : public QWindow, public PlatformWindow {
 public:
  QtWindow(gui::Window& window, const WindowOptions& o, std::shared_ptr<FramePass> pass)
      : window_(window), store_(std::make_unique<QBackingStore>(this)), pass_(std::move(pass)) {
    Qt::WindowFlags flags = Qt::Window;
    if (o.frameless) flags |= Qt::FramelessWindowHint;
    setFlags(flags);
    setSurfaceType(QSurface::RasterSurface);
    // An alpha channel only for a see-through look: with one, the store clears every
    // painted area before the frame fills it again.
    if (o.background != WindowBackgroundAppearance::Opaque) use_alpha_channel();
    background_ = o.background;
    setTitle(QString::fromStdString(o.title));
    setMinimumSize(QSize(static_cast<int>(o.min_size.width), static_cast<int>(o.min_size.height)));
    if (o.bounds) {
      setGeometry(QRect(static_cast<int>(o.bounds->left()), static_cast<int>(o.bounds->top()),
                        static_cast<int>(o.bounds->size.width),
                        static_cast<int>(o.bounds->size.height)));
    }
    pace_timer_.setSingleShot(true);
    pace_timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace_timer_, &QTimer::timeout, [this] { draw_paced(); });
    if (o.show) show();
    if (o.focus) requestActivate();
    open_presenter();
    warm_backing_store();
  }

  Size content_size() const override {
    return {static_cast<float>(width()), static_cast<float>(height())};
  }
  float scale_factor() const override { return static_cast<float>(devicePixelRatio()); }
  void set_title(const std::string& t) override { setTitle(QString::fromStdString(t)); }
  void set_background_appearance(WindowBackgroundAppearance a) override {
    background_ = a;
    if (a != WindowBackgroundAppearance::Opaque && !has_alpha_) remake_with_alpha_channel();
  }
  void request_frame() override {
    using namespace std::chrono;
    if (pass_->depth == 0) {
      requestUpdate();
      return;
    }
    const bool paced =
        drawing_ || (!pass_->typing && steady_clock::now() - frame_started_ < kFramePace);
    if (paced) {
      pace_next_frame();
      return;
    }
    if (frame_wanted_) return;
    frame_wanted_ = true;
    pass_->wanted.emplace_back(this);
  }
  // A frame asked for while one is drawn (an animation's next) or soon after one: drawn
  // a pace after the last one began, so that an animation runs at about the display's
  // rate and not at the toolkit's, which draws again 5 ms after each request.
  void pace_next_frame() {
    using namespace std::chrono;
    if (pace_timer_.isActive()) return;
    const auto wait = ceil<milliseconds>(frame_started_ + kFramePace - steady_clock::now());
    pace_timer_.start(static_cast<int>(std::max<long long>(0, wait.count())));
  }
  void draw_paced() {
    PassScope pass(*pass_);
    if (window_.needs_redraw()) draw_frame();
  }
  // The end of a pass that asked this window for a frame.
  void draw_wanted() {
    if (!std::exchange(frame_wanted_, false)) return;
    if (window_.needs_redraw()) draw_frame();
  }
  void set_cursor(CursorStyle c) override {
    // The first cursor set loads the cursor theme from disk: a window not yet shown takes
    // it once its first frame is on screen.
    if (!ever_exposed_) {
      pending_cursor_ = c;
      return;
    }
    pending_cursor_.reset();
    if (cursor_ == c) return;
    cursor_ = c;
    setCursor(QCursor(to_shape(c)));
  }
  void minimize() override { showMinimized(); }
  void zoom() override {
    if (windowStates() & Qt::WindowMaximized) {
      showNormal();
    } else {
      showMaximized();
    }
  }
  bool is_maximized() const override { return windowStates() & Qt::WindowMaximized; }
  void toggle_fullscreen() override {
    if (windowStates() & Qt::WindowFullScreen) {
      showNormal();
    } else {
      showFullScreen();
    }
  }
  bool is_fullscreen() const override { return windowStates() & Qt::WindowFullScreen; }
  void start_move() override { startSystemMove(); }
  void start_resize(ResizeEdge e) override { startSystemResize(to_edges(e)); }
  void close() override {
    closing_ = true;
    QWindow::close();
  }
  void activate() override {
    raise();
    requestActivate();
  }
  void input_state_changed() override {
    if (QGuiApplication::focusWindow() == this)
      QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
  }
  void present(const Scene& scene, const Damage& damage) override {
    try {
      paint_and_flush(scene, damage);
    } catch (const std::bad_alloc&) {
      // No room to paint or send the frame: it is not presented, and the next present
      // repaints the window whole over what this one left half painted.
      end_image_painter();
      if (std::exchange(store_painting_, false)) store_->endPaint();
      repaint_whole_ = true;
    }
  }

 private:
  void paint_and_flush(const Scene& scene, const Damage& damage) {
    // Before the window system first shows the window, the first frame is painted ahead
    // into the store, while the window is being mapped; its first expose then only
    // flushes it. A window hidden later paints nothing.
    const bool ahead = !isExposed() && !ever_exposed_ && isVisible();
    if (!isExposed() && !ahead) return;
    // The store is painted and may be remade now: the warmer lets go of it first.
    warmer_.reset();
    if (!x11_tried_) open_presenter();
    QSize size = this->size();
    // A new or resized image, or one the window system exposed, repaints whole.
    bool whole = surface_size() != size || repaint_whole_;
    repaint_whole_ = false;
    if (surface_size() != size) resize_surface(size);
    // What a shared-memory present still reads is not painted over.
    if (x11_ && (whole || !damage.rects.empty() || damage.move)) x11_->wait_for_server();
    // Each rectangle is painted on its own: the bands a region splits overlapping or
    // side-by-side rectangles into would each cost a pass of the painter.
    // The painted rectangles as they are (a caret's blink paints one): a region of them is
    // made only where the store needs one or pixels moved.
    std::vector<QRect> rects;
    QRegion moved;
    std::vector<Bounds> painted;
    const QRect window(QPoint(0, 0), size);
    const auto paint = [&](const QRect& r) {
      if (r.isEmpty()) return;
      rects.push_back(r);
      painted.push_back({{float(r.x()), float(r.y())}, {float(r.width()), float(r.height())}});
    };
    if (whole) {
      paint(window);
    } else {
      for (auto& b : damage.rects) paint(to_rect(b) & window);
      if (damage.move) moved = move_pixels(*damage.move, paint);
    }
    const auto region_of = [](const std::vector<QRect>& rs) {
      QRegion region;
      region.setRects(rs.data(), static_cast<int>(rs.size()));
      return region;
    };
    // A frame painted ahead goes to the screen whole with the first shown one.
    const auto flush_shown = [&] {
      if (unflushed_) {
        flush(QRegion(window));
      } else if (!moved.isEmpty() || !x11_) {
        flush(region_of(rects) + moved);
      } else {
        flush(rects);
      }
    };
    if (rects.empty()) {
      if ((unflushed_ || !moved.isEmpty()) && !ahead) flush_shown();
      return;
    }
    // The store keeps no clear of its own: the painter fills only what no opaque box of
    // the scene covers.
    const QColor clear = background_ == WindowBackgroundAppearance::Opaque
                             ? QColor(QRgb(house::window_bg))
                             : QColor(Qt::transparent);
    if (x11_) {
      paint_scene(scene, image_painter(), &painted, clear);
    } else {
      store_->beginPaint(region_of(rects));
      store_painting_ = true;
      {
        QPainter p(store_->paintDevice());
        paint_scene(scene, p, &painted, clear);
      }
      store_painting_ = false;
      store_->endPaint();
    }
    // A frame drawn anew, not the last one presented again.
    if (scene.serial != presented_serial_) {
      presented_serial_ = scene.serial;
      release_when_idle();
    }
    if (ahead) {
      unflushed_ = true;
      return;
    }
    flush_shown();
  }

 protected:
  bool event(QEvent* e) override {
    const auto type = e->type();
    const bool typing = type == QEvent::KeyPress || type == QEvent::InputMethod;
    if (!typing || pass_->depth > 0) {
      PassScope pass(*pass_, typing);
      return handle_event(e);
    }
    // What a key posts (the first steps of the tasks it starts) runs once its frame is
    // drawn, in the key's own wake: a wake of its own for it would cost another pass of
    // the event loop, a timer's restart and a write to the loop's wake-up descriptor.
    gui::ForegroundExecutor& fg = window_.app().foreground();
    bool handled = false;
    {
      gui::ForegroundExecutor::Pumping held(fg);
      PassScope pass(*pass_, true);
      handled = handle_event(e);
    }
    if (fg.has_queued()) {
      PassScope pass(*pass_);
      fg.run_ready();
    }
    return handled;
  }
  void draw_frame() {
    // A frame painted ahead still waits for the window to be shown: the next one is
    // drawn once it is (the expose asks for it).
    if (!isExposed() && unflushed_) return;
    drawing_ = true;
    frame_started_ = std::chrono::steady_clock::now();
    window_.draw_changes();
    drawing_ = false;
  }
  bool handle_event(QEvent* e) {
    switch (e->type()) {
      case QEvent::UpdateRequest:
        // A frame drawn at the end of a pass meanwhile leaves nothing to draw.
        if (window_.needs_redraw()) draw_frame();
        return true;
      case QEvent::InputMethod:
        input_method(static_cast<QInputMethodEvent*>(e));
        return true;
      case QEvent::InputMethodQuery:
        input_query(static_cast<QInputMethodQueryEvent*>(e));
        return true;
      case QEvent::Leave:
        window_.dispatch_mouse_exit();
        return true;
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        external_drag(static_cast<QDropEvent*>(e));
        return true;
      case QEvent::DragLeave:
        window_.dispatch_external_drag_exit();
        return true;
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        // The toolkit tells the accessibility bridge, making it first.
        settle_accessibility();
        if (g_without_accessibility) return true;
        return QWindow::event(e);
      default:
        return QWindow::event(e);
    }
  }
  // Files dragged in from other programs: the local files among the dragged URLs go to
  // the element under the pointer; a drag carrying none is refused.
  void external_drag(QDropEvent* e) {
    ExternalPaths paths;
    if (e->mimeData()->hasUrls()) {
      for (const QUrl& url : e->mimeData()->urls()) {
        if (url.isLocalFile()) paths.paths.emplace_back(url.toLocalFile().toStdString());
      }
    }
    if (paths.paths.empty()) {
      e->ignore();
      return;
    }
    QPointF p = e->position();
    Point at{static_cast<float>(p.x()), static_cast<float>(p.y())};
    if (e->type() == QEvent::Drop) {
      window_.dispatch_files_dropped(paths, at);
    } else {
      window_.dispatch_external_drag(paths, at);
    }
    e->acceptProposedAction();
  }
  void exposeEvent(QExposeEvent*) override {
    if (!isExposed()) {
      repaint_whole_ = true;
      return;
    }
    ever_exposed_ = true;
    // A frame painted ahead at this size goes to the screen as it is; the next frame
    // carries on from it (animations have moved on meanwhile).
    if (unflushed_ && surface_size() == size()) {
      flush(QRect(QPoint(0, 0), size()));
      window_.frame_shown();
      apply_pending_cursor();
      window_.refresh();
      return;
    }
    repaint_whole_ = true;
    window_.draw();
    apply_pending_cursor();
  }
  void apply_pending_cursor() {
    if (auto c = std::exchange(pending_cursor_, std::nullopt)) set_cursor(*c);
  }
  void resizeEvent(QResizeEvent*) override { window_.refresh(); }
  void closeEvent(QCloseEvent* e) override {
    if (closing_) return;
    // The window manager's close goes through the same path as the title bar's.
    e->ignore();
    window_.request_close();
  }
  void keyPressEvent(QKeyEvent* e) override {
    auto name = key_name(e->key(), e->text());
    Modifiers m = to_modifiers(e->modifiers());
    if (!name) {
      window_.dispatch_modifiers_changed({m});
      return;
    }
    Keystroke k{m, *name, std::nullopt};
    if (e->key() == Qt::Key_Backtab) k.modifiers.shift = true;
    QString t = e->text();
    if (!t.isEmpty() && t[0].isPrint()) k.key_char = t.toStdString();
    if (*name == "space" && !m.control && !m.alt) k.key_char = std::string(1, ' ');
    window_.dispatch_key_down({k, e->isAutoRepeat()});
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (!key_name(e->key(), e->text()))
      window_.dispatch_modifiers_changed({to_modifiers(e->modifiers())});
  }
  void mousePressEvent(QMouseEvent* e) override {
    auto b = to_button(e->button());
    if (!b) return;
    Point p{static_cast<float>(e->position().x()), static_cast<float>(e->position().y())};
    auto now = std::chrono::steady_clock::now();
    int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    if (*b == last_button_ && p.distance_to(last_pos_) <= 4 &&
        now - last_press_ <= std::chrono::milliseconds(interval)) {
      ++clicks_;
    } else {
      clicks_ = 1;
    }
    last_button_ = *b;
    last_pos_ = p;
    last_press_ = now;
    window_.dispatch_mouse(MouseDownEvent{*b, p, to_modifiers(e->modifiers()), clicks_});
  }
  void mouseDoubleClickEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent* e) override {
    auto b = to_button(e->button());
    if (!b) return;
    Point p{static_cast<float>(e->position().x()), static_cast<float>(e->position().y())};
    window_.dispatch_mouse(MouseUpEvent{*b, p, to_modifiers(e->modifiers()), clicks_});
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    Point p{static_cast<float>(e->position().x()), static_cast<float>(e->position().y())};
    std::optional<MouseButton> pressed;
    if (e->buttons() & Qt::LeftButton)
      pressed = MouseButton::Left;
    else if (e->buttons() & Qt::RightButton)
      pressed = MouseButton::Right;
    else if (e->buttons() & Qt::MiddleButton)
      pressed = MouseButton::Middle;
    window_.dispatch_mouse(MouseMoveEvent{p, pressed, to_modifiers(e->modifiers())});
  }
  void wheelEvent(QWheelEvent* e) override {
    Point p{static_cast<float>(e->position().x()), static_cast<float>(e->position().y())};
    ScrollDelta d;
    if (!e->pixelDelta().isNull()) {
      d = {ScrollDelta::Pixels,
           {static_cast<float>(e->pixelDelta().x()), static_cast<float>(e->pixelDelta().y())}};
    } else {
      // One notch (120) is three lines.
      d = {ScrollDelta::Lines, {e->angleDelta().x() / 40.f, e->angleDelta().y() / 40.f}};
    }
    window_.dispatch_mouse(ScrollWheelEvent{p, d, to_modifiers(e->modifiers())});
  }

 private:
  void input_method(QInputMethodEvent* e) {
    InputHandler* h = window_.input_handler();
    if (!h) return;
    std::optional<Utf16Range> range;
    if (e->replacementLength() != 0 || e->replacementStart() != 0) {
      auto sel = h->selected_text_range();
      size_t cursor = sel ? sel->range.end : 0;
      long start = static_cast<long>(cursor) + e->replacementStart();
      range = Utf16Range{static_cast<size_t>(std::max(0L, start)),
                         static_cast<size_t>(std::max(0L, start + e->replacementLength()))};
    }
    std::string commit = e->commitString().toStdString();
    std::string preedit = e->preeditString().toStdString();
    if (!commit.empty() || preedit.empty()) {
      h->replace_text_in_range(range, commit);
      range.reset();
    }
    if (!preedit.empty()) {
      std::optional<Utf16Range> selected;
      for (auto& a : e->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
          selected = Utf16Range{static_cast<size_t>(a.start), static_cast<size_t>(a.start)};
        }
      }
      h->replace_and_mark_text_in_range(range, preedit, selected);
    } else {
      h->unmark_text();
    }
  }
  void input_query(QInputMethodQueryEvent* e) {
    InputHandler* h = window_.input_handler();
    auto q = e->queries();
    if (q & Qt::ImEnabled) e->setValue(Qt::ImEnabled, h != nullptr);
    if (!h) return;
    bool masked = h->masked();
    auto sel = h->selected_text_range();
    if (q & Qt::ImHints) {
      e->setValue(Qt::ImHints,
                  masked ? int(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText)
                         : int(Qt::ImhNone));
    }
    if (sel && (q & Qt::ImCursorRectangle)) {
      if (auto b = h->bounds_for_range(sel->range)) {
        e->setValue(Qt::ImCursorRectangle,
                    QRectF(b->left(), b->top(), b->size.width, b->size.height));
      }
    }
    if (masked) return;  // a masked input tells the input method nothing of its text
    if (sel && (q & (Qt::ImSurroundingText | Qt::ImCursorPosition | Qt::ImAnchorPosition |
                     Qt::ImCurrentSelection))) {
      Utf16Range used;
      auto text = h->text_for_range({0, sel->range.end + 4096}, &used).value_or("");
      e->setValue(Qt::ImSurroundingText, QString::fromStdString(text));
      size_t cursor = sel->reversed ? sel->range.start : sel->range.end;
      size_t anchor = sel->reversed ? sel->range.end : sel->range.start;
      e->setValue(Qt::ImCursorPosition, static_cast<int>(cursor));
      e->setValue(Qt::ImAnchorPosition, static_cast<int>(anchor));
      Utf16Range s_used;
      e->setValue(Qt::ImCurrentSelection,
                  QString::fromStdString(h->text_for_range(sel->range, &s_used).value_or("")));
    }
  }

  void use_alpha_channel() {
    QSurfaceFormat f = format();
    f.setAlphaBufferSize(8);
    setFormat(f);
    has_alpha_ = true;
  }

  // The window system fixes a window's pixel format when it makes the window: a switch to
  // a see-through look makes the window and its store again, with an alpha channel.
  void remake_with_alpha_channel() {
    if (!handle()) {
      use_alpha_channel();
      return;
    }
    const bool shown = isVisible();
    const bool active = isActive();
    warmer_.reset();
    drop_presenter();
    store_.reset();
    destroy();
    use_alpha_channel();
    store_ = std::make_unique<QBackingStore>(this);
    repaint_whole_ = true;
    if (shown) show();
    if (active) requestActivate();
    open_presenter();
    window_.refresh();
  }

  // Moves the store's pixels of a scrolled area that stay inside it; the area, to be shown
  // again, or none when the store could not move them and `repaint` takes the area instead.
  template <class Repaint>
  QRegion move_pixels(const PixelMove& move, const Repaint& repaint) {
    const QRect area = to_rect(move.area);
    const QPoint by(static_cast<int>(move.by.x), static_cast<int>(move.by.y));
    if (x11_) {
      x11_->move({area.x(), area.y(), area.width(), area.height()}, by.x(), by.y());
      return area & QRect(QPoint(0, 0), surface_size());
    }
    // The store moves the pixels of the region it is given, wherever they land.
    if (store_->scroll(area & area.translated(-by), by.x(), by.y())) return area;
    repaint(area);
    return {};
  }
  // Once the window has drawn no frame for a while, the painter's kept images go, the
  // windows let go of the room a larger frame left (many tabs, then few), the text caches
  // of the lines no view holds any more (those of closed files), and the heap's free
  // pages return to the system; the wake that does it may be another's.
  // The wait is the application's: it may end after the window.
  void release_when_idle() {
    gui::App& app = window_.app();
    idle_->last_frame = app.now();
    if (idle_->waiting) return;
    idle_->waiting = true;
    app.spawn([idle = idle_](gui::App& app) -> gui::Task<> {
         for (;;) {
           const gui::Instant due = idle->last_frame + kIdleRelease;
           if (app.now() >= due) break;
           co_await app.timer(due - app.now(), gui::Leeway{kIdleRelease});
         }
         idle->waiting = false;
         release_idle_memory();
         for (gui::Window* window : app.windows()) window->release_spare_memory();
         app.text_system().release_unheld_lines();
         platform::return_free_memory();
       })
        .detach();
  }

  // The painted rectangles, to the window's own image; the little two of them may overlap
  // is sent twice, alike.
  void flush(const std::vector<QRect>& rects) {
    unflushed_ = false;
    std::vector<platform::PixelRect> sent;
    sent.reserve(rects.size());
    for (const QRect& r : rects) sent.push_back({r.x(), r.y(), r.width(), r.height()});
    x11_->present(sent);
  }
  void flush(const QRegion& region) {
    unflushed_ = false;
    if (!x11_) {
      store_->flush(region);
      return;
    }
    std::vector<platform::PixelRect> rects;
    for (const QRect& r : region) rects.push_back({r.x(), r.y(), r.width(), r.height()});
    x11_->present(rects);
  }

  // The window's own image, on X11 with shared memory and a visual it fits, at one device
  // pixel per pixel; the backing store otherwise, and from then on.
  void open_presenter() {
    if (x11_tried_ || !handle() || size().isEmpty()) return;
    x11_tried_ = true;
    if (QGuiApplication::platformName() != QLatin1String("xcb") || devicePixelRatio() != 1.0)
      return;
    x11_ = platform::X11Presenter::open(static_cast<std::uint32_t>(winId()), width(), height());
    if (!x11_) return;
    store_.reset();
    wrap_image();
  }
  // The painter of the window's own image, kept from one present to the next: beginning
  // one costs more than a caret's step paints. Each present starts it from the state a
  // new one has.
  QPainter& image_painter() {
    if (!image_painter_) {
      image_painter_ = std::make_unique<QPainter>(&x11_image_);
      fresh_hints_ = image_painter_->renderHints();
      fresh_font_ = image_painter_->font();
    }
    QPainter& p = *image_painter_;
    p.setClipping(false);
    p.resetTransform();
    p.setOpacity(1);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHints(p.renderHints(), false);
    p.setRenderHints(fresh_hints_, true);
    p.setPen(QPen());
    p.setBrush(QBrush());
    p.setBrushOrigin(0, 0);
    // The font a new painter starts with, kept: making one asks the application for its
    // font at each present.
    p.setFont(fresh_font_);
    p.setBackground(QBrush(Qt::white));
    p.setBackgroundMode(Qt::TransparentMode);
    p.setLayoutDirection(Qt::LeftToRight);
    return p;
  }
  // Before the image is let go of or remade.
  void end_image_painter() { image_painter_.reset(); }
  void drop_presenter() {
    end_image_painter();
    x11_image_ = QImage();
    x11_.reset();
    x11_tried_ = false;
    if (!store_) store_ = std::make_unique<QBackingStore>(this);
  }
  void wrap_image() {
    end_image_painter();
    x11_image_ = QImage(x11_->bits(), x11_->width(), x11_->height(), x11_->stride(),
                        x11_->alpha() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  }
  QSize surface_size() const {
    return x11_ ? QSize(x11_->width(), x11_->height()) : store_->size();
  }
  // A window whose new segment cannot be made goes on with the backing store.
  void resize_surface(QSize size) {
    if (!x11_) {
      store_->resize(size);
      return;
    }
    end_image_painter();
    x11_image_ = QImage();
    if (x11_->resize(size.width(), size.height())) {
      wrap_image();
      return;
    }
    drop_presenter();
    x11_tried_ = true;
    store_->resize(size);
  }

  // The first frame fills the whole image, megabytes of fresh pages: they are mapped on
  // another thread while that frame is built.
  void warm_backing_store() {
    if (!isVisible() || size().isEmpty()) return;
    if (x11_) {
      warmer_ = std::make_unique<platform::PageWarmer>(x11_->bits(), x11_->size_in_bytes());
      return;
    }
    store_->resize(size());
    auto* image = dynamic_cast<QImage*>(store_->paintDevice());
    if (!image || image->isNull()) return;
    warmer_ = std::make_unique<platform::PageWarmer>(image->constBits(),
                                                     static_cast<size_t>(image->sizeInBytes()));
  }

  // Frames asked for sooner than this after the last one began wait for the rest of it
  // (one per refresh of a 60 Hz display); a key's frame never does.
  static constexpr std::chrono::milliseconds kFramePace{16};
  // How long a window draws no frame before its painter's kept images go.
  static constexpr gui::Duration kIdleRelease = gui::milliseconds(3000);

  gui::Window& window_;
  std::unique_ptr<QBackingStore> store_;         // when the window has no image of its own
  std::unique_ptr<platform::X11Presenter> x11_;  // the window's own image, on X11
  QImage x11_image_;                             // painting into it
  std::unique_ptr<QPainter> image_painter_;      // on x11_image_, between presents
  bool store_painting_ = false;                  // between the store's begin and end
  QPainter::RenderHints fresh_hints_;
  QFont fresh_font_;
  bool x11_tried_ = false;
  bool has_alpha_ = false;
  std::shared_ptr<FramePass> pass_;
  bool frame_wanted_ = false;
  bool drawing_ = false;
  std::chrono::steady_clock::time_point frame_started_;
  QTimer pace_timer_;
  std::unique_ptr<platform::PageWarmer> warmer_;
  WindowBackgroundAppearance background_ = WindowBackgroundAppearance::Opaque;
  bool closing_ = false;
  bool repaint_whole_ = true;
  bool ever_exposed_ = false;
  bool unflushed_ = false;         // painted ahead of the first expose, not yet on screen
  uint64_t presented_serial_ = 0;  // of the scene of the last frame drawn
  struct IdleRelease {
    gui::Instant last_frame;
    bool waiting = false;
  };
  std::shared_ptr<IdleRelease> idle_ = std::make_shared<IdleRelease>();
  std::optional<CursorStyle> cursor_;          // the one set on the window
  std::optional<CursorStyle> pending_cursor_;  // asked for before the window was shown
  int clicks_ = 0;
  MouseButton last_button_ = MouseButton::Left;
  Point last_pos_;
  std::chrono::steady_clock::time_point last_press_;
};

PassScope::~PassScope() {
  if (--pass_.depth > 0) return;
  pass_.typing = false;
  // Drawing may ask for more (an animation's next frame): those keep the toolkit's pace.
  auto wanted = std::move(pass_.wanted);
  pass_.wanted.clear();
  ++pass_.depth;
  for (const QPointer<QtWindow>& w : wanted) {
    if (w) w->draw_wanted();
  }
  --pass_.depth;
}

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
    if (!QCoreApplication::instance()) qapp_ = create_application(argc, argv);
    if (shm_switch) qunsetenv("QT_XCB_NO_MITSHM");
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
    fg.fire_due_timers();
    fg.run_ready();
    arm();
  }
  void arm() {
    auto next = app_.foreground().next_wake();
    if (!next) {
      timer_.stop();
      return;
    }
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
    if (!can_prompt()) return std::move(rx);
    auto* box = new_prompt_box();
    style_dialog(*box);
    box->setIconPixmap(prompt_icon(r.level, 40, box->devicePixelRatioF()));
    // A message box shows its words whole: long runs (paths, commands) break anywhere.
    box->setText(breakable_runs(QString::fromStdString(r.message)));
    if (r.detail) box->setInformativeText(breakable_runs(QString::fromStdString(*r.detail)));
    auto sender = std::make_shared<ReplySender<size_t>>(std::move(tx));
    std::vector<QAbstractButton*> buttons;
    for (size_t i = 0; i < r.buttons.size(); ++i) {
      auto* b = box->addButton(QString::fromStdString(r.buttons[i]),
                               i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
      buttons.push_back(b);
      if (r.default_button == i) box->setDefaultButton(b);
    }
    // Escape and the window's close button press the cancelling button: with more than
    // one rejecting button the box would otherwise find none and ignore both.
    const size_t cancel = r.cancelling();
    if (cancel < buttons.size()) box->setEscapeButton(buttons[cancel]);
    // Closing ends the dialog without a clicked button; it counts as the cancelling one.
    QObject::connect(box, &QDialog::finished, [sender, box, buttons, cancel] {
      size_t chosen = cancel;
      for (size_t i = 0; i < buttons.size(); ++i)
        if (box->clickedButton() == buttons[i]) chosen = i;
      if (chosen < buttons.size()) sender->send(chosen);
    });
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QObject::destroyed, [sender] { *sender = ReplySender<size_t>(); });
    box->open();
    return std::move(rx);
  }
  Reply<std::vector<std::filesystem::path>> prompt_for_paths(const PathPromptOptions& o) override {
    auto [tx, rx] = reply<std::vector<std::filesystem::path>>();
    if (!can_prompt()) return std::move(rx);
    auto* dialog = new QFileDialog();
    style_file_dialog(*dialog);
    dialog->setFileMode(o.directories ? QFileDialog::Directory
                        : o.multiple  ? QFileDialog::ExistingFiles
                                      : QFileDialog::ExistingFile);
    if (o.prompt) dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(*o.prompt));
    auto sender = std::make_shared<ReplySender<std::vector<std::filesystem::path>>>(std::move(tx));
    QObject::connect(dialog, &QFileDialog::filesSelected, [sender](const QStringList& files) {
      std::vector<std::filesystem::path> out;
      for (auto& f : files) out.emplace_back(f.toStdString());
      sender->send(std::move(out));
    });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QObject::destroyed, [sender] { *sender = {}; });
    dialog->open();
    return std::move(rx);
  }
  Reply<std::filesystem::path> prompt_for_new_path(const std::filesystem::path& dir,
                                                   const std::string& name) override {
    auto [tx, rx] = reply<std::filesystem::path>();
    if (!can_prompt()) return std::move(rx);
    auto* dialog =
        new QFileDialog(nullptr, QString(), QString::fromStdString((dir / name).string()));
    style_file_dialog(*dialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    auto sender = std::make_shared<ReplySender<std::filesystem::path>>(std::move(tx));
    QObject::connect(dialog, &QFileDialog::fileSelected, [sender](const QString& f) {
      sender->send(std::filesystem::path(f.toStdString()));
    });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QObject::destroyed, [sender] { *sender = {}; });
    dialog->open();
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
  std::shared_ptr<FramePass> pass_ = std::make_shared<FramePass>();
  std::unique_ptr<WakeWatcher> wake_watcher_;
};

}  // namespace

std::unique_ptr<Platform> create_platform(App& app, int& argc, char** argv) {
  return std::make_unique<QtPlatform>(app, argc, argv);
}

}  // namespace gui::qt
