// The connection's JSON-RPC layer: ids and replies, the server's requests and
// notifications, the end of the connection, document synchronisation and the feature
// requests, checked on what the client writes.
#include "lsp/server.h"

#include <gtest/gtest.h>

#include "lsp/loopback.h"
#include "lsp/messages.h"
#include "text/buffer.h"

namespace {

using lsp::Json;
using lsp::ServerEvent;
using lsp::ServerStatus;
using lsp::Utf16Column;
using lsp_test::Loopback;
namespace fs = std::filesystem;

// Tells an open wait from a closed one without blocking. An answer is taken out when read, so
// asking again about the same reply gives `<closed>`.
std::string reply_text(gui::Reply<lsp::ReplyResult>& reply) {
  auto r = reply.try_take();
  if (!r) return reply.settled() ? "<closed>" : "<waiting>";
  return r->ok() ? "ok " + r->value().dump() : "error " + r->message();
}

// The messages are compared as dumped text, so the order of the keys is part of what is checked.
TEST(LspServer, RequestsAreNumberedFromOneAndWrittenInKeyOrder) {
  Loopback lb;
  auto first = lb.server->send_request("initialize", Json::object());
  auto second = lb.server->send_request("textDocument/hover", Json{{"a", 1}});
  EXPECT_EQ(first.id, 1);
  EXPECT_EQ(second.id, 2);
  // `written` hands over the messages since its last call; elsewhere a bare call serves to discard
  // them.
  auto written = lb.written();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].dump(), R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  EXPECT_EQ(written[1].dump(),
            R"({"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"a":1}})");
}

TEST(LspServer, RepliesReachTheirWaiters) {
  Loopback lb(ServerStatus::ready());
  std::vector<lsp::PendingReply> r;
  // The ids run from 1 to 7, so `r[i]` waits for id i + 1.
  for (int i = 0; i < 7; ++i) r.push_back(lb.server->send_request("m", Json::object()));
  EXPECT_EQ(lb.written().size(), 7u);
  // A reply settles its waiter but is no event for the caller.
  EXPECT_FALSE(lb.receive(R"({"jsonrpc":"2.0","id":1,"result":{"x":[1,2]}})"));
  // Id 2 has neither result nor error and reads as null. For id 3 the error wins over the result
  // beside it.
  lb.receive(R"({"jsonrpc":"2.0","id":2})");
  lb.receive(R"({"jsonrpc":"2.0","id":3,"result":1,"error":{"message":"both"}})");
  // An error without a message gets a general text, while the empty message sent for id 5 is kept
  // as it is.
  lb.receive(R"({"jsonrpc":"2.0","id":4,"error":{"code":1}})");
  lb.receive(R"({"jsonrpc":"2.0","id":5,"error":{"message":""}})");
  // Ids match only as integers: the string "6" and the float 7.0 leave requests 6 and 7 waiting.
  // Id 99 has no waiter and the array isn't a message, so both are ignored.
  lb.receive(R"({"jsonrpc":"2.0","id":"6","result":1})");
  lb.receive(R"({"jsonrpc":"2.0","id":99,"result":1})");
  lb.receive(R"({"jsonrpc":"2.0","id":7.0,"result":1})");
  lb.receive(R"([1,2,3])");
  EXPECT_EQ(reply_text(r[0].reply), R"(ok {"x":[1,2]})");
  EXPECT_EQ(reply_text(r[1].reply), "ok null");
  EXPECT_EQ(reply_text(r[2].reply), "error both");
  EXPECT_EQ(reply_text(r[3].reply), "error Language server error");
  EXPECT_EQ(reply_text(r[4].reply), "error ");
  EXPECT_EQ(reply_text(r[5].reply), "<waiting>");
  EXPECT_EQ(reply_text(r[6].reply), "<waiting>");
  // A second reply for an answered id is ignored.
  lb.receive(R"({"jsonrpc":"2.0","id":1,"result":2})");
  // The first answer was taken above; had the late one been accepted, this would read `ok 2`.
  EXPECT_EQ(reply_text(r[0].reply), "<closed>");
  EXPECT_TRUE(lb.written().empty());
}

