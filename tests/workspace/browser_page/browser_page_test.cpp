// The browser page with the real headless browser, driven through the window like a
// user: a local page opens and its frame is painted into the tab, typing reaches the
// page's input, back and forward work, a picked element opens its source file at its
// line, and a browser that dies shows the failure state and starts again on the next
// open. One browser serves the whole scenario, so the suite stays fast.
#include <signal.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "browser/launch.h"
#include "editor/facts.h"
#include "ui/widgets.h"
#include "workspace/browser_page/root.h"
#include "workspace/browser_page/state.h"
#include "workspace/browser_page/view.h"
#include "workspace/facts.h"
#include "workspace/init.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;
using workspace::browser_page::BrowserState;
using workspace::browser_page::BrowserView;

constexpr const char* kFirstPage = R"(<!doctype html><html><head><title>first</title></head>
<body style="margin:0;background:#ff0000">
<input id="field" style="position:absolute;left:10px;top:10px;width:200px;height:30px"
  oninput="location.hash = this.value">
</body></html>)";

constexpr const char* kSecondPage = R"(<!doctype html><html><head><title>second</title></head>
<body style="margin:0;background:#0000ff">
<h1 id="hero" data-inspector-relative-path="src/App.jsx" data-inspector-line="3"
  data-inspector-column="5" style="position:absolute;left:0;top:100px;width:400px;height:80px;margin:0">
  Hello there</h1>
</body></html>)";

// Serves the two pages on 127.0.0.1.
class PageServer {
 public:
  PageServer() {
    server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kFirstPage, "text/html");
    });
    server_.Get("/two", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kSecondPage, "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class BrowserPageTest : public WorkspaceTest {
 protected:
  static void SetUpTestSuite() { server = new PageServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override { env.set("XDG_DATA_HOME", (dir / "data").string()); }

  void bind_keys() {
    ui::init_widgets(app->app());
    workspace::init(app->app());
  }
  const BrowserView& view() { return workspace::browser_page::state(ws()).view.read(app->app()); }
  // Runs the program on its manual clock until `done`, waiting for the browser's real
  // events in between.
  bool until(const std::function<bool()>& done, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      app->advance_clock(gui::milliseconds(20));
      window->draw();
      if (done()) return true;
      app->app().foreground().wait_for_work(std::chrono::steady_clock::now() +
                                            std::chrono::milliseconds(40));
    }
    return done();
  }
  gui::Point in_viewport(float x, float y) {
    const gui::Bounds b = window->bounds_of("browser-viewport").value_or(gui::Bounds{});
    return {b.origin.x + x, b.origin.y + y};
  }
  void go_to(const std::string& url) {
    ASSERT_TRUE(window->click_element("browser-address"));
    window->simulate_keystrokes("ctrl-a");
    window->simulate_input(url);
    window->simulate_keystrokes("enter");
  }
  bool red_at(gui::Point p) {
    return (window->pixel(p) & 0xffffff) == 0xff0000 || near_red(window->pixel(p));
  }
  static bool near_red(uint32_t argb) {
    const int r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
    return r > 200 && g < 60 && b < 60;
  }
  std::optional<std::pair<std::string, text::BufferPos>> active_cursor() {
    auto tab = active_editor(ws());
    if (!tab) return std::nullopt;
    const editor::Editor& e = tab->read(app->app());
    return std::pair{editor::path_of(e) ? editor::path_of(e)->filename().string() : "",
                     editor::cursor_of(e)};
  }

  static PageServer* server;
};

PageServer* BrowserPageTest::server = nullptr;

