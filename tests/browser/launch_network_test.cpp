// Chromium as the browser page starts it reaches only what its page asks for. Every
// address off this machine goes through a proxy the test holds; a page on 127.0.0.1
// (which Chromium never sends through a proxy) loads, and a few seconds later calls back
// by itself. By then a browser with its background services on has asked the proxy for
// its update, time, sign-in and hint servers.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "browser/launch.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

// A listener that takes every connection and keeps the first line each one sends.
class ProxyWatch {
 public:
  ProxyWatch() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { accept_loop(); });
  }
  ~ProxyWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  bool listening() const { return port_ != 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void accept_loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string first;
      pollfd q{c, POLLIN, 0};
      char buffer[512];
      if (::poll(&q, 1, 1000) > 0) {
        const ssize_t n = ::read(c, buffer, sizeof buffer);
        if (n > 0) first.assign(buffer, static_cast<size_t>(n));
      }
      ::close(c);
      std::lock_guard lock(mutex_);
      seen_.push_back(first.substr(0, first.find('\r')));
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

TEST(BrowserLaunch, ContactsNothingThePageDidNotAskFor) {
  const std::optional<std::filesystem::path> chromium = browser::find_chromium();
  if (!chromium) GTEST_SKIP() << "no Chromium-family browser is installed";
  test_support::TempDir dir;
  ProxyWatch proxy;
  ASSERT_TRUE(proxy.listening());
  test_support::ScopedEnv env;
  env.set("HOME", (dir / "home").string())
      .set("XDG_CONFIG_HOME", (dir / "config").string())
      .set("XDG_CACHE_HOME", (dir / "cache").string())
      .unset("XDG_CURRENT_DESKTOP")
      .unset("DESKTOP_SESSION")
      .unset("no_proxy")
      .unset("NO_PROXY");
  for (const char* name :
       {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
    env.set(name, proxy.url());

  std::mutex mutex;
  std::condition_variable called_back;
  bool done = false;
  httplib::Server page;
  page.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<!doctype html><title>quiet</title>"
        "<script>setTimeout(() => fetch('/done'), 3000)</script>",
        "text/html");
  });
  page.Get("/done", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok", "text/plain");
    std::lock_guard lock(mutex);
    done = true;
    called_back.notify_all();
  });
  const int port = page.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { page.listen_after_bind(); });

  auto launched = browser::launch(*chromium, dir / "profile");
  ASSERT_TRUE(launched.ok()) << launched.message();
  launched->browser->navigate("http://127.0.0.1:" + std::to_string(port) + "/");
  {
    // Waits for the page's own call, or ends at the first thing the proxy hears.
    std::unique_lock lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && proxy.seen().empty() && std::chrono::steady_clock::now() < deadline)
      called_back.wait_for(lock, std::chrono::milliseconds(100));
  }
  const bool page_called_back = done;
  launched->browser.reset();
  page.stop();
  serving.join();
  EXPECT_EQ(proxy.seen(), std::vector<std::string>{});
  EXPECT_TRUE(page_called_back || !proxy.seen().empty());
}

}  // namespace
