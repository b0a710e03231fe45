/*
 * Drives the connection to one server against a scripted fake process and checks both ends: what
 * request returns and what the fake logged. Each request takes the next id, writes one JSON line
 * and waits until a reader thread delivers the reply with that id, the limit passes or the
 * connection ends. Requests that the server sends are answered meanwhile. A reply of the wrong
 * shape only leaves its request waiting, while an exit, an overlong line or bytes that are not
 * UTF-8 end the connection.
 */
#include "ai/mcp/transport.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "ai/mcp/fake.h"
#include "ai/mcp/registry.h"

using namespace mcp_test;
using namespace std::chrono_literals;
namespace mcp = ai::mcp;

namespace {

// ASSERT macros need a function that returns void, so a failed launch is noted with EXPECT and
// comes back as null; each caller stops on it with ASSERT_TRUE(server).
std::shared_ptr<mcp::McpServer> launch(const Fake& fake, const fs::path& root) {
  auto server = mcp::launch_server(fake.config(), root);
  EXPECT_TRUE(server.ok()) << (server.ok() ? "" : server.message());
  return server.ok() ? *server : nullptr;
}

// The lines of the log that are the client's answers (no "method" member).
std::vector<std::string> answers_in(const fs::path& log) {
  // The log also holds lines that are not messages, hence the check for an opening brace. The
  // search for "method" covers the whole line, so an answer whose result contained such a member
  // would be left out too.
  std::vector<std::string> lines;
  for (const std::string& line : read_lines(log))
    if (!line.empty() && line[0] == '{' && line.find("\"method\"") == std::string::npos)
      lines.push_back(line);
  return lines;
}

}  // namespace

TEST(McpTransport, HandshakeWritesIdsInOrderAndTheNotificationWithoutOne) {
  TempDir dir;
  Fake fake(dir.path(), "wire", handshake_script(Json::array()));
  auto server = launch(fake, dir.path());
  ASSERT_TRUE(server);
  auto done = mcp::handshake(*server, 10s);
  ASSERT_TRUE(done.ok()) << done.message();
  std::vector<std::string> sent;
  for (const std::string& line : read_lines(fake.log))
    if (!line.empty() && line[0] == '{') sent.push_back(line);
  // Compared as text, so the order of the members counts as well. The notification between the two
  // requests uses up no id: they are 1 and 2.
  std::vector<std::string> expected = {
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
      R"("capabilities":{"roots":{"listChanged":false}},"clientInfo":{"name":"orvane","version":"0.2.0"}}})",
      R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{}})",
      R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{}})"};
  EXPECT_EQ(sent, expected);
}

