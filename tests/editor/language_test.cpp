// The editor's language-server glue against a server entity with no process behind it:
// what the editor writes is read back from the connection's queue and what the server
// says is handed to the entity directly, all on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/language.h"
#include "editor_harness.h"
#include "lsp/loopback.h"
#include "lsp/uri.h"

using buffer::BufferPos;
using buffer::TextRange;
using editor::Editor;
using editor::EditorDiagnostic;
using editor_test::EditorHarness;
using lsp::Json;
namespace fs = std::filesystem;

namespace {

const fs::path kFile = "/project/main.cpp";

// A ready server entity whose writes are collected and whose messages the test makes.
struct LoopServer {
  LoopServer(gui::App& app, const std::string& capabilities = R"({"hoverProvider":true})")
      : app(app) {
    auto channel = gui::channel<std::string>();
    gui::Sender<std::string> sender = std::move(channel.first);
    outgoing = std::move(channel.second);
    entity = app.create<lsp::LanguageServer>([&](gui::Context<lsp::LanguageServer>&) {
      return lsp::LanguageServer(
          lsp_test::test_spec(), "/project", lsp::ServerStatus::starting(),
          lsp::transport::Transport(std::nullopt, std::move(sender),
                                    std::make_shared<lsp::transport::StderrLines>()));
    });
    auto init = entity.update(app, [](lsp::LanguageServer& s, auto&) {
      return s.send_request("initialize", Json::object());
    });
    receive(R"({"jsonrpc":"2.0","id":)" + std::to_string(init.id) +
            R"(,"result":{"capabilities":)" + capabilities + "}}");
    auto reply = init.reply.try_take();
    entity.update(app, [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& cx) {
      cx.emit(s.handle_initialize_reply(*reply));
    });
    written();
  }

  // Everything written since the last call.
  std::vector<Json> written() {
    std::string bytes;
    while (auto frame = outgoing.try_recv()) bytes += *frame;
    return lsp_test::decode_frames(bytes);
  }
  // The methods of what was written since the last call.
  std::vector<std::string> methods() {
    std::vector<std::string> out;
    for (const Json& m : written()) out.push_back(m.value("method", ""));
    return out;
  }

  // One message from the server, applied and announced as the message task does.
  void receive(const std::string& json) {
    entity.update(app, [&](lsp::LanguageServer& s, gui::Context<lsp::LanguageServer>& cx) {
      if (auto event = s.handle_message(lsp::transport::Incoming{Json::parse(json)})) {
        cx.emit(std::move(*event));
        cx.notify();
      }
    });
    app.run_until_parked();
  }

  void publish(const fs::path& path, const std::string& diagnostics) {
    receive(R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":")" +
            lsp::path_to_uri(path) + R"(","diagnostics":)" + diagnostics + "}}");
  }

  void answer(const Json& id, const std::string& result) {
    receive(R"({"jsonrpc":"2.0","id":)" + id.dump() + R"(,"result":)" + result + "}");
  }

  gui::App& app;
  gui::Receiver<std::string> outgoing;
  gui::Entity<lsp::LanguageServer> entity;
};

std::string diagnostic(int line, int start, int end, const std::string& message, int severity = 1) {
  return R"({"range":{"start":{"line":)" + std::to_string(line) + R"(,"character":)" +
         std::to_string(start) + R"(},"end":{"line":)" + std::to_string(line) + R"(,"character":)" +
         std::to_string(end) + R"(}},"severity":)" + std::to_string(severity) + R"(,"message":")" +
         message + R"("})";
}

// An editor of `text` at kFile, linked to a loopback server.
struct Linked {
  explicit Linked(std::string_view text,
                  const std::string& capabilities = R"({"hoverProvider":true})")
      : h(text, kFile), server(h.app, capabilities) {
    h.update([&](Editor& e, auto& cx) { e.open_in_language_server(server.entity, cx); });
    opened = server.written();
  }