TEST(LspServer, ServerRequestsAreAnsweredAtOnce) {
  // The space in the root shows the two forms apart: the folder's uri carries `%20`, its name the
  // plain space.
  Loopback lb(ServerStatus::ready(), "/work/my proj");
  struct Case {
    std::string request;
    std::string reply;
  };
  // A configuration request gets one null for each item asked about, so three items give three
  // nulls and no items an empty array. Unsupported methods get the error -32601. The id goes back
  // as it came, be it a number, a string or null.
  const Case cases[] = {
      {R"({"id":1,"method":"workspace/configuration","params":{"items":[{},{},{}]}})",
       R"({"jsonrpc":"2.0","id":1,"result":[null,null,null]})"},
      {R"({"id":2,"method":"workspace/configuration","params":{}})",
       R"({"jsonrpc":"2.0","id":2,"result":[]})"},
      {R"({"id":3,"method":"workspace/workspaceFolders"})",
       R"({"jsonrpc":"2.0","id":3,"result":[{"uri":"file:///work/my%20proj","name":"my proj"}]})"},
      {R"({"id":"abc","method":"workspace/applyEdit","params":{}})",
       R"({"jsonrpc":"2.0","id":"abc","error":{"code":-32601,"message":"workspace/applyEdit isn't supported"}})"},
      {R"({"id":null,"method":"window/showDocument"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32601,"message":"window/showDocument isn't supported"}})"},
  };
  // A request from the server is answered within `receive` and yields no event.
  for (const Case& c : cases) {
    EXPECT_FALSE(lb.receive(c.request));
    auto written = lb.written();
    ASSERT_EQ(written.size(), 1u) << c.request;
    EXPECT_EQ(written[0].dump(), c.reply);
  }
  for (const char* method : {"client/registerCapability", "client/unregisterCapability",
                             "window/showMessageRequest", "window/workDoneProgress/create",
                             "workspace/semanticTokens/refresh", "workspace/codeLens/refresh",
                             "workspace/inlayHint/refresh", "workspace/diagnostic/refresh"}) {
    // An object as the id shows that it is echoed whole, not read as a number or string.
    lb.receive(std::string(R"({"id":{"k":1},"method":")") + method + R"("})");
    auto written = lb.written();
    ASSERT_EQ(written.size(), 1u) << method;
    EXPECT_EQ(written[0].dump(), R"({"jsonrpc":"2.0","id":{"k":1},"result":null})");
  }
}

TEST(LspServer, WithoutATransportNothingIsWrittenOrAnswered) {
  // Without a transport the server object still works as a record: ids are counted and documents
  // get versions, but nothing goes out.
  lsp::LanguageServer server(lsp_test::test_spec(), "/r", ServerStatus::failed("x isn't installed"),
                             std::nullopt);
  auto pending = server.send_request("m", Json::object());
  EXPECT_EQ(pending.id, 1);
  // This message is a request, but there is nowhere to send the answer, so it passes without an
  // event.
  EXPECT_FALSE(server.handle_message(
      lsp::transport::Incoming{Json::parse(R"({"id":1,"method":"workspace/configuration"})")}));
  server.did_open("/r/a.c", "c", "int x;");
  EXPECT_EQ(server.document_version("/r/a.c"), 1);
}

TEST(LspServer, NotificationsOfUnknownMethodsChangeNothing) {
  Loopback lb(ServerStatus::ready());
  // The last two are malformed: a method that isn't a string and a message that isn't an object.
  for (const char* n :
       {R"({"method":"window/showMessage","params":{"type":1,"message":"hi"}})",
        R"({"method":"window/logMessage","params":{"message":"x"}})",
        R"({"method":"telemetry/event","params":{}})", R"({"method":5})", R"("just a string")"}) {
    EXPECT_FALSE(lb.receive(n)) << n;
  }
  EXPECT_TRUE(lb.written().empty());
}

TEST(LspServer, HealthComesFromTheStatusNotification) {
  Loopback lb(ServerStatus::ready());
  // A server counts as busy until its first status says otherwise.
  EXPECT_FALSE(lb.server->quiescent());
  EXPECT_EQ(lb.receive(R"({"method":"experimental/serverStatus","params":{"health":"warning",
      "quiescent":false,"message":"  cargo metadata failed \n"}})"),
            ServerEvent::changed());
  EXPECT_FALSE(lb.server->quiescent());
  EXPECT_EQ(lb.server->status_message(), "cargo metadata failed");
  // A status without the quiescent field counts as quiescent, and a blank message as none, even
  // with an error health.
  lb.receive(
      R"({"method":"experimental/serverStatus","params":{"health":"error","message":"  "}})");
  EXPECT_TRUE(lb.server->quiescent());
  EXPECT_EQ(lb.server->status_message(), std::nullopt);
  // A bad message is set first so that the following ok has something to clear; the text sent
  // along with ok isn't kept.
  lb.receive(
      R"({"method":"experimental/serverStatus","params":{"health":"error","message":"bad"}})");
  lb.receive(R"({"method":"experimental/serverStatus","params":{"health":"ok","message":"fine"}})");
  EXPECT_TRUE(lb.server->quiescent());
  EXPECT_EQ(lb.server->status_message(), std::nullopt);
}

TEST(LspServer, ProgressKeepsOneTextPerToken) {
  Loopback lb(ServerStatus::ready());
  // `token` and `value` are pasted in as raw JSON, so a string token needs its own quotes.
  auto progress = [&](const std::string& token, const std::string& value) {
    return lb.receive(R"({"method":"$/progress","params":{"token":)" + token + R"(,"value":)" +
                      value + "}}");
  };
  // Entries are looked up by text: the string token as it is, the number 7 as "7", and a missing
  // token as "null".
  auto text = [&](const std::string& token) {
    auto it = lb.server->progress().find(token);
    return it == lb.server->progress().end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(progress(R"("idx")", R"({"kind":"begin","title":"Indexing","percentage":0})"),
            ServerEvent::changed());
  EXPECT_EQ(text("idx"), "Indexing 0%");
  // The title from the begin is remembered, and a percentage takes precedence over a message in
  // the same report.
  progress(R"("idx")", R"({"kind":"report","percentage":40,"message":"3/10"})");
  EXPECT_EQ(text("idx"), "Indexing 40%");
  // The text is rebuilt from each report: with no percentage the message shows, and the earlier
  // 40% is gone.
  progress(R"("idx")", R"({"kind":"report","message":"3/10"})");
  EXPECT_EQ(text("idx"), "Indexing 3/10");
  // A negative percentage is ignored and the last message isn't carried over, so only the title is
  // left.
  progress(R"("idx")", R"({"kind":"report","percentage":-5})");
  EXPECT_EQ(text("idx"), "Indexing");
  progress(R"("idx")", R"({"kind":"end"})");
  EXPECT_EQ(text("idx"), "<none>");

  progress("7", R"({"kind":"begin","title":"Loading project data"})");
  // The title was `Loading project data`, yet the text shows only `Loading` before the percentage.
  progress("7", R"({"kind":"report","percentage":10})");
  EXPECT_EQ(text("7"), "Loading 10%");
  // A report with no begin before it starts an entry of its own, which has no title to show.
  progress(R"("other")", R"({"kind":"report","message":"fresh"})");
  EXPECT_EQ(text("other"), "fresh");
  lb.receive(R"({"method":"$/progress","params":{"value":{"kind":"begin","title":"T"}}})");
  EXPECT_EQ(text("null"), "T");
  // A kind that isn't a string or isn't known leaves the entry as it was.
  progress("7", R"({"kind":3})");
  progress("7", R"({"kind":"middle","title":"no"})");
  EXPECT_EQ(text("7"), "Loading 10%");
  // The tokens 7, other and null remain; idx left with its end.
  EXPECT_EQ(lb.server->progress().size(), 3u);
}

TEST(LspServer, NotificationsWaitWhileStartingAndFollowInitialized) {
  Loopback lb;
  auto init = lb.server->send_request("initialize", Json::object());
  // While starting, the open is counted at once, giving version 1, but its message is held back.
  lb.server->did_open("/p/a b.cpp", "cpp", "int x;");
  EXPECT_EQ(lb.server->document_version("/p/a b.cpp"), 1);
  lb.written();
  lb.receive(R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{"hoverProvider":true}}})");
  // Receiving the reply only settles the waiter. The handshake goes on when the caller passes the
  // result to `handle_initialize_reply`.
  EXPECT_TRUE(lb.written().empty());
  EXPECT_EQ(lb.server->handle_initialize_reply(*init.reply.try_take()), ServerEvent::changed());
  EXPECT_TRUE(lb.server->status().is_ready());
  EXPECT_TRUE(lb.server->capabilities().hover);
  auto written = lb.written();
  ASSERT_EQ(written.size(), 2u);
  // The protocol wants `initialized` before any other notification, so the held didOpen must come
  // second.
  EXPECT_EQ(written[0].dump(), R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  EXPECT_EQ(written[1].dump(),
            R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
            R"({"uri":"file:///p/a%20b.cpp","languageId":"cpp","version":1,"text":"int x;"}}})");
}

TEST(LspServer, TheEndOfTheConnectionSetsTheStatus) {
  {
    // An end before readiness is a failure, with a fixed text when stderr said nothing. It also
    // closes the waiting initialize request.
    Loopback lb;
    auto pending = lb.server->send_request("initialize", Json::object());
    EXPECT_EQ(lb.server->handle_message(lsp::transport::Incoming::end()), ServerEvent::changed());
    EXPECT_EQ(lb.server->status(), ServerStatus::failed("exited during startup"));
    EXPECT_EQ(reply_text(pending.reply), "<closed>");
    // The initialize waiter then fails; the reason the end gave stays.
    lb.server->handle_initialize_reply(err(std::string(lsp::kServerStopped)));
    EXPECT_EQ(lb.server->status(), ServerStatus::failed("exited during startup"));
  }
  {
    Loopback lb;
    // For a failed start the first stderr line is the reason, not the last one, which here is only
    // a stack frame.
    lb.stderr_lines->first = "panic: no compile commands";
    lb.stderr_lines->lines = {"panic: no compile commands", "  at main.go:3"};
    lb.server->handle_message(lsp::transport::Incoming::end());
    EXPECT_EQ(lb.server->status(), ServerStatus::failed("panic: no compile commands"));
  }
  {
    // After readiness the end gives an exited status instead of a failed one. A second end adds
    // nothing here and is no event.
    Loopback lb;
    lb.make_ready();
    EXPECT_EQ(lb.server->handle_message(lsp::transport::Incoming::end()), ServerEvent::changed());
    EXPECT_EQ(lb.server->status(), ServerStatus::exited(""));
    EXPECT_FALSE(lb.server->handle_message(lsp::transport::Incoming::end()));
    // Opening a document on an ended server neither writes nor queues a message.
    lb.server->did_open("/x.c", "c", "");
    EXPECT_TRUE(lb.written().empty());
  }
  {
    Loopback lb;
    lb.make_ready();
    // An exit takes its text from the kept stderr lines. With such a line present a repeated end
    // is reported as a change again, unlike in the block above.
    lb.stderr_lines->lines = {"bye"};
    lb.server->handle_message(lsp::transport::Incoming::end());
    EXPECT_EQ(lb.server->status(), ServerStatus::exited("bye"));
    EXPECT_EQ(lb.server->handle_message(lsp::transport::Incoming::end()), ServerEvent::changed());
  }
}

// The answer arrived before the end but is handled after it. If handling it set the status to
// ready, a server that is gone would look alive.
TEST(LspServer, AnInitializeAnswerAfterTheEndLeavesTheServerDead) {
  Loopback lb;
  auto init = lb.server->send_request("initialize", Json::object());
  lb.receive(R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{}}})");
  lb.server->handle_message(lsp::transport::Incoming::end());
  lb.server->handle_initialize_reply(*init.reply.try_take());
  EXPECT_EQ(lb.server->status(), ServerStatus::failed("exited during startup"));
}

TEST(LspServer, AFailedInitializeIsAFailedStatus) {
  Loopback lb;
  // The error's message becomes the status text, and `initialized` isn't sent.
  lb.server->handle_initialize_reply(err("cannot initialize here"));
  EXPECT_EQ(lb.server->status(), ServerStatus::failed("cannot initialize here"));
  EXPECT_TRUE(lb.written().empty());
}

TEST(LspServer, DocumentsCountVersionsPerOpen) {
  Loopback lb;
  lb.make_ready();
  const fs::path file = "/p/src/ünï code.cpp";
  // Change, save and close of a file that isn't open are dropped without starting a version count.
  lb.server->did_change(file, "never opened");
  EXPECT_EQ(lb.server->document_version(file), std::nullopt);
  lb.server->did_save(file);
  lb.server->did_close(file);
  EXPECT_TRUE(lb.written().empty());

  // Two editors open the file: the second open is counted, not sent, and the
  // document stays open until both have closed it.
  lb.server->did_open(file, "cpp", "a");
  lb.server->did_open(file, "cpp", "ignored");
  // The open is version 1 and each change adds one, so the three texts go out as versions 2, 3 and
  // 4.
  for (const char* text : {"b", "c", "d"}) lb.server->did_change(file, text);
  lb.server->did_save(file);
  lb.server->did_close(file);
  // The first close only undoes the second open; the version is still there and no didClose has
  // been written.
  EXPECT_EQ(lb.server->document_version(file), 4);
  lb.server->did_close(file);
  EXPECT_EQ(lb.server->document_version(file), std::nullopt);
  // After the last close the count is forgotten, so this open is sent and starts at version 1
  // again.
  lb.server->did_open(file, "cpp", "again");
  // Each UTF-8 byte outside ASCII is encoded separately: ü is C3 BC and ï is C3 AF. The slashes
  // stay.
  const std::string uri = R"("file:///p/src/%C3%BCn%C3%AF%20code.cpp")";
  // Seven messages for the two editors: an open, three changes, a save, a close and the new open.
  // The second open and the first close are absent.
  const std::vector<std::string> expected = {
      R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":)" + uri +
          R"(,"languageId":"cpp","version":1,"text":"a"}}})",
      R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":)" +
          uri + R"(,"version":2},"contentChanges":[{"text":"b"}]}})",
      R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":)" +
          uri + R"(,"version":3},"contentChanges":[{"text":"c"}]}})",
      R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":)" +
          uri + R"(,"version":4},"contentChanges":[{"text":"d"}]}})",
      R"({"jsonrpc":"2.0","method":"textDocument/didSave","params":{"textDocument":{"uri":)" + uri +
          "}}}",
      R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":)" +
          uri + "}}}",
      R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":)" + uri +
          R"(,"languageId":"cpp","version":1,"text":"again"}}})",
  };
  auto written = lb.written();
  ASSERT_EQ(written.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(written[i].dump(), expected[i]);
}

// A buffer of `count` numbered lines, cut into several chunks.
text::Buffer numbered_lines(int count) {
  std::string t;
  // Quotes and a backslash in every line give the writer something to escape wherever a chunk
  // begins or ends.
  for (int i = 0; i < count; ++i) t += "line " + std::to_string(i) + " \"q\" \\\n";
  return text::Buffer::from_text(t);
}

// Takes the buffer by value and returns the changed one, so an edited buffer can be built inside
// the table of cases.
text::Buffer edited(text::Buffer b, text::BufferPos at, std::string_view insert) {
  b.insert(at, insert);
  return b;
}

// A document goes out as a buffer clone whose lines the writer escapes; the frames
// must be byte for byte those of sending the joined text as a string.
TEST(LspServer, DocumentTextFromABufferIsWrittenAsTheJoinedText) {
  text::Buffer many = numbered_lines(400);
  // The edits leave an incomplete UTF-8 sequence inside a line, remove text across lines, and add
  // control characters and an empty line.
  many.insert({150, 3}, "\xE2\x82");
  many.delete_range({{255, 2}, {258, 4}});
  many.splice_lines(10, 12, {"\t\x01spliced\x1f", ""});
  // Guards the case itself: with a single chunk it would no longer test the joins between chunks.
  ASSERT_GT(many.chunks().size(), 2u);
  // The cases cover edited and untouched buffers, mixed line endings, characters that need
  // escaping, and invalid UTF-8 at the end of a line, where joining it with the next line could
  // change how it is read.
  const struct {
    const char* name;
    text::Buffer buffer;
  } cases[] = {
      {"empty", text::Buffer()},
      {"crlf edited", edited(text::Buffer::from_text("one\r\ntwo\r\n"), {0, 0}, "x\n")},
      {"mixed endings edited", edited(text::Buffer::from_text("a\r\nb\nc"), {2, 1}, "!")},
      {"escapes", text::Buffer::from_text("say \"hi\" \\ path\n\t\x01\x1f\x7f\b\f end\n")},
      {"invalid utf-8 at line ends",
       text::Buffer::from_text("caf\xC3\n\xE2\x82\nend\xED\xA0\x80 \xFF\n\xF0\x9F\x98")},
      {"invalid utf-8 in a crlf buffer",
       edited(text::Buffer::from_text("x\xC3\r\n\xE2\r\n\xC3\xA9"), {2, 0}, "\xF0\x9F")},
      {"several chunks", many},
      {"untouched with mixed endings", text::Buffer::from_text("mixed\r\nendings\nlone \r")},
      {"untouched, a final lone cr", text::Buffer::from_text("a\r\nb\r")},
  };
  Loopback lb;
  lb.make_ready();
  for (const auto& c : cases) {
    const fs::path file = std::string("/p/") + c.name + ".cpp";
    // The buffer goes to both calls, so the text is checked in the full open and in the change
    // that follows as version 2.
    lb.server->did_open(file, "cpp", c.buffer);
    lb.server->did_change(file, c.buffer);
    // The expected bytes come from the joined string, framed the same way. Comparing bytes rather
    // than parsed JSON also catches differences in escaping and in the length header.
    const std::string expected =
        lsp::transport::encode_frame(lsp::notification_message(
            "textDocument/didOpen", lsp::did_open_params(file, "cpp", 1, c.buffer.text()))) +
        lsp::transport::encode_frame(lsp::notification_message(
            "textDocument/didChange", lsp::did_change_params(file, 2, c.buffer.text())));
    EXPECT_EQ(lb.written_bytes(), expected) << c.name;
  }
}

// Edits made after a sync, to shared chunks and across them, reach neither the text
// the writer has yet to write nor, through it, the editor's buffer.
TEST(LspServer, TheTextSentIsTheTextAtTheTimeOfSending) {
  Loopback lb;
  lb.make_ready();
  const fs::path file = "/p/a.cpp";
  text::Buffer buffer = numbered_lines(600);
  // `control` gets the same edits but is never sent, so a difference at the end would come from
  // sharing chunks with the writer.
  text::Buffer control = numbered_lines(600);
  const std::string opened = buffer.text();
  lb.server->did_open(file, "cpp", buffer);
  buffer.insert({0, 0}, "// head\n");
  control.insert({0, 0}, "// head\n");
  // The text is noted between the two syncs: the open must show the state before the head line,
  // the change the state after it.
  const std::string changed = buffer.text();
  lb.server->did_change(file, buffer);
  // These edits come after both sends but before `written` collects the messages, so text that is
  // still shared with the editor would show them.
  for (text::Buffer* b : {&buffer, &control}) {
    b->line_mut(300) += " tail";
    b->delete_range({{100, 1}, {420, 2}});
    b->splice_lines(5, 7, {"spliced"});
    b->insert({1, 0}, "x\ny");
  }
  auto written = lb.written();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0]["params"]["textDocument"]["text"], opened);
  EXPECT_EQ(written[1]["params"]["contentChanges"][0]["text"], changed);
  // Sharing must not cost the editor anything either: its buffer ends up equal to the one that was
  // never sent.
  EXPECT_EQ(buffer.text(), control.text());
}

