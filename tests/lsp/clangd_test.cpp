// The client against clangd on a small C++ project: diagnostics of a broken file,
// hover, completion, definition, references, rename and formatting. Skipped when
// clangd isn't installed.
#include <gtest/gtest.h>

#include "lsp/driver.h"
#include "lsp/navigation.h"
#include "lsp/text_edits.h"
#include "platform/tool_lookup.h"
#include "support/temp_dir.h"
#include "workspace/servers/lsp_host.h"

namespace {

using lsp::Json;
using lsp::Utf16Column;
using lsp_test::Driver;
using test_support::write_all;
namespace fs = std::filesystem;

const std::string kHeader =
    "#pragma once\n"
    "struct Counter {\n"
    "  int total = 0;\n"
    "  void add(int amount);\n"
    "};\n"
    "int twice(int value);\n";

// Line 3 has non-ASCII text before the error, so its column only fits in UTF-16.
const std::string kMain =
    "#include \"counter.h\"\n"
    "int twice(int value) { return value * 2; }\n"
    "void Counter::add(int amount) { total += twice(amount); }\n"
    "const char* label = \"\xC3\xA9\xF0\x9F\x98\x80\"; int broken = missing_name;\n"
    "int use() {\n"
    "  Counter c;\n"
    "  c.add(twice(3));\n"
    "  return c.total;\n"
    "}\n";

// Gives each test its own project directory and a ready server that has both files open and has
// published diagnostics for them. Tests change a document through did_change, which sends the new
// text to the server; the files on disk keep what SetUp wrote.
class Clangd : public testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed ASSERT in SetUp keeps the test body from running, so the bodies can rely
    // on a running server.
    if (!platform::find_executable("clangd")) GTEST_SKIP() << "clangd isn't installed";
    write_all(dir / "counter.h", kHeader);
    write_all(dir / "main.cpp", kMain);
    // clangd takes the compile flags from this database in the project directory, so it is written
    // before the launch. The relative main.cpp in the arguments is resolved against "directory".
    Json commands = Json::array();
    commands.push_back({{"directory", dir.path().string()},
                        {"file", (dir / "main.cpp").string()},
                        {"arguments", {"c++", "-std=c++17", "-c", "main.cpp"}}});
    write_all(dir / "compile_commands.json", commands.dump());
    const lsp::ServerSpec* descriptor = workspace::servers::server_for_language("C++");
    driver.emplace(lsp::LanguageServer::launch(*descriptor, dir.path()));
    ASSERT_TRUE(driver->until_ready()) << driver->server().status().text;
    // Both files open and parsed, so that cross-file answers come from their syntax
    // trees rather than from an index still being built.
    server().did_open(main_cpp, "cpp", kMain);
    server().did_open(header, "cpp", kHeader);
    // The header has no errors of its own, yet its event is awaited too, as the sign that clangd
    // has parsed it.
    ASSERT_TRUE(driver->pump_until([&] { return published(main_cpp) && published(header); }))
        << "no diagnostics from clangd";
  }

  lsp::LanguageServer& server() { return driver->server(); }

  // Looks through all events recorded so far, so the two files may be published in either order.
  // It stays true for a file until driver->events is cleared.
  bool published(const fs::path& path) const {
    return std::find(driver->events.begin(), driver->events.end(),
                     lsp::ServerEvent::diagnostics_changed(path)) != driver->events.end();
  }

  // Waits for the answer to a request already sent and returns what `read` makes of it. Failures
  // are reported with EXPECT because the ASSERT macros return without a value, which a function
  // with a result can't do.
  template <class Reader>
  auto ask(Result<lsp::PendingReply> request, Reader read) {
    EXPECT_TRUE(request.ok()) << (request.ok() ? "" : request.message());
    auto reply = driver->await(*request);
    auto result = read(reply);
    EXPECT_TRUE(result.ok()) << result.message();
    return std::move(result).value();
  }

  // Declared first because the two paths below are initialised from it. The driver comes last and
  // is therefore destroyed first, before the directory the server works in.
  test_support::TempDir dir;
  fs::path main_cpp = dir / "main.cpp";
  fs::path header = dir / "counter.h";
  std::optional<Driver> driver;
};