  // Lays the text area out at 10 px per character and 20 px per line, text from x 50.
  void lay_out() {
    h.update([](Editor& e, auto&) {
      e.layout =
          editor::TextAreaLayout{std::nullopt, gui::Bounds{{0, 0}, {800, 600}}, 0, 50, 10, 20};
    });
  }
  // A point over the left part of the character at (line, display column).
  static gui::Point over(std::size_t line, std::size_t column) {
    return {50 + 10 * static_cast<float>(column) + 2, 20 * static_cast<float>(line) + 10};
  }
  void move_to(gui::Point p, std::optional<gui::MouseButton> button = std::nullopt) {
    h.update([&](Editor& e, auto& cx) { e.on_mouse_move({p, button, {}}, cx); });
  }
  int notifications() const { return notified; }
  void count_notifications() {
    observer = h.app.observe(h.editor, [this](gui::Entity<Editor>, gui::App&) { ++notified; });
  }

  EditorHarness h;
  LoopServer server;
  std::vector<Json> opened;
  gui::Subscription observer;
  int notified = 0;
};

TEST(LanguageId, FollowsTheLanguageAndTheExtension) {
  struct Case {
    const char* path;
    const char* language;
    const char* id;
  };
  const Case cases[] = {
      {"/p/a.mm", "C++", "objective-cpp"},
      {"/p/a.M", "C++", "objective-c"},
      {"/p/a.cpp", "C++", "cpp"},
      {"/p/a", "C++", "cpp"},
      {"/p/a.h", "C", "c"},
      {"/p/a.TSX", "TypeScript", "typescriptreact"},
      {"/p/a.ts", "TypeScript", "typescript"},
      {"/p/a.jsx", "JavaScript", "javascriptreact"},
      {"/p/a.mjs", "JavaScript", "javascript"},
      {"/p/a.sh", "Shell", "shellscript"},
      {"/p/a.py", "Python", "python"},
      {"/p/a.rs", "Rust", "rust"},
      {"/p/a.go", "Go", "go"},
      {"/p/a.lua", "Lua", "lua"},
      {"/p/a.luau", "Luau", "luau"},
      {"/p/a.swift", "Swift", "swift"},
      {"/p/a.css", "CSS", "plaintext"},
      {"/p/a.html", "HTML", "plaintext"},
      {"/p/a.json", "JSON", "plaintext"},
      {"/p/a.java", "Java", "plaintext"},
      {"/p/a.\xFFmm", "C++", "cpp"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(editor::lsp_language_id(c.path, c.language), c.id) << c.path << " " << c.language;
}

lsp::Diagnostic lsp_diagnostic(lsp::Position start, lsp::Position end, std::string message,
                               lsp::DiagnosticSeverity severity = lsp::DiagnosticSeverity::Error) {
  lsp::Diagnostic d;
  d.range = {start, end};
  d.message = std::move(message);
  d.severity = severity;
  return d;
}

TEST(ConvertDiagnostics, ColumnsComeFromUtf16AndEmptyRangesCoverOneCharacter) {
  // Line 0: "é😀x = y" (é is 2 bytes and 1 unit, 😀 4 bytes and 2 units).
  const auto buffer = buffer::Buffer::from_text("\xC3\xA9\xF0\x9F\x98\x80x = y\nabc\n\nend");
  using lsp::Position;
  using lsp::Utf16Column;
  const std::vector<lsp::Diagnostic> in = {
      lsp_diagnostic({0, Utf16Column{3}}, {0, Utf16Column{4}}, "after the emoji"),
      lsp_diagnostic({1, Utf16Column{1}}, {1, Utf16Column{1}}, "empty inside"),
      lsp_diagnostic({1, Utf16Column{3}}, {1, Utf16Column{3}}, "empty at the end"),
      lsp_diagnostic({2, Utf16Column{0}}, {2, Utf16Column{0}}, "empty line"),
      lsp_diagnostic({0, Utf16Column{1}}, {0, Utf16Column{1}}, "before the emoji"),
      lsp_diagnostic({9, Utf16Column{0}}, {9, Utf16Column{99}}, "past the end"),
  };
  const auto out = editor::convert_diagnostics(buffer, in);
  ASSERT_EQ(out.size(), 6u);
  const std::vector<std::tuple<std::string, BufferPos, BufferPos>> expected = {
      {"before the emoji", {0, 2}, {0, 6}}, {"after the emoji", {0, 6}, {0, 7}},
      {"empty inside", {1, 1}, {1, 2}},     {"empty at the end", {1, 2}, {1, 3}},
      {"empty line", {2, 0}, {2, 0}},       {"past the end", {3, 0}, {3, 3}},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(out[i].message, std::get<0>(expected[i]));
    EXPECT_EQ(out[i].start, std::get<1>(expected[i])) << out[i].message;
    EXPECT_EQ(out[i].end, std::get<2>(expected[i])) << out[i].message;
  }
}

TEST(ConvertDiagnostics, EqualStartsPutErrorsFirstAndKeepTheServersOrderOtherwise) {
  const auto buffer = buffer::Buffer::from_text("int x;");
  using lsp::Utf16Column;
  const std::vector<lsp::Diagnostic> in = {
      lsp_diagnostic({0, Utf16Column{4}}, {0, Utf16Column{5}}, "hint",
                     lsp::DiagnosticSeverity::Hint),
      lsp_diagnostic({0, Utf16Column{4}}, {0, Utf16Column{5}}, "warning one",
                     lsp::DiagnosticSeverity::Warning),
      lsp_diagnostic({0, Utf16Column{4}}, {0, Utf16Column{6}}, "error"),
      lsp_diagnostic({0, Utf16Column{4}}, {0, Utf16Column{5}}, "warning two",
                     lsp::DiagnosticSeverity::Warning),
      lsp_diagnostic({0, Utf16Column{0}}, {0, Utf16Column{3}}, "first"),
  };
  std::vector<std::string> order;
  for (const auto& d : editor::convert_diagnostics(buffer, in)) order.push_back(d.message);
  EXPECT_EQ(order,
            (std::vector<std::string>{"first", "error", "warning one", "warning two", "hint"}));
}

TEST(HoverRows, ShowTheSeverityAndJoinSourceAndCode) {
  editor::HoverCard card;
  card.diagnostics = {
      {"bad", "clang", "E12", {}, {}, false, 0},
      {"odd", std::nullopt, "7", {}, {}, false, 1},
      {"fyi", "tidy", std::nullopt, {}, {}, false, 2},
      {"meh", std::nullopt, std::nullopt, {}, {}, true, 3},
  };
  const auto rows = editor::hover_rows(card);
  ASSERT_EQ(rows.size(), 4u);
  using icon::IconName;
  EXPECT_EQ(rows[0].icon, IconName::alert_circle);
  EXPECT_EQ(rows[0].icon_color, 0xF0646Eu);
  EXPECT_EQ(rows[0].detail, "clang \xC2\xB7 E12");
  EXPECT_EQ(rows[1].icon, IconName::alert_triangle);
  EXPECT_EQ(rows[1].icon_color, 0xE5B358u);
  EXPECT_EQ(rows[1].detail, "7");
  EXPECT_EQ(rows[2].icon, IconName::alert_triangle);
  EXPECT_EQ(rows[2].icon_color, 0x6FB0E0u);
  EXPECT_EQ(rows[2].detail, "tidy");
  EXPECT_EQ(rows[3].icon_color, 0x8C8C8Bu);
  EXPECT_EQ(rows[3].detail, std::nullopt);
  EXPECT_EQ(rows[3].message, "meh");
}

// ---- the link and the sync ----

TEST(LanguageServerLink, OpeningSendsTheWholeTextWithTheLanguageId) {
  Linked l("int a;\r\nint b;\r\n");
  ASSERT_EQ(l.opened.size(), 1u);
  const Json& params = l.opened[0]["params"]["textDocument"];
  EXPECT_EQ(l.opened[0]["method"], "textDocument/didOpen");
  EXPECT_EQ(params["uri"], "file:///project/main.cpp");
  EXPECT_EQ(params["languageId"], "cpp");
  EXPECT_EQ(params["version"], 1);
  EXPECT_EQ(params["text"], "int a;\r\nint b;\r\n");
  EXPECT_TRUE(l.h.ed().lsp_document);

  // Opening again in a server closes the document in the old link first.
  l.h.update([&](Editor& e, auto& cx) { e.open_in_language_server(l.server.entity, cx); });
  EXPECT_EQ(l.server.methods(),
            (std::vector<std::string>{"textDocument/didClose", "textDocument/didOpen"}));
}

TEST(LanguageServerLink, AnEditorWithoutAPathIsNeverOpened) {
  EditorHarness h("text", std::nullopt);
  LoopServer server(h.app);
  h.update([&](Editor& e, auto& cx) { e.open_in_language_server(server.entity, cx); });
  EXPECT_FALSE(h.ed().lsp_document);
  EXPECT_TRUE(server.written().empty());
  h.type("x");
  h.advance(100);
  EXPECT_TRUE(server.written().empty());
}

TEST(LanguageServerLink, OpensAreCountedPerDocument) {
  Linked l("int a;");
  auto second = l.h.app.create<Editor>(
      [&](gui::Context<Editor>& cx) { return Editor::create(kFile, "int a;", "/project", cx); });
  second.update(l.h.app,
                [&](Editor& e, auto& cx) { e.open_in_language_server(l.server.entity, cx); });
  EXPECT_TRUE(l.server.written().empty());

  // Closing the second editor leaves the document open for the first.
  second = gui::Entity<Editor>();
  l.h.app.run_until_parked();
  EXPECT_TRUE(l.server.written().empty());
  l.h.type("x");
  l.h.advance(60);
  EXPECT_EQ(l.server.methods(), (std::vector<std::string>{"textDocument/didChange"}));

  // Detaching the last one closes it, and nothing more is sent for it.
  l.h.update([](Editor& e, auto& cx) { e.detach_language_server(cx); });
  EXPECT_EQ(l.server.methods(), (std::vector<std::string>{"textDocument/didClose"}));
  EXPECT_FALSE(l.h.ed().lsp_document);
  l.h.type("y");
  l.h.advance(100);
  EXPECT_TRUE(l.server.written().empty());
}

TEST(LanguageServerLink, ClosingALinkedEditorClosesItsDocument) {
  EditorHarness h("", std::nullopt);
  LoopServer server(h.app);
  auto editor = h.app.create<Editor>(
      [&](gui::Context<Editor>& cx) { return Editor::create(kFile, "int a;", "/project", cx); });
  editor.update(h.app, [&](Editor& e, auto& cx) { e.open_in_language_server(server.entity, cx); });
  server.written();
  editor = gui::Entity<Editor>();
  h.app.run_until_parked();
  auto written = server.written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["method"], "textDocument/didClose");
  EXPECT_EQ(written[0]["params"]["textDocument"]["uri"], "file:///project/main.cpp");
}

TEST(LanguageServerSync, ABurstOfEditsSendsOneChange60MsAfterTheLast) {
  Linked l("int abcdef;");
  l.h.place({0, 10});
  for (int i = 0; i < 5; ++i) {
    l.h.keys("backspace");
    if (i < 4) l.h.advance(20);
  }
  EXPECT_TRUE(l.h.ed().lsp_dirty);
  l.h.advance(59);
  EXPECT_TRUE(l.server.written().empty());
  l.h.advance(1);
  auto written = l.server.written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["method"], "textDocument/didChange");
  EXPECT_EQ(written[0]["params"]["textDocument"]["version"], 2);
  EXPECT_EQ(written[0]["params"]["contentChanges"][0]["text"], "int a;");
  EXPECT_FALSE(l.h.ed().lsp_dirty);
  l.h.advance(500);
  EXPECT_TRUE(l.server.written().empty());
}

