// Formatting through the language server: the request with the editor's indentation,
// the answer's edits applied as one step with the cursor kept after its token, a
// server's refusal reported, and a save that waits 4 s at most for a silent server.
#include <gtest/gtest.h>

#include "editor/editor_harness.h"
#include "editor/loop_server.h"
#include "support/temp_dir.h"

namespace {

using editor::Editor;
using editor_test::EditorHarness;
using editor_test::LoopServer;
using lsp::Json;

// Plays the server's side of a formatting exchange by hand. Each test opens the document with a
// server that announces formatting, calls format_document, then picks the textDocument/formatting
// message out of what the editor wrote. The reply has to carry that message's id, and settle()
// runs after it, before its effect on the buffer and the notice is checked.
TEST(FormatWithServer, TheServersEditsAreAppliedKeepingTheCursor) {
  EditorHarness h("package main\nfunc  f(){}\n", std::filesystem::path("/project/main.go"));
  LoopServer server(h.app, R"({"documentFormattingProvider":true})");
  h.update([&](Editor& e, auto& cx) { open_in_language_server(e, server.entity, cx); });
  server.written();
  h.update([](Editor& e, auto& cx) {
    e.cursor = e.anchor = {1, 7};  // after "f"
    (void)format_document(e, false, cx);
  });
  std::optional<Json> request;
  for (const Json& m : server.written())
    if (m.value("method", "") == "textDocument/formatting") request = m;
  ASSERT_TRUE(request);
  // The buffer has no indented line, so 4 and spaces can't have been measured from its text.
  EXPECT_EQ((*request)["params"]["options"]["tabSize"], 4);
  EXPECT_EQ((*request)["params"]["options"]["insertSpaces"], true);
  // Both ranges count columns in the old line "func  f(){}": 4 to 6 are the two spaces, 9 is the
  // place before "{". Applying one edit must not shift the other.
  server.answer(
      (*request)["id"],
      R"([{"range":{"start":{"line":1,"character":4},"end":{"line":1,"character":6}},"newText":" "},
                    {"range":{"start":{"line":1,"character":9},"end":{"line":1,"character":9}},"newText":" "}])");
  h.settle();
  EXPECT_EQ(h.ed().buffer.text(), "package main\nfunc f() {}\n");
  // The first edit shortens the line by one before the cursor, 7 - 1 = 6; the insertion at 9 lies
  // behind it and moves nothing.
  EXPECT_EQ(h.ed().cursor, (text::BufferPos{1, 6}));
  ASSERT_TRUE(h.ed().notice);
  EXPECT_EQ(h.ed().notice->text, "Formatted with clangd");
  EXPECT_FALSE(h.ed().format_request);
}

TEST(FormatWithServer, AServerErrorIsTheNotice) {
  EditorHarness h("package main\n", std::filesystem::path("/project/main.go"));
  LoopServer server(h.app, R"({"documentFormattingProvider":true})");
  h.update([&](Editor& e, auto& cx) { open_in_language_server(e, server.entity, cx); });
  server.written();
  h.update([](Editor& e, auto& cx) { (void)format_document(e, false, cx); });
  // The id is copied back as JSON, so it matches the request whatever its type.
  for (const Json& m : server.written())
    if (m.value("method", "") == "textDocument/formatting")
      server.receive(R"({"jsonrpc":"2.0","id":)" + m["id"].dump() +
                     R"(,"error":{"code":-32603,"message":"no go.mod"}})");
  h.settle();
  ASSERT_TRUE(h.ed().notice);
  EXPECT_NE(h.ed().notice->text.find("no go.mod"), std::string::npos) << h.ed().notice->text;
  EXPECT_TRUE(h.ed().notice->is_error);
  EXPECT_EQ(h.ed().buffer.text(), "package main\n");
}

TEST(FormatWithServer, ASaveWaitsFourSecondsAtMostThenWritesTheText) {
  test_support::TempDir dir;
  // Only the path is made here, so the file's existence later shows that the save has happened.
  const std::filesystem::path file = dir / "main.go";
  EditorHarness h("package  main\n", file);
  LoopServer server(h.app, R"({"documentFormattingProvider":true})");
  h.update([&](Editor& e, auto& cx) { open_in_language_server(e, server.entity, cx); });
  server.written();
  EXPECT_TRUE(h.update([](Editor& e, auto& cx) { return format_document(e, true, cx); }));
  // Kept past the loop because its id is needed again for the answer after the timeout.
  std::optional<Json> request;
  for (const Json& m : server.written())
    if (m.value("method", "") == "textDocument/formatting") request = m;
  ASSERT_TRUE(request);
  // One millisecond short of the limit nothing may be written; the next step reaches 4000.
  h.advance(3999);
  EXPECT_FALSE(std::filesystem::exists(file));
  h.advance(1);
  EXPECT_EQ(test_support::read_all(file), "package  main\n");
  ASSERT_TRUE(h.ed().notice);
  EXPECT_EQ(h.ed().notice->text, "Formatting took too long; saved as it was");
  EXPECT_FALSE(is_modified(h.ed()));
  // The late answer changes nothing.
  server.answer(
      (*request)["id"],
      R"([{"range":{"start":{"line":0,"character":7},"end":{"line":0,"character":9}},"newText":" "}])");
  h.settle();
  // Had the edit been applied, columns 7 to 9 would have become one space, giving "package main".
  EXPECT_EQ(h.ed().buffer.text(), "package  main\n");
}

}  // namespace
