// The DevTools pipe client against a scripted peer on a pipe pair: the wire format and
// ids, replies reaching their waiters whatever their order or shape, what the reader
// makes of page events, the frame slot, and a peer that dies while a call waits.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "browser/browser.h"
#include "browser/devtools.h"
#include "browser/launch.h"
#include "browser/pipe_peer.h"
#include "core/base64.h"
#include "support/deep_json.h"

namespace {

using browser::BrowserEvent;
using browser::DevToolsClient;
using browser::Json;
using browser_test::Peer;

using browser_test::kLargerJpeg;
using browser_test::kSmallJpeg;

// Waits on another thread for the outcome a handler gets.
struct Outcome {
  std::shared_ptr<std::promise<std::string>> promise =
      std::make_shared<std::promise<std::string>>();
  browser::ReplyHandler handler() {
    return [p = promise](Result<Json> r) {
      p->set_value(r ? "ok " + r->dump() : "error " + r.message());
    };
  }
  std::string get() {
    auto f = promise->get_future();
    return f.wait_for(std::chrono::seconds(5)) == std::future_status::ready ? f.get() : "(none)";
  }
};

TEST(DevToolsClientTest, WritesCompactMessagesWithIdsAndSessionOnlyForPageMessages) {
  Peer peer;
  auto& c = *peer.client;
  c.send(c.take_id(), "Target.setDiscoverTargets", Json{{"discover", true}}, false);
  EXPECT_EQ(peer.next_text(),
            R"({"id":1,"method":"Target.setDiscoverTargets","params":{"discover":true}})");
  // A page message before the page is attached is dropped, yet uses up its id.
  c.send(c.take_id(), "Page.enable", Json::object(), true);
  peer.attach();
  c.send(c.take_id(), "Page.reload", Json(), true);
  EXPECT_EQ(peer.next_text(), R"({"id":3,"method":"Page.reload","params":{},"sessionId":"S1"})");
  {
    browser::Browser handle(peer.client);
    handle.send_mouse(browser::MouseEventKind::Pressed, 120, 50.5f, browser::PageMouseButton::Left,
                      1, 2, 2);
    EXPECT_EQ(
        peer.next_text(),
        R"({"id":4,"method":"Input.dispatchMouseEvent","params":{"type":"mousePressed","x":120.0,"y":50.5,"button":"left","buttons":1,"clickCount":2,"modifiers":2},"sessionId":"S1"})");
    handle.send_wheel(0, 0, std::nanf(""), -40, 0);
    EXPECT_EQ(peer.next()["params"]["deltaX"], Json());
  }
  // Dropping the handle closes the browser with a browser-level message.
  EXPECT_EQ(peer.next_text(), R"({"id":6,"method":"Browser.close","params":{}})");
}

TEST(DevToolsClientTest, RepliesReachTheirHandlersWhateverTheirOrderAndShape) {
  Peer peer;
  auto& c = *peer.client;
  Outcome first, second, third, fourth;
  c.request("A", Json::object(), false, first.handler());
  c.request("B", Json::object(), false, second.handler());
  c.request("C", Json::object(), false, third.handler());
  c.request("D", Json::object(), false, fourth.handler());
  // Garbage, an empty message and a reply split over two writes come first.
  peer.say(std::string("not json") + '\0' + '\0');
  peer.say(R"({"id":3,"err)");
  peer.say(std::string(R"(or":{"code":-1}})") + '\0');
  peer.reply(R"({"id":2,"result":{"b":true}})");
  peer.reply(R"({"id":1})");
  // A reply far larger than the read buffer arrives whole.
  const std::string big(3u << 20, 'x');
  peer.reply(R"({"id":4,"result":{"data":")" + big + R"("}})");
  EXPECT_EQ(first.get(), "ok null");
  EXPECT_EQ(second.get(), R"(ok {"b":true})");
  EXPECT_EQ(third.get(), "error failed");
  EXPECT_EQ(fourth.get().size(), big.size() + 14);
  // A call's error names its method; an unknown id is ignored.
  auto call =
      std::async(std::launch::async, [&] { return c.call("Page.enable", Json::object(), false); });
  EXPECT_EQ(peer.next()["method"], "A");
  for (int i = 0; i < 3; ++i) peer.next();
  const Json sent = peer.next();
  peer.reply(R"({"id":999,"result":{}})");
  peer.reply(R"({"id":)" + std::to_string(sent["id"].get<uint64_t>()) + R"(,"error":{}})");
  auto result = call.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.message(), "Page.enable: failed");
}