TEST(LanguageServerSync, UndoIsSyncedLikeAnEdit) {
  Linked l("one");
  l.h.place({0, 3});
  l.h.type("!");
  l.h.advance(60);
  l.server.written();
  l.h.keys("secondary-z");
  l.h.advance(60);
  auto written = l.server.written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["params"]["contentChanges"][0]["text"], "one");
}

// ---- diagnostics ----

TEST(LanguageServerDiagnostics, PublishedDiagnosticsArriveInByteColumns) {
  Linked l("x\nconst char* s = \"\xC3\xA9\xF0\x9F\x98\x80\"; int b = missing;\n");
  l.count_notifications();
  // "missing" starts at UTF-16 column 31 and byte column 34.
  l.server.publish(kFile, "[" + diagnostic(1, 31, 38, "unknown name") + "]");
  ASSERT_EQ(l.h.ed().diagnostics.size(), 1u);
  const EditorDiagnostic& d = l.h.ed().diagnostics[0];
  EXPECT_EQ(d.start, (BufferPos{1, 34}));
  EXPECT_EQ(d.end, (BufferPos{1, 41}));
  EXPECT_EQ(l.h.ed().line_text(1).substr(34, 7), "missing");
  EXPECT_EQ(d.message, "unknown name");
  EXPECT_EQ(d.severity, 0);
  const int after_first = l.notifications();
  EXPECT_GE(after_first, 1);

  // The same list again changes nothing and draws nothing; another file's is ignored.
  l.server.publish(kFile, "[" + diagnostic(1, 31, 38, "unknown name") + "]");
  l.server.publish("/project/other.cpp", "[" + diagnostic(0, 0, 1, "elsewhere") + "]");
  EXPECT_EQ(l.notifications(), after_first);
  EXPECT_EQ(l.h.ed().diagnostics.size(), 1u);

  l.server.publish(kFile, "[]");
  EXPECT_TRUE(l.h.ed().diagnostics.empty());
  EXPECT_GT(l.notifications(), after_first);
}

