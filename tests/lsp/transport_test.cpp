// Framing of language-server messages and the error-output tail, read from real pipes.
#include "lsp/transport.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "lsp/loopback.h"
#include "support/temp_dir.h"

namespace {

using lsp::Json;
namespace transport = lsp::transport;

// Writes `bytes` into a pipe from another thread and returns the read end; the write
// end closes when everything is written.
class PipeFeed {
 public:
  explicit PipeFeed(std::string bytes) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_fd_ = fds[0];
    writer_ = std::thread([fd = fds[1], bytes = std::move(bytes), this] {
      size_t done = 0;
      while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      all_written_ = done == bytes.size();
      ::close(fd);
    });
  }
  ~PipeFeed() {
    if (read_fd_ >= 0) ::close(read_fd_);
    if (writer_.joinable()) writer_.join();
  }
  int fd() const { return read_fd_; }
  // Waits for the writer; true when every byte went into the pipe.
  bool finish() {
    writer_.join();
    return all_written_;
  }
  // Hands the read end to a reader that closes it.
  int release() { return std::exchange(read_fd_, -1); }

 private:
  int read_fd_ = -1;
  bool all_written_ = false;
  std::thread writer_;
};

std::vector<Json> read_all(const std::string& bytes) {
  PipeFeed feed(bytes);
  transport::FrameReader reader(feed.fd());
  std::vector<Json> messages;
  while (auto m = reader.next()) messages.push_back(std::move(*m));
  return messages;
}

std::string nested(int depth) {
  return std::string(static_cast<size_t>(depth), '[') +
         std::string(static_cast<size_t>(depth), ']');
}

TEST(LspFraming, HeadersAreReadAsServersWriteThem) {
  const std::string big_string(100000, 'x');
  const std::string big_body = R"({"s":")" + big_string + R"("})";
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> bodies;
  };
  const Case cases[] = {
      {"lower case", "content-length: 2\r\n\r\n{}", {"{}"}},
      {"upper case", "CONTENT-LENGTH: 2\r\n\r\n[]", {"[]"}},
      {"space before the name", " Content-Length: 2\r\n\r\n{}", {}},
      {"content type around it",
       "Content-Type: a\r\nContent-Length: 2\r\n\r\n{}Content-Length: 3\r\nContent-Type: "
       "b\r\n\r\n[1]",
       {"{}", "[1]"}},
      {"bare line feeds", "Content-Length: 2\n\n{}Content-Length:1\n\n7", {"{}", "7"}},
      {"plus sign", "Content-Length: +2\r\n\r\n{}", {"{}"}},
      {"trailing letter", "Content-Length: 2a\r\n\r\n{}", {}},
      {"minus sign", "Content-Length: -2\r\n\r\n{}", {}},
      {"second length unreadable", "Content-Length: 2\r\nContent-Length: x\r\n\r\n{}", {}},
      {"second length wins", "Content-Length: 9\r\nContent-Length: 2\r\n\r\n{}", {"{}"}},
      {"line without colon", "garbage\r\nContent-Length: 2\r\n\r\n{}", {"{}"}},
      {"empty body", "Content-Length: 0\r\n\r\n", {}},
      {"short body", "Content-Length: 10\r\n\r\n{}", {}},
      {"body not json", "Content-Length: 3\r\n\r\n{x}", {}},
      {"white space after the value", "Content-Length: 4\r\n\r\n{} \n", {"{}"}},
      {"junk after the value", "Content-Length: 4\r\n\r\n{} x", {}},
      {"no headers at all", "\r\n{}", {}},
      {"good then bad", "Content-Length: 2\r\n\r\n{}Content-Length: 2\r\n\r\n{", {"{}"}},
      {"header not utf-8", "X-\xFF: 1\r\nContent-Length: 2\r\n\r\n{}", {}},
      {"long header line",
       "X-Pad: " + std::string(8000, 'a') + "\r\nContent-Length: 2\r\n\r\n{}",
       {"{}"}},
      {"header line over 8 KiB",
       "X-Pad: " + std::string(8200, 'a') + "\r\nContent-Length: 2\r\n\r\n{}",
       {}},
      {"length over 64 MiB", "Content-Length: 67108865\r\n\r\n{}", {}},
      {"length overflowing", "Content-Length: 99999999999999999999999\r\n\r\n{}", {}},
      {"body across buffers",
       "Content-Length: " + std::to_string(big_body.size()) + "\r\n\r\n" + big_body,
       {big_body}},
      {"nesting at the limit", "Content-Length: 1024\r\n\r\n" + nested(512), {nested(512)}},
      {"nesting past the limit", "Content-Length: 1026\r\n\r\n" + nested(513), {}},
  };
  for (const Case& c : cases) {
    auto messages = read_all(c.bytes);
    ASSERT_EQ(messages.size(), c.bodies.size()) << c.name;
    for (size_t i = 0; i < messages.size(); ++i)
      EXPECT_EQ(messages[i], Json::parse(c.bodies[i])) << c.name;
  }
}

