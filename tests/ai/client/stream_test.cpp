/*
 * Checks the JSON body of a chat request and then whole streamed chats over HTTP against a fake
 * server. stream_chat returns a ChatStream whose channel carries text, reasoning and tool call
 * events, then a StreamDone or an Error, and then closes; after stop() it closes with no closing
 * event. The body tests call request_body directly. The others script the server with writes,
 * holds and abrupt closes before they start a stream, because the request goes out as soon as it
 * starts.
 */
#include "ai/client/stream.h"

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ai/client/keys.h"
#include "ai/fake_service.h"
#include "support/scoped_env.h"

using ai::AiConfig;
using ai::Json;
using ai::Provider;
using ai::to_compact;
using ai::testing::close_abruptly;
using ai::testing::FakeService;
using ai::testing::hold;
using ai::testing::write;
using test_support::ScopedEnv;
using namespace ai::client;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

using Event = StreamEvent;

Event text(std::string t) {
  return {Event::Text{std::move(t)}};
}
Event error(std::string t) {
  return {Event::Error{std::move(t)}};
}

// Every event until the stream's channel ends.
std::vector<Event> drain(ChatStream& stream) {
  std::vector<Event> events;
  while (std::optional<Event> e = stream.events.recv_for(std::chrono::seconds(30))) {
    events.push_back(std::move(*e));
  }
  // recv_for comes back empty both when the channel has closed and when thirty seconds pass in
  // silence; this check tells the two apart.
  EXPECT_TRUE(stream.events.is_closed()) << "the stream did not end";
  return events;
}

// One server-sent event: a data line and the blank line that ends it. Some tests cut off these
// last two line feeds to control the line ending themselves.
std::string chunk(const std::string& content) {
  return "data: " +
         to_compact(Json{{"choices", Json::array({Json{{"delta", Json{{"content", content}}}}})}}) +
         "\n\n";
}

// Counts this process's threads by name through Linux's /proc. The kernel keeps at most 15
// characters of a thread name, so a longer name would not match.
int threads_named(const std::string& name) {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    // If the thread exits during the walk and its file can't be read, the line stays empty and the
    // thread is not counted.
    std::string line;
    std::getline(comm, line);
    n += line == name;
  }
  return n;
}

// The messages are fixed, so a test can build the same request again and compare its body with the
// one the server received.
ChatRequest ask(std::string model = "m") {
  ChatRequest r;
  r.model = std::move(model);
  r.messages = {Message::system("s"), Message::user("hi")};
  return r;
}

// Gives both providers the same fake server: the local config comes from the service itself, and
// OpenRouter is redirected through its base URL variable. The server tells them apart by path, /v1
// against /api/v1.
class ChatStreamTest : public ::testing::Test {
 protected:
  AiConfig local() const { return service_.local_config(); }
  AiConfig openrouter() const {
    AiConfig c;
    c.api_key = "sk-test";
    return c;
  }
  ChatStream start(const AiConfig& config, ChatRequest request = ask(),
                   platform::http::Limits limits = stream_limits()) {
    return stream_chat(config, std::move(request), limits);
  }

  // Must be declared before base_, whose initializer asks it for its URL; members are initialised
  // in the order of their declaration.
  FakeService service_;
  // The trailing slash is deliberate input: requests still have to arrive at
  // /api/v1/chat/completions without a doubled slash.
  ScopedEnv base_{"OPENROUTER_BASE_URL", service_.url() + "/api/v1/"};
  // The keyless cases expect the missing-key error, which a key from the machine's own environment
  // could upset.
  ScopedEnv key_{"OPENROUTER_API_KEY", std::nullopt};
};

}  // namespace

TEST(ChatRequestBody, KeysInOrderPerProvider) {
  ChatRequest ghost;
  ghost.model = "coder";
  ghost.messages = {Message::user("p")};
  ghost.stop = {"</completion>"};
  ghost.reasoning = Json{{"enabled", false}};
  ghost.provider = Json{{"sort", "latency"}};
  ghost.temperature = 0.15f;
  ghost.max_tokens = 160;
  // OpenRouter gets usage, reasoning and provider objects. A local server gets stream_options to
  // ask for usage instead, and neither the provider nor the disabled reasoning setting.
  EXPECT_EQ(
      to_compact(request_body(ghost, false)),
      R"({"model":"coder","messages":[{"role":"user","content":"p"}],"stream":true,)"
      R"("usage":{"include":true},"temperature":0.15,"max_tokens":160,)"
      R"("stop":["</completion>"],"reasoning":{"enabled":false},"provider":{"sort":"latency"}})");
  EXPECT_EQ(to_compact(request_body(ghost, true)),
            R"({"model":"coder","messages":[{"role":"user","content":"p"}],"stream":true,)"
            R"("stream_options":{"include_usage":true},"temperature":0.15,)"
            R"("max_tokens":160,"stop":["</completion>"]})");
}

