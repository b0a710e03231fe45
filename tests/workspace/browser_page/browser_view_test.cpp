// The browser page's view against a scripted browser: an address asked for before the
// browser runs opens once it does, a hidden page stops the screencast, device metrics
// are sent at most once per 50 ms and always end at the final size, frames count their
// generation, and a browser that goes away leaves a retry that searches again.
#include <gtest/gtest.h>

#include "actions/register.h"
#include "browser/pipe_peer.h"
#include "gui/test.h"
#include "workspace/browser_page/view.h"

namespace {

using browser_test::Peer;
using workspace::browser_page::BrowserState;
using workspace::browser_page::BrowserView;
using workspace::browser_page::StartResult;

// A root that draws nothing, so that only the test lays the page view out.
struct Blank {
  gui::AnyElement render(gui::Window&, gui::Context<Blank>&) { return gui::AnyElement(gui::div()); }
};

// Each test drives one view through `update` and plays the browser's side through `peer`. The view
// is created while the window opens because it needs that window, but the root is Blank, so no
// layout pass sends sizes of its own and `bounds` is the only source of them.
class BrowserViewTest : public ::testing::Test {
 protected:
  BrowserViewTest() {
    actions::register_all();
    window =
        std::make_unique<gui::test::TestWindow>(t.open_window([&](gui::Window& w, gui::App& app) {
          view = app.create<BrowserView>([&](BrowserView::Cx& cx) { return BrowserView(w, cx); });
          return gui::AnyView(app.create<Blank>([](gui::Context<Blank>&) { return Blank{}; }));
        }));
    update([&](BrowserView& v, BrowserView::Cx&) {
      v.starter = [this]() -> StartResult {
        // The count is read before it is raised: the first start sees 0 and gets the scripted
        // browser, later ones get Missing. The peer's events are moved out, so they can be handed
        // over only once.
        if (started++) return {std::nullopt, {BrowserState::Kind::Missing, {}}};
        return {browser::Launched{std::make_unique<browser::Browser>(peer.client),
                                  std::move(peer.events)},
                {}};
      };
    });
  }
  // Work queued by `fn` has run before this returns, so a test can check the view's state on the
  // next line.
  void update(const std::function<void(BrowserView&, BrowserView::Cx&)>& fn) {
    view.update(t.app(), fn);
    t.run_until_parked();
  }
  const BrowserView& v() { return view.read(t.app()); }
  void bounds(float w, float h) {
    update([&](BrowserView& v, BrowserView::Cx& cx) {
      v.set_viewport_bounds({{0, 0}, {w, h}}, 1.25f, cx);
    });
  }
  // Waits in real time, up to 5 seconds, and leaves the test clock alone. Use it for what the peer
  // sends, which `update` does not wait for.
  bool wait_for(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      t.app().foreground().wait_for_work(std::chrono::steady_clock::now() +
                                         std::chrono::milliseconds(50));
      t.run_until_parked();
    }
    // Asked once more, so a condition met in the last pass still counts after the deadline.
    return done();
  }

  // Members are destroyed in reverse order, so the window, the view and the app go before the peer
  // and the counter that the starter reaches through `this`.
  Peer peer;
  std::atomic<int> started{0};
  gui::test::TestApp t;
  gui::Entity<BrowserView> view;
  std::unique_ptr<gui::test::TestWindow> window;
};

