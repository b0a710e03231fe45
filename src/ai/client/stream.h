// The one way every AI feature talks to a model: stream_chat sends a ChatRequest as an
// OpenAI-compatible chat completion with a streamed reply and returns a ChatStream at
// once. A thread of its own ("ai-stream") turns the server-sent events into StreamEvents:
// text and reasoning pieces as they arrive, a notice when a tool call starts, and then
// exactly one Done (the whole reply) or Error (a sentence for the user), unless the
// caller cancelled or stopped listening.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ai/client/cancel.h"
#include "ai/client/messages.h"
#include "ai/client/stream_events.h"
#include "ai/config.h"
#include "ai/json.h"
#include "gui/channel.h"
#include "platform/http.h"

namespace ai::client {

// One chat-completions request.
struct ChatRequest {
  std::string model;
  std::vector<Message> messages;
  // Tool definitions in the chat-completions "tools" form; empty for none.
  std::vector<Json> tools;
  std::vector<std::string> stop;
  // The object of reasoning_for, or one of that shape.
  std::optional<Json> reasoning;
  // An OpenRouter provider-routing object; never sent to a local server.
  std::optional<Json> provider;
  std::optional<float> temperature;
  std::optional<uint32_t> max_tokens;
};

// The reply of a request: its events and the flag that cancels it. A caller that
// cancels ignores whatever still arrives, or drops `events`.
struct ChatStream {
  gui::Receiver<StreamEvent> events;
  CancelFlag cancel;

  void stop() const { cancel->store(true); }
};

// Time limits of chat streams: models may think for minutes before the first byte, so
// a stalled transfer is given ten minutes; a cancel ends it at once regardless.
platform::http::Limits stream_limits();

// The request body, keys in the order the service documents; `local` selects the
// local server's spelling of reasoning and drops OpenRouter-only members.
Json request_body(const ChatRequest& request, bool local);

ChatStream stream_chat(const AiConfig& config, ChatRequest request,
                       const platform::http::Limits& limits = stream_limits());

// What the stream thread owns.
struct StreamJob {
  std::string url;
  std::string base_url;
  std::optional<std::string> key;
  bool local = false;
  std::string body;
  platform::http::Limits limits;
};

// The stream thread's work: sends the request and delivers the reply's events. Returns
// a sentence for the user on failure; nothing on success or on a quiet stop.
std::optional<std::string> run_stream(const StreamJob& job, gui::Sender<StreamEvent>& events,
                                      const std::atomic<bool>& cancel);

}  // namespace ai::client