TEST(LspServer, PublishedDiagnosticsAreKeptPerFile) {
  Loopback lb(ServerStatus::ready());
  auto publish = [&](const std::string& uri, const std::string& list) {
    return lb.receive(R"({"method":"textDocument/publishDiagnostics","params":{"uri":")" + uri +
                      R"(","diagnostics":)" + list + "}}");
  };
  // The text stops inside the message string; each use adds the message, the closing quote and the
  // brace.
  const std::string d =
      R"({"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":1}},"message":")";
  EXPECT_EQ(publish("file:///p/a%20b.c", "[" + d + "one\"}," + d + "two\"}]"),
            ServerEvent::diagnostics_changed("/p/a b.c"));
  EXPECT_EQ(lb.server->diagnostics_for("/p/a b.c").size(), 2u);
  // A publish replaces the file's list instead of adding to it, so one entry is left of two.
  publish("file:///p/a%20b.c", "[" + d + "three\"}]");
  ASSERT_EQ(lb.server->diagnostics_for("/p/a b.c").size(), 1u);
  EXPECT_EQ(lb.server->diagnostics_for("/p/a b.c")[0].message, "three");
  // An empty list removes the file's entry altogether, yet the event still names the file so that
  // its view can be updated.
  EXPECT_EQ(publish("file:///p/a%20b.c", "[]"), ServerEvent::diagnostics_changed("/p/a b.c"));
  EXPECT_TRUE(lb.server->diagnostics().empty());
  EXPECT_EQ(publish("file:///p/never.c", "[]"), ServerEvent::diagnostics_changed("/p/never.c"));
  // A uri that names no file gives no event, and its problem isn't kept.
  EXPECT_FALSE(publish("untitled:Untitled-1", "[" + d + "x\"}]"));
  EXPECT_TRUE(lb.server->diagnostics().empty());
}

