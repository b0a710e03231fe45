// Editors in a window linked to real language servers: the root view opens a file of a
// small C++ project and attaches clangd to its editor (diagnostics drawn and moved with
// edits, the 60 ms sync on the manual clock, UTF-16 columns, the hover card, opens
// counted per document, detaching, a killed clangd reaped and started again on the next
// edit within its limit), and the fake server dies while an editor is attached. Every
// wait is on a real event.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

#include "editor/format.h"
#include "editor/language.h"
#include "lsp/json.h"
#include "lsp/uri.h"
#include "platform/tool_lookup.h"
#include "support/temp_dir.h"
#include "ui/markdown/flat_text.h"
#include "view_harness.h"
#include "workspace/orvane.h"
#include "workspace/servers/lsp_host.h"
#include "workspace/servers/root.h"

namespace {

using editor::Editor;
using lsp::Json;
using test_support::write_all;
using text::BufferPos;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Line 2 has an unused local (a warning under -Wall); line 5 has non-ASCII text before
// its error, so the error's column differs in UTF-16 units (40) and bytes (43).
const std::string kSource =
    "int twice(int value) { return value * 2; }\n"
    "int use() {\n"
    "  int unused_local = twice(1);\n"
    "  return twice(3);\n"
    "}\n"
    "const char* label = \"\xC3\xA9\xF0\x9F\x98\x80\"; int broken = missing_name;\n";

// Runs the UI queue (drawing what changed) until `done` holds, waiting on posts from
// other threads; at most 30 s.
bool run_until(gui::test::TestApp& t, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    t.run_until_parked();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    t.app().foreground().wait_for_work(deadline);
  }
}

// The text of the headings, paragraphs and code blocks of a hover text, one per line.
std::string plain_text(const std::vector<ui::markdown::Block>& blocks) {
  std::string out;
  for (const ui::markdown::Block& block : blocks) {
    ui::markdown::FlatText flat;
    if (const auto* heading = std::get_if<ui::markdown::block::Heading>(&block)) {
      ui::markdown::flatten_spans(heading->spans, {}, flat);
    } else if (const auto* paragraph = std::get_if<ui::markdown::block::Paragraph>(&block)) {
      ui::markdown::flatten_spans(paragraph->spans, {}, flat);
    } else if (const auto* code = std::get_if<ui::markdown::block::Code>(&block)) {
      flat.text = code->code;
    }
    out += flat.text + "\n";
  }
  return out;
}

// Keeps a language server's formatting answer once it arrives.
gui::Task<> keep_reply(gui::Task<Result<std::vector<lsp::TextEdit>>> reply,
                       std::optional<Result<std::vector<lsp::TextEdit>>>& out) {
  out = co_await reply;
}

// A window test with helpers for the pointer, typing and waiting.
class LinkedView : public view_test::ViewTest {
 protected:
  void move_to(gui::Point p) {
    window->simulate_mouse_move(p);
    t.run_until_parked();
  }
  void type(std::string_view text) {
    window->simulate_input(text);
    t.run_until_parked();
  }
  void tick(int ms) {
    advance(ms);
    t.run_until_parked();
  }
  bool wait(const std::function<bool()>& done) { return run_until(t, done); }
};

// The root view on main.cpp of a project with compile_commands.json, as `make run
// ARGS=main.cpp` opens it.
class ClangdView : public LinkedView {
 protected:
  void SetUp() override {
    if (!platform::find_executable("clangd")) GTEST_SKIP() << "clangd isn't installed";
    write_all(file, kSource);
    Json commands = Json::array();
    commands.push_back({{"directory", dir.path().string()},
                        {"file", file.string()},
                        {"arguments", {"c++", "-std=c++17", "-Wall", "-c", "main.cpp"}}});
    write_all(dir / "compile_commands.json", commands.dump());
    window.emplace(t.open_window([this](gui::Window& w, gui::App& app) {
      root = app.create<workspace::Orvane>(
          [&](gui::Context<workspace::Orvane>& cx) { return workspace::Orvane(file, w, cx); });
      return gui::AnyView(root);
    }));
    editor = *workspace::active_editor(root.read(t.app()));
    window->draw();
    ASSERT_TRUE(ed().lsp_document);
    ASSERT_TRUE(wait([&] { return ed().diagnostics.size() == 2; }))
        << "clangd published no diagnostics: " << server().read(t.app()).status().text;
    // The opened file has finished fading in, so its colours are drawn in full.
    tick(300);
  }