TEST_F(BrowserPageTest, OpensTypesNavigatesPicksAndComesBackAfterACrash) {
  if (!browser::find_chromium()) GTEST_SKIP() << "no Chromium-family browser is installed";
  write("a/src/App.jsx",
        "export function App() {\n  return (\n    <h1 id=\"hero\">Hello there</h1>\n  );\n}\n");
  write_projects("* " + (dir / "a").string() + "\n");
  start();
  bind_keys();
  act([](auto& o, auto& w, auto& cx) { workspace::browser_page::open_browser_page(o, w, cx); });
  ASSERT_TRUE(until([&] { return view().state.kind == BrowserState::Kind::Ready; }))
      << view().state.message;

  // A local page opens and its frame is painted at the viewport's corner.
  go_to(server->url("/"));
  ASSERT_TRUE(until([&] { return view().page_shown() && red_at(in_viewport(300, 300)); }))
      << view().url << " pixel " << std::hex << window->pixel(in_viewport(300, 300));
  EXPECT_EQ(view().url, server->url("/"));
  bool painted = false;
  for (const auto& p : window->window().scene().primitives)
    if (const auto* image = std::get_if<gui::RasterPrim>(&p.kind))
      painted = painted || image->bounds.origin == in_viewport(0, 0);
  EXPECT_TRUE(painted);

  // Typing into the page's input changes the page.
  window->simulate_click(in_viewport(60, 25));
  window->draw();
  window->simulate_input("hello");
  ASSERT_TRUE(until([&] { return view().url == server->url("/#hello"); })) << view().url;

  // Back and forward.
  go_to(server->url("/two"));
  ASSERT_TRUE(until([&] { return view().url == server->url("/two") && view().can_go_back; }));
  ASSERT_TRUE(window->click_element("browser-back"));
  ASSERT_TRUE(until([&] { return view().url == server->url("/#hello") && view().can_go_forward; }))
      << view().url;
  ASSERT_TRUE(window->click_element("browser-forward"));
  ASSERT_TRUE(until([&] { return view().url == server->url("/two"); }));

  // The picker opens the picked element's source at its line and column.
  ASSERT_TRUE(until([&] { return window->bounds_of("browser-pick").has_value(); }));
  ASSERT_TRUE(window->click_element("browser-pick"));
  EXPECT_TRUE(view().picking);
  ASSERT_TRUE(until([&] {
    if (!view().picking) return true;
    window->simulate_mouse_move(in_viewport(100, 140));
    window->simulate_click(in_viewport(100, 140));
    return false;
  }));
  ASSERT_TRUE(until([&] { return active_cursor().has_value(); }));
  EXPECT_EQ(active_cursor()->first, "App.jsx");
  EXPECT_EQ(active_cursor()->second, (text::BufferPos{2, 4}));

  // A browser that dies shows the failure state; the next open starts a new one.
  act([](auto& o, auto& w, auto& cx) { workspace::browser_page::open_browser_page(o, w, cx); });
  auto pid = view().browser->client()->process_id();
  ASSERT_TRUE(pid);
  ::kill(-*pid, SIGKILL);
  ASSERT_TRUE(until([&] { return window->bounds_of("browser-empty-failed").has_value(); }));
  EXPECT_EQ(view().state, BrowserState::failed("Chromium quit."));
  act([](auto& o, auto&, auto& cx) { workspace::browser_page::close_browser_page(o, cx); });
  act([](auto& o, auto& w, auto& cx) { workspace::browser_page::open_browser_page(o, w, cx); });
  ASSERT_TRUE(until([&] { return view().state.kind == BrowserState::Kind::Ready; }));
  EXPECT_TRUE(window->bounds_of("browser-empty-blank").has_value());
}

TEST_F(BrowserPageTest, WithoutABrowserThePageSaysHowToGetOne) {
  env.set("ORVANE_CHROME", (dir / "no-such-browser").string());
  start();
  act([](auto& o, auto& w, auto& cx) { workspace::browser_page::open_browser_page(o, w, cx); });
  ASSERT_TRUE(until([&] { return view().state.kind == BrowserState::Kind::Missing; }, 5));
  EXPECT_TRUE(window->bounds_of("browser-empty-missing").has_value());
  EXPECT_TRUE(window->bounds_of("browser-retry").has_value());
}

}  // namespace
