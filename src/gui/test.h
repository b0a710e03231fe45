// Driving windows in tests: `TestApp` is an application on the offscreen Qt platform
// with the manual clock and a platform that records what the app asks of it
// (clipboard, URLs, dialogs). `TestWindow` simulates keystrokes, text input and the
// mouse at points or at element ids (whose bounds every frame records), draws frames
// and saves screenshots.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/platform.h"
#include "gui/window.h"

namespace gui::test {

// Makes sure a Qt application object exists (offscreen in tests).
void ensure_qt();

// For windows of the real platform: sends an input-method event (committed text, or a
// composition with its cursor) as the platform's input method would.
void send_input_method(Window& w, const std::string& commit, const std::string& preedit,
                       int preedit_cursor);
// The surrounding text the platform's input method is told, and whether input is enabled.
std::pair<std::string, bool> query_input_method(Window& w);
// Whether the window system's window shows the pointing hand (rather than its arrow).
bool shows_pointing_hand(Window& w);
// Hands the window system's queued events (exposes among them) to their windows.
void process_window_system_events();

// The recording platform of tests.
class TestPlatform : public Platform {
 public:
  std::optional<ClipboardItem> clipboard;
  std::vector<std::string> opened_urls;
  std::vector<std::filesystem::path> revealed;
  struct PendingPrompt {
    PromptRequest request;
    ReplySender<size_t> answer;
  };
  std::deque<PendingPrompt> prompts;
  // When set, a question is answered at once with the button it gives and kept in
  // `answered`: a question that a worker thread waits on holds up `run_until_parked`,
  // which waits for that worker, so the test could never answer it from outside.
  std::function<size_t(const PromptRequest&)> answer_at_once;
  std::vector<PromptRequest> answered;
  std::deque<ReplySender<std::vector<std::filesystem::path>>> path_prompts;
  std::vector<PathPromptOptions> path_prompt_options;
  std::deque<ReplySender<std::filesystem::path>> save_prompts;
  // The folder and proposed name of each save dialog.
  std::vector<std::pair<std::filesystem::path, std::string>> save_prompt_options;
  bool quit_called = false;
  bool activated = false;
  // Cleared to stand for a platform that can show no question.
  bool prompts_shown = true;
  Size window_size{1512, 870};
  std::vector<WindowOptions> opened;

  void write_to_clipboard(const ClipboardItem& item) override { clipboard = item; }
  std::optional<ClipboardItem> read_from_clipboard() override { return clipboard; }
  void open_url(const std::string& url) override { opened_urls.push_back(url); }
  void reveal_path(const std::filesystem::path& p) override { revealed.push_back(p); }
  bool can_prompt() const override { return prompts_shown; }
  Reply<size_t> prompt(Window* parent, const PromptRequest& request) override;
  Reply<std::vector<std::filesystem::path>> prompt_for_paths(
      const PathPromptOptions& options) override;
  Reply<std::filesystem::path> prompt_for_new_path(const std::filesystem::path& dir,
                                                   const std::string& name) override;
  std::vector<std::string> font_families() override;
  // The primary display's available area.
  std::optional<Bounds> display = Bounds{{0, 0}, {1920, 1080}};
  std::optional<Bounds> primary_display_bounds() override { return display; }
  std::unique_ptr<PlatformWindow> open_window(Window& window,
                                              const WindowOptions& options) override;
  void run(std::function<void()> on_launch) override { on_launch(); }
  void quit() override { quit_called = true; }
  void activate() override { activated = true; }
};

// The platform side of a test window: a size and recorded requests.
class TestPlatformWindow : public PlatformWindow {
 public:
  explicit TestPlatformWindow(Size size) : size_(size) {}
  Size size_;
  std::string title;
  WindowBackgroundAppearance background = WindowBackgroundAppearance::Opaque;
  CursorStyle cursor = CursorStyle::Arrow;
  bool maximized = false, fullscreen = false, minimized = false, closed = false;
  int moves = 0;
  std::vector<ResizeEdge> resizes;
  int frames_requested = 0;
  int presented = 0;
  // False to paint frames ahead, as a window the system has not shown yet.
  bool showing = true;
  float scale = 1;  // device pixels per window pixel
  // The rectangles the last frame shown repainted, and the pixels it moved first.
  std::vector<Bounds> damage;
  std::optional<PixelMove> moved;