TEST(ChatRequestBody, ReasoningEffortAndToolsPerProvider) {
  struct Case {
    ai::ThinkingLevel level;
    bool local;
    std::string expected_tail;
  };
  // A local server gets a flat reasoning_effort in which Minimal is raised to "low", while
  // OpenRouter gets a reasoning object with "minimal" itself. Off is spelled out just for
  // OpenRouter, and Auto sends no reasoning key, so in those rows the body ends with tool_choice.
  const Case cases[] = {
      {ai::ThinkingLevel::Minimal, true, R"("reasoning_effort":"low"})"},
      {ai::ThinkingLevel::High, true, R"("reasoning_effort":"high"})"},
      {ai::ThinkingLevel::Minimal, false, R"("reasoning":{"effort":"minimal"}})"},
      {ai::ThinkingLevel::Off, false, R"("reasoning":{"enabled":false}})"},
      {ai::ThinkingLevel::Off, true, R"("tool_choice":"auto"})"},
      {ai::ThinkingLevel::Auto, false, R"("tool_choice":"auto"})"},
  };
  for (const Case& c : cases) {
    ChatRequest r = ask();
    r.tools = {Json{{"type", "function"}, {"function", Json{{"name", "read_file"}}}}};
    r.reasoning = reasoning_for(c.level);
    std::string body = to_compact(request_body(r, c.local));
    EXPECT_THAT(
        body,
        HasSubstr(
            R"("tools":[{"type":"function","function":{"name":"read_file"}}],"tool_choice":"auto")"));
    // Reasoning comes last in the body, so comparing the end also shows that no other reasoning
    // key follows.
    EXPECT_TRUE(body.ends_with(c.expected_tail)) << body;
  }
  std::string plain = to_compact(request_body(ask(), false));
  // Not has no using-declaration here; it is found through the testing namespace that its
  // argument's type belongs to.
  EXPECT_THAT(plain, Not(HasSubstr("tools")));
  EXPECT_THAT(plain, Not(HasSubstr("tool_choice")));
}

TEST(ChatRequestBody, TemperatureGoesOutAsItsDecimalAndNonFiniteIsNull) {
  ChatRequest r = ask();
  // A float widened to double would show its rounding error: 0.15f is about 0.150000006. The body
  // has to carry the shortest decimal that still names the float, and a whole number keeps its
  // ".0".
  for (auto [value, text] : {std::pair{0.2f, "0.2"},
                             {0.15f, "0.15"},
                             {0.1f, "0.1"},
                             {1.0f, "1.0"},
                             {0.7f, "0.7"},
                             {1e-8f, "1e-08"}}) {
    r.temperature = value;
    // The closing brace in the expected text makes sure that no further digits follow the number.
    EXPECT_THAT(to_compact(request_body(r, true)),
                HasSubstr(std::string(R"("temperature":)") + text + "}"));
  }
  // JSON has no way to write NaN, so the value becomes null and the body stays valid.
  r.temperature = std::numeric_limits<float>::quiet_NaN();
  EXPECT_THAT(to_compact(request_body(r, true)), HasSubstr(R"("temperature":null)"));
}

