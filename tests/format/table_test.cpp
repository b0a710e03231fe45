// The formatter table: which candidate is found, its arguments, the project's own
// Prettier within the project only, the Rust edition, and the install offers and hints.
#include <gtest/gtest.h>

#include <fstream>

#include "format/fake_tools.h"
#include "format/table.h"

namespace {

namespace fs = std::filesystem;
using test_support::FakeTools;
using test_support::TempDir;

// The tests ask the table for a command and compare its program, arguments and working folder; the
// formatters are never run. Where programs matter, a FakeTools object comes first and makes its
// folder the search path, so only the tools a test adds can be found there. The source files
// passed in needn't exist, while the project copies of Prettier and the Cargo.toml files are
// written for real because the lookup searches the folders for them.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

TEST(FormatterTable, PythonTakesRuffBeforeBlackAndBlackAlone) {
  FakeTools tools;
  tools.add("black", "cat");
  auto black = format::formatters_for("Python", "/p/a.py");
  ASSERT_TRUE(black);
  EXPECT_EQ(black->name, "Black");
  EXPECT_EQ(black->args, (std::vector<std::string>{"-q", "--stdin-filename", "/p/a.py", "-"}));
  EXPECT_EQ(black->working_dir, "/p");
  // Black stays in place, so this shows the order of preference. It also shows that the earlier
  // answer isn't kept: the new tool is found at the next lookup.
  tools.add("ruff", "cat");
  auto ruff = format::formatters_for("Python", "/p/a.py");
  ASSERT_TRUE(ruff);
  EXPECT_EQ(ruff->name, "Ruff");
  EXPECT_EQ(ruff->args, (std::vector<std::string>{"format", "--stdin-filename", "/p/a.py", "-"}));
}

TEST(FormatterTable, ClangFormatGetsTheFileNameAndARelativePathRunsHere) {
  FakeTools tools;
  tools.add("clang-format", "cat");
  auto c = format::formatters_for("C++", "main.cpp");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->program, tools.dir() / "clang-format");
  EXPECT_EQ(c->args, (std::vector<std::string>{"--assume-filename=main.cpp"}));
  // "main.cpp" has no parent folder, so the current one is named as "." instead of an empty path.
  EXPECT_EQ(c->working_dir, ".");
  EXPECT_FALSE(format::formatters_for("Plain Text", "a.txt"));
}

TEST(FormatterTable, TheNearestProjectPrettierWinsButNothingAboveTheProject) {
  FakeTools tools;
  tools.add("prettier", "cat");
  TempDir dir;
  const fs::path project = dir / "project";
  write(dir / "node_modules/.bin/prettier", "");
  write(project / "node_modules/.bin/prettier", "");
  write(project / "web/node_modules/.bin/prettier", "");
  const fs::path file = project / "web/src/app.ts";
  // The search climbs from web/src and meets the copy in web before the one in the project root.
  // The third argument is the project folder, where the climb ends.
  auto nearest = format::formatters_for("TypeScript", file, project);
  ASSERT_TRUE(nearest);
  EXPECT_EQ(nearest->program, project / "web/node_modules/.bin/prettier");
  EXPECT_EQ(nearest->args, (std::vector<std::string>{"--stdin-filepath", file.string()}));
  fs::remove_all(project / "web/node_modules");
  fs::remove_all(project / "node_modules");
  // The copy above the project is never used: the search path's one is.
  auto outside = format::formatters_for("TypeScript", file, project);
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->program, tools.dir() / "prettier");
}

TEST(FormatterTable, RustEditionComesFromTheNearestCargoToml) {
  TempDir dir;
  // This outer file shows whether the search goes too far: a 2024 in the loop below would mean
  // that the crate's own file had been passed over.
  write(dir / "Cargo.toml", "[package]\nedition = \"2024\"\n");
  struct Case {
    std::string cargo;
    std::string edition;
  } cases[] = {
      {"[package]\nname = \"x\"\n", "2021"},
      {"[package]\nedition = 2018\n", "2018"},
      {"[package]\nedition.workspace = true\n", "2021"},
      {"  edition   =  \"2015\"  \n", "2015"},
      {"edition = \"next\"\n", "2021"},
  };
  // The nearest Cargo.toml decides even when it gives no usable edition: a missing one, one left
  // to the workspace, or "next" all give 2021, not the 2024 of the folder above. A year without
  // quotes and extra spaces around the line are accepted.
  for (const auto& c : cases) {
    write(dir / "crate/Cargo.toml", c.cargo);
    EXPECT_EQ(format::rust_edition(dir / "crate/src/main.rs"), c.edition) << c.cargo;
  }
  // Only when the crate has no Cargo.toml does the search go on to the parent folder.
  fs::remove(dir / "crate/Cargo.toml");
  EXPECT_EQ(format::rust_edition(dir / "crate/src/main.rs"), "2024");
}

TEST(FormatterTable, LuauGetsItsSyntaxArguments) {
  FakeTools tools;
  tools.add("stylua", "cat");
  // The same program serves both languages, but only Luau needs the extra syntax option; the "-"
  // stays last in both.
  EXPECT_EQ(format::formatters_for("Luau", "/p/a.luau")->args,
            (std::vector<std::string>{"--stdin-filepath", "/p/a.luau", "--syntax", "Luau", "-"}));
  EXPECT_EQ(format::formatters_for("Lua", "/p/a.lua")->args,
            (std::vector<std::string>{"--stdin-filepath", "/p/a.lua", "-"}));
}

TEST(FormatterTable, PreferencesOffersAndHints) {
  struct Case {
    std::string language;
    bool server_first;
    std::optional<std::string> command;
    std::optional<std::string> hint;
  } cases[] = {
      {"C++", false, std::nullopt, "install clang-format"},
      {"Go", true, std::nullopt, "it ships with Go (gofmt)"},
      {"Rust", true, "rustup component add rustfmt", "rustup component add rustfmt"},
      {"Python", false, "pip3 install --user ruff", "pip3 install --user ruff"},
      {"Shell", true, "go install mvdan.cc/sh/v3/cmd/shfmt@latest",
       "go install mvdan.cc/sh/v3/cmd/shfmt@latest"},
      {"Plain Text", true, std::nullopt, std::nullopt},
  };
  // A hint can exist without a command: C++ and Go get words to show but nothing to run. Where
  // there is a command, the hint repeats it. Plain Text has neither, and prefers the language
  // server.
  for (const auto& c : cases) {
    EXPECT_EQ(format::prefers_language_server(c.language), c.server_first) << c.language;
    EXPECT_EQ(format::install_command(c.language), c.command) << c.language;
    EXPECT_EQ(format::install_hint(c.language), c.hint) << c.language;
  }
  EXPECT_EQ(format::install_command("Shell")->size(), 42u);
  auto offer = format::formatter_install("TypeScript");
  ASSERT_TRUE(offer);
  // The offer names the language that was asked for, TypeScript, apart from the tool that would be
  // installed, Prettier.
  EXPECT_EQ(*offer,
            (format::FormatterInstall{"npm install -g prettier", "TypeScript", "Prettier", false}));
}

}  // namespace
