/*
 * Exchanges newline-ended JSON messages with a server over its standard input and output. A
 * request registers its id and a reply channel in the pending table, writes its line and waits;
 * the reader thread splits the output into lines, passes each reply to the channel of its id and
 * answers the server's own requests through the same input. Writers take turns by the input's
 * mutex, and the table has a mutex of its own. When reading ends, the reader marks the server as
 * not alive and then drops the channels still waiting.
 */
#include "ai/mcp/transport.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "core/json_depth.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::mcp {
namespace {

using Clock = std::chrono::steady_clock;

// Deeper messages are dropped like lines that do not parse.

enum class WriteOutcome { Written, Failed, TimedOut };

// dump escapes line breaks inside strings, so the one added here is the only one and ends the
// message. Invalid UTF-8 is replaced instead of throwing.
std::string compact(const Json& message) {
  return message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Writes all of `line` before `deadline`; the descriptor is non-blocking.
WriteOutcome write_line(ServerInput& input, const std::string& line, Clock::time_point deadline) {
  // Held for the whole line, so that a request and an answer from the reader thread can't mix
  // their bytes after a partial write.
  std::lock_guard lock(input.mutex);
  if (input.fd < 0) return WriteOutcome::Failed;
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t n = ::write(input.fd, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return WriteOutcome::Failed;
    // Rounded up, so that 0.3 ms left still polls for 1 ms; zero or less never reaches poll, where
    // a negative value would wait forever.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{input.fd, POLLOUT, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
      ::close(input.fd);
      // Part of the line may be out already, and a later message would run on from it; with -1
      // every further write fails at once.
      input.fd = -1;
      return WriteOutcome::TimedOut;
    }
  }
  return WriteOutcome::Written;
}

std::string timeout_text(std::string_view server, std::string_view method) {
  return "The " + std::string(server) + " server didn't answer " + std::string(method) +
         " in time.";
}

Result<Json> reply_result(const Json& reply) {
  if (reply.contains("error")) {
    const Json& error = reply["error"];
    if (error.is_object() && error.contains("message") && error["message"].is_string())
      return err(error["message"].get<std::string>());
    return err("The server returned an error.");
  }
  return reply.contains("result") ? reply["result"] : Json();
}

// What a parsed line from the server is.
enum class Kind { ServerRequest, Notification, Reply, Ignored };

// A method decides first, then a result or error. An id with none of these, as in {"id": 7},
// counts as a request and so gets the -32601 answer.
Kind classify(const Json& message) {
  if (!message.is_object()) return Kind::Ignored;
  bool has_method = message.contains("method");
  bool has_id = message.contains("id");
  if (has_method) return has_id ? Kind::ServerRequest : Kind::Notification;
  if (message.contains("result") || message.contains("error")) return Kind::Reply;
  return has_id ? Kind::ServerRequest : Kind::Ignored;
}

void hand_out_reply(PendingTable& pending, Json reply) {
  const Json& id = reply["id"];
  if (!id.is_number_unsigned()) return;
  std::lock_guard lock(pending.mutex);
  auto it = pending.waiting.find(id.get<uint64_t>());
  if (it == pending.waiting.end()) return;
  gui::Sender<Json> sender = std::move(it->second);
  pending.waiting.erase(it);
  sender.try_send(std::move(reply));
}

Json answer_to(const Json& request, const std::string& root_uri) {
  Json answer = {{"jsonrpc", "2.0"}, {"id", request["id"]}};
  const Json& method = request.contains("method") ? request["method"] : Json();
  if (method == "roots/list") {
    answer["result"] = {{"roots", Json::array({{{"uri", root_uri}, {"name", "project"}}})}};
  } else if (method == "ping") {
    answer["result"] = Json::object();
  } else {
    answer["error"] = {{"code", -32601}, {"message", "Not supported by orvane"}};
  }
  return answer;
}

// Handles one complete line; false when reading must end.
bool handle_line(std::string_view line, const std::string& root_uri, PendingTable& pending,
                 ServerInput& input) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Bad UTF-8 ends the connection, while lines too deep or unparsable, an empty one included, are
  // skipped and reading goes on.
  if (!::text::is_valid_utf8(line)) return false;
  if (!core::json_depth_within(line, core::kMaxJsonDepth)) return true;
  Json message = Json::parse(::text::trim(line), nullptr, false);
  if (message.is_discarded()) return true;
  switch (classify(message)) {
    case Kind::Reply:
      hand_out_reply(pending, std::move(message));
      break;
    case Kind::ServerRequest:
      // The reader takes in no output while it writes, so the limit also bounds how long replies
      // to waiting requests are held up.
      write_line(input, compact(answer_to(message, root_uri)), Clock::now() + kHandshakeLimit);
      break;
    case Kind::Notification:
    case Kind::Ignored:
      break;
  }
  return true;
}

}  // namespace