TEST(LanguageServerDiagnostics, DiagnosticsAlreadyPublishedAreTakenWhenTheEditorLinks) {
  EditorHarness h("int a = b;", kFile);
  LoopServer server(h.app);
  server.publish(kFile, "[" + diagnostic(0, 8, 9, "no b") + "]");
  h.update([&](Editor& e, auto& cx) { e.open_in_language_server(server.entity, cx); });
  ASSERT_EQ(h.ed().diagnostics.size(), 1u);
  EXPECT_EQ(h.ed().diagnostics[0].start, (BufferPos{0, 8}));
}

TEST(LanguageServerDiagnostics, ServerWideChangesRedrawAtMostOncePer100Ms) {
  Linked l("x");
  l.count_notifications();
  const std::string progress =
      R"({"jsonrpc":"2.0","method":"$/progress","params":{"token":"t","value":{"kind":"report","message":"m"}}})";
  l.server.receive(progress);
  l.h.advance(50);
  l.server.receive(progress);
  l.server.receive(progress);
  EXPECT_EQ(l.notifications(), 0);
  l.h.advance(50);
  EXPECT_EQ(l.notifications(), 1);
  l.server.receive(progress);
  l.h.advance(99);
  EXPECT_EQ(l.notifications(), 1);
  l.h.advance(1);
  EXPECT_EQ(l.notifications(), 2);
}