TEST_F(ChatStreamTest, RefusedRequestsGiveOneErrorAndNoThread) {
  struct Case {
    AiConfig config;
    std::string model;
    std::string message;
  };
  AiConfig keyless = openrouter();
  keyless.api_key = "  ";
  // A key or model made of spaces counts as missing. The key is checked first: the row with both
  // blank asks for the key, not for a model.
  const Case cases[] = {
      {keyless, "m", "Add your OpenRouter API key in the assistant settings."},
      {keyless, "  ", "Add your OpenRouter API key in the assistant settings."},
      {openrouter(), " ", "Pick a model from the picker below the assistant's message box."},
      {local(), "", "Pick a model from the picker below the assistant's message box."},
  };
  for (const Case& c : cases) {
    ChatStream s = start(c.config, ask(c.model));
    EXPECT_EQ(drain(s), std::vector<Event>{error(c.message)});
  }
  // The refusal comes before any connection, so the server must have seen nothing.
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(ChatStreamTest, HeadersDependOnTheProvider) {
  // A script with just the end marker yields a single StreamDone, which is why each drain below
  // expects one event.
  service_.stream("/v1/chat/completions", {write("data: [DONE]\n")});
  service_.stream("/api/v1/chat/completions", {write("data: [DONE]\n")});

  ChatStream l = start(local());
  ASSERT_EQ(drain(l).size(), 1u);
  ai::testing::Seen seen = service_.last_request();
  EXPECT_EQ(seen.path, "/v1/chat/completions");
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  EXPECT_FALSE(seen.has_header("Authorization"));
  EXPECT_FALSE(seen.has_header("HTTP-Referer"));
  EXPECT_FALSE(seen.has_header("X-Title"));
  // The bytes on the wire must equal what request_body gives for the same provider flag, which
  // ties the body tests above to real requests.
  EXPECT_EQ(seen.body, to_compact(request_body(ask(), true)));

  ChatStream o = start(openrouter());
  ASSERT_EQ(drain(o).size(), 1u);
  seen = service_.last_request();
  EXPECT_EQ(seen.path, "/api/v1/chat/completions");
  EXPECT_EQ(seen.header("Authorization"), "Bearer sk-test");
  EXPECT_EQ(seen.header("HTTP-Referer"), std::string(kHomePage));
  EXPECT_EQ(seen.header("X-Title"), "orvane");
  EXPECT_EQ(seen.body, to_compact(request_body(ask(), false)));
}

TEST_F(ChatStreamTest, LinesSplitAnywhereAndEndedEitherWayReadTheSame) {
  // "é" is split between two writes, as are a CRLF pair and the "data:" prefix.
  std::string one = chunk("h\xC3\xA9llo");
  // The character is the two bytes C3 A9 in UTF-8. Cutting at the second leaves the first write
  // ending in half a character, which is not valid text until the next write arrives.
  size_t split = one.find("\xA9");
  std::string two = chunk(" world");
  // Drops the chunk's own line feeds so that the script can end this line with a carriage return
  // and a line feed in separate writes.
  two.resize(two.size() - 2);
  service_.stream(
      "/v1/chat/completions",
      {write(": keep-alive\r\n\r\n"), write(one.substr(0, split)), hold(), write(one.substr(split)),
       write("da"), write(two.substr(2, 20)), write(two.substr(22) + "\r"), write("\n"),
       write(
           R"(data: {"choices":[{"finish_reason":"stop","delta":{}}],"usage":{"prompt_tokens":9,"completion_tokens":2}})"
           "\r\n\r\n"),
       write("data: [DONE]\n\n"), write(chunk("after done"))});
  ChatStream s = start(local());
  // Waiting for the hold makes sure the first half has been written before the rest is let go, so
  // the two halves can't leave the server in one piece.
  service_.wait_until_holding();
  service_.release();
  std::vector<Event> events = drain(s);
  // Two texts and the closing event: the keep-alive comment, the finish chunk and the text after
  // the end marker add none of their own.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], text("h\xC3\xA9llo"));
  EXPECT_EQ(events[1], text(" world"));
  const StreamDone& done = std::get<StreamDone>(events[2].kind);
  EXPECT_EQ(done.content, "h\xC3\xA9llo world");
  EXPECT_EQ(done.finish_reason, "stop");
  EXPECT_EQ(done.usage, (Usage{9, 2, std::nullopt}));
}

TEST_F(ChatStreamTest, ABodyThatEndsWithoutDoneStillEndsWithDone) {
  // The last line has no line feed at all.
  std::string last = chunk("b");
  service_.stream("/v1/chat/completions",
                  {write(chunk("a")), write(last.substr(0, last.size() - 2))});
  ChatStream s = start(local());
  std::vector<Event> events = drain(s);
  ASSERT_EQ(events.size(), 3u);
  // The unfinished line must be read once the body ends; waiting for a line feed would lose "b".
  EXPECT_EQ(events[1], text("b"));
  // The end of the body counts as a normal finish here, although the server sent no [DONE].
  EXPECT_EQ(std::get<StreamDone>(events[2].kind).content, "ab");
}

TEST_F(ChatStreamTest, ToolCallsAndReasoningArriveInTheDoneEvent) {
  service_.stream(
      "/api/v1/chat/completions",
      {write(
           R"(data: {"choices":[{"delta":{"reasoning":"think","reasoning_details":[{"index":0,"type":"reasoning.text","text":"think"}]}}]})"
           "\n\n"),
       write(
           R"(data: {"choices":[{"delta":{"tool_calls":[{"index":0,"id":"a","function":{"name":"read_file"}}]}}]})"
           "\n\n"),
       write(
           R"(data: {"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"arguments":"{\"path\":"}}]}}]})"
           "\n"),
       write(
           R"(data: {"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"arguments":"\"x\"}"}}]}}]})"
           "\n"),
       write(
           R"(data: {"choices":[{"finish_reason":"tool_calls","delta":{}}],"usage":{"prompt_tokens":1,"completion_tokens":2,"cost":0.01}})"
           "\n"),
       write("data: [DONE]\n")});
  ChatStream s = start(openrouter());
  std::vector<Event> events = drain(s);
  // Six data chunks before the marker, but three events: argument fragments, the finish reason and
  // the usage are gathered quietly and surface in StreamDone.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (Event{Event::Reasoning{"think"}}));
  EXPECT_EQ(events[1], (Event{Event::ToolCallStarted{"read_file"}}));
  const StreamDone& done = std::get<StreamDone>(events[2].kind);
  // The halves {"path": and "x"} come in separate chunks and must be joined before anyone parses
  // the arguments.
  EXPECT_EQ(done.tool_calls, (std::vector<ToolCall>{{"a", "read_file", "{\"path\":\"x\"}"}}));
  EXPECT_EQ(done.finish_reason, "tool_calls");
  EXPECT_EQ(done.usage, (Usage{1, 2, 0.01}));
  // The raw reasoning item is kept beside the Reasoning event, and its text does not count as
  // content.
  ASSERT_EQ(done.reasoning_details.size(), 1u);
  EXPECT_EQ(done.content, "");
}

