// The client against typescript-language-server and pyright from the npm registry,
// installed once into a cache folder outside the repository. Skipped, with the reason,
// when node, npm or the registry can't be had.
#include <cstdlib>

#include <gtest/gtest.h>

#include "lsp/driver.h"
#include "lsp/navigation.h"
#include "support/npm_install.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "workspace/servers/lsp_host.h"

namespace {

using lsp::Utf16Column;
using lsp_test::Driver;
using test_support::write_all;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The servers on PATH and the TypeScript copied in the tsserver test both come from this one tree,
// so they are the same versions.
fs::path install_dir() {
  return test_support::npm_cache_dir("npm-lsp");
}

fs::path bin_dir() {
  return test_support::npm_bin_dir(install_dir());
}

// The install runs once for the suite and shares its outcome through `skip_reason_`; each test has
// its own folder, environment and driver. A test must call `open` before `server`, since `driver`
// is empty until then.
class NpmServers : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No value means the install worked; a value is the text SetUp prints when it skips.
    skip_reason_ = new std::optional<std::string>(test_support::npm_install_once(
        install_dir(), {"typescript-language-server@5.1.3", "typescript@5.9.3", "pyright@1.1.414"},
        {"typescript-language-server", "pyright-langserver"}));
  }
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so PATH changes only
    // when the servers are there.
    if (*skip_reason_) GTEST_SKIP() << "language servers from npm unavailable: " << **skip_reason_;
    // The table's own commands, found on PATH.
    env.set("PATH", bin_dir().string() + ":" + std::getenv("PATH"));
  }

  // Starts the server of `language` in the project and opens `file` with `text`,
  // waiting for its first diagnostics.
  void open(const std::string& language, const std::string& language_id, const fs::path& file,
            const std::string& text) {
    // The file is written before the launch, so the disk and the text given to did_open agree from
    // the server's first look.
    write_all(file, text);
    // The table entry is dereferenced, so `language` must be a name the table knows.
    driver.emplace(lsp::LanguageServer::launch(*workspace::servers::server_for_language(language),
                                               dir.path()));
    // A failed ASSERT leaves only this method, which is why the tests wrap their calls in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(driver->until_ready()) << driver->server().status().text;
    driver->server().did_open(file, language_id, text);
    // A publish of an empty list doesn't end this wait, so `text` must hold at least one problem.
    ASSERT_TRUE(driver->pump_until([&] { return !driver->server().diagnostics_for(file).empty(); }))
        << "no diagnostics for " << file;
  }

  lsp::LanguageServer& server() { return driver->server(); }

  // Members are destroyed in reverse order: the driver and its server go before the folder they
  // work in.
  test_support::ScopedEnv env;
  test_support::TempDir dir;
  std::optional<Driver> driver;
  static std::optional<std::string>* skip_reason_;
};
std::optional<std::string>* NpmServers::skip_reason_ = nullptr;

const std::string kTypeScript =
    "export function greet(name: string): string { return 'hi ' + name; }\n"
    "const count: number = \"three\";\n"
    "greet('x');\n";

TEST_F(NpmServers, TypeScriptDiagnosticsHoverAndDefinition) {
  const fs::path file = dir / "main.ts";
  ASSERT_NO_FATAL_FAILURE(open("TypeScript", "typescript", file, kTypeScript));
  const auto& diagnostics = server().diagnostics_for(file);
  ASSERT_FALSE(diagnostics.empty());
  const lsp::Diagnostic& d = diagnostics.front();
  EXPECT_EQ(d.code, "2322");  // sent as a number
  // `const ` takes six characters, so `count` starts at column 6.
  EXPECT_EQ(d.range.start, (lsp::Position{1, Utf16Column{6}}));

  auto hover = server().hover(file, 2, Utf16Column{1});
  ASSERT_TRUE(hover);
  auto text = lsp::read_hover_reply(driver->await(*hover));
  // Two layers: ok() is false for an error reply, and the inner optional is empty when the reply
  // held no text.
  ASSERT_TRUE(text.ok() && *text) << (text.ok() ? "no hover" : text.message());
  EXPECT_NE((*text)->find("greet(name: string): string"), std::string::npos) << **text;

  auto definition = server().definition(file, 2, Utf16Column{1});
  ASSERT_TRUE(definition.ok()) << definition.message();
  auto locations = lsp::read_locations(driver->await(*definition));
  ASSERT_TRUE(locations.ok());
  ASSERT_EQ(locations->size(), 1u);
  EXPECT_EQ((*locations)[0].path, file);
  EXPECT_EQ((*locations)[0].range.start.line, 0u);
}

// A project that brings its own TypeScript, whose tsserver.js leaves a marker and then
// serves as the real one would: opening a .ts file there runs the user's TypeScript, not
// the project's, until the user trusts the project.
TEST_F(NpmServers, TheProjectsOwnTsserverNeverStartsUnasked) {
  const fs::path real = install_dir() / "node_modules" / "typescript";
  const fs::path own = dir / "node_modules" / "typescript";
  // The marker stands beside the project folder, not in it, so the test has to remove it itself.
  const fs::path marker = dir.path().parent_path() / (dir.path().filename().string() + "-ran");
  fs::create_directories(own / "lib");
  fs::copy_file(real / "package.json", own / "package.json");
  for (const auto& entry : fs::directory_iterator(real / "lib")) {
    if (entry.path().filename() != "tsserver.js")
      fs::create_symlink(entry.path(), own / "lib" / entry.path().filename());
  }
  // Dumping the paths as JSON yields quoted and escaped literals that JavaScript can read.
  write_all(own / "lib" / "tsserver.js",
            "require('fs').writeFileSync(" + nlohmann::json(marker.string()).dump() +
                ", '');\nrequire(" +
                nlohmann::json((real / "lib" / "tsserver.js").string()).dump() + ");\n");
  ASSERT_NO_FATAL_FAILURE(open("TypeScript", "typescript", dir / "main.ts", kTypeScript));
  // `open` has returned, so diagnostics came and a tsserver has run by now; a missing marker means
  // it wasn't this one.
  EXPECT_FALSE(fs::exists(marker));
  fs::remove(marker);
}

TEST_F(NpmServers, PyrightDiagnosticsAndCompletion) {
  const fs::path file = dir / "main.py";
  const std::string text =
      "import os\n"
      "value: int = \"text\"\n"
      "os.pa\n";
  ASSERT_NO_FATAL_FAILURE(open("Python", "python", file, text));
  bool type_error = false;
  for (const auto& d : server().diagnostics_for(file))
    type_error =
        type_error || (d.range.start.line == 1 && d.severity == lsp::DiagnosticSeverity::Error);
  EXPECT_TRUE(type_error);

  // `os.pa` is five characters long, so column 5 is its end; no trigger character is passed.
  auto completion = server().request_completion(file, 2, Utf16Column{5}, std::nullopt);
  ASSERT_TRUE(completion.ok()) << completion.message();
  auto list = lsp::read_completion_list(driver->await(*completion));
  ASSERT_TRUE(list.ok()) << list.message();
  bool has_path = false;
  for (const auto& item : list->items) has_path = has_path || item.label == "path";
  EXPECT_TRUE(has_path);
}

}  // namespace
