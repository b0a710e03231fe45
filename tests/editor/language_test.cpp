// The editor's language-server glue against a server entity with no process behind it:
// what the editor writes is read back from the connection's queue and what the server
// says is handed to the entity directly, all on the manual clock.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "editor/language.h"
#include "editor_harness.h"
#include "loop_server.h"

using editor::Editor;
using editor::EditorDiagnostic;
using editor_test::EditorHarness;
using lsp::Json;
using text::BufferPos;
using text::TextRange;
namespace fs = std::filesystem;

using editor_test::diagnostic;
using editor_test::kFile;
using editor_test::LoopServer;

namespace {

// An editor of `text` at kFile, linked to a loopback server.
struct Linked {
  // Members are built in declaration order, so `h` exists before `server` takes its app. They go
  // away in reverse, and the app outlives both the server and the subscription; moving `h` below
  // `server` would break this.
  explicit Linked(std::string_view text,
                  const std::string& capabilities = R"({"hoverProvider":true})")
      : h(text, kFile), server(h.app, capabilities) {
    h.update([&](Editor& e, auto& cx) { open_in_language_server(e, server.entity, cx); });
    // Reading the queue also empties it, so the didOpen is kept here for the tests that look at
    // it, and later reads return just what was written after linking.
    opened = server.written();
  }