  Size content_size() const override { return size_; }
  float scale_factor() const override { return scale; }
  void set_title(const std::string& t) override { title = t; }
  void set_background_appearance(WindowBackgroundAppearance a) override { background = a; }
  void request_frame() override { ++frames_requested; }
  void set_cursor(CursorStyle c) override { cursor = c; }
  void minimize() override { minimized = true; }
  void zoom() override { maximized = !maximized; }
  bool is_maximized() const override { return maximized; }
  void toggle_fullscreen() override { fullscreen = !fullscreen; }
  bool is_fullscreen() const override { return fullscreen; }
  bool on_screen() const override { return showing; }
  void start_move() override { ++moves; }
  void start_resize(ResizeEdge e) override { resizes.push_back(e); }
  void close() override { closed = true; }
  void activate() override {}
  void input_state_changed() override {}
  // Hears each present, after the fields above tell of it.
  std::function<void(const Scene&, const Damage&)> on_present;
  void present(const Scene& scene, const Damage& d) override {
    ++presented;
    damage = d.rects;
    moved = d.move;
    if (on_present) on_present(scene, d);
  }
};

class TestWindow;

// What the painter did for one present of a window (`PresentRecorder`).
struct PresentCost {
  bool drawn = false;           // of a frame drawn for it, not of the last one again
  size_t primitives = 0;        // painted
  size_t faded_primitives = 0;  // of those, inside fading layers, but ...
  size_t caret_primitives = 0;  // ... those painted again around a caret in a layer's picture
  size_t pictures = 0;          // fading layers composited from what an earlier present drew
  float repainted = 0;          // pixels of its rectangles
};

// Paints each present of a window into a kept picture of it, as the Qt window paints its
// store (the present's rectangles over what the last ones left; a move of pixels is not
// played), from a fresh rendering of the frame it starts in, and notes what each cost.
class PresentRecorder {
 public:
  explicit PresentRecorder(TestWindow& window);
  ~PresentRecorder();
  PresentRecorder(const PresentRecorder&) = delete;
  PresentRecorder& operator=(const PresentRecorder&) = delete;
  const std::vector<PresentCost>& costs() const { return costs_; }
  // How many pixels of the kept picture differ from a fresh rendering of the last frame,
  // of all or `within` a part of the window.
  int differing_pixels(std::optional<Bounds> within = std::nullopt);

 private:
  struct Store;
  TestWindow& window_;
  std::unique_ptr<Store> store_;
  std::vector<PresentCost> costs_;
};

class TestApp {
 public:
  TestApp();
  ~TestApp();
  App& app() { return *app_; }
  TestPlatform& platform() { return *platform_; }
  // Opens a window whose root view `build` makes.
  TestWindow open_window(std::function<AnyView(Window&, App&)> build, Size size = {800, 600});
  // Drains queued work and redraws windows that asked for it.
  void run_until_parked();
  void advance_clock(Duration d);

 private:
  std::unique_ptr<App> app_;
  TestPlatform* platform_;
};

class TestWindow {
 public:
  TestWindow(TestApp& app, Window& window) : test_(&app), window_(&window) {}
  Window& window() { return *window_; }
  TestPlatformWindow& platform();
  void draw();
  // Space-separated keystrokes: "secondary-s escape".
  void simulate_keystrokes(std::string_view keys);
  // Text typed through the text-input path.
  void simulate_input(std::string_view text);
  void simulate_mouse_move(Point p, std::optional<MouseButton> pressed = std::nullopt);
  void simulate_mouse_down(Point p, MouseButton b = MouseButton::Left, int clicks = 1,
                           Modifiers m = {});
  void simulate_mouse_up(Point p, MouseButton b = MouseButton::Left, int clicks = 1);
  void simulate_click(Point p, int clicks = 1, Modifiers m = {});
  // Clicks the centre of the element with this id in the last frame; false when none.
  bool click_element(const std::string& element_id, int clicks = 1);
  void simulate_scroll(Point p, ScrollDelta delta);
  std::optional<Bounds> bounds_of(const std::string& element_id) const;
  Point center_of(const std::string& element_id) const;
  // Draws the last scene into a PNG file.
  bool screenshot(const std::filesystem::path& png);
  // The colour of one pixel of a fresh rendering, as 0xAARRGGBB.
  uint32_t pixel(Point p);
  // The pixels of a rectangle of one fresh rendering, row by row, as 0xAARRGGBB.
  std::vector<uint32_t> pixels(Bounds rect);

 private:
  TestApp* test_;
  Window* window_;
};

}  // namespace gui::test