// What a page returns by value comes back inside a reply: one nested without end is
// dropped like a message that is not JSON, and the client goes on.
TEST(DevToolsClientTest, AReplyNestedWithoutEndIsDroppedAndTheClientGoesOn) {
  Peer peer;
  auto& c = *peer.client;
  Outcome deep, next;
  c.request("Runtime.evaluate", Json::object(), false, deep.handler());
  c.request("Page.enable", Json::object(), false, next.handler());
  peer.reply(R"({"id":1,"result":)" + test_support::deep_json() + "}");
  peer.reply(R"({"id":2,"result":{"ok":true}})");
  EXPECT_EQ(next.get(), R"(ok {"ok":true})");
  peer.reply(R"({"id":1})");
  EXPECT_EQ(deep.get(), "ok null");
}

TEST(DevToolsClientTest, APeerThatDiesEndsAWaitingCallAtOnceAndClosesTheEvents) {
  Peer peer;
  auto call = std::async(std::launch::async, [&] {
    return peer.client->call("Target.createTarget", Json::object(), false);
  });
  peer.next();
  peer.die();
  auto result = call.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.message(), "Chromium quit while starting");
  auto e = peer.event();
  ASSERT_TRUE(e);
  EXPECT_TRUE(std::holds_alternative<BrowserEvent::Closed>(e->kind));
}

// Chromium names a page by its address when it navigates, before the page has set its
// title, and tells nothing when the title comes: the client asks for the page's target
// once its document is in and once it has loaded, and the answer reaches the view.
TEST(DevToolsClientTest, ThePagesTitleIsAskedForOnceItsDocumentIsInAndOnceItHasLoaded) {
  Peer peer;
  peer.attach();
  const auto answered = [&](const std::string& title) {
    const Json ask = peer.next();
    EXPECT_EQ(ask["method"], "Target.getTargetInfo");
    EXPECT_EQ(ask["params"], (Json{{"targetId", "T1"}}));
    EXPECT_FALSE(ask.contains("sessionId"));
    peer.reply(R"({"id":)" + std::to_string(ask["id"].get<uint64_t>()) +
               R"(,"result":{"targetInfo":{"targetId":"T1","url":"http://a/","title":")" + title +
               R"("}}})");
    auto page = peer.event();
    ASSERT_TRUE(page && std::holds_alternative<BrowserEvent::Page>(page->kind));
    EXPECT_EQ(std::get<BrowserEvent::Page>(page->kind).url, "http://a/");
    EXPECT_EQ(std::get<BrowserEvent::Page>(page->kind).title, title);
  };
  peer.reply(R"({"method":"Page.domContentEventFired","params":{"timestamp":1}})");
  answered("Harbour Notes");
  // A child frame's load asks nothing; the page's own load ends the loading and asks.
  peer.reply(R"({"method":"Page.frameStoppedLoading","params":{"frameId":"child"}})");
  peer.reply(R"({"method":"Page.frameStoppedLoading","params":{"frameId":"T1"}})");
  auto loaded = peer.event();
  ASSERT_TRUE(loaded && std::holds_alternative<BrowserEvent::Loading>(loaded->kind));
  EXPECT_FALSE(std::get<BrowserEvent::Loading>(loaded->kind).loading);
  answered("Harbour Notes, read");
}