TEST_F(Clangd, ABrokenFileGetsItsDiagnosticAtTheUtf16Column) {
  const auto& diagnostics = server().diagnostics_for(main_cpp);
  ASSERT_EQ(diagnostics.size(), 1u);
  const lsp::Diagnostic& d = diagnostics[0];
  EXPECT_EQ(d.severity, lsp::DiagnosticSeverity::Error);
  EXPECT_NE(d.message.find("missing_name"), std::string::npos) << d.message;
  EXPECT_EQ(d.source, "clang");
  // The text before the name is 40 UTF-16 units (é is 1, 😀 is 2) and 43 bytes.
  EXPECT_EQ(d.range.start, (lsp::Position{3, Utf16Column{40}}));
  // The end is exclusive: 40 plus the 12 letters of missing_name.
  EXPECT_EQ(d.range.end, (lsp::Position{3, Utf16Column{52}}));
  const std::string line3 =
      "const char* label = \"\xC3\xA9\xF0\x9F\x98\x80\"; int broken = missing_name;";
  // Converts back to bytes: é takes 2 bytes for 1 unit and 😀 takes 4 for 2, so 40 units become 40
  // + 1 + 2 = 43.
  EXPECT_EQ(lsp::byte_column(line3, d.range.start.character), 43u);
  EXPECT_EQ(line3.substr(43, 12), "missing_name");

  // Fixing the file clears them.
  std::string fixed = kMain;
  fixed.replace(fixed.find("missing_name"), 12, "7");
  server().did_change(main_cpp, fixed);
  // Events are appended only while the driver pumps, so clearing after did_change loses nothing
  // the change caused. The last event seen afterwards then has to belong to the fix.
  driver->events.clear();
  ASSERT_TRUE(driver->pump_until([&] { return server().diagnostics_for(main_cpp).empty(); }));
  EXPECT_EQ(driver->events.back(), lsp::ServerEvent::diagnostics_changed(main_cpp));
}

TEST_F(Clangd, HoverDescribesTheSymbol) {
  ASSERT_TRUE(server().capabilities().hover);
  // Column 8 is the first letter of the name, so 9 lies inside the word.
  auto request = server().hover(main_cpp, 6, Utf16Column{9});  // "twice" in c.add(twice(3))
  ASSERT_TRUE(request);
  auto reply = driver->await(*request);
  auto text = lsp::read_hover_reply(reply);
  ASSERT_TRUE(text.ok()) << text.message();
  // Two layers: the result tells whether the request worked, the optional inside it whether there
  // was any text to show.
  ASSERT_TRUE(*text);
  EXPECT_NE((*text)->find("twice"), std::string::npos) << **text;
  EXPECT_NE((*text)->find("int value"), std::string::npos) << **text;
}

TEST_F(Clangd, CompletionListsTheMembers) {
  ASSERT_FALSE(server().capabilities().trigger_characters.empty());
  std::string text = kMain;
  text.replace(text.find("  return c.total;"), 17, "  return c.");
  server().did_change(main_cpp, text);
  auto list = ask(server().request_completion(main_cpp, 7, Utf16Column{11}, U'.'),
                  lsp::read_completion_list);
  std::vector<std::string> labels;
  // The filter text is compared because it holds the bare member name, which can be matched
  // exactly.
  for (const auto& item : list.items) labels.push_back(item.filter_text);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "total"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "add"), labels.end());
  for (const auto& item : list.items) {
    if (item.filter_text != "add") continue;
    EXPECT_EQ(item.kind, lsp::CompletionKind::Method);
    ASSERT_TRUE(item.text_edit);
    // Nothing has been typed after the dot, so the edit has to start at the cursor. Starting any
    // earlier would overwrite the dot.
    EXPECT_EQ(item.text_edit->range.start, (lsp::Position{7, Utf16Column{11}}));
  }
}

