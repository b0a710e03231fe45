// Runs a launched language server without the UI layer: items from its channel are
// applied one at a time as the message task would, and the initialize answer is
// applied when it arrives. The fake server's echoes ("fake/received") are set aside
// for the test to read. Every wait is bounded and blocks on the channel.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "lsp/server.h"

namespace lsp_test {

using namespace std::chrono_literals;

struct Driver {
  explicit Driver(lsp::Launch launched) : launch(std::move(launched)) {}

  lsp::LanguageServer& server() { return launch.server; }

  // Applies the next item; false when none came within `limit` or the channel closed.
  bool pump_one(std::chrono::milliseconds limit = 20s) {
    if (!launch.incoming) return false;
    auto item = launch.incoming->recv_for(limit);
    if (!item) return false;
    if (item->message && lsp::member(*item->message, "method") == "fake/received") {
      received.push_back(lsp::member(*item->message, "params"));
      return true;
    }
    if (item->is_end()) ended = true;
    if (auto event = launch.server.handle_message(std::move(*item))) events.push_back(*event);
    settle_initialize();
    return true;
  }

  // Pumps until `done` holds; false when the server went quiet first.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    settle_initialize();
    while (!done()) {
      if (ended && launch.incoming->is_closed()) return false;
      if (!pump_one(limit)) return done();
    }
    return true;
  }

  bool until_ready() {
    return pump_until(
               [&] { return launch.server.status().kind != lsp::ServerStatus::Kind::Starting; }) &&
           launch.server.status().is_ready();
  }

  // The next message the fake server read, pumping as needed.
  std::optional<lsp::Json> next_received() {
    if (!pump_until([&] { return !received.empty(); })) return std::nullopt;
    lsp::Json message = std::move(received.front());
    received.pop_front();
    return message;
  }

  // Waits for the answer to a request, applying what arrives meanwhile.
  lsp::ReplyResult await(lsp::PendingReply& pending) {
    std::optional<lsp::ReplyResult> result;
    pump_until([&] {
      if (!result) result = pending.reply.try_take();
      return result.has_value() || pending.reply.settled();
    });
    if (!result) result = pending.reply.try_take();
    return result ? std::move(*result) : lsp::ReplyResult(err(std::string(lsp::kServerStopped)));
  }

  lsp::Launch launch;
  std::deque<lsp::Json> received;
  std::vector<lsp::ServerEvent> events;
  bool ended = false;

 private:
  // The initialize task: apply its answer once it is there or its waiter is gone.
  void settle_initialize() {
    if (!launch.initialize) return;
    auto& reply = launch.initialize->reply;
    if (auto result = reply.try_take()) {
      events.push_back(launch.server.handle_initialize_reply(*result));
      launch.initialize.reset();
    } else if (reply.settled()) {
      events.push_back(
          launch.server.handle_initialize_reply(err(std::string(lsp::kServerStopped))));
      launch.initialize.reset();
    }
  }
};

}  // namespace lsp_test