struct MoveCase {
  std::string name;
  BufferPos place;
  std::string typed;  // typed at `place`; empty: the lines from `place` to `until` go
  BufferPos until;
  BufferPos start;  // where the diagnostic of line 4, columns 2 to 5, ends up
  BufferPos end;
};

class DiagnosticsFollowEdits : public testing::TestWithParam<MoveCase> {};

TEST_P(DiagnosticsFollowEdits, ByWholeLines) {
  const MoveCase& c = GetParam();
  Linked l("l0\nl1\nl2\nl3\n  abc;\nl5");
  l.server.publish(kFile, "[" + diagnostic(4, 2, 5, "here") + "]");
  if (c.typed.empty()) {
    l.h.place(c.until, c.place);
    l.h.keys("backspace");
  } else {
    l.h.place(c.place);
    l.h.type(c.typed);
  }
  ASSERT_EQ(l.h.ed().diagnostics.size(), 1u);
  EXPECT_EQ(l.h.ed().diagnostics[0].start, c.start);
  EXPECT_EQ(l.h.ed().diagnostics[0].end, c.end);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, DiagnosticsFollowEdits,
    testing::Values(
        MoveCase{"TwoLinesAboveMoveItDown", {1, 0}, "\n\n", {}, {6, 2}, {6, 5}},
        MoveCase{"AnEditOnItsLineLeavesIt", {4, 0}, "x", {}, {4, 2}, {4, 5}},
        MoveCase{"LinesBelowLeaveIt", {5, 0}, "\n\n", {}, {4, 2}, {4, 5}},
        MoveCase{"RemovedLinesAboveMoveItUp", {1, 0}, "", {3, 0}, {2, 2}, {2, 5}},
        // Cut into its line: it moves up with the line and is clamped to the shorter text.
        MoveCase{"CutIntoItsLineClampsIt", {2, 1}, "", {4, 3}, {2, 2}, {2, 4}},
        // Deleting lines 1 to 4 would move it above the edited line: it lands on it.
        MoveCase{"DeletedWithItsLinePutsItOnTheEditedLine", {1, 0}, "", {5, 0}, {1, 2}, {1, 2}}),
    [](const auto& info) { return info.param.name; });