TEST(LspFraming, FramesCountBodyBytes) {
  EXPECT_EQ(transport::encode_frame(Json{{"b", 1}, {"a", "\xC3\xA9"}}),
            "Content-Length: 16\r\n\r\n{\"b\":1,\"a\":\"\xC3\xA9\"}");
  EXPECT_EQ(transport::parse_content_length("+0"), 0u);
  EXPECT_EQ(transport::parse_content_length("+"), std::nullopt);
  EXPECT_EQ(transport::parse_content_length("1_000"), std::nullopt);
  EXPECT_EQ(transport::parse_content_length("18446744073709551615"), SIZE_MAX);
  EXPECT_EQ(transport::parse_content_length("18446744073709551616"), std::nullopt);
}

// The writer's frames are those of encode_frame; a document's text never passes through
// the body buffer the writer keeps, so a big document leaves it small.
TEST(LspFraming, TheWriterSendsADocumentWithoutCopyingItWhole) {
  test_support::TempDir dir;
  std::string code;
  for (int i = 0; i < 20000; ++i)
    code += "int f" + std::to_string(i) + "() { return \"\xC3\xA9\"; }\n";
  std::vector<transport::Outgoing> messages;
  messages.push_back({Json{{"method", "x"}, {"params", {{"a", "\t"}}}}, std::nullopt});
  for (const std::string& text : {code, code + "mixed\r\nends\n", std::string()}) {
    Json message = {{"method", "textDocument/didOpen"},
                    {"params", {{"textDocument", {{"text", ""}, {"version", 1}}}}}};
    messages.push_back(
        {message, transport::TextSlot{Json::json_pointer("/params/textDocument/text"),
                                      text::Buffer::from_text(text)}});
  }
  std::string want;
  for (const transport::Outgoing& m : messages) want += transport::encode_frame(m);
  const std::string file = (dir.path() / "frames").string();
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::string body;
  for (const transport::Outgoing& m : messages) EXPECT_TRUE(transport::write_frame(fd, m, body));
  ::close(fd);
  EXPECT_LT(body.capacity(), code.size() / 4);
  std::ifstream in(file, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

std::vector<std::string> tail_of(const std::string& bytes, bool* drained = nullptr) {
  PipeFeed feed(bytes);
  transport::StderrLines lines;
  lines.gather = std::chrono::milliseconds(0);
  transport::keep_error_lines(feed.release(), lines);
  const bool all = feed.finish();
  if (drained) *drained = all;
  EXPECT_TRUE(lines.done);
  return {lines.lines.begin(), lines.lines.end()};
}

TEST(LspStderr, KeepsTheLastFortyLines) {
  std::string text;
  for (int i = 1; i <= 45; ++i) text += "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
  auto lines = tail_of(text);
  ASSERT_EQ(lines.size(), 40u);
  EXPECT_EQ(lines.front(), "line 6");
  EXPECT_EQ(lines.back(), "line 45");
  EXPECT_EQ(tail_of("a\nunfinished"), (std::vector<std::string>{"a", "unfinished"}));
}

TEST(LspStderr, AnInvalidLineStopsKeepingButNotDraining) {
  std::string text = "before\nbad \xFF line\nafter\n";
  text += std::string(1 << 20, 'z');  // far more than a pipe holds
  bool drained = false;
  EXPECT_EQ(tail_of(text, &drained), std::vector<std::string>{"before"});
  EXPECT_TRUE(drained);
}

TEST(LspStderr, OverlongLinesKeepTheirBeginningOnACharacterBoundary) {
  std::string line;
  for (int i = 0; i < 5000; ++i) line += "\xC3\xA9";  // 10000 bytes; the cut falls inside none
  std::string odd = "x";
  for (int i = 0; i < 5000; ++i) odd += "\xC3\xA9";  // the cut falls inside an é
  auto lines = tail_of(line + "\n" + odd + "\nnext\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), transport::kMaxStderrLine);
  EXPECT_EQ(lines[1].size(), transport::kMaxStderrLine - 1);
  EXPECT_EQ(lines[2], "next");
}

TEST(LspStderr, LinesThatScrollOutOfTheTailAreNotRead) {
  // A flood is passed over, not read: a line that isn't text, followed within the same
  // read by more than a tail of lines, is never looked at.
  std::string text = "bad \xFF line\n";
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
  auto lines = tail_of(text);
  ASSERT_EQ(lines.size(), 40u);
  EXPECT_EQ(lines.front(), "line 61");
  EXPECT_EQ(lines.back(), "line 100");
}

TEST(LspStderr, TheTailDoesNotDependOnHowTheStreamArrives) {
  std::string text;
  std::vector<std::string> all;
  for (int i = 1; i <= 300; ++i) {
    std::string line = "w" + std::to_string(i) + std::string(static_cast<size_t>(i * 37 % 90), 'x');
    if (i % 50 == 0) line += std::string(transport::kMaxStderrLine, 'y');  // cut to the cap
    if (i % 7 == 0) line += "\xC3\xA9";                                    // split by small reads
    text += line + (i % 3 ? "\n" : "\r\n");
    all.push_back(line.substr(0, transport::kMaxStderrLine));
  }
  text += "unfinished";
  all.push_back("unfinished");
  const std::vector<std::string> expected(all.end() - 40, all.end());
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{100}, size_t{4096}, text.size()}) {
    transport::StderrLines lines;
    transport::ErrorTail tail(lines);
    for (size_t at = 0; at < text.size(); at += chunk)
      tail.feed(std::string_view(text).substr(at, chunk));
    tail.finish();
    EXPECT_EQ(std::vector<std::string>(lines.lines.begin(), lines.lines.end()), expected)
        << "chunks of " << chunk;
  }
}

TEST(LspStderr, TheFirstLineWithWordsIsKeptWhateverFollows) {
  std::string flood;
  for (int i = 1; i <= 100; ++i) flood += "line " + std::to_string(i) + "\n";
  struct Case {
    std::string text;
    std::optional<std::string> first;
  };
  const Case cases[] = {
      {"\n  \r\nerror: Unknown binary 'rust-analyzer'\r\nhelp: install it\n",
       "error: Unknown binary 'rust-analyzer'"},
      {flood, "line 1"},  // long scrolled out of the tail
      {"  said without a line end ", "said without a line end"},
      {"\n\n", std::nullopt},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{3}, c.text.size()}) {
      transport::StderrLines lines;
      transport::ErrorTail tail(lines);
      for (size_t at = 0; at < c.text.size(); at += chunk)
        tail.feed(std::string_view(c.text).substr(at, chunk));
      tail.finish();
      EXPECT_EQ(lines.first, c.first) << c.text.substr(0, 20) << ", chunks of " << chunk;
    }
  }
}