  gui::Entity<lsp::LanguageServer> server() { return ed().lsp_document->server; }
  std::optional<int64_t> version() { return server().read(t.app()).document_version(file); }

  // True when some pixel of a column of the lower half of `pos`'s line is of the error
  // colour 0xF0646E (the wavy underline is anti-aliased, so nearly).
  bool error_underline_at(BufferPos pos) {
    const gui::Point mid = point_at(pos);
    for (float y = mid.y; y < mid.y + lh() / 2; y += 1) {
      const std::uint32_t c = window->pixel({mid.x + 2, y});
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (r > 0xC0 && g < 0x90 && b < 0x98) return true;
    }
    return false;
  }

  fs::path file = dir / "main.cpp";
  gui::Entity<workspace::Orvane> root;
};

TEST_F(ClangdView, DiagnosticsAreDrawnInByteColumnsAndFollowEditsAndTheSync) {
  const auto& diagnostics = ed().diagnostics;
  EXPECT_EQ(diagnostics[0].severity, editor::kSeverityWarning);
  EXPECT_NE(diagnostics[0].message.find("unused_local"), std::string::npos);
  EXPECT_EQ(diagnostics[0].start, (BufferPos{2, 6}));
  EXPECT_EQ(diagnostics[0].end, (BufferPos{2, 18}));
  EXPECT_EQ(diagnostics[1].severity, editor::kSeverityError);
  EXPECT_EQ(diagnostics[1].source, "clang");
  EXPECT_EQ(diagnostics[1].start, (BufferPos{5, 43}));
  EXPECT_EQ(diagnostics[1].end, (BufferPos{5, 55}));
  EXPECT_EQ(line_text(ed(), 5).substr(43, 12), "missing_name");

  // The window underlines the unknown name, not the text before it, and marks both lines.
  EXPECT_TRUE(error_underline_at({5, 47}));
  EXPECT_FALSE(error_underline_at({5, 3}));
  EXPECT_EQ(frame().diagnostic_dots.size(), 2u);

  // A new first line moves both at once, before the server hears of it.
  place({0, 0});
  type("\n");
  EXPECT_EQ(diagnostics[0].start, (BufferPos{3, 6}));
  EXPECT_EQ(diagnostics[1].start, (BufferPos{6, 43}));

  // Replacing the unknown name: both edits go out as one change 60 ms after the last,
  // and clangd's answer leaves only the warning.
  place({6, 55}, BufferPos{6, 43});
  type("7");
  tick(59);
  EXPECT_EQ(version(), 1);
  tick(1);
  EXPECT_EQ(version(), 2);
  ASSERT_TRUE(wait([&] { return diagnostics.size() == 1; }));
  EXPECT_EQ(diagnostics[0].start, (BufferPos{3, 6}));
  EXPECT_EQ(diagnostics[0].severity, editor::kSeverityWarning);
  EXPECT_FALSE(error_underline_at({6, 47}));
}

// C and C++ go to clang-format first, so clangd's formatting is asked for directly and
// its answer applied as the format command applies a server's. Its columns after the
// emoji count in UTF-16 units.
TEST_F(ClangdView, ClangdsFormattingIsAppliedInByteColumnsKeepingTheCursor) {
  std::optional<Result<std::vector<lsp::TextEdit>>> edits;
  auto reply = server().update(
      t.app(), [&](lsp::LanguageServer& s, auto& cx) { return s.format(file, 4, true, cx); });
  ASSERT_TRUE(reply.ok()) << reply.message();
  gui::Task<> waiting = keep_reply(std::move(*reply), edits);
  waiting.start();
  ASSERT_TRUE(wait([&] { return edits.has_value(); }));
  ASSERT_TRUE(edits->ok()) << edits->message();
  place({5, 55});  // after "missing_name"
  update([&](Editor& e, gui::Context<Editor>& cx) {
    e.format_request.emplace();
    e.format_request->generation = ++e.format_generation;
    std::string text = text_with_edits(e, std::move(**edits));
    apply_formatted(e, e.format_generation, e.revision,
                    format::FormatOutcome{format::FormatOutcome::Formatted{std::move(text)}},
                    "clangd", cx);
  });
  EXPECT_EQ(ed().buffer.text(),
            "int twice(int value) { return value * 2; }\n"
            "int use() {\n"
            "  int unused_local = twice(1);\n"
            "  return twice(3);\n"
            "}\n"
            "const char *label = \"\xC3\xA9\xF0\x9F\x98\x80\";\n"
            "int broken = missing_name;\n");
  EXPECT_EQ(ed().cursor, (BufferPos{6, 25}));
  ASSERT_TRUE(ed().notice);
  EXPECT_EQ(ed().notice->text, "Formatted with clangd");
}

