// The formatter runner: line endings kept, every failure one sentence, a hung formatter
// stopped, and the StyLua check asked once per program build.
#include <gtest/gtest.h>

#include <fstream>

#include "format/fake_tools.h"
#include "format/runner.h"
#include "platform/tool_lookup.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using test_support::FakeTools;

// The tests follow a formatter run from the command to the text or the sentence the user gets.
// Most give run_formatter a small shell script from FakeTools, so the test chooses the output, the
// error text and the exit status; command_for wraps such a script in a command without arguments
// that runs in the script's own folder. The helpers for line endings, failure messages and cursor
// offsets work on plain strings and are called directly. One test runs the real formatters
// instead, to check the messages against what those tools print.
format::FormatterCommand command_for(const std::filesystem::path& program,
                                     std::string_view name = "fmt", std::string language = "C") {
  return {program, {}, program.parent_path(), name, std::move(language), std::nullopt};
}

// The input decides and the formatter's choice is overruled, in both directions. Output that
// already has CRLF doesn't get a second carriage return, and a lone carriage return isn't taken
// for a line ending, so "x\ry\n" stays as it is.
TEST(FormatterRunner, LineEndingsFollowTheInput) {
  struct Case {
    std::string input, output, expected;
  } cases[] = {
      {"a\r\nb\r\n", "x\ny\n", "x\r\ny\r\n"},
      {"a\nb\n", "x\r\ny\r\n", "x\ny\n"},
      {"a\r\n", "x\r\ny\r\n", "x\r\ny\r\n"},
      {"a\n", "x\ry\n", "x\ry\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format::match_line_endings(c.input, c.output), c.expected) << c.output;
}

TEST(FormatterRunner, FailureMessagesTakeTheFirstLineCutAt140Characters) {
  EXPECT_EQ(format::failure_message("Ruff", ""), "Ruff: it failed");
  // Blank lines are skipped, including one that holds only spaces and a carriage return, and the
  // chosen line is trimmed at both ends.
  EXPECT_EQ(format::failure_message("Ruff", "\n  \r\n  bad input \r\nmore"), "Ruff: bad input");
  const std::string long_line(300, 'e');
  EXPECT_EQ(format::failure_message("Ruff", long_line), "Ruff: " + std::string(140, 'e'));
  // Characters, not bytes.
  std::string wide;
  for (int i = 0; i < 150; ++i) wide += "\xc3\xa9";
  // Each "é" is two bytes, so the result is 3 bytes for "R: " plus 140 times 2, which is 283. A
  // cut at 140 bytes would keep only 70 characters.
  EXPECT_EQ(format::failure_message("R", wide).size(), 3 + 140 * 2u);
}

TEST(FormatterRunner, FailureMessagesPreferTheLineThatStatesTheError) {
  // The usage line comes first but says nothing about the cause, so the later line that begins
  // with "Error:" is taken.
  EXPECT_EQ(format::failure_message("Black",
                                    "Usage: black [OPTIONS] SRC ...\nTry 'black -h' for "
                                    "help.\n\nError: Invalid value for '-l'\n"),
            "Black: Error: Invalid value for '-l'");
  EXPECT_EQ(format::failure_message("clang-format",
                                    "/home/u/proj/.clang-format:2:14: error: invalid number\n"
                                    "Error reading /home/u/proj/.clang-format: Invalid argument\n",
                                    std::filesystem::path("/home/u/proj")),
            "clang-format: .clang-format:2:14: error: invalid number");
  // Only paths inside the project lose their folder.
  EXPECT_EQ(format::failure_message("fmt", "error: /home/u/project2/a.c and /home/u/proj/b.c\n",
                                    std::filesystem::path("/home/u/proj/")),
            "fmt: error: /home/u/project2/a.c and b.c");
}

// Black and clang-format themselves, over a project whose settings they refuse.
TEST(FormatterRunner, RealFormattersSayWhyTheyFailed) {
  test_support::TempDir dir;
  const std::filesystem::path root = dir.path() / "proj";
  test_support::ScopedEnv env;
  env.set("HOME", (dir.path() / "home").string())
      .set("XDG_CONFIG_HOME", (dir.path() / "home" / ".config").string())
      .set("XDG_CACHE_HOME", (dir.path() / "home" / ".cache").string());
  struct Case {
    std::string language, config, settings, file, source, begins;
  } cases[] = {
      {"Python", "pyproject.toml", "[tool.black]\nline-length = \"abc\"\n", "sub/a.py", "x=1\n",
       "Black: Error: Invalid value for '-l' / '--line-length': 'abc' is not a valid integer."},
      {"C", ".clang-format", "BasedOnStyle: LLVM\nIndentWidth: abc\n", "sub/a.c", "int x;\n",
       "clang-format: .clang-format:2:14: error: invalid number"},
  };
  for (const Case& c : cases) {
    std::filesystem::create_directories(root / "sub");
    // The settings lie in the project root and the source in sub, so the formatter has to find
    // them by going up from the file's folder.
    std::ofstream(root / c.config) << c.settings;
    std::ofstream(root / c.file) << c.source;
    auto command = format::formatters_for(c.language, root / c.file, root);
    // A tool that isn't installed fails the test, but the loop goes on so that the other language
    // is still tried.
    if (!command) {
      ADD_FAILURE() << c.language << ": no formatter is installed";
      continue;
    }
    if (!c.begins.starts_with(std::string(command->name) + ":")) continue;  // Ruff before Black
    auto got = format::run_formatter(*command, c.source);
    ASSERT_FALSE(got.ok()) << c.language;
    EXPECT_TRUE(got.message().starts_with(c.begins)) << got.message();
  }
}

// A warning on the error stream is ignored when the script succeeds. Output of nothing but white
// space is an error for the input "x", as it would wipe the text, while empty input may well give
// empty output. The byte written as \377 can't occur in UTF-8. The failing scripts first read
// their whole input, so they don't exit while it is still being written to them.
TEST(FormatterRunner, RunsAndReportsEachFailure) {
  FakeTools tools;
  struct Case {
    std::string script, input;
    Result<std::string> expected;
  } cases[] = {
      {"tr a-z A-Z; echo warning >&2", "ab\r\ncd\r\n", std::string("AB\r\nCD\r\n")},
      {"cat >/dev/null; exit 1", "x", err("fmt: it failed")},
      {"cat >/dev/null; echo '' >&2; echo ' line 3: oops' >&2; exit 2", "x",
       err("fmt: line 3: oops")},
      {"cat >/dev/null; printf '  \\n'", "x", err("fmt returned nothing.")},
      {"cat >/dev/null; printf '\\377'", "x", err("fmt returned invalid UTF-8.")},
      {"cat", "", std::string("")},
  };
  for (auto& c : cases) {
    auto program = tools.add("fmt", c.script);
    auto got = format::run_formatter(command_for(program), c.input);
    ASSERT_EQ(got.ok(), c.expected.ok()) << c.script;
    if (got.ok())
      EXPECT_EQ(*got, *c.expected) << c.script;
    else
      EXPECT_EQ(got.message(), c.expected.message()) << c.script;
  }
  // The end of this message isn't compared, only the part that names the formatter.
  auto missing = format::run_formatter(command_for(tools.dir() / "nothing"), "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.message().starts_with("Couldn't start fmt: ")) << missing.message();
}

TEST(FormatterRunner, AFormatterThatHangsIsStopped) {
  FakeTools tools;
  // With exec the sleep replaces the shell, so the process that is stopped is the one that hangs,
  // not a parent that leaves it running. Its 30 seconds are far beyond the limit of 200
  // milliseconds.
  auto program = tools.add("fmt", "exec sleep 30");
  auto got = format::run_formatter(command_for(program), "x", std::chrono::milliseconds(200));
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.message(), "fmt took too long and was stopped.");
}

TEST(FormatterRunner, AStyluaWithoutLuauIsOfferedAReinstallAndAskedOnce) {
  FakeTools tools;
  const auto counter = tools.dir() / "asked";
  // Each run of the fake adds one x to the counter file, and what it prints never mentions Luau.
  auto program = tools.add("stylua", "echo x >> '" + counter.string() + "'; echo 'StyLua 0.20'");
  auto command = command_for(program, "StyLua", "Luau");
  auto outcome = format::format_job(command, "local x = 1\n");
  auto* needs = std::get_if<format::FormatOutcome::NeedsInstall>(&outcome.value);
  ASSERT_TRUE(needs);
  EXPECT_TRUE(needs->offer.reinstall);
  EXPECT_EQ(needs->offer.language, "Luau");
  // A result here means that something is wrong with the formatter; for a usable one it is empty.
  EXPECT_TRUE(format::check_formatter(command));
  std::ifstream in(counter);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  // One x after both calls shows that format_job stopped at the offer without running the program
  // to format, and that the second check used the remembered answer.
  EXPECT_EQ(all, "x\n");
  // Other languages are not checked.
  EXPECT_FALSE(format::check_formatter(command_for(program, "StyLua", "Lua")));
}

TEST(FormatterRunner, MapOffsetKeepsTheSameToken) {
  // The first argument is the old text up to the cursor. Its characters other than white space are
  // counted, here the 5 of "int a =", and the result lies right after the fifth such character of
  // the new text: the "=" at index 6 gives 7. If the new text runs out, the result is its end.
  EXPECT_EQ(format::map_offset("int  a =", "int a = 1;"), 7u);
  EXPECT_EQ(format::map_offset("   ", "x"), 0u);
  EXPECT_EQ(format::map_offset("abc", ""), 0u);
  EXPECT_EQ(format::map_offset("abcdef", "ab"), 2u);
}

// This form gets the whole old text, so it can see what follows the cursor. In the first case
// offset 15 is right before b, with three visible characters ahead of it. Counting alone would
// give 6, just after "a;" on the line above; since a token starts at the cursor, the result is 9,
// where b starts in the new text.
TEST(FormatterRunner, MapOffsetKeepsAPositionBeforeATokenBeforeIt) {
  struct Case {
    std::string_view old_text;
    size_t offset;
    std::string_view new_text;
    size_t want;
  };
  const Case cases[] = {
      // At the start of an indented line: still before its first token, not at the end
      // of the line above.
      {"{\n  a;\n        b;\n}", 15, "{\n  a;\n  b;\n}", 9},
      {"  x", 2, "x", 0},     // before the first token of the text
      {"a  b", 3, "a b", 2},  // right before a token after spaces
      {"int  a =", 5, "int a = 1;", 4},
      {"ab", 1, "a b", 1},           // inside a token: after the same character
      {"a;\n\n  b", 3, "a;\nb", 2},  // on a blank line: after the token before
      {"a ", 2, "a", 1},             // at the end
      {"a b", 3, "", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format::map_offset(c.old_text, c.offset, c.new_text), c.want)
        << c.old_text << " @" << c.offset;
}

}  // namespace
