// `QtWindow`'s frames and their pace, the window system's events, keys, the mouse, the
// wheel, dragged files, input methods and the alpha channel; the end of a pass of the UI
// thread, which draws the frames asked for in it.
#include <QCursor>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyleHints>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <utility>

#include "gui/qt/platform_parts.h"
#include "platform/x11_keymap.h"

namespace gui::qt {

QtWindow::QtWindow(gui::Window& window, const WindowOptions& o, std::shared_ptr<FramePass> pass)
    : window_(window), store_(std::make_unique<QBackingStore>(this)), pass_(std::move(pass)) {
  idle_->window = this;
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

void QtWindow::set_background_appearance(WindowBackgroundAppearance a) {
  background_ = a;
  if (a != WindowBackgroundAppearance::Opaque && !has_alpha_) remake_with_alpha_channel();
}

void QtWindow::request_frame() {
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
void QtWindow::pace_next_frame() {
  using namespace std::chrono;
  if (pace_timer_.isActive()) return;
  const auto wait = ceil<milliseconds>(frame_started_ + kFramePace - steady_clock::now());
  pace_timer_.start(static_cast<int>(std::max<long long>(0, wait.count())));
}

void QtWindow::draw_paced() {
  PassScope pass(*pass_);
  if (window_.needs_redraw()) draw_frame();
}

// The end of a pass that asked this window for a frame.
void QtWindow::draw_wanted() {
  if (!std::exchange(frame_wanted_, false)) return;
  if (window_.needs_redraw()) draw_frame();
}

void QtWindow::set_cursor(CursorStyle c) {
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

void QtWindow::zoom() {
  if (windowStates() & Qt::WindowMaximized) {
    showNormal();
  } else {
    showMaximized();
  }
}

void QtWindow::toggle_fullscreen() {
  if (windowStates() & Qt::WindowFullScreen) {
    showNormal();
  } else {
    showFullScreen();
  }
}

void QtWindow::close() {
  closing_ = true;
  QWindow::close();
}

void QtWindow::activate() {
  raise();
  requestActivate();
}

void QtWindow::input_state_changed() {
  if (QGuiApplication::focusWindow() == this)
    QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

bool QtWindow::event(QEvent* e) {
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

void QtWindow::draw_frame() {
  // A frame painted ahead still waits for the window to be shown: the next one is
  // drawn once it is (the expose asks for it).
  if (!isExposed() && unflushed_) return;
  drawing_ = true;
  frame_started_ = std::chrono::steady_clock::now();
  window_.draw_changes();
  drawing_ = false;
}

bool QtWindow::handle_event(QEvent* e) {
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
      read_compose_table_soon();
      [[fallthrough]];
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
void QtWindow::external_drag(QDropEvent* e) {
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

void QtWindow::exposeEvent(QExposeEvent*) {
  if (!isExposed()) {
    repaint_whole_ = true;
    return;
  }
  ever_exposed_ = true;
  try {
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
    read_compose_table_soon();
  } catch (const std::bad_alloc&) {
    // No room to show it: the next present repaints the window whole.
    repaint_whole_ = true;
  }
}

void QtWindow::apply_pending_cursor() {
  if (auto c = std::exchange(pending_cursor_, std::nullopt)) set_cursor(*c);
}

void QtWindow::closeEvent(QCloseEvent* e) {
  if (closing_) return;
  // The window manager's close goes through the same path as the title bar's.
  e->ignore();
  window_.request_close();
}

namespace {

// The key of no symbol sent to have the toolkit read its compose table, once a process.
std::atomic<bool> g_compose_asked{false};
std::atomic<int> g_key_of_no_symbol{-1};

bool key_of_no_symbol(const QKeyEvent* e) {
  return (e->key() == 0 || e->key() == Qt::Key_unknown) && e->text().isEmpty() &&
         int(e->nativeScanCode()) == g_key_of_no_symbol.load(std::memory_order_relaxed);
}

}  // namespace

// Soon after the window is shown and has the focus, while the user has yet to type.
void QtWindow::read_compose_table_soon() {
  if (!isActive() || g_compose_asked.exchange(true)) return;
  window_.app()
      .spawn([idle = idle_](gui::App& app) -> gui::Task<> {
        co_await app.timer(kComposeWait, gui::Leeway{kComposeWait});
        QtWindow* window = idle->window;
        if (!window || !window->isActive()) {
          g_compose_asked = false;
          co_return;
        }
        if (auto code = platform::send_key_of_no_symbol(std::uint32_t(window->winId())))
          g_key_of_no_symbol = *code;
      })
      .detach();
}

void QtWindow::keyPressEvent(QKeyEvent* e) {
  if (key_of_no_symbol(e)) return;
  warm_released_pixels();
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

void QtWindow::keyReleaseEvent(QKeyEvent* e) {
  if (key_of_no_symbol(e)) return;
  if (!key_name(e->key(), e->text()))
    window_.dispatch_modifiers_changed({to_modifiers(e->modifiers())});
}

void QtWindow::mousePressEvent(QMouseEvent* e) {
  warm_released_pixels();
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

void QtWindow::mouseReleaseEvent(QMouseEvent* e) {
  auto b = to_button(e->button());
  if (!b) return;
  Point p{static_cast<float>(e->position().x()), static_cast<float>(e->position().y())};
  window_.dispatch_mouse(MouseUpEvent{*b, p, to_modifiers(e->modifiers()), clicks_});
}

void QtWindow::mouseMoveEvent(QMouseEvent* e) {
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

void QtWindow::wheelEvent(QWheelEvent* e) {
  warm_released_pixels();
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

void QtWindow::input_method(QInputMethodEvent* e) {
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

void QtWindow::input_query(QInputMethodQueryEvent* e) {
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

void QtWindow::use_alpha_channel() {
  QSurfaceFormat f = format();
  f.setAlphaBufferSize(8);
  setFormat(f);
  has_alpha_ = true;
}

// The window system fixes a window's pixel format when it makes the window: a switch to
// a see-through look makes the window and its store again, with an alpha channel.
void QtWindow::remake_with_alpha_channel() {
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

}  // namespace gui::qt