// A server speaks again after every parse, mostly to say what it said before. A status or
// progress that leaves everything as it was is no event; a publish always is, marked as a
// repeat when it repeats the last one on its file, so that nothing is drawn again for it.
// Its first word on a file is news even when it finds nothing there.
TEST(LspServer, ANotificationThatChangesNothingKeptIsNoEvent) {
  Loopback lb(ServerStatus::ready());
  const std::string d =
      R"({"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":1}},"message":")";
  const auto publish = [&](const std::string& list) {
    return R"({"method":"textDocument/publishDiagnostics","params":{"uri":"file:///p/a.c",)"
           R"("diagnostics":)" +
           list + "}}";
  };
  const std::string status =
      R"({"method":"experimental/serverStatus","params":{"health":"warning","message":"slow"}})";
  const auto progress = [](const std::string& value) {
    return R"({"method":"$/progress","params":{"token":"idx","value":)" + value + "}}";
  };
  // `repeated` defaults to false, so only the cases that expect a repeat spell it out.
  struct Case {
    const char* name;
    std::string message;
    bool event;
    bool repeated = false;
  } const cases[] = {
      {"a first word on the file, of nothing", publish("[]"), true},
      {"nothing again", publish("[]"), true, true},
      {"a first problem", publish("[" + d + "one\"}]"), true},
      {"the same problem again", publish("[" + d + "one\"}]"), true, true},
      {"another message", publish("[" + d + "two\"}]"), true},
      {"two problems", publish("[" + d + "two\"}," + d + "one\"}]"), true},
      {"the two in the other order", publish("[" + d + "one\"}," + d + "two\"}]"), true},
      {"the same two again", publish("[" + d + "one\"}," + d + "two\"}]"), true, true},
      {"none left", publish("[]"), true},
      {"none again", publish("[]"), true, true},
      {"a health warning", status, true},
      {"the same warning", status, false},
      {"an indexing run begun", progress(R"({"kind":"begin","title":"Indexing","percentage":5})"),
       true},
      {"the same percentage", progress(R"({"kind":"report","percentage":5})"), false},
      {"a new percentage", progress(R"({"kind":"report","percentage":6})"), true},
      {"the run ended", progress(R"({"kind":"end"})"), true},
      {"an end of nothing running", progress(R"({"kind":"end"})"), false},
  };
  for (const Case& c : cases) {
    const std::optional<ServerEvent> event = lb.receive(c.message);
    EXPECT_EQ(event.has_value(), c.event) << c.name;
    // Whether an event came is checked first, because the repeat mark can be read only when there
    // is one.
    if (event) EXPECT_EQ(event->repeated, c.repeated) << c.name;
  }
  EXPECT_TRUE(lb.server->diagnostics().empty());
}