TEST_F(ChatStreamTest, AnErrorChunkEndsTheStreamAfterTheTextThatCame) {
  service_.stream(
      "/v1/chat/completions",
      {write(chunk("partial")), write("data: {\"error\": {\"message\": \"context too long\"}}\n\n"),
       write(chunk("never"))});
  ChatStream s = start(local());
  // The Error takes the place of StreamDone, and the chunk written after it is not delivered.
  EXPECT_EQ(drain(s), (std::vector<Event>{text("partial"),
                                          error("The model returned an error: context too long")}));
}

TEST_F(ChatStreamTest, ErrorStatusesBecomeOneSentence) {
  struct Case {
    bool local;
    int status;
    std::string body;
    std::string content_type;
    std::string message;
    // Comes last and has a default, so rows without extra headers can leave it out.
    httplib::Headers headers = {};
  };
  // The sentence depends on status and provider, and a detail follows it. That detail is the
  // message in a JSON error, or the visible text of an HTML page: head, script and tags go,
  // entities are decoded and runs of space shrink to one. An empty body or one that is not text
  // falls back to the status, as in "(HTTP 404)". A Retry-After value, trimmed of spaces, turns
  // "wait a moment" into a number of seconds.
  const Case cases[] = {
      {false, 401, R"({"error":{"message":"No auth credentials found","code":401}})",
       "application/json", "OpenRouter rejected the API key. No auth credentials found"},
      {false, 429, R"({"error":{"message":"slow down"}})", "application/json",
       "Rate limited; wait a moment and retry. slow down"},
      {false,
       429,
       R"({"error":{"message":"slow down"}})",
       "application/json",
       "Rate limited; try again in 7 s. slow down",
       {{"Retry-After", "7"}}},
      {true,
       429,
       "",
       "text/plain",
       "Rate limited; try again in 30 s. (HTTP 429)",
       {{"Retry-After", " 30 "}}},
      {true, 500, "<html><body>Internal Server Error</body></html>", "text/html",
       "The local model server had a problem. Internal Server Error"},
      {false, 502,
       "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title><style>p{color:red}</style>"
       "</head><body><script>var x = 1 < 2;</script><h1>Bad&nbsp;Gateway</h1>\n<p>The proxy "
       "got no answer &amp; gave up.</p><hr>nginx</body></html>",
       "text/html",
       "OpenRouter had a problem; try again. Bad Gateway The proxy got no answer & "
       "gave up. nginx"},
      {true, 404, "", "text/plain",
       "The local server doesn't have that model; pull or load it first. (HTTP 404)"},
      {true, 500, "\xFF\xFE not text", "text/plain",
       "The local model server had a problem. (HTTP 500)"},
  };
  for (const Case& c : cases) {
    FakeService service;
    // Overrides the fixture's base URL for this case; declared before the stream, so it is still
    // in force while the stream runs.
    ScopedEnv base("OPENROUTER_BASE_URL", service.url() + "/api/v1");
    service.reply(c.local ? "/v1/chat/completions" : "/api/v1/chat/completions", c.status, c.body,
                  c.content_type, c.headers);
    AiConfig config = c.local ? local() : openrouter();
    config.local_url = service.url() + "/v1";
    ChatStream s = start(config);
    EXPECT_EQ(drain(s), std::vector<Event>{error(c.message)}) << c.status;
  }
}