TEST_F(BrowserViewTest, OpensThePendingAddressAndThrottlesDeviceMetrics) {
  peer.attach();
  // No start is called here: asking for an address is enough to launch the browser, and the
  // address is sent as the first command. The view was never made visible, so the stop of the
  // screencast follows.
  update([](BrowserView& v, BrowserView::Cx& cx) { v.navigate_to("http://localhost:3000/", cx); });
  ASSERT_EQ(v().state.kind, BrowserState::Kind::Ready);
  EXPECT_EQ(peer.next()["params"], (browser::Json{{"url", "http://localhost:3000/"}}));
  EXPECT_EQ(peer.next()["method"], "Page.stopScreencast");

  // Sizes are rounded to the nearest whole number, 800.4 to 800 and 600.6 to 601, and the scale is
  // sent beside them, not multiplied in.
  bounds(800.4f, 600.6f);
  const browser::Json first = peer.next();
  EXPECT_EQ(first["method"], "Emulation.setDeviceMetricsOverride");
  EXPECT_EQ(first["params"].dump(),
            R"({"width":800,"height":601,"deviceScaleFactor":1.25,"mobile":false})");
  // A resize within 50 ms waits for the timer; the layout after it sends the final size.
  bounds(810, 600);
  bounds(820, 600);
  // 49 ms and then 1 ms make exactly 50, which pins the timer's edge from both sides.
  t.advance_clock(gui::milliseconds(49));
  EXPECT_TRUE(v().resize_pending);
  t.advance_clock(gui::milliseconds(1));
  EXPECT_FALSE(v().resize_pending);
  bounds(820, 600);
  bounds(820, 600);  // unchanged: nothing more
  // The reload serves as a marker. Commands are read in order, so a stray 810 or a second 820
  // would turn up in place of the messages expected below.
  update([](BrowserView& v, BrowserView::Cx&) { v.browser->page_command("Page.reload"); });
  const browser::Json last = peer.next();
  EXPECT_EQ(last["params"]["width"], 820);
  EXPECT_EQ(peer.next()["method"], "Page.reload");

  update([](BrowserView& v, BrowserView::Cx& cx) { v.set_visible(true, cx); });
  EXPECT_EQ(peer.next()["params"].dump(), R"({"format":"jpeg","quality":85})");
}

TEST_F(BrowserViewTest, FramesRaiseTheGenerationOnceAndAClosedBrowserCanBeRetried) {
  peer.attach();
  // No address is asked for in this test, so the browser is started directly, with the page
  // already visible.
  update([](BrowserView& v, BrowserView::Cx& cx) {
    v.set_visible(true, cx);
    v.start(cx);
  });
  ASSERT_EQ(v().state.kind, BrowserState::Kind::Ready);
  auto frame = [&](const char* data) {
    peer.reply(std::string(R"({"method":"Page.screencastFrame","params":{"data":")") + data +
               R"(","sessionId":1}})");
  };
  frame(browser_test::kSmallJpeg);
  ASSERT_TRUE(wait_for([&] { return v().frame != nullptr; }));
  frame(browser_test::kLargerJpeg);
  // The second picture is known by its width of 4, as a frame is already there from the first.
  // After both, the generation stands at 1, not 2.
  ASSERT_TRUE(wait_for([&] { return v().frame && v().frame->width() == 4; }));
  EXPECT_EQ(v().frame_generation, 1u);
  peer.reply(
      R"({"method":"Target.targetInfoChanged","params":{"targetInfo":{"targetId":"T1","url":"http://localhost:5173/","title":"App"}}})");
  // The localhost address in the target's new info is what marks the page as local.
  ASSERT_TRUE(wait_for([&] { return v().local_page; }));

  peer.die();
  ASSERT_TRUE(wait_for([&] { return v().state.kind == BrowserState::Kind::Failed; }));
  EXPECT_EQ(v().state.message, "Chromium quit.");
  EXPECT_FALSE(v().browser);
  // The address outlives the browser, and `retry` depends on that: it becomes the pending address
  // for the next browser to open.
  EXPECT_EQ(v().url, "http://localhost:5173/");
  update([](BrowserView& v, BrowserView::Cx& cx) { v.retry(cx); });
  // Missing is the starter's second answer, so it proves that `retry` searched again and did not
  // just keep the failure.
  EXPECT_EQ(v().state.kind, BrowserState::Kind::Missing);
  EXPECT_EQ(v().pending_url, "http://localhost:5173/");
  // Unlike a lost browser, a reset also forgets the address and the last frame.
  update([](BrowserView& v, BrowserView::Cx& cx) { v.reset(cx); });
  EXPECT_TRUE(v().url.empty());
  EXPECT_FALSE(v().frame);
}

}  // namespace