TEST(LspServer, CompletionCancelsTheRequestItReplaces) {
  Loopback lb;
  // Before readiness the request is refused with a message and isn't queued, unlike the opening of
  // a document.
  EXPECT_EQ(lb.server->request_completion("/p/a.cpp", 0, Utf16Column{1}, std::nullopt).message(),
            "The language server isn't ready yet.");
  EXPECT_TRUE(lb.written().empty());
  lb.make_ready();
  // A typed trigger character gives kind 2 and is sent along; with no character, as in the next
  // request, the kind is 1.
  auto first = lb.server->request_completion("/p/a.cpp", 3, Utf16Column{7}, U'.');
  ASSERT_TRUE(first.ok());
  auto written = lb.written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["params"].dump(),
            R"({"textDocument":{"uri":"file:///p/a.cpp"},"position":{"line":3,"character":7},)"
            R"("context":{"triggerKind":2,"triggerCharacter":"."}})");
  auto second = lb.server->request_completion("/p/a.cpp", 3, Utf16Column{8}, std::nullopt);
  written = lb.written();
  // One call writes two messages, the cancel first, so that the server can drop the old work
  // before it starts on the new.
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].dump(), R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":)" +
                                   std::to_string(first->id) + "}}");
  EXPECT_EQ(written[1]["id"], second->id);
  EXPECT_EQ(written[1]["params"]["context"].dump(), R"({"triggerKind":1})");
  // The replaced waiter closes at once, without waiting for the server to confirm the cancel.
  EXPECT_EQ(reply_text(first->reply), "<closed>");
  // An answer to the cancelled request finds no waiter.
  lb.receive(R"({"jsonrpc":"2.0","id":)" + std::to_string(first->id) + R"(,"result":[]})");
  lb.receive(R"({"jsonrpc":"2.0","id":)" + std::to_string(second->id) + R"(,"result":[]})");
  EXPECT_EQ(reply_text(second->reply), "ok []");
  // The cancel goes out here too, although the second request has already been answered. The
  // trigger character is turned from a scalar into UTF-8.
  auto third = lb.server->request_completion("/p/a.cpp", 0, Utf16Column{0}, U'\u00E9');
  written = lb.written();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0]["method"], "$/cancelRequest");
  EXPECT_EQ(written[1]["params"]["context"].dump(),
            "{\"triggerKind\":2,\"triggerCharacter\":\"\xC3\xA9\"}");
}