ServerInput::ServerInput(int fd_in) : fd(fd_in) {
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

ServerInput::~ServerInput() {
  if (fd >= 0) ::close(fd);
}

void StderrTail::append(std::string_view bytes) {
  constexpr size_t kKeep = 8192;
  std::lock_guard lock(mutex_);
  tail_.append(bytes);
  // Cut only past twice the kept size, to move bytes rarely: 16384 bytes stay, 16385 shrink to the
  // last 8192.
  if (tail_.size() > 2 * kKeep) tail_.erase(0, tail_.size() - kKeep);
}

std::string StderrTail::text() const {
  constexpr size_t kKeep = 8192;
  std::lock_guard lock(mutex_);
  return tail_.size() > kKeep ? tail_.substr(tail_.size() - kKeep) : tail_;
}

void StderrTail::finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  finished_changed_.notify_all();
}

bool StderrTail::wait_finished(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return finished_changed_.wait_for(lock, limit, [&] { return finished_; });
}

std::string stopped_text(std::string_view server_name) {
  return "The " + std::string(server_name) + " server stopped.";
}

Result<void> send(McpServer& server, const Json& message, std::chrono::milliseconds limit) {
  if (!server.input ||
      write_line(*server.input, compact(message), Clock::now() + limit) != WriteOutcome::Written)
    return err(stopped_text(server.name));
  return {};
}

Result<Json> request(McpServer& server, std::string_view method, Json params,
                     std::chrono::milliseconds limit) {
  if (!server.alive->load()) return err(stopped_text(server.name));
  uint64_t id = server.next_id.fetch_add(1);
  auto [sender, receiver] = gui::channel<Json>(1);
  {
    // Registered before the write, because the reply can arrive before write_line returns and the
    // reader drops replies whose id isn't waiting.
    std::lock_guard lock(server.pending->mutex);
    server.pending->waiting.insert_or_assign(id, std::move(sender));
  }
  auto forget = [&] {
    std::lock_guard lock(server.pending->mutex);
    server.pending->waiting.erase(id);
  };
  Json message = {
      {"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
  auto deadline = Clock::now() + limit;
  WriteOutcome written =
      server.input ? write_line(*server.input, compact(message), deadline) : WriteOutcome::Failed;
  if (written != WriteOutcome::Written) {
    forget();
    if (written == WriteOutcome::TimedOut) return err(timeout_text(server.name, method));
    return err(stopped_text(server.name));
  }
  std::optional<Json> reply = receiver.recv_for(limit);
  if (!reply) {
    // The reader removes the entry and sends under the table's lock. After this the reply is
    // either in the channel or will never be, so one try_recv settles it.
    forget();
    // The reply may have come between the time-out and the removal.
    reply = receiver.try_recv();
    if (!reply) {
      if (!server.alive->load()) return err(stopped_text(server.name));
      return err(timeout_text(server.name, method));
    }
  }
  return reply_result(*reply);
}

void reader_loop(std::string root_uri, std::shared_ptr<PendingTable> pending,
                 std::shared_ptr<ServerInput> input, std::shared_ptr<std::atomic<bool>> alive,
                 int stdout_fd) {
  std::string line;
  char buffer[8192];
  bool reading = true;
  while (reading) {
    ssize_t n = ::read(stdout_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view chunk(buffer, static_cast<size_t>(n));
    while (reading && !chunk.empty()) {
      size_t newline = chunk.find('\n');
      size_t take = newline == std::string_view::npos ? chunk.size() : newline;
      if (line.size() + take > kMaxLineBytes) {
        reading = false;
        break;
      }
      line.append(chunk.substr(0, take));
      // The unfinished line stays in `line` for the next read; one that the stream's end cuts off
      // is never handled.
      if (newline == std::string_view::npos) break;
      chunk.remove_prefix(newline + 1);
      reading = handle_line(line, root_uri, *pending, *input);
      line.clear();
    }
  }
  ::close(stdout_fd);
  // Set before the channels are dropped: a request ended by that drop then finds false here and
  // reports a stop, not a time-out.
  alive->store(false);
  std::lock_guard lock(pending->mutex);
  pending->waiting.clear();
}

}  // namespace ai::mcp