TEST_F(Clangd, DefinitionAndReferencesFindTheFunction) {
  auto definitions = ask(server().definition(main_cpp, 6, Utf16Column{9}), lsp::read_locations);
  ASSERT_EQ(definitions.size(), 1u);
  EXPECT_EQ(definitions[0].path, main_cpp);
  // The use leads to the body in main.cpp, not to the declaration in the header. Column 4 is where
  // the name starts after "int ".
  EXPECT_EQ(definitions[0].range.start, (lsp::Position{1, Utf16Column{4}}));

  auto references = ask(server().references(main_cpp, 6, Utf16Column{9}), lsp::read_locations);
  std::vector<std::pair<std::string, uint32_t>> places;
  for (const auto& l : references)
    places.emplace_back(l.path.filename().string(), l.range.start.line);
  // Sorted so that the order of the server's answer doesn't matter. The four places are the
  // declaration, the definition and the two calls.
  std::sort(places.begin(), places.end());
  EXPECT_EQ(places, (std::vector<std::pair<std::string, uint32_t>>{
                        {"counter.h", 5}, {"main.cpp", 1}, {"main.cpp", 2}, {"main.cpp", 6}}));
}

TEST_F(Clangd, RenameEditsEveryFile) {
  auto request = server().rename(main_cpp, 6, Utf16Column{9}, "doubled");
  ASSERT_TRUE(request.ok()) << request.message();
  auto reply = driver->await(request->pending);
  // No did_change came between request and answer, so the edits still fit the text they were
  // computed for.
  EXPECT_FALSE(server().is_stale(*request));
  auto edit = lsp::read_workspace_edit(reply);
  ASSERT_TRUE(edit.ok()) << edit.message();
  std::map<fs::path, std::string> renamed;
  // Applies the edits to the texts the server was given. Any path other than the header is treated
  // as main.cpp, and the size check below makes sure that there are exactly two files.
  for (const auto& file : edit->files)
    renamed[file.path] = lsp::apply_edits(file.path == header ? kHeader : kMain, file.edits);
  ASSERT_EQ(renamed.size(), 2u);
  EXPECT_NE(renamed[header].find("int doubled(int value);"), std::string::npos) << renamed[header];
  EXPECT_NE(renamed[main_cpp].find("c.add(doubled(3));"), std::string::npos);
  EXPECT_NE(renamed[main_cpp].find("total += doubled(amount);"), std::string::npos);
  EXPECT_EQ(renamed[main_cpp].find("twice"), std::string::npos);
}

TEST_F(Clangd, FormattingGivesEditsThatFormatTheText) {
  const std::string messy = "int   f( int a ){return a;}\n";
  server().did_change(main_cpp, messy);
  auto request = server().format(main_cpp, 4, true);
  ASSERT_TRUE(request.ok()) << request.message();
  auto edits = lsp::read_text_edits(*driver->await(request->pending));
  EXPECT_FALSE(edits.empty());
  // The fixture writes no style file, so the expected line follows clangd's default style.
  // Checking the resulting text leaves clangd free in how it splits the change into edits.
  EXPECT_EQ(lsp::apply_edits(messy, edits), "int f(int a) { return a; }\n");
}

TEST_F(Clangd, AnAnswerForAChangedDocumentIsStale) {
  auto request = server().format(main_cpp, 4, true);
  ASSERT_TRUE(request.ok());
  // Changes the document after the request went out and before its answer is applied. One added
  // newline is enough to make the answer stale, whatever it contains.
  server().did_change(main_cpp, kMain + "\n");
  (void)driver->await(request->pending);
  EXPECT_TRUE(server().is_stale(*request));
}

}  // namespace