  int notifications() const { return notified; }
  // Counting starts at this call, so redraws caused by linking are not included. The callback
  // writes through `this`: a Linked must stay at the same address while `observer` is alive.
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
  // The language picks the family and the extension refines it without regard to case: ".M" and
  // ".TSX" match like their lower-case forms. A path with no extension, or one with a stray byte
  // before "mm", falls back to the id of the language itself. CSS, HTML, JSON and Java are
  // expected as plaintext, so giving one of them an id of its own means changing its row.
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

// Severity defaults to Error, which matters wherever order is tested: a diagnostic built without
// one ranks ahead of warnings and hints that start at the same place.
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
  const auto buffer = text::Buffer::from_text("\xC3\xA9\xF0\x9F\x98\x80x = y\nabc\n\nend");
  using lsp::Position;
  using lsp::Utf16Column;
  // Given out of position order on purpose: "before the emoji" comes fifth here but first in the
  // result, so the conversion has to sort by start as well as translate columns.
  const std::vector<lsp::Diagnostic> in = {
      lsp_diagnostic({0, Utf16Column{3}}, {0, Utf16Column{4}}, "after the emoji"),
      lsp_diagnostic({1, Utf16Column{1}}, {1, Utf16Column{1}}, "empty inside"),
      lsp_diagnostic({1, Utf16Column{3}}, {1, Utf16Column{3}}, "empty at the end"),
      lsp_diagnostic({2, Utf16Column{0}}, {2, Utf16Column{0}}, "empty line"),
      lsp_diagnostic({0, Utf16Column{1}}, {0, Utf16Column{1}}, "before the emoji"),
      lsp_diagnostic({9, Utf16Column{0}}, {9, Utf16Column{99}}, "past the end"),
  };
  const auto out = editor::convert_diagnostics(buffer, in);
  // Fatal, because the loop below indexes `out` by the positions of `expected`.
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

// Start decides first, then severity, then the order of arrival. "first" was sent last but starts
// at column 0, so it leads. At column 4 the hint was sent before the others and still ends up
// last, so the ranking covers lower severities too, not errors alone. The two warnings tie on both
// keys and show that the sort must be stable.
TEST(ConvertDiagnostics, EqualStartsPutErrorsFirstAndKeepTheServersOrderOtherwise) {
  const auto buffer = text::Buffer::from_text("int x;");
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

// The last value of each entry is the severity, counted from 0. It selects the colour, and just 0
// gets the circle icon among the icons checked. The separator appears when both source and code
// are present; one alone stands bare, and with neither the detail is absent rather than an empty
// string.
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
  using ui::icon::IconName;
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
  // The CRLF line ends must reach the server unchanged, since the text it holds has to match the
  // document. Version 1 is the base that the first didChange raises to 2.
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
  l.h.update([&](Editor& e, auto& cx) { open_in_language_server(e, l.server.entity, cx); });
  // The order is part of the check: the protocol does not allow a second didOpen for a document
  // that has not been closed in between.
  EXPECT_EQ(l.server.methods(),
            (std::vector<std::string>{"textDocument/didClose", "textDocument/didOpen"}));
}

TEST(LanguageServerLink, AnEditorWithoutAPathIsNeverOpened) {
  EditorHarness h("text", std::nullopt);
  LoopServer server(h.app);
  h.update([&](Editor& e, auto& cx) { open_in_language_server(e, server.entity, cx); });
  EXPECT_FALSE(h.ed().lsp_document);
  EXPECT_TRUE(server.written().empty());
  h.type("x");
  // Longer than the 60 ms sync delay, so a change scheduled by the typing would have been written
  // by now.
  h.advance(100);
  EXPECT_TRUE(server.written().empty());
}

TEST(LanguageServerLink, OpensAreCountedPerDocument) {
  Linked l("int a;");
  // A separate editor in the same app with the same path, so both share one document on the
  // server. Its link adds to the count and sends no second didOpen.
  auto second = l.h.app.create<Editor>(
      [&](gui::Context<Editor>& cx) { return Editor::create(kFile, "int a;", "/project", cx); });
  second.update(l.h.app,
                [&](Editor& e, auto& cx) { open_in_language_server(e, l.server.entity, cx); });
  EXPECT_TRUE(l.server.written().empty());

  // Closing the second editor leaves the document open for the first.
  second = gui::Entity<Editor>();
  // Dropping the handle above releases the editor; pending work is run before the queue is
  // checked, so a didClose sent during the release would be seen.
  l.h.app.run_until_parked();
  EXPECT_TRUE(l.server.written().empty());
  l.h.type(" ");  // an edit that asks for no completions
  l.h.advance(60);
  EXPECT_EQ(l.server.methods(), (std::vector<std::string>{"textDocument/didChange"}));

  // Detaching the last one closes it, and nothing more is sent for it.
  l.h.update([](Editor& e, auto& cx) { detach_language_server(e, cx); });
  EXPECT_EQ(l.server.methods(), (std::vector<std::string>{"textDocument/didClose"}));
  EXPECT_FALSE(l.h.ed().lsp_document);
  l.h.type("y");
  l.h.advance(100);
  EXPECT_TRUE(l.server.written().empty());
}

TEST(LanguageServerLink, ClosingALinkedEditorClosesItsDocument) {
  // The harness's own editor has no path and is not linked; it just supplies the app. That leaves
  // the editor created below as the sole holder of the document, so releasing it must send the
  // didClose without an explicit detach.
  EditorHarness h("", std::nullopt);
  LoopServer server(h.app);
  auto editor = h.app.create<Editor>(
      [&](gui::Context<Editor>& cx) { return Editor::create(kFile, "int a;", "/project", cx); });
  editor.update(h.app, [&](Editor& e, auto& cx) { open_in_language_server(e, server.entity, cx); });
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
  // Five backspaces from column 10 turn "int abcdef;" into "int a;". The clock moves 20 ms between
  // keys but not after the fifth, so the waits below count from the last edit. At 59 ms after it,
  // 139 ms have passed since the first one and still nothing is sent: each edit restarts the
  // delay.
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
  // The single change entry carries the whole new text, not the five deletions.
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
  // Drops the change sent for "!", so the one message read below can come from the undo alone.
  l.server.written();
  l.h.keys("secondary-z");
  l.h.advance(60);
  auto written = l.server.written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["params"]["contentChanges"][0]["text"], "one");
}

// ---- diagnostics ----

TEST(LanguageServerDiagnostics, PublishedDiagnosticsArriveInByteColumns) {
  // The literal's é and emoji take 6 bytes but 3 UTF-16 units, so everything after them on this
  // line is 3 further along in bytes: 31 becomes 34 and 38 becomes 41.
  Linked l("x\nconst char* s = \"\xC3\xA9\xF0\x9F\x98\x80\"; int b = missing;\n");
  l.count_notifications();
  // "missing" starts at UTF-16 column 31 and byte column 34.
  l.server.publish(kFile, "[" + diagnostic(1, 31, 38, "unknown name") + "]");
  ASSERT_EQ(l.h.ed().diagnostics.size(), 1u);
  // Refers into the editor's own list, so it must not be used after the next publish, which may
  // replace that list.
  const EditorDiagnostic& d = l.h.ed().diagnostics[0];
  EXPECT_EQ(d.start, (BufferPos{1, 34}));
  EXPECT_EQ(d.end, (BufferPos{1, 41}));
  EXPECT_EQ(line_text(l.h.ed(), 1).substr(34, 7), "missing");
  EXPECT_EQ(d.message, "unknown name");
  EXPECT_EQ(d.severity, 0);
  const int after_first = l.notifications();
  // How many redraws one publish causes is left open; the later checks compare against this count
  // instead of a fixed number.
  EXPECT_GE(after_first, 1);

  // The same list again changes nothing and draws nothing; another file's is ignored.
  l.server.publish(kFile, "[" + diagnostic(1, 31, 38, "unknown name") + "]");
  l.server.publish("/project/other.cpp", "[" + diagnostic(0, 0, 1, "elsewhere") + "]");
  EXPECT_EQ(l.notifications(), after_first);
  EXPECT_EQ(l.h.ed().diagnostics.size(), 1u);

  // A publish replaces the file's whole list, so an empty one clears it, and that counts as a
  // change to draw.
  l.server.publish(kFile, "[]");
  EXPECT_TRUE(l.h.ed().diagnostics.empty());
  EXPECT_GT(l.notifications(), after_first);
}

TEST(LanguageServerDiagnostics, DiagnosticsAlreadyPublishedAreTakenWhenTheEditorLinks) {
  EditorHarness h("int a = b;", kFile);
  LoopServer server(h.app);
  // Published before any editor is linked: the server keeps the list by file, and linking must
  // fetch it, as no further publish follows.
  server.publish(kFile, "[" + diagnostic(0, 8, 9, "no b") + "]");
  h.update([&](Editor& e, auto& cx) { open_in_language_server(e, server.entity, cx); });
  ASSERT_EQ(h.ed().diagnostics.size(), 1u);
  EXPECT_EQ(h.ed().diagnostics[0].start, (BufferPos{0, 8}));
}

TEST(LanguageServerDiagnostics, ServerWideChangesRedrawAtMostOncePer100Ms) {
  Linked l("x");
  l.count_notifications();
  int step = 0;
  // Each call numbers its message, "m1", "m2" and so on, so every report differs from the one
  // before. The raw string ends right after the m and the second one resumes at the closing quote.
  const auto progress = [&] {
    return R"({"jsonrpc":"2.0","method":"$/progress","params":{"token":"t","value":{"kind":"report","message":"m)" +
           std::to_string(++step) + R"("}}})";
  };
  l.server.receive(progress());
  l.h.advance(50);
  l.server.receive(progress());
  l.server.receive(progress());
  // The first report opens a 100 ms window, and the two at 50 ms neither redraw nor extend it. At
  // 100 ms one redraw covers all three. The fourth report arrives then and opens a new window,
  // which ends at 200 ms.
  EXPECT_EQ(l.notifications(), 0);
  l.h.advance(50);
  EXPECT_EQ(l.notifications(), 1);
  l.server.receive(progress());
  l.h.advance(99);
  EXPECT_EQ(l.notifications(), 1);
  l.h.advance(1);
  EXPECT_EQ(l.notifications(), 2);
}

