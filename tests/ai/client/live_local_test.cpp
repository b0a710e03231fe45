// Talks to a real local model server when asked to; skipped otherwise, since CI has none.
#include <cstdlib>

#include <gtest/gtest.h>

#include "ai/client/models.h"
#include "ai/client/stream.h"

using namespace ai::client;

TEST(LiveLocalServer, ListsModelsAndStreamsAReply) {
  const char* model = std::getenv("ORVANE_LIVE_LOCAL_MODEL");
  if (!model) {
    GTEST_SKIP() << "set ORVANE_LIVE_LOCAL_MODEL (and ORVANE_LIVE_LOCAL_URL unless the server "
                    "is at the default address) to try a running local model server";
  }
  ai::AiConfig config;
  config.provider = ai::Provider::Local;
  // Without this variable the configuration keeps its default address.
  if (const char* url = std::getenv("ORVANE_LIVE_LOCAL_URL")) config.local_url = url;
  config.local_model = model;

  Result<std::vector<ModelInfo>> models = list_models(config);
  ASSERT_TRUE(models.ok()) << models.message();

  ChatRequest request;
  request.model = config.chat_model_id();
  request.messages = {Message::user("Reply with the single word: ready")};
  // Keeps the run short, but a model may use up the limit before it has written an answer.
  request.max_tokens = 64;
  ChatStream stream = stream_chat(config, request);
  std::optional<StreamDone> done;
  // Reads until the stream ends, which gives an empty optional. FAIL returns from the test at the
  // first error event.
  while (std::optional<StreamEvent> event = stream.events.recv_blocking()) {
    if (auto* failed = std::get_if<StreamEvent::Error>(&event->kind)) FAIL() << failed->message;
    if (auto* d = std::get_if<StreamDone>(&event->kind)) done = *d;
  }
  ASSERT_TRUE(done);
  // An empty reply passes only if the finish reason is "length", meaning that the 64 tokens ran
  // out first.
  EXPECT_FALSE(done->content.empty() && done->finish_reason != "length");
  std::cout << "reply: " << done->content << "\n";
}