TEST_F(ClangdView, HoverShowsTheDiagnosticAtOnceThenClangdsText) {
  move_to(point_at({2, 9}));
  tick(380);
  ASSERT_TRUE(ed().hover);
  ASSERT_EQ(ed().hover->diagnostics.size(), 1u);
  EXPECT_NE(ed().hover->diagnostics[0].message.find("unused_local"), std::string::npos);
  EXPECT_EQ(ed().hover->range, (text::TextRange{{2, 6}, {2, 18}}));
  ASSERT_TRUE(wait([&] { return ed().hover && ed().hover->contents; }));
  const std::string shown = plain_text(*ed().hover->contents);
  EXPECT_NE(shown.find("unused_local"), std::string::npos) << shown;
  EXPECT_EQ(ed().hover->diagnostics.size(), 1u);

  // The window draws the card with the diagnostic's message in it.
  window->draw();
  const auto card = window->bounds_of("hover-card");
  ASSERT_TRUE(card);
  const std::vector<std::string> texts = view_test::texts_inside(window->window(), *card);
  EXPECT_NE(std::find(texts.begin(), texts.end(), ed().hover->diagnostics[0].message), texts.end())
      << ed().hover->diagnostics[0].message;
}

TEST_F(ClangdView, OpensAreCountedPerDocumentAndDetachingClosesTheLast) {
  auto second = t.app().create<Editor>(
      [&](gui::Context<Editor>& cx) { return Editor::create(file, kSource, dir.path(), cx); });
  root.update(t.app(), [&](workspace::Orvane& o, gui::Context<workspace::Orvane>& cx) {
    workspace::servers::ensure_language_server(o, second, window->window(), cx);
  });
  EXPECT_EQ(workspace::servers::registry(root.read(t.app())).size(), 1u);
  EXPECT_EQ(second.read(t.app()).diagnostics.size(), 2u);

  // Closing the second editor leaves the document open in clangd for the first, which
  // still gets fresh diagnostics after an edit.
  second = gui::Entity<Editor>();
  t.run_until_parked();
  EXPECT_EQ(version(), 1);
  place({5, 55}, BufferPos{5, 43});
  type("7");
  tick(60);
  ASSERT_TRUE(wait([&] { return ed().diagnostics.size() == 1; }));

  auto server_entity = server();
  update([](Editor& e, auto& cx) { detach_language_server(e, cx); });
  EXPECT_EQ(server_entity.read(t.app()).document_version(file), std::nullopt);
  EXPECT_TRUE(ed().diagnostics.empty());

  // Asking again reopens the document in the same server with the current text.
  root.update(t.app(), [&](workspace::Orvane& o, gui::Context<workspace::Orvane>& cx) {
    workspace::servers::ensure_language_server(o, editor, window->window(), cx);
  });
  EXPECT_EQ(server(), server_entity);
  EXPECT_EQ(version(), 1);
  ASSERT_TRUE(wait([&] { return ed().diagnostics.size() == 1; }));
}