TEST(DevToolsClientTest, ReaderTurnsPageEventsIntoViewEventsAndHistory) {
  Peer peer;
  // Before the page is attached, events are skipped (the reply after it marks that the
  // reader has seen it).
  Outcome seen;
  peer.client->request("Sync", Json::object(), false, seen.handler());
  peer.next();
  peer.reply(R"({"method":"Page.frameStartedLoading","params":{"frameId":"T1"}})");
  peer.reply(R"({"id":1,"result":{}})");
  EXPECT_EQ(seen.get(), "ok {}");
  peer.attach();
  peer.reply(R"({"method":"Page.frameStartedLoading","params":{"frameId":"child"}})");
  peer.reply(R"({"method":"Page.frameStartedLoading","params":{"frameId":"T1"}})");
  auto loading = peer.event();
  ASSERT_TRUE(loading);
  EXPECT_TRUE(std::get<BrowserEvent::Loading>(loading->kind).loading);
  peer.reply(
      R"({"method":"Target.targetInfoChanged","params":{"targetInfo":{"targetId":"other","url":"x"}}})");
  peer.reply(
      R"({"method":"Target.targetInfoChanged","params":{"targetInfo":{"targetId":"T1","url":"http://a/","title":7}}})");
  auto page = peer.event();
  ASSERT_TRUE(page);
  EXPECT_EQ(std::get<BrowserEvent::Page>(page->kind).url, "http://a/");
  EXPECT_EQ(std::get<BrowserEvent::Page>(page->kind).title, "");
  const Json history = peer.next();
  EXPECT_EQ(history["method"], "Page.getNavigationHistory");
  peer.reply(
      R"({"id":)" + std::to_string(history["id"].get<uint64_t>()) +
      R"(,"result":{"currentIndex":1,"entries":[{"id":10},{"id":"x"},{"id":11},{"id":12}]}})");
  auto h = peer.event();
  ASSERT_TRUE(h);
  EXPECT_TRUE(std::get<BrowserEvent::History>(h->kind).can_go_back);
  EXPECT_TRUE(std::get<BrowserEvent::History>(h->kind).can_go_forward);
  EXPECT_EQ(peer.client->history().entry_ids, (std::vector<int64_t>{10, 11, 12}));
  // Each main-frame navigation asks for the history again, so it holds the page just
  // navigated to before the user can step; the answer reaches the buttons. A child
  // frame's navigation asks nothing.
  browser::Browser handle(peer.client);
  BrowserEvent::History buttons{};
  const auto navigated = [&](const char* frame, const char* now) {
    peer.reply(std::string(R"({"method":"Page.frameNavigated","params":{"frame":)") + frame + "}}");
    if (!now) return;
    const Json ask = peer.next();
    EXPECT_EQ(ask["method"], "Page.getNavigationHistory");
    peer.reply(R"({"id":)" + std::to_string(ask["id"].get<uint64_t>()) + R"(,"result":)" + now +
               "}");
    auto posted = peer.event();
    ASSERT_TRUE(posted && std::holds_alternative<BrowserEvent::History>(posted->kind));
    buttons = std::get<BrowserEvent::History>(posted->kind);
  };
  navigated(R"({"id":"F2","parentId":"T1"})", nullptr);
  navigated(R"({"id":"T1"})",
            R"({"currentIndex":3,"entries":[{"id":10},{"id":11},{"id":12},{"id":13}]})");
  EXPECT_TRUE(buttons.can_go_back);
  EXPECT_FALSE(buttons.can_go_forward);
  EXPECT_EQ(peer.client->history().current_index, 3u);
  // A step counts from the stored history and goes out at once; past either end,
  // nothing is sent.
  handle.go_to_history_entry(-1);
  Json go = peer.next();
  EXPECT_EQ(go["method"], "Page.navigateToHistoryEntry");
  EXPECT_EQ(go["params"], (Json{{"entryId", 12}}));
  navigated(R"({"id":"T1","parentId":null})",
            R"({"currentIndex":0,"entries":[{"id":10},{"id":11}]})");
  EXPECT_FALSE(buttons.can_go_back);
  EXPECT_TRUE(buttons.can_go_forward);
  handle.go_to_history_entry(-1);
  handle.go_to_history_entry(+2);
  handle.go_to_history_entry(+1);
  EXPECT_EQ(peer.next()["params"], (Json{{"entryId", 11}}));
  // Every dialog is accepted at once.
  peer.reply(R"({"method":"Page.javascriptDialogOpening","params":{"type":"alert"}})");
  const Json answer = peer.next();
  EXPECT_EQ(answer["method"], "Page.handleJavaScriptDialog");
  EXPECT_EQ(answer["params"], (Json{{"accept", true}}));
}

TEST(DevToolsClientTest, FramesAreAcknowledgedAndOnlyTheNewestUnshownOneIsKept) {
  Peer peer;
  peer.attach();
  auto frame = [&](const char* data, int number) {
    peer.reply(std::string(R"({"method":"Page.screencastFrame","params":{"data":")") + data +
               R"(","sessionId":)" + std::to_string(number) + "}}");
  };
  frame("%%%", 1);
  frame(kSmallJpeg, 2);
  frame(kLargerJpeg, 3);
  for (int number : {1, 2, 3}) {
    const Json ack = peer.next();
    EXPECT_EQ(ack["method"], "Page.screencastFrameAck");
    EXPECT_EQ(ack["params"], (Json{{"sessionId", number}}));
  }
  // A reply after the frames marks that the reader is done with them.
  Outcome seen;
  peer.client->request("Sync", Json::object(), false, seen.handler());
  const Json sync = peer.next();
  peer.reply(R"({"id":)" + std::to_string(sync["id"].get<uint64_t>()) + R"(,"result":{}})");
  EXPECT_EQ(seen.get(), "ok {}");
  auto e = peer.event();
  ASSERT_TRUE(e);
  EXPECT_TRUE(std::holds_alternative<BrowserEvent::Frame>(e->kind));
  // The second picture replaced the first before the view took it: one event, one frame.
  EXPECT_FALSE(peer.events.try_recv());
  auto image = peer.client->take_frame();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 4);
  EXPECT_EQ(image->height(), 3);
  EXPECT_FALSE(peer.client->take_frame());
}