// A server's chatter as it comes: log lines and traces by the thousand, and progress
// reports far faster than any frame shows them.
TEST(LspReader, WhatNoViewShowsStaysOnTheReaderThreadAndReportsMerge) {
  std::string bytes;
  auto send = [&](Json message) { bytes += transport::encode_frame(message); };
  auto notify = [&](const std::string& method, Json params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  };
  auto progress = [&](Json value) { notify("$/progress", {{"token", "a"}, {"value", value}}); };
  for (int i = 0; i < 2000; ++i) {
    notify("window/logMessage", {{"type", 4}, {"message", "log " + std::to_string(i)}});
    notify("$/logTrace", {{"message", "trace"}});
    notify("telemetry/event", Json::object());
  }
  progress({{"kind", "begin"}, {"title", "Indexing"}});
  for (int i = 1; i <= 500; ++i) progress({{"kind", "report"}, {"percentage", i / 10}});
  notify("textDocument/publishDiagnostics",
         {{"uri", "file:///x.c"}, {"diagnostics", Json::array()}});
  for (int i = 1; i <= 500; ++i)
    progress({{"kind", "report"}, {"message", std::to_string(i) + "/500"}});
  progress({{"kind", "end"}});
  for (int i = 1; i <= 3; ++i) progress({{"kind", "report"}, {"percentage", 7 * i}});
  send({{"jsonrpc", "2.0"}, {"id", 9}, {"method", "window/logMessage"}, {"params", {}}});

  auto [tx, rx] = gui::channel<transport::Incoming>();
  PipeFeed feed(bytes);
  transport::StderrLines lines;
  lines.finish();
  transport::read_messages(feed.release(), std::move(tx), lines);
  ASSERT_TRUE(feed.finish());

  // What reaches the UI thread, and what each item gives the server when it is applied.
  lsp_test::Loopback lb;
  lb.make_ready();
  std::vector<std::string> seen;
  while (auto item = rx.try_recv()) {
    if (item->is_end()) {
      seen.push_back("end");
      break;
    }
    const bool merged = item->merged != nullptr;
    const Json& message = merged ? item->merged->latest : *item->message;
    const std::string method = lsp::member(message, "method").get<std::string>();
    lb.server->handle_message(std::move(*item));
    seen.push_back((merged ? "merged " : "") + method + " " +
                   lb.server->progress_text().value_or("-"));
  }
  // Merged runs keep their first report's place; a begin or an end is never passed over,
  // and a request is answered whatever its method.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "$/progress Indexing", "merged $/progress Indexing 500/500",
                      "textDocument/publishDiagnostics Indexing 500/500", "$/progress -",
                      "merged $/progress 21%", "window/logMessage 21%", "end"}));
}

