// A language server that does what a test tells it, for what real servers won't do on
// demand.
//   fake_lsp_server [--exit-at-start] [--never-initialize] [--fail-initialize]
//                   [--stderr-lines N] [--say TEXT] [--capabilities JSON] [--spawn-sleeper]
//                   [--log FILE] [--watch GLOB]
// At start it writes TEXT as a line, then N numbered lines ("err 1" ...), to its error
// output, then either exits (code 3) or serves. Every message it reads is echoed back as the
// notification "fake/received" with the message as params, so a test sees exactly what the client
// wrote; with --log each one is also appended to FILE as a line of JSON. With --watch it
// registers a file watcher for GLOB once initialized. Requests with the methods below steer it:
//   fake/send {message}       writes the message as one frame
//   fake/raw {bytes}          writes the bytes as they are
//   fake/stderr {lines, text} writes `lines` lines of `text` to its error output
//   fake/exit {code, stderr}  writes `stderr` to its error output and exits
//   fake/pid                  answers with the process id of a child it started
//   fake/flood {count, message, counter?} writes the message `count` times, as fast as
//                             the pipe takes it, then answers; with a JSON pointer as
//                             `counter`, the value there counts 0 to 100 over and over
// Other requests get the result given in --capabilities' sibling "replies" (by method)
// or null; "initialize" gets {"capabilities": ...}; the notification "exit" ends it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "lsp/json.h"
#include "lsp/transport.h"

namespace {

using lsp::Json;

void write_out(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::_Exit(9);
    done += static_cast<size_t>(n);
  }
}

void send(const Json& message) {
  write_out(lsp::transport::encode_frame(message));
}

void write_err(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(2, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void reply(const Json& id, Json result) {
  send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

// A grandchild in the server's process group, to show that ending the server ends it.
pid_t start_sleeper() {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("sleep", "sleep", "1000", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  bool exit_at_start = false, never_initialize = false, fail_initialize = false;
  long stderr_lines = 0;
  Json config = Json::object();
  std::string flood;
  std::string log;
  std::string watch;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--exit-at-start") exit_at_start = true;
    if (arg == "--never-initialize") never_initialize = true;
    if (arg == "--fail-initialize") fail_initialize = true;
    if (arg == "--stderr-lines" && i + 1 < argc) stderr_lines = std::atol(argv[++i]);
    if (arg == "--log" && i + 1 < argc) log = argv[++i];
    if (arg == "--watch" && i + 1 < argc) watch = argv[++i];
    if (arg == "--say" && i + 1 < argc) flood += std::string(argv[++i]) + "\n";
    if (arg == "--capabilities" && i + 1 < argc) config = Json::parse(argv[++i]);
  }
  for (long i = 1; i <= stderr_lines; ++i) flood += "err " + std::to_string(i) + "\n";
  write_err(flood);
  if (exit_at_start) return 3;

  pid_t sleeper = -1;
  lsp::transport::FrameReader reader(0);
  while (auto message = reader.next()) {
    send(Json{{"jsonrpc", "2.0"}, {"method", "fake/received"}, {"params", *message}});
    if (!log.empty()) {
      if (FILE* f = std::fopen(log.c_str(), "a")) {
        std::fputs((message->dump() + "\n").c_str(), f);
        std::fclose(f);
      }
    }
    const std::string method = message->value("method", "");
    const Json params = message->value("params", Json::object());
    const bool is_request = message->contains("id");
    if (method == "exit") return 0;
    if (method == "initialized" && !watch.empty()) {
      const Json watcher = {{"globPattern", watch}};
      const Json registration = {{"id", "watch"},
                                 {"method", "workspace/didChangeWatchedFiles"},
                                 {"registerOptions", {{"watchers", Json::array({watcher})}}}};
      send(Json{{"jsonrpc", "2.0"},
                {"id", "watch-1"},
                {"method", "client/registerCapability"},
                {"params", {{"registrations", Json::array({registration})}}}});
    }
    if (!is_request) continue;
    const Json& id = (*message)["id"];
    if (method == "initialize") {
      if (never_initialize) continue;
      if (fail_initialize) {
        send(Json{{"jsonrpc", "2.0"},
                  {"id", id},
                  {"error", {{"code", -32603}, {"message", "cannot initialize here"}}}});
        continue;
      }
      reply(id, Json{{"capabilities", config.value("capabilities", Json::object())}});
    } else if (method == "fake/send") {
      send(params.value("message", Json()));
      reply(id, nullptr);
    } else if (method == "fake/raw") {
      write_out(params.value("bytes", ""));
    } else if (method == "fake/stderr") {
      std::string text;
      for (long i = 0; i < params.value("lines", 1L); ++i) text += params.value("text", "") + "\n";
      write_err(text);
      reply(id, nullptr);
    } else if (method == "fake/exit") {
      write_err(params.value("stderr", ""));
      return params.value("code", 0);
    } else if (method == "fake/flood") {
      Json message = params.value("message", Json());
      const std::string one = lsp::transport::encode_frame(message);
      const std::string counter = params.value("counter", "");
      std::string batch;
      for (long i = 0, count = params.value("count", 0L); i < count; ++i) {
        if (counter.empty()) {
          batch += one;
        } else {
          message[Json::json_pointer(counter)] = i % 101;
          batch += lsp::transport::encode_frame(message);
        }
        if (batch.size() >= (size_t{1} << 20)) write_out(std::exchange(batch, {}));
      }
      write_out(batch);
      reply(id, nullptr);
    } else if (method == "fake/pid") {
      if (sleeper < 0) sleeper = start_sleeper();
      reply(id, sleeper);
    } else {
      const Json& replies = config.contains("replies") ? config["replies"] : Json::object();
      reply(id, replies.contains(method) ? replies[method] : Json());
    }
  }
  return 0;
}