// The small JPEG grown to a screencast's size by a comment segment the decoder skips.
std::string large_jpeg_text() {
  std::string jpeg = *core::base64_decode(kSmallJpeg);
  const size_t n = 6000;
  std::string comment = "\xff\xfe";
  comment.push_back(static_cast<char>((n + 2) >> 8));
  comment.push_back(static_cast<char>((n + 2) & 0xff));
  comment.append(n, 'x');
  jpeg.insert(2, comment);
  return core::base64_encode(jpeg);
}

TEST(DevToolsClientTest, LargeFramesDecodeWhateverTheShapeOfTheirMessage) {
  Peer peer;
  peer.attach();
  const std::string data = large_jpeg_text();
  std::string escaped;
  for (char c : data) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
  struct Case {
    const char* name;
    std::string message;
    bool acknowledged, frame;
  };
  const Case cases[] = {
      {"compact",
       R"({"method":"Page.screencastFrame","params":{"data":")" + data + R"(","sessionId":7}})",
       true, true},
      {"data last, with metadata and the page session",
       R"({"method":"Page.screencastFrame","params":{"sessionId":7,)"
       R"("metadata":{"deviceWidth":2,"note":"a \"data\":\"b"},"data":")" +
           data + R"("},"sessionId":"S1"})",
       true, true},
      {"escaped slashes",
       R"({"method":"Page.screencastFrame","params":{"data":")" + escaped + R"(","sessionId":7}})",
       true, true},
      {"spaced",
       R"({ "method": "Page.screencastFrame", "params": { "data": ")" + data +
           R"(", "sessionId": 7 } })",
       true, true},
      {"a second long string",
       R"({"method":"Page.screencastFrame","params":{"data":")" + data +
           R"(","sessionId":7,"extra":{"data":")" + data + R"("}}})",
       true, true},
      {"not Base64",
       R"({"method":"Page.screencastFrame","params":{"data":")" + std::string(6000, '%') +
           R"(","sessionId":7}})",
       true, false},
      {"not JSON",
       R"({"method":"Page.screencastFrame","params":{"data":")" + data + R"(","sessionId":7}}})",
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer.reply(c.message);
    if (c.acknowledged) {
      const Json ack = peer.next();
      EXPECT_EQ(ack["method"], "Page.screencastFrameAck");
      EXPECT_EQ(ack["params"], (Json{{"sessionId", 7}}));
    }
    if (c.frame) {
      auto e = peer.event();
      ASSERT_TRUE(e);
      EXPECT_TRUE(std::holds_alternative<BrowserEvent::Frame>(e->kind));
      auto image = peer.client->take_frame();
      ASSERT_TRUE(image);
      EXPECT_EQ(image->width(), 2);
      EXPECT_EQ(image->height(), 2);
      continue;
    }
    // A reply after the message marks that the reader is done with it.
    Outcome seen;
    peer.client->request("Sync", Json::object(), false, seen.handler());
    const Json sync = peer.next();
    peer.reply(R"({"id":)" + std::to_string(sync["id"].get<uint64_t>()) + R"(,"result":{}})");
    EXPECT_EQ(seen.get(), "ok {}");
    EXPECT_FALSE(peer.events.try_recv());
    EXPECT_FALSE(peer.client->take_frame());
  }
  // Long texts in replies reach their handler whole.
  Outcome seen;
  peer.client->request("Runtime.evaluate", Json::object(), true, seen.handler());
  const Json sent = peer.next();
  peer.reply(R"({"id":)" + std::to_string(sent["id"].get<uint64_t>()) + R"(,"result":{"data":")" +
             data + R"("}})");
  EXPECT_EQ(seen.get(), "ok " + (Json{{"data", data}}).dump());
}

}  // namespace