TEST(McpTransport, ReplyFormsEndTheRequestAsTheirShapeSays) {
  struct Case {
    std::string method;
    std::vector<std::string> lines;  // what the server writes back
    std::optional<Json> result;      // success with this result, else the error below
    std::string error;
  };
  // A marker rather than the full message: the loop below picks the short limit by it and builds
  // the expected sentence itself.
  const std::string timeout = "didn't answer";
  // 502 levels with the message and its result; brackets in the string do not count.
  const std::string deep_within =
      R"({"s":"\"[[[[[[[[[[[[[[[[[[[[","a":)" + std::string(500, '[') + std::string(500, ']') + "}";
  // The fake puts the request's id in place of {{id}}. An id in quotes or with .0 behind it
  // matches no request. Where error and result both appear the error wins, and an error without a
  // text message gets a fixed sentence. In noise_first an empty line, plain words and two objects
  // on one line are all passed over, so the result is 3.
  const std::vector<Case> cases = {
      {"null_result", {R"({"jsonrpc":"2.0","id":{{id}},"result":null})"}, Json(), ""},
      {"no_result", {R"({"jsonrpc":"2.0","id":{{id}}})"}, std::nullopt, timeout},
      {"string_id", {R"({"jsonrpc":"2.0","id":"{{id}}","result":1})"}, std::nullopt, timeout},
      {"float_id", {R"({"jsonrpc":"2.0","id":{{id}}.0,"result":1})"}, std::nullopt, timeout},
      {"unknown_id", {R"({"jsonrpc":"2.0","id":999,"result":1})"}, std::nullopt, timeout},
      {"error_text",
       {R"({"jsonrpc":"2.0","id":{{id}},"error":{"code":-1,"message":"Bad input."}})"},
       std::nullopt,
       "Bad input."},
      {"error_no_text",
       {R"({"jsonrpc":"2.0","id":{{id}},"error":{"code":-1}})"},
       std::nullopt,
       "The server returned an error."},
      {"error_number_text",
       {R"({"jsonrpc":"2.0","id":{{id}},"error":{"message":5}})"},
       std::nullopt,
       "The server returned an error."},
      {"error_string",
       {R"({"jsonrpc":"2.0","id":{{id}},"error":"oops"})"},
       std::nullopt,
       "The server returned an error."},
      {"error_and_result",
       {R"({"jsonrpc":"2.0","id":{{id}},"result":1,"error":{"message":"It broke."}})"},
       std::nullopt,
       "It broke."},
      {"crlf_and_unicode_space",
       {"\u00a0{\"jsonrpc\":\"2.0\",\"id\":{{id}},\"result\":7}\u3000\r"},
       Json(7),
       ""},
      {"nested too deep to copy safely",
       {R"({"jsonrpc":"2.0","id":{{id}},"result":)" + std::string(200000, '[') +
        std::string(200000, ']') + "}"},
       std::nullopt,
       timeout},
      {"nested deep but within the bound",
       {R"({"jsonrpc":"2.0","id":{{id}},"result":)" + deep_within + "}"},
       Json::parse(deep_within),
       ""},
      {"noise_first",
       {"", "plain words", R"({"jsonrpc":"2.0","id":{{id}},"result":1} {"id":{{id}},"result":2})",
        R"({"jsonrpc":"2.0","id":{{id}},"result":3})"},
       Json(3),
       ""},
  };
  TempDir dir;
  Json on = Json::object();
  // Method names tell the cases apart, so one server can serve them all. That also shows that a
  // bad line leaves the connection usable: the cases after it still get their replies.
  for (const Case& c : cases) on[c.method] = c.lines;
  Fake fake(dir.path(), "forms", Json{{"on", on}});
  auto server = launch(fake, dir.path());
  ASSERT_TRUE(server);
  // Five of the cases wait for the timeout, about 1.5 seconds in all at 300ms each.
  for (const Case& c : cases) {
    // Answers must come within the long limit; the wrong forms leave the request waiting.
    auto result = mcp::request(*server, c.method, Json::object(), c.error == timeout ? 300ms : 30s);
    if (c.result) {
      ASSERT_TRUE(result.ok()) << c.method << ": " << result.message();
      EXPECT_EQ(*result, *c.result) << c.method;
    } else {
      ASSERT_FALSE(result.ok()) << c.method;
      if (c.error == timeout)
        EXPECT_EQ(result.message(), "The forms server didn't answer " + c.method + " in time.");
      else
        EXPECT_EQ(result.message(), c.error) << c.method;
    }
  }
  // The message with an id but neither result nor error (the second request, id 2)
  // reads as a request without a method and is refused.
  auto answers = answers_in(fake.log);
  // -32601 is the JSON-RPC code for a method that is not found. The replies with wrong ids and the
  // line nested too deep get no answer, so the list has one entry.
  EXPECT_EQ(
      answers,
      std::vector<std::string>{
          R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Not supported by orvane"}})"});
}