TEST(RecentEditLines, NearbyEditsReplaceEachOtherAndEightAreKept) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line\n";
  EditorHarness h(text, kFile);
  auto edit_line = [&](std::size_t line) {
    h.place({line, 0});
    h.type("x");
  };
  edit_line(10);
  edit_line(10);
  edit_line(11);
  EXPECT_EQ(h.ed().recent_edit_lines, (std::deque<std::size_t>{11}));
  for (std::size_t line = 20; line <= 180; line += 20) edit_line(line);
  EXPECT_EQ(h.ed().recent_edit_lines,
            (std::deque<std::size_t>{40, 60, 80, 100, 120, 140, 160, 180}));
  // A new line above shifts the later entries down with the text.
  h.place({50, 0});
  h.type("\n");
  EXPECT_EQ(h.ed().recent_edit_lines, (std::deque<std::size_t>{60 + 1, 80 + 1, 100 + 1, 120 + 1,
                                                               140 + 1, 160 + 1, 180 + 1, 50}));
}

// ---- hover ----

const std::string kHoverText = "int total = count + missing;\nint other;";
const std::string kMissing = "[" + diagnostic(0, 20, 27, "unknown name") + "]";

TEST(Hover, RestingOnAWordShowsItsDiagnosticsThenTheServersText) {
  Linked l(kHoverText);
  l.lay_out();
  l.server.publish(kFile, kMissing);
  l.move_to(Linked::over(0, 22));
  l.h.advance(379);
  EXPECT_FALSE(l.h.ed().hover);
  EXPECT_TRUE(l.server.written().empty());
  l.h.advance(1);

  ASSERT_TRUE(l.h.ed().hover);
  const editor::HoverCard& card = *l.h.ed().hover;
  ASSERT_EQ(card.diagnostics.size(), 1u);
  EXPECT_EQ(card.diagnostics[0].message, "unknown name");
  EXPECT_EQ(card.contents, std::nullopt);
  EXPECT_EQ(card.range, (TextRange{{0, 20}, {0, 27}}));
  EXPECT_EQ(card.anchor_point, (gui::Point{250, 0}));
  auto written = l.server.written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["method"], "textDocument/hover");
  EXPECT_EQ(written[0]["params"]["position"], (Json{{"line", 0}, {"character", 20}}));

  l.server.answer(written[0]["id"],
                  R"({"contents":{"kind":"markdown","value":"**int** missing"}})");
  ASSERT_TRUE(l.h.ed().hover);
  EXPECT_EQ(l.h.ed().hover->contents, markdown::parse("**int** missing"));
  EXPECT_EQ(l.h.ed().hover->diagnostics.size(), 1u);

  // Within the word the card stays; on the next word it closes and the wait restarts.
  l.move_to(Linked::over(0, 25));
  EXPECT_TRUE(l.h.ed().hover);
  l.move_to(Linked::over(0, 4));
  EXPECT_FALSE(l.h.ed().hover);
  l.h.advance(380);
  written = l.server.written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["params"]["position"], (Json{{"line", 0}, {"character", 4}}));
  EXPECT_FALSE(l.h.ed().hover);  // no diagnostics there: nothing until the answer

  l.server.answer(written[0]["id"], R"({"contents":"total"})");
  ASSERT_TRUE(l.h.ed().hover);
  EXPECT_TRUE(l.h.ed().hover->diagnostics.empty());
  EXPECT_EQ(l.h.ed().hover->contents, markdown::parse("total"));
  EXPECT_EQ(l.h.ed().hover->range, (TextRange{{0, 4}, {0, 9}}));

  // Typing closes it.
  l.h.type("z");
  EXPECT_FALSE(l.h.ed().hover);
}