TEST_F(ClangdView, AKilledServerIsReapedClearedAndStartedAgainAtOnceWithinALimit) {
  // Kills the linked server; returns it once its end was handled.
  auto kill_server = [&] {
    auto killed = server();
    const pid_t pid = killed.read(t.app()).transport()->child()->pid();
    EXPECT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_TRUE(wait([&] { return killed.read(t.app()).process_ended(); }));
    EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << "not reaped";
    EXPECT_TRUE(killed.read(t.app()).diagnostics().empty());
    return killed;
  };
  place({6, 0});
  for (int restart = 0; restart < 3; ++restart) {
    auto killed = kill_server();
    // No edit is needed, and the status bar's item is the only word of it.
    ASSERT_TRUE(wait([&] {
      return server() != killed && server().read(t.app()).status().is_ready() &&
             ed().diagnostics.size() == 2;
    })) << server().read(t.app()).status().text;
    EXPECT_FALSE(ed().notice);
    EXPECT_EQ(workspace::servers::registry(root.read(t.app())).size(), 1u);
  }
  // A fourth end within the minute: it stays stopped, edits too, until the minute is over.
  auto killed = kill_server();
  EXPECT_EQ(server(), killed);
  EXPECT_TRUE(ed().diagnostics.empty());
  type("\n");
  EXPECT_EQ(server(), killed);
  EXPECT_FALSE(ed().lsp_dirty);
  tick(60'000);
  type("\n");
  EXPECT_NE(server(), killed);
  ASSERT_TRUE(wait([&] { return ed().diagnostics.size() == 2; }));
}

const fs::path kFake = fs::path(ORVANE_TEST_HELPERS_DIR) / "fake_lsp_server";

TEST_F(LinkedView, AServerThatDiesLeavesTheEditorWorking) {
  const fs::path file = dir / "main.cpp";
  open("int total = missing;\n", file);
  const lsp::ServerSpec descriptor{
      "fake",
      "Fake",
      "",
      {{kFake.string(), {"--capabilities", R"({"capabilities":{"hoverProvider":true}})"}}},
      std::nullopt};
  auto server = t.app().create<lsp::LanguageServer>([&](gui::Context<lsp::LanguageServer>& cx) {
    return lsp::LanguageServer::start(descriptor, dir.path(), cx);
  });
  update([&](Editor& e, auto& cx) { open_in_language_server(e, server, cx); });
  // Requests reach the server once its process runs.
  ASSERT_TRUE(wait([&] { return !server.read(t.app()).launching(); }));
  auto send = [&](std::string_view method, Json params) {
    server.update(t.app(), [&](lsp::LanguageServer& s, auto&) { s.send_request(method, params); });
  };
  const Json publish = {
      {"jsonrpc", "2.0"},
      {"method", "textDocument/publishDiagnostics"},
      {"params",
       {{"uri", lsp::path_to_uri(file)},
        {"diagnostics", Json::array({Json{{"range",
                                           {{"start", {{"line", 0}, {"character", 12}}},
                                            {"end", {{"line", 0}, {"character", 19}}}}},
                                          {"message", "unknown name"}}})}}}};
  send("fake/send", {{"message", publish}});
  ASSERT_TRUE(wait([&] { return ed().diagnostics.size() == 1; }));

  // The server exits while a hover request is on its way to it.
  send("fake/exit", {{"code", 1}, {"stderr", "crashed\n"}});
  editor.update(t.app(), [](Editor& e, auto& cx) { request_hover(e, {0, 14}, cx); });
  ASSERT_TRUE(wait([&] {
    return server.read(t.app()).status().kind == lsp::ServerStatus::Kind::Exited &&
           !ed().hover_task.is_pending();
  }));
  ASSERT_TRUE(ed().hover);
  EXPECT_EQ(ed().hover->diagnostics.size(), 1u);
  EXPECT_EQ(ed().hover->contents, std::nullopt);

  // Editing, syncing and hovering go on without the server; nothing of the text is lost.
  place({0, 20});
  type(" // kept");
  tick(60);
  EXPECT_FALSE(ed().lsp_dirty);
  update([](Editor& e, auto& cx) { request_hover(e, {0, 6}, cx); });
  EXPECT_FALSE(ed().hover_task.is_pending());
  update([](Editor& e, auto& cx) { detach_language_server(e, cx); });
  EXPECT_FALSE(ed().lsp_document);
  EXPECT_EQ(ed().buffer.text(), "int total = missing; // kept\n");
}

}  // namespace