TEST(LspServer, FeatureRequestsAreRefusedWithoutReadinessOrCapability) {
  Loopback starting;
  // A refused hover is just an empty optional, while the other requests carry a text that can be
  // shown.
  EXPECT_FALSE(starting.server->hover("/a.c", 0, Utf16Column{0}));
  EXPECT_EQ(starting.server->definition("/a.c", 0, Utf16Column{0}).message(),
            "clangd can't find definitions yet.");
  EXPECT_TRUE(starting.written().empty());

  Loopback lb;
  // Support can be missing in three ways: an explicit false, a provider object without the resolve
  // option, and no entry at all.
  lb.make_ready(R"({"hoverProvider":false,"completionProvider":{}})");
  EXPECT_FALSE(lb.server->hover("/a.c", 0, Utf16Column{0}));
  EXPECT_EQ(lb.server->resolve_completion("/a.c", Json{{"label", "x"}}).message(),
            "Resolving isn't supported.");
  EXPECT_EQ(lb.server->definition("/a.c", 0, Utf16Column{0}).message(),
            "clangd can't find definitions yet.");
  EXPECT_EQ(lb.server->references("/a.c", 0, Utf16Column{0}).message(),
            "clangd can't find references yet.");
  EXPECT_EQ(lb.server->rename("/a.c", 0, Utf16Column{0}, "y").message(),
            "clangd can't rename symbols.");
  EXPECT_EQ(lb.server->format("/a.c", 4, true).message(),
            "The language server can't format this file.");
  // A refusal is decided by the client alone, so none of the calls above has written anything.
  EXPECT_TRUE(lb.written().empty());
}