// `until` is read when `typed` is empty, and then must not come before `place`. The expected
// positions refer to the text after the edit.
struct MoveCase {
  std::string name;
  BufferPos place;
  std::string typed;  // typed at `place`; empty: the lines from `place` to `until` go
  BufferPos until;
  BufferPos start;  // where the diagnostic of line 4, columns 2 to 5, ends up
  BufferPos end;
};

// Printed in test names and failures as readable text, not as the object's bytes.
void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.name;
}

class DiagnosticsFollowEdits : public testing::TestWithParam<MoveCase> {};

TEST_P(DiagnosticsFollowEdits, ByWholeLines) {
  const MoveCase& c = GetParam();
  Linked l("l0\nl1\nl2\nl3\n  abc;\nl5");
  l.server.publish(kFile, "[" + diagnostic(4, 2, 5, "here") + "]");
  if (c.typed.empty()) {
    // Selects from `place` to `until`, so one backspace removes the lines as a single edit.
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
  // Nine edits, one more than the list holds. The oldest go first, so 11 and 20 are no longer
  // there afterwards.
  for (std::size_t line = 20; line <= 180; line += 20) edit_line(line);
  EXPECT_EQ(h.ed().recent_edit_lines,
            (std::deque<std::size_t>{40, 60, 80, 100, 120, 140, 160, 180}));
  // A new line above shifts the later entries down with the text.
  h.place({50, 0});
  h.type("\n");
  EXPECT_EQ(h.ed().recent_edit_lines, (std::deque<std::size_t>{60 + 1, 80 + 1, 100 + 1, 120 + 1,
                                                               140 + 1, 160 + 1, 180 + 1, 50}));
}

}  // namespace