// A token's reports every 5 ms for a second, taken by the UI thread as soon as they
// come: the UI applies at most one merged run of the token per pace and shows each
// report at most a pace late; reports that leave its text alone never reach it; other
// messages are not held back, and the token's end comes after its last report.
TEST(LspPacer, ReportsReachTheUiAtMostOncePerPaceAndTheEndIsNeverPassedOver) {
  using Clock = transport::ProgressPacer::Instant;
  auto channel = gui::channel<transport::Incoming>();
  gui::Sender<transport::Incoming>& tx = channel.first;
  gui::Receiver<transport::Incoming>& rx = channel.second;
  transport::IncomingFilter filter;
  transport::ProgressPacer pacer;
  lsp_test::Loopback lb;
  lb.make_ready();
  size_t runs = 0;
  std::vector<std::string> other;
  auto apply = [&](std::vector<transport::Incoming> items) {
    for (transport::Incoming& item : items) {
      if (item.merged) {
        ++runs;
      } else if (lsp::member(*item.message, "method") != "$/progress") {
        other.push_back(lsp::member(*item.message, "method").get<std::string>());
      }
      lb.server->handle_message(std::move(item));
    }
  };
  // What the reader passes on, straight through the pacer, as a quick UI thread would.
  Clock now{};
  auto arrive = [&](Json params) {
    const std::string method = params.contains("token") ? "$/progress" : "fake/other";
    ASSERT_TRUE(filter.pass({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}, tx));
    while (auto item = rx.try_recv()) apply(pacer.admit(std::move(*item), now));
    apply(pacer.take_due(now));
  };
  auto report = [](Json value) {
    value["kind"] = "report";
    return Json{{"token", "t"}, {"value", value}};
  };
  auto shown = [&] { return lb.server->progress_text().value_or("-"); };

  arrive({{"token", "t"}, {"value", {{"kind", "begin"}, {"title", "Indexing"}}}});
  // The same text again and again: one report makes it, the rest stay on the reader.
  for (int i = 0; i < 1000; ++i) arrive(report({{"message", "3/10"}}));
  EXPECT_EQ(runs, 1u);
  EXPECT_EQ(shown(), "Indexing 3/10");

  runs = 0;
  const auto pace = transport::kProgressPace;
  const auto step = std::chrono::milliseconds(5);
  const int steps = 203;  // the last run waits for its pace
  Clock last_shown_at = now;
  for (int i = 0; i < steps; ++i) {
    now += step;
    arrive(report({{"percentage", i}}));
    if (i == steps / 2) arrive({{"note", "not held back"}});
    if (shown() == "Indexing " + std::to_string(i) + "%") last_shown_at = now;
    EXPECT_LE(now - last_shown_at, pace) << i;
  }
  EXPECT_EQ(other, std::vector<std::string>{"fake/other"});
  EXPECT_LE(runs, static_cast<size_t>(steps * step / pace) + 1);
  EXPECT_GE(runs, static_cast<size_t>(steps * step / pace) - 1);
  // The last report still waits for its pace; the end applies it first, then ends.
  ASSERT_NE(shown(), "Indexing " + std::to_string(steps - 1) + "%");
  std::vector<std::string> at_end;
  ASSERT_TRUE(filter.pass({{"jsonrpc", "2.0"},
                           {"method", "$/progress"},
                           {"params", {{"token", "t"}, {"value", {{"kind", "end"}}}}}},
                          tx));
  while (auto item = rx.try_recv()) {
    for (transport::Incoming& applied : pacer.admit(std::move(*item), now)) {
      lb.server->handle_message(std::move(applied));
      at_end.push_back(shown());
    }
  }
  EXPECT_EQ(at_end, (std::vector<std::string>{"Indexing " + std::to_string(steps - 1) + "%", "-"}));
  EXPECT_FALSE(pacer.next_due());
}

using namespace std::chrono_literals;

// Far longer than any test: a test that ends waits for no pause.
constexpr std::chrono::hours kEndlessGather{1};