TEST(LspServer, FeatureRequestParamsKeepTheirOrder) {
  Loopback lb;
  // A provider may be `true` or an object, and even an empty object means the feature is
  // supported.
  lb.make_ready(R"({"hoverProvider":true,"definitionProvider":{},"referencesProvider":true,
      "renameProvider":{"prepareProvider":true},"documentFormattingProvider":true,
      "completionProvider":{"resolveProvider":true}})");
  const fs::path file = "/p/a.cpp";
  ASSERT_TRUE(lb.server->hover(file, 1, Utf16Column{2}));
  ASSERT_TRUE(lb.server->definition(file, 3, Utf16Column{4}).ok());
  ASSERT_TRUE(lb.server->references(file, 5, Utf16Column{6}).ok());
  ASSERT_TRUE(lb.server->rename(file, 7, Utf16Column{8}, "new name").ok());
  ASSERT_TRUE(lb.server->format(file, 4, false).ok());
  // The item is sent back as the whole of the params, including the `data` field that only the
  // server understands.
  ASSERT_TRUE(
      lb.server->resolve_completion(file, Json::parse(R"({"label":"x","data":{"id":9}})")).ok());
  // The object is left open, and each expected text continues it with its own fields.
  const std::string doc = R"({"textDocument":{"uri":"file:///p/a.cpp"},)";
  // The texts are compared as dumped, so the order of the fields matters. References ask for the
  // declaration as well, and the two arguments of `format` become the tab size and the choice of
  // spaces.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"textDocument/hover", doc + R"("position":{"line":1,"character":2}})"},
      {"textDocument/definition", doc + R"("position":{"line":3,"character":4}})"},
      {"textDocument/references",
       doc + R"("position":{"line":5,"character":6},"context":{"includeDeclaration":true}})"},
      {"textDocument/rename", doc + R"("position":{"line":7,"character":8},"newName":"new name"})"},
      {"textDocument/formatting",
       doc + R"("options":{"tabSize":4,"insertSpaces":false,"trimTrailingWhitespace":true,)"
             R"("insertFinalNewline":true,"trimFinalNewlines":true}})"},
      {"completionItem/resolve", R"({"label":"x","data":{"id":9}})"},
  };
  auto written = lb.written();
  ASSERT_EQ(written.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(written[i]["method"], expected[i].first);
    EXPECT_EQ(written[i]["params"].dump(), expected[i].second);
  }
}

