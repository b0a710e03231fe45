// Editors linked to real language servers through the workspace's attach path: clangd on
// a small C++ project (diagnostics after edits with the 60 ms sync on the manual clock,
// UTF-16 columns, hover, opens counted per document, detaching), and the fake server
// for a server that dies while an editor is attached. Every wait is on a real event.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "editor/language.h"
#include "editor_harness.h"
#include "lsp/json.h"
#include "lsp/uri.h"
#include "support/temp_dir.h"
#include "terminal/tool_lookup.h"
#include "ui/markdown/flat_text.h"
#include "workspace/editor_servers.h"

namespace {

using buffer::BufferPos;
using editor::Editor;
using editor_test::EditorHarness;
using lsp::Json;
using test_support::write_all;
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

// Runs the UI queue until `done` holds, waiting on posts from other threads; at most 30 s.
bool run_until(gui::App& app, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    app.run_until_parked();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    app.foreground().wait_for_work(deadline);
  }
}

// The text of the headings, paragraphs and code blocks of a hover text, one per line.
std::string plain_text(const std::vector<markdown::Block>& blocks) {
  std::string out;
  for (const markdown::Block& block : blocks) {
    markdown::FlatText flat;
    if (const auto* heading = std::get_if<markdown::block::Heading>(&block)) {
      markdown::flatten_spans(heading->spans, {}, flat);
    } else if (const auto* paragraph = std::get_if<markdown::block::Paragraph>(&block)) {
      markdown::flatten_spans(paragraph->spans, {}, flat);
    } else if (const auto* code = std::get_if<markdown::block::Code>(&block)) {
      flat.text = code->code;
    }
    out += flat.text + "\n";
  }
  return out;
}

// Lays the text area out at 10 px per character and 20 px per line, text from x 50.
void lay_out(EditorHarness& h) {
  h.update([](Editor& e, auto&) {
    e.layout = editor::TextAreaLayout{std::nullopt, gui::Bounds{{0, 0}, {800, 600}}, 0, 50, 10, 20};
  });
}

// A point over the character at (line, column) of an ASCII line, as laid out above.
gui::Point over(std::size_t line, std::size_t column) {
  return {50 + 10 * static_cast<float>(column) + 2, 20 * static_cast<float>(line) + 10};
}

class ClangdEditor : public testing::Test {
 protected:
  void SetUp() override {
    if (!terminal::find_executable("clangd")) GTEST_SKIP() << "clangd isn't installed";
    write_all(file, kSource);
    Json commands = Json::array();
    commands.push_back({{"directory", dir.path().string()},
                        {"file", file.string()},
                        {"arguments", {"c++", "-std=c++17", "-Wall", "-c", "main.cpp"}}});
    write_all(dir / "compile_commands.json", commands.dump());
    h.emplace(kSource, file);
    link(h->editor);
    ASSERT_TRUE(h->ed().lsp_document);
    ASSERT_TRUE(run_until(app(), [&] { return h->ed().diagnostics.size() == 2; }))
        << "clangd published no diagnostics: " << server().read(app()).status().text;
  }

  gui::App& app() { return h->app; }
  void link(const gui::Entity<Editor>& editor) {
    workspace::link_language_server(servers, editor, {dir.path()}, app());
  }
  gui::Entity<lsp::LanguageServer> server() { return h->ed().lsp_document->server; }
  std::optional<int64_t> version() { return server().read(app()).document_version(file); }

  test_support::TempDir dir;
  fs::path file = dir / "main.cpp";
  std::optional<EditorHarness> h;
  workspace::lsp_host::ServerRegistry servers{
      [](const gui::Entity<lsp::LanguageServer>&, gui::App&) { return gui::Subscription(); }};
};

TEST_F(ClangdEditor, DiagnosticsArriveInByteColumnsAndFollowEditsAndTheSync) {
  const auto& diagnostics = h->ed().diagnostics;
  EXPECT_EQ(diagnostics[0].severity, 1);
  EXPECT_NE(diagnostics[0].message.find("unused_local"), std::string::npos);
  EXPECT_EQ(diagnostics[0].start, (BufferPos{2, 6}));
  EXPECT_EQ(diagnostics[0].end, (BufferPos{2, 18}));
  EXPECT_EQ(diagnostics[1].severity, 0);
  EXPECT_EQ(diagnostics[1].source, "clang");
  EXPECT_EQ(diagnostics[1].start, (BufferPos{5, 43}));
  EXPECT_EQ(diagnostics[1].end, (BufferPos{5, 55}));
  EXPECT_EQ(h->ed().line_text(5).substr(43, 12), "missing_name");

  // A new first line moves both at once, before the server hears of it.
  h->place({0, 0});
  h->type("\n");
  EXPECT_EQ(diagnostics[0].start, (BufferPos{3, 6}));
  EXPECT_EQ(diagnostics[1].start, (BufferPos{6, 43}));

  // Replacing the unknown name: both edits go out as one change 60 ms after the last,
  // and clangd's answer leaves only the warning.
  h->place({6, 55}, BufferPos{6, 43});
  h->type("7");
  h->advance(59);
  EXPECT_EQ(version(), 1);
  h->advance(1);
  EXPECT_EQ(version(), 2);
  ASSERT_TRUE(run_until(app(), [&] { return diagnostics.size() == 1; }));
  EXPECT_EQ(diagnostics[0].start, (BufferPos{3, 6}));
  EXPECT_EQ(diagnostics[0].severity, 1);
}