TEST(Hover, WhiteSpaceAndPunctuationShowNothingAndAskNothing) {
  Linked l(kHoverText);
  l.lay_out();
  for (std::size_t column : {3u, 10u}) {  // the space after "int", the "="
    l.move_to(Linked::over(0, column));
    l.h.advance(1000);
    EXPECT_FALSE(l.h.ed().hover) << column;
  }
  // Past the end of a line there is no character: no timer at all.
  l.move_to(Linked::over(1, 30));
  EXPECT_FALSE(l.h.ed().hover_task.is_pending());
  EXPECT_TRUE(l.server.written().empty());
}

TEST(Hover, PunctuationWithADiagnosticShowsTheDiagnosticAlone) {
  Linked l(kHoverText);
  l.lay_out();
  l.server.publish(kFile, "[" + diagnostic(0, 27, 28, "expected ';'") + "]");
  l.move_to(Linked::over(0, 27));
  l.h.advance(380);
  ASSERT_TRUE(l.h.ed().hover);
  EXPECT_EQ(l.h.ed().hover->range, (TextRange{{0, 27}, {0, 27}}));
  EXPECT_EQ(l.h.ed().hover->diagnostics.size(), 1u);
  EXPECT_TRUE(l.server.written().empty());
}

TEST(Hover, TheRequestFlushesPendingEditsFirst) {
  Linked l(kHoverText);
  l.lay_out();
  l.h.place({1, 10});
  l.h.type(";");
  l.h.update([](Editor& e, auto& cx) { e.request_hover({0, 5}, cx); });
  EXPECT_EQ(l.server.methods(),
            (std::vector<std::string>{"textDocument/didChange", "textDocument/hover"}));
  EXPECT_FALSE(l.h.ed().lsp_sync_task.is_pending());
}

TEST(Hover, ANoHoverServerGetsNoRequestButTheDiagnosticsShow) {
  Linked l(kHoverText, "{}");
  l.lay_out();
  l.server.publish(kFile, kMissing);
  l.move_to(Linked::over(0, 21));
  l.h.advance(380);
  ASSERT_TRUE(l.h.ed().hover);
  EXPECT_EQ(l.h.ed().hover->diagnostics.size(), 1u);
  EXPECT_TRUE(l.server.written().empty());
}

TEST(Hover, AnAnswerAfterThePointerMovedOnIsDropped) {
  Linked l(kHoverText);
  l.lay_out();
  l.move_to(Linked::over(0, 5));
  l.h.advance(380);
  auto written = l.server.written();
  ASSERT_EQ(written.size(), 1u);
  l.move_to(Linked::over(0, 3));  // white space: the wait for the answer is cancelled
  l.server.answer(written[0]["id"], R"({"contents":"total"})");
  EXPECT_FALSE(l.h.ed().hover);

  // An error answer or one without text leaves the card as it is.
  l.server.publish(kFile, kMissing);
  for (const char* answer : {R"(null)", R"({"contents":""})"}) {
    l.move_to(Linked::over(1, 0));
    l.move_to(Linked::over(0, 22));
    l.h.advance(380);
    written = l.server.written();
    ASSERT_EQ(written.size(), 1u);
    l.server.answer(written[0]["id"], answer);
    ASSERT_TRUE(l.h.ed().hover) << answer;
    EXPECT_EQ(l.h.ed().hover->contents, std::nullopt) << answer;
  }
}