// Polls `ready` until it holds, for a generous while.
template <typename Ready>
bool eventually(Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

size_t reads_of(transport::StderrLines& lines) {
  std::lock_guard lock(lines.mutex);
  return lines.reads;
}

// Joins an error-output thread that has ended; one still in its pause is left behind
// (it owns its share of the lines), so that a failing test does not hang.
void end_thread(std::thread& thread, transport::StderrLines& lines) {
  std::unique_lock lock(lines.mutex);
  const bool done = lines.done;
  lock.unlock();
  if (done) {
    thread.join();
  } else {
    ADD_FAILURE() << "the error-output thread is still pausing";
    thread.detach();
  }
}

std::string numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += (i > from ? "\n" : "") + ("line " + std::to_string(i));
  return text;
}

// A logging server writes each line on its own; the thread reads what gathered while it
// paused in one go instead of waking for every line.
TEST(LspStderr, LinesWrittenOneAtATimeInABurstAreReadInFewReads) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto shared = std::make_shared<transport::StderrLines>();
  transport::StderrLines& lines = *shared;
  lines.gather = kEndlessGather;
  std::thread reader([fd = fds[0], shared] { transport::keep_error_lines(fd, *shared); });
  for (int i = 1; i <= 300; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    ASSERT_EQ(::write(fds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    // Each line waits until the thread has read what came before or pauses, so a
    // thread that reads whatever is there reads line by line.
    ASSERT_TRUE(eventually([&] {
      std::lock_guard lock(lines.mutex);
      return lines.reads >= static_cast<size_t>(i) || lines.pausing;
    }));
  }
  ::close(fds[1]);
  lines.hurry();
  lines.wait_done(30s);
  end_thread(reader, lines);
  EXPECT_LE(lines.reads, 3u);
  std::string tail;
  for (const std::string& line : lines.lines) tail += (tail.empty() ? "" : "\n") + line;
  EXPECT_EQ(tail, numbered(261, 300));
}

// The server's last words are in the tail when the end comes, even when the error
// output was in a pause as the server wrote them and exited.
TEST(LspTransport, TheTailIsCompleteForAServerThatWritesManyLinesAndExitsAtOnce) {
  test_support::TempDir dir;
  const std::string script =
      "echo 'line 1' >&2; read -r ready; i=2; "
      "while [ $i -le 200 ]; do echo \"line $i\" >&2; i=$((i + 1)); done; exit 3";
  auto spawned =
      transport::spawn("/bin/sh", {"-c", script}, dir.path(), "/usr/bin:/bin", kEndlessGather);
  ASSERT_TRUE(spawned.ok()) << spawned.message();
  transport::Transport& server = spawned.value().transport;
  ASSERT_TRUE(eventually([&] { return transport::stderr_first_line(server).has_value(); }));
  transport::frame(server, transport::Outgoing{Json{{"go", 1}}, std::nullopt});
  std::optional<transport::Incoming> item;
  do {
    item = spawned.value().incoming.recv_for(30s);
  } while (item && !item->is_end());
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(transport::stderr_tail(server), numbered(161, 200));
}

// Stopping kills the server and ends its error-output thread's pause.
TEST(LspTransport, StopDuringAPauseReturnsAtOnceAndEndsTheThread) {
  test_support::TempDir dir;
  platform::SpawnOptions options;
  options.argv = {"/bin/sh", "-c", "echo starting >&2; exec sleep 1000"};
  options.cwd = dir.path();
  auto started = platform::spawn(options);
  ASSERT_TRUE(started.ok()) << started.message();
  platform::Child child = std::move(started).value();
  auto lines = std::make_shared<transport::StderrLines>();
  lines->gather = kEndlessGather;
  std::thread thread(
      [fd = child.take_stderr(), lines] { transport::keep_error_lines(fd, *lines); });
  ASSERT_TRUE(eventually([&] { return reads_of(*lines) > 0; }));
  auto [tx, rx] = gui::channel<transport::Outgoing>();
  const auto before = std::chrono::steady_clock::now();
  { transport::Transport server(std::move(child), std::move(tx), lines); }
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
  lines->wait_done(30s);
  EXPECT_TRUE(lines->done);
  end_thread(thread, *lines);
}

TEST(LspTransport, AFolderThatDoesNotExistIsTheSpawnError) {
  auto spawned = transport::spawn("/bin/true", {}, "/no/such/folder", "/usr/bin:/bin");
  ASSERT_FALSE(spawned.ok());
  EXPECT_EQ(spawned.message(),
            "No such file or directory (the folder /no/such/folder does not exist)");
}

}  // namespace
