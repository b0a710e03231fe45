// The browser's side of a DevTools pipe pair, played by a test: it reads what the client
// writes and answers, or dies.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "browser/devtools.h"
#include "gui/channel.h"

namespace browser_test {

using browser::BrowserEvent;
using browser::DevToolsClient;
using browser::Json;

// 2 x 2 and 4 x 3 pixel JPEG pictures.
inline const char* kSmallJpeg =
    "/9j/4AAQSkZJRgABAQAAAQABAAD/"
    "2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/"
    "2wBDAQMDAwQDBAgEBAgQCwkLEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBD/"
    "wAARCAACAAIDAREAAhEBAxEB/8QAFAABAAAAAAAAAAAAAAAAAAAACP/EABQQAQAAAAAAAAAAAAAAAAAAAAD/"
    "xAAVAQEBAAAAAAAAAAAAAAAAAAAHCf/EABQRAQAAAAAAAAAAAAAAAAAAAAD/2gAMAwEAAhEDEQA/ADoDFU3/2Q==";
inline const char* kLargerJpeg =
    "/9j/4AAQSkZJRgABAQAAAQABAAD/"
    "2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/"
    "2wBDAQMDAwQDBAgEBAgQCwkLEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBD/"
    "wAARCAADAAQDAREAAhEBAxEB/8QAFAABAAAAAAAAAAAAAAAAAAAACf/EABQQAQAAAAAAAAAAAAAAAAAAAAD/"
    "xAAVAQEBAAAAAAAAAAAAAAAAAAAGCf/EABQRAQAAAAAAAAAAAAAAAAAAAAD/2gAMAwEAAhEDEQA/AD3VTB3/2Q==";

// Two pipes join the peer to the client: cmd_ carries what the client writes, rep_ carries what
// the test answers. The peer keeps cmd_[0] and rep_[1] and closes just those two; cmd_[1] goes to
// the client and rep_[0] to the reader.
class Peer {
 public:
  Peer() {
    EXPECT_EQ(::pipe2(cmd_, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(rep_, O_CLOEXEC), 0);
    client = std::make_shared<DevToolsClient>(cmd_[1], std::nullopt);
    auto [tx, rx] = gui::channel<BrowserEvent>();
    events = std::move(rx);
    EXPECT_TRUE(browser::start_reader(client, std::move(tx), rep_[0]));
  }
  ~Peer() {
    // Goes through die() so that a test which already hung up does not close rep_[1] a second
    // time.
    die();
    ::close(cmd_[0]);
  }
  // The next whole message the client wrote, as text without its NUL.
  std::string next_text() {
    std::string out;
    for (;;) {
      // The five seconds apply to each byte, not to the message, so a client that stops half way
      // also yields "(nothing)" and its partial text is dropped.
      pollfd p{cmd_[0], POLLIN, 0};
      if (::poll(&p, 1, 5000) != 1) return "(nothing)";
      char c;
      if (::read(cmd_[0], &c, 1) != 1) return "(closed)";
      if (c == '\0') return out;
      out.push_back(c);
    }
  }
  Json next() { return Json::parse(next_text()); }
  void say(const std::string& bytes) {
    // Asks for the whole text in one write. A failed ASSERT leaves only this function, and the
    // test goes on.
    ASSERT_EQ(::write(rep_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // The NUL is built as a one-character string, since appending the literal "\0" would add
  // nothing.
  void reply(const std::string& json) { say(json + std::string(1, '\0')); }
  void die() {
    if (rep_[1] >= 0) ::close(rep_[1]);
    rep_[1] = -1;
  }
  std::optional<BrowserEvent> event() { return events.recv_for(std::chrono::seconds(5)); }
  void attach() { client->set_session({"T1", "S1"}); }

  std::shared_ptr<DevToolsClient> client;
  gui::Receiver<BrowserEvent> events;

 private:
  int cmd_[2] = {-1, -1};
  int rep_[2] = {-1, -1};
};

}  // namespace browser_test