TEST_F(ChatStreamTest, AnUnreachableServerIsNamed) {
  int port = ai::testing::closed_port();
  AiConfig config = local();
  // The setting ends in a slash, but the sentence below has to show the address without it.
  config.local_url = "http://127.0.0.1:" + std::to_string(port) + "/v1/";
  ChatStream s = start(config);
  std::vector<Event> events = drain(s);
  ASSERT_EQ(events.size(), 1u);
  const std::string& message = std::get<Event::Error>(events[0].kind).message;
  EXPECT_THAT(message, StartsWith("Couldn't reach the local model server at http://127.0.0.1:" +
                                  std::to_string(port) + "/v1. Is it running? ("));
  EXPECT_TRUE(message.ends_with(")")) << message;

  // The same dead port reached as OpenRouter: this sentence gives a reason but no address and no
  // question about a running server.
  ScopedEnv base("OPENROUTER_BASE_URL", "http://127.0.0.1:" + std::to_string(port) + "/api/v1");
  ChatStream o = start(openrouter());
  events = drain(o);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_THAT(std::get<Event::Error>(events[0].kind).message,
              StartsWith("Couldn't reach OpenRouter: "));
}

TEST_F(ChatStreamTest, CancelWhileTheServerIsSilentEndsWithoutAnotherEvent) {
  service_.stream("/v1/chat/completions",
                  {write(chunk("first")), hold(), write(chunk("second")), write("data: [DONE]\n")});
  ChatStream s = start(local());
  std::optional<Event> first = s.events.recv_for(std::chrono::seconds(30));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, text("first"));
  // The first chunk is already consumed and the server now sits in its hold, so the stop below
  // hits a reader that is waiting for bytes.
  service_.wait_until_holding();
  // Asks for at least one, which leaves room for a thread of an earlier stream that is still
  // winding down.
  EXPECT_GE(threads_named("ai-stream"), 1);
  // Stopping before the release matters: the second chunk and the end marker are sent afterwards
  // and must not turn into events.
  s.stop();
  service_.release();
  // A cancelled stream closes its channel with neither a StreamDone nor an Error.
  EXPECT_EQ(drain(s), std::vector<Event>{});
}

TEST_F(ChatStreamTest, CancelEndsTheStreamEvenIfTheServerNeverSpeaksAgain) {
  // This script is not released before the check, so the channel has to close while the server
  // still holds the connection; otherwise drain reports a stream that did not end.
  service_.stream("/v1/chat/completions", {write(chunk("first")), hold()});
  ChatStream s = start(local());
  ASSERT_TRUE(s.events.recv_for(std::chrono::seconds(30)));
  service_.wait_until_holding();
  s.stop();
  EXPECT_EQ(drain(s), std::vector<Event>{});
}

TEST_F(ChatStreamTest, AServerThatStallsIsGivenUp) {
  // The head arrives, then nothing: with a one-second stall limit the stream gives up
  // on its own, without a cancel.
  service_.stream("/v1/chat/completions", {hold()});
  platform::http::Limits quick = stream_limits();
  // One second is well below the thirty that drain waits for an event, so the stream's own error
  // arrives before the test gives up.
  quick.stall = std::chrono::seconds(1);
  ChatStream s = start(local(), ask(), quick);
  std::vector<Event> events = drain(s);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_THAT(std::get<Event::Error>(events[0].kind).message,
              StartsWith("The connection dropped: "));
}

TEST_F(ChatStreamTest, AnAbruptCloseIsADroppedConnection) {
  service_.stream("/v1/chat/completions", {write(chunk("first")), close_abruptly()});
  ChatStream s = start(local());
  std::vector<Event> events = drain(s);
  // Text from before the break is kept, and the Error stands where StreamDone would be. That sets
  // an abrupt close apart from a body that simply ends without [DONE].
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], text("first"));
  EXPECT_THAT(std::get<Event::Error>(events[1].kind).message,
              StartsWith("The connection dropped: "));
}

TEST_F(ChatStreamTest, ALineThatIsNotUtf8IsADroppedConnection) {
  // C3 opens a two-byte character, but 28 is a plain "(" and cannot continue it. Unlike a
  // character split between writes, this line is complete and still wrong, so the stream ends here
  // and the chunk "x" is not delivered.
  service_.stream("/v1/chat/completions",
                  {write(chunk("ok")), write("data: \xC3\x28\n"), write(chunk("x"))});
  ChatStream s = start(local());
  EXPECT_EQ(drain(s),
            (std::vector<Event>{text("ok"), error("The connection dropped: stream did not "
                                                  "contain valid UTF-8")}));
}