TEST(McpTransport, AnswersServerRequestsAndIgnoresNotifications) {
  TempDir dir;
  // The space makes the percent-encoding in the roots answer visible.
  fs::path root = dir / "my project";
  fs::create_directories(root);
  // The requests carry one string id and three numeric ones, and each must come back in its own
  // type. The last has a method that is not a string and is refused like an unknown one. The reply
  // under reply:9 can spell out id 1 because the first request on a new connection takes it.
  Json script = {
      {"start",
       {R"({"jsonrpc":"2.0","id":"a","method":"ping"})",
        R"({"jsonrpc":"2.0","method":"notifications/message","params":{"level":"info"}})",
        R"({"jsonrpc":"2.0","id":7,"method":"roots/list"})",
        R"({"jsonrpc":"2.0","id":8,"method":"sampling/createMessage","params":{}})",
        R"({"jsonrpc":"2.0","id":9,"method":5})"}},
      // The request below is answered only once the last server request was answered.
      {"on", {{"reply:9", {R"({"jsonrpc":"2.0","id":1,"result":{}})"}}}}};
  Fake fake(dir.path(), "asker", script);
  auto server = launch(fake, root);
  ASSERT_TRUE(server);
  auto result = mcp::request(*server, "initialize", Json::object(), 10s);
  ASSERT_TRUE(result.ok()) << result.message();
  const std::string refused = R"("error":{"code":-32601,"message":"Not supported by orvane"}})";
  // The reply to initialize hung on the answer to id 9, so all four answers are in the log by now
  // and no wait is needed. Only the first space in the path is replaced here, so the temporary
  // folder's own path must not contain one.
  EXPECT_EQ(answers_in(fake.log),
            (std::vector<std::string>{
                R"({"jsonrpc":"2.0","id":"a","result":{}})",
                R"({"jsonrpc":"2.0","id":7,"result":{"roots":[{"uri":"file://)" +
                    root.string().replace(root.string().find(' '), 1, "%20") +
                    R"(","name":"project"}]}})",
                R"({"jsonrpc":"2.0","id":8,)" + refused, R"({"jsonrpc":"2.0","id":9,)" + refused}));
}

TEST(McpTransport, ServerExitEndsAWaitingRequestAtOnceAndLaterOnesWithoutWriting) {
  TempDir dir;
  Fake fake(dir.path(), "quitter", Json{{"on", {{"wait", {Json{{"exit", 0}}}}}}});
  auto server = launch(fake, dir.path());
  ASSERT_TRUE(server);
  auto started = std::chrono::steady_clock::now();
  // The limit is twice the bound checked below, so only noticing the exit itself can end the wait
  // in time.
  auto result = mcp::request(*server, "wait", Json::object(), 120s);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "The quitter server stopped.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
  EXPECT_FALSE(server->alive->load());
  auto later = mcp::request(*server, "again", Json::object(), 120s);
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.message(), "The quitter server stopped.");
  // Ids start at 1, which the first request took.
  EXPECT_EQ(server->next_id.load(), 2u);  // the later request took no id: nothing was written
}

TEST(McpTransport, LinesUpToTheBoundAreReadAndLongerOrNonUtf8OnesEndTheConnection) {
  struct Case {
    std::string label;
    Json step;
    bool answered;
  };
  // The bound is inclusive: a line of 16777216 bytes is read, one of 16777217 is not.
  const std::vector<Case> cases = {
      {"line of exactly 16 MiB", Json{{"pad_reply", mcp::kMaxLineBytes}}, true},
      {"line one byte longer", Json{{"pad_reply", mcp::kMaxLineBytes + 1}}, false},
      {"line that is not UTF-8", Json{{"hex", "7b22ff227d0a"}}, false},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh server, because two of them end the connection.
    TempDir dir;
    Fake fake(dir.path(), "big", Json{{"on", {{"get", {c.step}}}}});
    auto server = launch(fake, dir.path());
    ASSERT_TRUE(server);
    auto result = mcp::request(*server, "get", Json::object(), 60s);
    if (c.answered) {
      ASSERT_TRUE(result.ok()) << c.label << ": " << result.message();
      // The text fills the line but for the few bytes of JSON around it, so this length shows that
      // nothing was cut off.
      EXPECT_GT((*result)["text"].get_ref<const std::string&>().size(), mcp::kMaxLineBytes - 64);
    } else {
      ASSERT_FALSE(result.ok()) << c.label;
      // This message, rather than the one about time, shows that the connection was ended and the
      // request did not wait out its 60s.
      EXPECT_EQ(result.message(), "The big server stopped.") << c.label;
    }
  }
}