TEST(LspServer, DocumentAnswersGoStaleWhenTheDocumentMoves) {
  Loopback lb;
  lb.make_ready(R"({"renameProvider":true,"documentFormattingProvider":true})");
  const fs::path file = "/p/a.cpp";
  lb.server->did_open(file, "cpp", "int a;");
  // These three requests are made on version 1 of the first open. Each is tested against a
  // different later state of the document.
  auto unchanged = lb.server->rename(file, 0, Utf16Column{4}, "b");
  auto edited = lb.server->format(file, 4, true);
  auto reopened = lb.server->format(file, 4, true);
  EXPECT_FALSE(lb.server->is_stale(*unchanged));
  lb.server->did_change(file, "int a2;");
  // The change raised the version to 2, so edits computed for version 1 no longer fit the text.
  EXPECT_TRUE(lb.server->is_stale(*edited));
  auto after_edit = lb.server->rename(file, 0, Utf16Column{4}, "c");
  lb.server->did_close(file);
  // Reopening brings back both version 1 and the old text.
  lb.server->did_open(file, "cpp", "int a;");
  // This request was also made on version 1, so comparing version numbers alone would call it
  // fresh; a request must not outlive the open it was made in.
  EXPECT_TRUE(lb.server->is_stale(*reopened));
  EXPECT_TRUE(lb.server->is_stale(*after_edit));
  auto fresh = lb.server->rename(file, 0, Utf16Column{4}, "d");
  EXPECT_FALSE(lb.server->is_stale(*fresh));
}

TEST(LspServer, DroppingAReadyServerWritesShutdownAndExit) {
  {
    Loopback lb;
    lb.make_ready();
    // Destroying the server writes both messages at once, without waiting for an answer to the
    // shutdown.
    lb.server.reset();
    auto written = lb.written();
    ASSERT_EQ(written.size(), 2u);
    // Id 0 can't clash with a request, since those count from 1. The params are left out rather
    // than sent empty.
    EXPECT_EQ(written[0].dump(), R"({"jsonrpc":"2.0","id":0,"method":"shutdown"})");
    EXPECT_EQ(written[1].dump(), R"({"jsonrpc":"2.0","method":"exit"})");
  }
  {
    Loopback lb;
    lb.server->send_request("initialize", Json::object());
    lb.written();
    // A server that never became ready gets neither message, even with its initialize request
    // still open.
    lb.server.reset();
    EXPECT_TRUE(lb.written().empty());
  }
}

}  // namespace

namespace {

TEST(LspServerStatusLine, ProgressTextOfAReadyServer) {
  lsp_test::Loopback starting;
  starting.receive(
      R"({"method":"$/progress","params":{"token":"a","value":{"kind":"begin","title":"Indexing"}}})");
  // The progress was received, but it gives no text while the server is still starting.
  EXPECT_EQ(starting.server->progress_text(), std::nullopt);

  lsp_test::Loopback lb;
  lb.make_ready();
  EXPECT_EQ(lb.server->progress_text(), std::nullopt);
  lb.receive(
      R"({"method":"$/progress","params":{"token":"a","value":{"kind":"begin","title":"Indexing","percentage":5}}})");
  EXPECT_EQ(lb.server->progress_text(), "Indexing 5%");

  // A ready server with this id shows `Loading` until it reports itself quiescent. The default
  // spec above shows nothing in the same state, so the id makes the difference.
  lsp::ServerSpec rust = lsp_test::test_spec();
  rust.id = "rust-analyzer";
  // `rx` is bound to keep the receiving end of the channel alive for the whole test, though
  // nothing is read from it.
  auto [tx, rx] = gui::channel<lsp::transport::Outgoing>();
  lsp::LanguageServer analyzer(rust, "/r", lsp::ServerStatus::ready(),
                               lsp::transport::Transport(std::nullopt, tx, nullptr));
  EXPECT_EQ(analyzer.progress_text(), "Loading");
  // Quiescence alone ends the loading text; no progress message is involved.
  analyzer.handle_message(lsp::transport::Incoming{
      Json::parse(R"({"method":"experimental/serverStatus","params":{"quiescent":true}})")});
  EXPECT_EQ(analyzer.progress_text(), std::nullopt);
}

}  // namespace