TEST_F(ClangdEditor, HoverShowsTheDiagnosticAtOnceThenClangdsText) {
  lay_out(*h);
  h->update([](Editor& e, auto& cx) { e.on_mouse_move({over(2, 9), std::nullopt, {}}, cx); });
  h->advance(380);
  ASSERT_TRUE(h->ed().hover);
  ASSERT_EQ(h->ed().hover->diagnostics.size(), 1u);
  EXPECT_NE(h->ed().hover->diagnostics[0].message.find("unused_local"), std::string::npos);
  EXPECT_EQ(h->ed().hover->range, (buffer::TextRange{{2, 6}, {2, 18}}));
  ASSERT_TRUE(run_until(app(), [&] { return h->ed().hover && h->ed().hover->contents; }));
  const std::string shown = plain_text(*h->ed().hover->contents);
  EXPECT_NE(shown.find("unused_local"), std::string::npos) << shown;
  EXPECT_EQ(h->ed().hover->diagnostics.size(), 1u);
}

TEST_F(ClangdEditor, OpensAreCountedPerDocumentAndDetachingClosesTheLast) {
  auto second = app().create<Editor>(
      [&](gui::Context<Editor>& cx) { return Editor::create(file, kSource, dir.path(), cx); });
  link(second);
  EXPECT_EQ(servers.size(), 1u);
  EXPECT_EQ(second.read(app()).diagnostics.size(), 2u);

  // Closing the second editor leaves the document open in clangd for the first, which
  // still gets fresh diagnostics after an edit.
  second = gui::Entity<Editor>();
  app().run_until_parked();
  EXPECT_EQ(version(), 1);
  h->place({5, 55}, BufferPos{5, 43});
  h->type("7");
  h->advance(60);
  ASSERT_TRUE(run_until(app(), [&] { return h->ed().diagnostics.size() == 1; }));

  auto server_entity = server();
  h->update([](Editor& e, auto& cx) { e.detach_language_server(cx); });
  EXPECT_EQ(server_entity.read(app()).document_version(file), std::nullopt);
  EXPECT_TRUE(h->ed().diagnostics.empty());

  // Linking again reopens the document with the current text.
  link(h->editor);
  EXPECT_EQ(version(), 1);
  ASSERT_TRUE(run_until(app(), [&] { return h->ed().diagnostics.size() == 1; }));
}

const fs::path kFake = fs::path(ORVANE_TEST_HELPERS_DIR) / "fake_lsp_server";

TEST(FakeServerEditor, AServerThatDiesLeavesTheEditorWorking) {
  test_support::TempDir dir;
  const fs::path file = dir / "main.cpp";
  const std::string text = "int total = missing;\n";
  EditorHarness h(text, file);
  const lsp::ServerSpec spec{
      "fake",
      "Fake",
      "",
      {{kFake.string(), {"--capabilities", R"({"capabilities":{"hoverProvider":true}})"}}},
      std::nullopt};
  auto server = h.app.create<lsp::LanguageServer>([&](gui::Context<lsp::LanguageServer>& cx) {
    return lsp::LanguageServer::start(spec, dir.path(), cx);
  });
  h.update([&](Editor& e, auto& cx) { e.open_in_language_server(server, cx); });
  auto send = [&](std::string_view method, Json params) {
    server.update(h.app, [&](lsp::LanguageServer& s, auto&) { s.send_request(method, params); });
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
  ASSERT_TRUE(run_until(h.app, [&] { return h.ed().diagnostics.size() == 1; }));

  // The server exits while a hover request is on its way to it.
  lay_out(h);
  send("fake/exit", {{"code", 1}, {"stderr", "crashed\n"}});
  h.update([](Editor& e, auto& cx) { e.request_hover({0, 14}, cx); });
  ASSERT_TRUE(run_until(h.app, [&] {
    return server.read(h.app).status().kind == lsp::ServerStatus::Kind::Exited &&
           !h.ed().hover_task.is_pending();
  }));
  ASSERT_TRUE(h.ed().hover);
  EXPECT_EQ(h.ed().hover->diagnostics.size(), 1u);
  EXPECT_EQ(h.ed().hover->contents, std::nullopt);

  // Editing, syncing and hovering go on without the server; nothing of the text is lost.
  h.place({0, 20});
  h.type(" // kept");
  h.advance(60);
  EXPECT_FALSE(h.ed().lsp_dirty);
  h.update([](Editor& e, auto& cx) { e.request_hover({0, 6}, cx); });
  EXPECT_FALSE(h.ed().hover_task.is_pending());
  h.update([](Editor& e, auto& cx) { e.detach_language_server(cx); });
  EXPECT_FALSE(h.ed().lsp_document);
  EXPECT_EQ(h.text(), "int total = missing; // kept\n");
}

}  // namespace
