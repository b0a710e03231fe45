// What the files of the Qt platform share: the conversions between Qt's input and ours,
// the accessibility bridge's settling, the UI thread's passes, `QtWindow`, and the
// prompts and path pickers. Only `gui/qt/` includes it.
#pragma once

#include <QBackingStore>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/channel.h"
#include "gui/executor.h"
#include "gui/input.h"
#include "gui/keymap.h"
#include "gui/platform.h"
#include "gui/qt/painter.h"
#include "gui/scene.h"
#include "gui/window.h"
#include "platform/warm_memory.h"
#include "platform/x11_present.h"

class QDropEvent;
class QInputMethodEvent;
class QInputMethodQueryEvent;

namespace gui::qt {

// Conversions of Qt's modifiers, keys, buttons and rectangles, and of our cursors and
// resize edges to Qt's (`input_conversions.cpp`).
Modifiers to_modifiers(Qt::KeyboardModifiers m);
// The name of a key as keystrokes spell it ("left", "f5", "a"); none for a modifier.
std::optional<std::string> key_name(int key, const QString& text);
std::optional<MouseButton> to_button(Qt::MouseButton b);
Qt::CursorShape to_shape(CursorStyle c);
Qt::Edges to_edges(ResizeEdge e);
// The whole pixels covering a rectangle.
QRect to_rect(Bounds b);

// The accessibility bridge, made or gone without for good just before it would first be
// made (`platform.cpp`); whether it went without.
void settle_accessibility();
extern bool g_without_accessibility;

// The prompts and path pickers of the platform, each answering through `tx`
// (`prompts.cpp`).
void open_prompt(const PromptRequest& r, ReplySender<size_t> tx);
void open_path_picker(const PathPromptOptions& o,
                      ReplySender<std::vector<std::filesystem::path>> tx);
void open_new_path_picker(const std::filesystem::path& dir, const std::string& name,
                          ReplySender<std::filesystem::path> tx);

class QtWindow;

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
// else it paints through a raster backing store. Its frames, events and input are in
// `qt_window.cpp`, its presents in `window_present.cpp`.
class QtWindow : public QWindow, public PlatformWindow {
 public:
  QtWindow(gui::Window& window, const WindowOptions& o, std::shared_ptr<FramePass> pass);
  // The wait for rest may outlive the window, and its compositor with it.
  ~QtWindow() override {
    idle_->compositor = nullptr;
    idle_->window = nullptr;
  }
  Size content_size() const override {
    return {static_cast<float>(width()), static_cast<float>(height())};
  }
  float scale_factor() const override { return static_cast<float>(devicePixelRatio()); }
  void set_title(const std::string& t) override { setTitle(QString::fromStdString(t)); }
  void set_background_appearance(WindowBackgroundAppearance a) override;
  void request_frame() override;
  void pace_next_frame();
  void draw_paced();
  void draw_wanted();
  void set_cursor(CursorStyle c) override;
  void minimize() override { showMinimized(); }
  void zoom() override;
  bool is_maximized() const override { return windowStates() & Qt::WindowMaximized; }
  bool on_screen() const override { return isExposed(); }
  void toggle_fullscreen() override;
  bool is_fullscreen() const override { return windowStates() & Qt::WindowFullScreen; }
  void start_move() override { startSystemMove(); }
  void start_resize(ResizeEdge e) override { startSystemResize(to_edges(e)); }
  void close() override;
  void activate() override;
  void input_state_changed() override;
  void present(const Scene& scene, const Damage& damage) override;
  // At rest the server shows the window's pixels: the image's copy of them goes, and the
  // next pixels moved are painted whole instead (done by the wait for rest).
  void release_pixels();

 private:
  void paint_and_flush(const Scene& scene, const Damage& damage);

 protected:
  bool event(QEvent* e) override;
  void draw_frame();
  bool handle_event(QEvent* e);
  void external_drag(QDropEvent* e);
  void exposeEvent(QExposeEvent*) override;
  void apply_pending_cursor();
  void resizeEvent(QResizeEvent*) override { window_.refresh(); }
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void input_method(QInputMethodEvent* e);
  void input_query(QInputMethodQueryEvent* e);
  void use_alpha_channel();
  void remake_with_alpha_channel();
  template <class Repaint>
  QRegion move_pixels(const PixelMove& move, const Repaint& repaint);
  void release_when_idle();
  void flush(const std::vector<QRect>& rects, const std::vector<ServerBlend>& blends = {});
  void flush(const QRegion& region);
  void note_server_blends(const std::vector<QRect>& painted,
                          const std::vector<ServerBlend>& blends);
  void open_presenter();
  QPainter& image_painter();
  // Before the image is let go of or remade.
  void end_image_painter() { image_painter_.reset(); }
  void drop_presenter();
  void wrap_image();
  QSize surface_size() const {
    return x11_ ? QSize(x11_->width(), x11_->height()) : store_->size();
  }
  void resize_surface(QSize size);
  void warm_backing_store();
  // An input at rest maps the image's given-back pages again while its frame is made.
  void warm_released_pixels();
  void read_compose_table_soon();
  // A blink's rectangles as the image held them once painted, with the carets then hidden:
  // the next blink of the same frame in the same phase copies them instead of painting.
  struct KeptBlink {
    uint64_t serial = 0;
    std::vector<uint64_t> hidden;  // sorted
    std::vector<QRect> rects;
    std::vector<uint32_t> pixels;
  };
  bool show_kept_blink(const Scene& scene, const std::vector<QRect>& rects);
  void keep_blink(const Scene& scene, const std::vector<QRect>& rects);

  // Frames asked for sooner than this after the last one began wait for the rest of it
  // (one per refresh of a 60 Hz display); a key's frame never does.
  static constexpr std::chrono::milliseconds kFramePace{16};
  // How long a window draws no frame before its painter's kept images go.
  static constexpr gui::Duration kIdleRelease = gui::milliseconds(3000);
  // From the window's showing or focus to its compose table read.
  static constexpr gui::Duration kComposeWait = gui::milliseconds(300);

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
  bool unflushed_ = false;              // painted ahead of the first expose, not yet on screen
  bool pixels_released_ = false;        // at rest; only what was painted since is in the image
  bool released_warmed_ = false;        // and mapped again since, to be given back once more
  uint64_t presented_serial_ = 0;       // of the scene of the last frame drawn
  std::vector<KeptBlink> kept_blinks_;  // one a phase, of the last frame's blinks
  // Rectangles the display server composited a fade's step in, whose pixels in the image
  // are older than the window's: painted again before pixels are moved.
  std::vector<QRect> server_blended_;
  static constexpr size_t kMostServerBlended = 16;
  struct IdleRelease {
    gui::Instant last_frame;
    bool waiting = false;
    platform::X11Compositor* compositor = nullptr;  // the window's, while it has one
    QtWindow* window = nullptr;                     // while it stands
  };
  std::shared_ptr<IdleRelease> idle_ = std::make_shared<IdleRelease>();
  std::optional<CursorStyle> cursor_;          // the one set on the window
  std::optional<CursorStyle> pending_cursor_;  // asked for before the window was shown
  int clicks_ = 0;
  MouseButton last_button_ = MouseButton::Left;
  Point last_pos_;
  std::chrono::steady_clock::time_point last_press_;
};

}  // namespace gui::qt