TEST(McpTransport, AServerThatStopsReadingCannotBlockAWriterPastItsLimit) {
  TempDir dir;
  Fake fake(dir.path(), "deaf", Json{{"on", {{"initialize", {Json{{"stop_reading", true}}}}}}});
  auto server = launch(fake, dir.path());
  ASSERT_TRUE(server);
  // This request is there to make the fake stop reading, and it is expected to run out of time.
  auto first = mcp::request(*server, "initialize", Json::object(), 100ms);
  ASSERT_FALSE(first.ok());
  // Far more than a pipe holds, so the write itself would wait forever.
  Json big = {{"name", "x"}, {"arguments", {{"text", std::string(8 << 20, 'a')}}}};
  // The text is 8 MiB. The 300ms have to cover the write as well as the wait for a reply.
  auto call = mcp::request(*server, "tools/call", big, 300ms);
  ASSERT_FALSE(call.ok());
  EXPECT_EQ(call.message(), "The deaf server didn't answer tools/call in time.");
  // The half-written line closed the input: nothing more can be sent.
  auto notify = mcp::send(*server, Json{{"jsonrpc", "2.0"}, {"method", "x"}});
  ASSERT_FALSE(notify.ok());
  EXPECT_EQ(notify.message(), "The deaf server stopped.");
}

TEST(McpTransport, ConcurrentRequestsEachGetTheirOwnReply) {
  TempDir dir;
  // The reply carries its request's id as text, so every result tells which request it answers.
  Fake fake(dir.path(), "busy", Json{{"on", {{"who", {reply(Json{{"id", "{{id}}"}})}}}}});
  auto server = launch(fake, dir.path());
  ASSERT_TRUE(server);
  constexpr int kThreads = 8;
  // Sized before the threads start and not resized after, so each thread can append to its own
  // element without a lock.
  std::vector<std::string> seen(kThreads);
  std::vector<std::thread> threads;
  // i is copied because the loop goes on changing it while the thread runs; the rest is shared by
  // reference and outlives the threads through the joins below.
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        auto result = mcp::request(*server, "who", Json::object(), 10s);
        seen[i] += result.ok() ? (*result)["id"].get<std::string>() + "," : "error,";
      }
    });
  for (auto& t : threads) t.join();
  std::set<std::string> ids;
  for (const std::string& list : seen) {
    std::stringstream s(list);
    for (std::string id; std::getline(s, id, ',');) {
      EXPECT_NE(id, "error");
      EXPECT_TRUE(ids.insert(id).second) << "id " << id << " answered twice";
    }
  }
  // 8 threads times 20 rounds: 160 different ids mean that no reply was lost or handed out twice.
  EXPECT_EQ(ids.size(), size_t{kThreads * 20});
}

TEST(McpTransport, EachServerHasANamedReaderThread) {
  // Linux lists each thread of the process as a folder under /proc/self/task, whose comm file
  // holds the thread's name followed by a newline.
  auto thread_names = [] {
    std::vector<std::string> names;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
      std::string name = test_support::read_all(task.path() / "comm");
      if (!name.empty() && name.back() == '\n') name.pop_back();
      names.push_back(name);
    }
    return names;
  };
  TempDir dir;
  Fake fake(dir.path(), "th", handshake_script(Json::array()));
  auto server = launch(fake, dir.path());
  ASSERT_TRUE(server);
  // Once the handshake is done the reader has handed out replies, so it has named itself.
  ASSERT_TRUE(mcp::handshake(*server, 30s).ok());
  auto names = thread_names();
  // Exactly one: a count of 2 would mean a second reader for the same server.
  EXPECT_EQ(std::count(names.begin(), names.end(), "mcp-th"), 1);
}
