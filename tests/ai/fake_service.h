// A local HTTP server on 127.0.0.1 standing in for the model service and for web pages.
// Replies are scripted: whole bodies, or event streams written piece by piece, with
// points where the server holds still until the test releases it, and an abrupt close.
#pragma once

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include "ai/config.h"

namespace ai::testing {

// One step of a scripted streamed reply.
struct Step {
  enum class Kind { Write, Hold, Close };
  Kind kind;
  std::string data;
};
inline Step write(std::string data) {
  return {Step::Kind::Write, std::move(data)};
}
// The server stops sending until release().
inline Step hold() {
  return {Step::Kind::Hold, {}};
}
// The connection is dropped without ending the body.
inline Step close_abruptly() {
  return {Step::Kind::Close, {}};
}

// A request the server received.
struct Seen {
  std::string method;
  std::string path;
  std::string body;
  httplib::Headers headers;
  bool has_header(const std::string& name) const { return headers.count(name) > 0; }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

class FakeService {
 public:
  FakeService() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only ends a server that is already listening.
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~FakeService() {
    release();
    server_.stop();
    thread_.join();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Settings that send the local provider here, with a key it must never send.
  ai::AiConfig local_config() const {
    ai::AiConfig c;
    c.provider = ai::Provider::Local;
    c.local_url = url() + "/v1";
    c.api_key = "sk-never-sent";
    return c;
  }
  int port() const { return port_; }

  // Serves `body` to every request for `path`.
  void reply(const std::string& path, int status, std::string body,
             std::string content_type = "application/json", httplib::Headers headers = {}) {
    auto handler = [=, this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = status;
      for (const auto& [k, v] : headers) res.set_header(k, v);
      res.set_content(body, content_type);
    };
    server_.Get(path, handler);
    server_.Post(path, handler);
  }

  // Serves `steps` as a chunked body to every request for `path`.
  void stream(const std::string& path, std::vector<Step> steps, int status = 200) {
    server_.Post(path, [=, this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = status;
      res.set_chunked_content_provider("text/event-stream",
                                       [=, this](size_t, httplib::DataSink& sink) {
                                         for (const Step& step : steps) {
                                           switch (step.kind) {
                                             case Step::Kind::Write:
                                               if (!sink.write(step.data.data(), step.data.size()))
                                                 return false;
                                               break;
                                             case Step::Kind::Hold:
                                               wait_for_release();
                                               break;
                                             case Step::Kind::Close:
                                               return false;
                                           }
                                         }
                                         sink.done();
                                         return true;
                                       });
    });
  }

  // Waits until a scripted reply reached a hold step.
  void wait_until_holding() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return holding_ > 0; });
  }

  // Lets every held reply go on (and every later hold pass at once).
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  std::vector<Seen> requests() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  Seen last_request() {
    std::lock_guard lock(mutex_);
    return seen_.empty() ? Seen{} : seen_.back();
  }

  httplib::Server& server() { return server_; }

  void record(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    seen_.push_back({req.method, req.path, req.body, req.headers});
  }

 private:
  void wait_for_release() {
    std::unique_lock lock(mutex_);
    ++holding_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    --holding_;
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int holding_ = 0;
  bool released_ = false;
  std::vector<Seen> seen_;
};

// A server that answers every connection with the same raw bytes, for replies the HTTP
// library would tidy up (a body without a Content-Type header, say).
class RawReplyServer {
 public:
  explicit RawReplyServer(std::string response) : response_(std::move(response)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listener_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawReplyServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void serve() {
    for (;;) {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      for (size_t sent = 0; sent < response_.size();) {
        ssize_t n = ::write(fd, response_.data() + sent, response_.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::close(fd);
    }
  }

  std::string response_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens: bound once to learn a free one, then closed.
inline int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace ai::testing
