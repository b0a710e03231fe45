/*
 * Runs an App against a platform that records requests instead of carrying them out, and feeds its
 * windows made-up input. A prompt's receiver goes back to the app while the sender waits in a
 * queue for the test to answer, unless a callback answers it on the spot. Simulated input goes
 * straight to the window or its input handler, then run_until_parked lets queued work and redraws
 * settle before the test looks. TestWindow holds plain pointers, so it must not outlive its
 * TestApp or Window.
 */
#include "gui/test.h"

namespace gui::test {

Reply<size_t> TestPlatform::prompt(Window*, const PromptRequest& request) {
  auto [tx, rx] = reply<size_t>();
  if (answer_at_once) {
    tx.send(answer_at_once(request));
    answered.push_back(request);
  } else {
    prompts.push_back({request, std::move(tx)});
  }
  // A structured binding is not moved implicitly on return, so the move is spelled out.
  return std::move(rx);
}

Reply<std::vector<std::filesystem::path>> TestPlatform::prompt_for_paths(
    const PathPromptOptions& options) {
  auto [tx, rx] = reply<std::vector<std::filesystem::path>>();
  // Sender and options sit in separate lists, so their indices match only until the test takes a
  // sender off the front.
  path_prompts.push_back(std::move(tx));
  path_prompt_options.push_back(options);
  return std::move(rx);
}

Reply<std::filesystem::path> TestPlatform::prompt_for_new_path(const std::filesystem::path& dir,
                                                               const std::string& name) {
  save_prompt_options.emplace_back(dir, name);
  auto [tx, rx] = reply<std::filesystem::path>();
  save_prompts.push_back(std::move(tx));
  return std::move(rx);
}

std::unique_ptr<PlatformWindow> TestPlatform::open_window(Window&, const WindowOptions& options) {
  opened.push_back(options);
  Size s = options.bounds ? options.bounds->size : window_size;
  return std::make_unique<TestPlatformWindow>(s);
}

TestApp::TestApp() {
  ensure_qt();
  app_ = std::make_unique<App>();
  app_->use_manual_clock();
  auto p = std::make_unique<TestPlatform>();
  // The plain pointer is taken before ownership passes to the App; it stays valid only while the
  // App keeps this platform.
  platform_ = p.get();
  app_->set_platform(std::move(p));
}

TestApp::~TestApp() = default;

TestWindow TestApp::open_window(std::function<AnyView(Window&, App&)> build, Size size) {
  WindowOptions options;
  options.bounds = Bounds{{0, 0}, size};
  auto w = app_->open_window(options, std::move(build));
  GUI_CHECK(w.ok(), "a test window could not be opened");
  TestWindow tw(*this, **w);
  // The first frame records element bounds, which click_element and center_of need.
  tw.draw();
  return tw;
}

void TestApp::run_until_parked() {
  // Drawing can queue work and work can ask for a redraw, so a round that drew is followed by
  // another. The limit ends the loop for a view that asks for a redraw on each frame.
  for (int round = 0; round < 100; ++round) {
    app_->run_until_parked();
    bool drew = false;
    for (auto* w : app_->windows()) {
      if (w->needs_redraw()) {
        w->draw_changes();
        drew = true;
      }
    }
    if (!drew && !app_->foreground().has_queued()) return;
  }
}

void TestApp::advance_clock(Duration d) {
  app_->advance_clock(d);
  run_until_parked();
}

TestPlatformWindow& TestWindow::platform() {
  // The cast relies on the window having been opened through TestPlatform, which makes only this
  // type.
  return *static_cast<TestPlatformWindow*>(window_->platform_window());
}

void TestWindow::draw() {
  window_->draw();
  test_->run_until_parked();
}

void TestWindow::simulate_keystrokes(std::string_view keys) {
  size_t i = 0;
  while (i < keys.size()) {
    size_t end = keys.find(' ', i);
    if (end == std::string_view::npos) end = keys.size();
    // Skips empty pieces: in "a  b" the second space is found at i = 2, so nothing is sent and i
    // moves to 3.
    if (end > i) {
      auto k = Keystroke::parse(keys.substr(i, end - i));
      GUI_CHECK(k.ok(), "a simulated keystroke does not parse");
      const auto& m = k->modifiers;
      // Only keys without control, alt or platform carry text. Shift goes through toupper, so "a"
      // becomes "A" while "1" stays "1".
      if (!m.control && !m.alt && !m.platform) {
        if (k->key.size() == 1) {
          std::string c = k->key;
          if (m.shift) c[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(c[0])));
          k->key_char = c;
        } else if (k->key == "space") {
          k->key_char = std::string(1, ' ');
        }
      }
      window_->dispatch_key_down(KeyDownEvent{*k, false});
      // Settling after each key lets the next one meet the focus and state this one left.
      test_->run_until_parked();
    }
    i = end + 1;
  }
}

void TestWindow::simulate_input(std::string_view text) {
  if (auto* h = window_->input_handler()) h->replace_text_in_range(std::nullopt, text);
  test_->run_until_parked();
}

void TestWindow::simulate_mouse_move(Point p, std::optional<MouseButton> pressed) {
  window_->dispatch_mouse(MouseMoveEvent{p, pressed, {}});
  test_->run_until_parked();
}

void TestWindow::simulate_mouse_down(Point p, MouseButton b, int clicks, Modifiers m) {
  window_->dispatch_mouse(MouseDownEvent{b, p, m, clicks});
  test_->run_until_parked();
}

void TestWindow::simulate_mouse_up(Point p, MouseButton b, int clicks) {
  window_->dispatch_mouse(MouseUpEvent{b, p, {}, clicks});
  test_->run_until_parked();
}

void TestWindow::simulate_click(Point p, int clicks, Modifiers m) {
  // The pointer arrives before the press, so hover handling has already run when the button goes
  // down.
  simulate_mouse_move(p);
  simulate_mouse_down(p, MouseButton::Left, clicks, m);
  simulate_mouse_up(p, MouseButton::Left, clicks);
}

bool TestWindow::click_element(const std::string& element_id, int clicks) {
  auto b = window_->element_bounds(element_id);
  if (!b) return false;
  simulate_click(b->center(), clicks);
  return true;
}

void TestWindow::simulate_scroll(Point p, ScrollDelta delta) {
  simulate_mouse_move(p);
  window_->dispatch_mouse(ScrollWheelEvent{p, delta, {}});
  test_->run_until_parked();
}

std::optional<Bounds> TestWindow::bounds_of(const std::string& element_id) const {
  return window_->element_bounds(element_id);
}

Point TestWindow::center_of(const std::string& element_id) const {
  auto b = window_->element_bounds(element_id);
  // Unlike click_element, which returns false, a missing element fails the check here.
  GUI_CHECK(b.has_value(), "no element with that id was drawn");
  return b->center();
}

}  // namespace gui::test