TEST(Hover, NoCardWhileCompletingDraggingOrOffTheText) {
  Linked l(kHoverText);
  l.lay_out();
  l.h.update([](Editor& e, auto&) { e.completion = editor::CompletionMenu{}; });
  l.move_to(Linked::over(0, 5));
  EXPECT_FALSE(l.h.ed().hover_task.is_pending());
  l.h.update([](Editor& e, auto&) { e.completion.reset(); });

  // A drag extends the selection instead.
  l.h.place({0, 0});
  l.h.update([](Editor& e, auto&) { e.dragging = true; });
  l.move_to(Linked::over(0, 5), gui::MouseButton::Left);
  EXPECT_EQ(l.h.cursor(), (BufferPos{0, 5}));
  EXPECT_EQ(l.h.anchor(), (BufferPos{0, 0}));
  EXPECT_FALSE(l.h.ed().hover_task.is_pending());
  l.h.update([](Editor& e, auto&) { e.dragging = false; });

  // Over the gutter or outside the text area the card closes and the wait stops.
  l.move_to(Linked::over(0, 5));
  EXPECT_TRUE(l.h.ed().hover_task.is_pending());
  l.move_to({20, 10});
  EXPECT_FALSE(l.h.ed().hover_task.is_pending());
  l.move_to(Linked::over(0, 5));
  l.move_to({900, 10});
  EXPECT_FALSE(l.h.ed().hover_task.is_pending());
  l.h.advance(1000);
  EXPECT_FALSE(l.h.ed().hover);
  EXPECT_TRUE(l.server.written().empty());
}

TEST(Hover, ThePointerOverTheCardKeepsIt) {
  Linked l(kHoverText);
  l.lay_out();
  l.server.publish(kFile, kMissing);
  l.move_to(Linked::over(0, 22));
  l.h.advance(380);
  l.server.written();
  ASSERT_TRUE(l.h.ed().hover);
  l.h.update([](Editor& e, auto&) { e.hover->pointer_inside = true; });
  l.move_to(Linked::over(1, 2));
  EXPECT_TRUE(l.h.ed().hover);
}

TEST(Hover, TheAnchorFollowsScrollingTabsAndAGhostBlockAbove) {
  Linked l("a\n\tvalue = 1;\nb");
  l.lay_out();
  l.h.update([](Editor& e, auto&) {
    e.scroll_x = 15;
    e.scroll_y = 5;
    e.layout->ghost = editor::GhostPlacement{0, 1, 0, 40};
  });
  l.server.publish(kFile, "[" + diagnostic(1, 1, 6, "unused") + "]");
  // The tab shows as four columns; the ghost rows below line 0 push line 1 down.
  l.move_to({50 - 15 + 10 * 5 + 2, 20 * 1 - 5 + 40 + 10});
  l.h.advance(380);
  ASSERT_TRUE(l.h.ed().hover);
  EXPECT_EQ(l.h.ed().hover->range, (TextRange{{1, 1}, {1, 6}}));
  EXPECT_EQ(l.h.ed().hover->anchor_point, (gui::Point{50 - 15 + 40, 20 - 5 + 40}));
}

TEST(Hover, MovingTheCursorClosesTheCard) {
  Linked l(kHoverText);
  l.lay_out();
  l.server.publish(kFile, kMissing);
  l.move_to(Linked::over(0, 22));
  l.h.advance(380);
  ASSERT_TRUE(l.h.ed().hover);
  l.h.keys("right");
  EXPECT_FALSE(l.h.ed().hover);
  EXPECT_FALSE(l.h.ed().hover_task.is_pending());
}

TEST(LanguageServerLink, DetachingDropsDiagnosticsAndPendingWork) {
  Linked l(kHoverText);
  l.lay_out();
  l.server.publish(kFile, kMissing);
  l.h.type("x");
  l.move_to(Linked::over(0, 22));
  l.h.update([](Editor& e, auto& cx) { e.detach_language_server(cx); });
  EXPECT_TRUE(l.h.ed().diagnostics.empty());
  EXPECT_FALSE(l.h.ed().lsp_sync_task.is_pending());
  EXPECT_FALSE(l.h.ed().hover_task.is_pending());
  EXPECT_FALSE(l.h.ed().lsp_dirty);
  EXPECT_EQ(l.server.methods(), (std::vector<std::string>{"textDocument/didClose"}));
  l.h.advance(1000);
  EXPECT_TRUE(l.server.written().empty());
}

}  // namespace
