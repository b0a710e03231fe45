// Formatting in the editor: clang-format keeps the cursor after its token and the file's
// CR LF line ends; format on save writes the formatted text; a failing formatter shows
// its sentence and the file is still saved; a save while a format is pending writes the
// current text; typing meanwhile drops the result; a language server's edits at one
// position keep their order.
#include <gtest/gtest.h>

#include "editor/format.h"
#include "format/fake_tools.h"
#include "platform/tool_lookup.h"
#include "support/npm_install.h"
#include "support/own_search_path.h"
#include "view_harness.h"

namespace {

namespace fs = std::filesystem;
using view_test::ViewTest;

using test_support::read_all;
using test_support::write_all;

// Drives format_document on a buffer in a test window, with real formatters where the machine has
// them and shell scripts in their place where a failure or a pending result is wanted. format() is
// for tests that look at the outcome right after the call; start_format() leaves the request open,
// so that a save or typing can come in between, and run_until_parked() then lets the result
// arrive. Checks compare the buffer, the cursor, the notice and, for saves, the bytes on disk.
class FormatTest : public ViewTest {
 protected:
  void format(bool on_save = false) {
    update([&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
      (void)format_document(e, on_save, cx);
    });
  }
  // Starts formatting without waiting for the result.
  bool start_format(bool on_save) {
    return editor.update(t.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
      return format_document(e, on_save, cx);
    });
  }
  // No notice reads as an empty string, so a test can compare the text without checking for one
  // first.
  std::string notice() { return ed().notice ? ed().notice->text : std::string(); }
  void format_on_save() {
    set_settings([](settings::Settings& s) { s.format_on_save = true; });
  }
};

bool have_clang_format() {
  return platform::find_executable("clang-format").has_value();
}

TEST_F(FormatTest, ACursorAtTheStartOfAnIndentedLineStaysOnThatLine) {
  if (!have_clang_format()) GTEST_SKIP() << "clang-format is not installed";
  const fs::path file = dir / "b.cpp";
  const std::string text = "int f() {\n  int a = 1;\n        return a;\n}\n";
  write_all(file, text);
  open(text, file);
  // Column 8 is the end of the whitespace the formatter shortens as well as the start of "return".
  // The cursor has to follow the token to column 2, not slip back to the end of the line above.
  place({2, 8});  // before "return"
  format();
  EXPECT_EQ(notice(), "Formatted with clang-format");
  EXPECT_EQ(ed().buffer.text(), "int f() {\n  int a = 1;\n  return a;\n}\n");
  EXPECT_EQ(ed().cursor, (view_test::BufferPos{2, 2}));
}

TEST_F(FormatTest, ClangFormatKeepsTheCursorOnItsTokenAndCrlf) {
  if (!have_clang_format()) GTEST_SKIP() << "clang-format is not installed";
  const fs::path file = dir / "a.cpp";
  const std::string text = "int main(){return  0;}\r\nint  x;\r\n";
  write_all(file, text);
  open(text, file);
  // Two spaces are inserted before this place, one on each side of "{", so 17 becomes 19. The
  // double space after "return" shrinks behind the cursor and doesn't count.
  place({0, 17});  // after "return"
  format();
  EXPECT_EQ(notice(), "Formatted with clang-format");
  EXPECT_EQ(ed().buffer.text(), "int main() { return 0; }\r\nint x;\r\n");
  EXPECT_EQ(ed().cursor, (view_test::BufferPos{0, 19}));
  EXPECT_EQ(ed().anchor, ed().cursor);
  // One undo step brings the old text back.
  update([](editor::Editor& e, gui::Context<editor::Editor>& cx) { undo(e, cx); });
  EXPECT_EQ(ed().buffer.text(), text);
  // A result equal to the text up to line ends is already formatted.
  format();
  // The first call does again what the undo took back; only the second meets text that needs no
  // change.
  format();
  EXPECT_EQ(notice(), "Already formatted");
  window->simulate_keystrokes("secondary-s");
  EXPECT_EQ(read_all(file), "int main() { return 0; }\r\nint x;\r\n");
}

TEST_F(FormatTest, RustfmtFormatsARustFileWithoutAServer) {
  if (auto reason = test_support::tool_cannot_run("rustfmt")) GTEST_SKIP() << *reason;
  const test_support::OwnSearchPath search_path(dir / "bin", {"rustfmt"});
  open("fn main(){let x=1;}\n", dir / "main.rs");
  place({0, 17});  // after "1"
  format();
  EXPECT_EQ(notice(), "Formatted with rustfmt");
  EXPECT_EQ(ed().buffer.text(), "fn main() {\n    let x = 1;\n}\n");
  EXPECT_EQ(ed().cursor, (view_test::BufferPos{1, 13}));
}

TEST_F(FormatTest, BlackFormatsAPythonFileWhenRuffIsMissing) {
  if (auto reason = test_support::tool_cannot_run("black")) GTEST_SKIP() << *reason;
  // Black alone: a Ruff the machine has would come first.
  const test_support::OwnSearchPath search_path(dir / "bin", {"black"});
  open("def f( a ):\n  return a+1\n", dir / "m.py");
  // The indentation grows by two and a space appears before "+", so 11 + 2 + 1 = 14. The cursor
  // stays right after "+", before the new space rather than at the "1".
  place({1, 11});  // after "+"
  format();
  EXPECT_EQ(notice(), "Formatted with Black");
  EXPECT_EQ(ed().buffer.text(), "def f(a):\n    return a + 1\n");
  EXPECT_EQ(ed().cursor, (view_test::BufferPos{1, 14}));
}

TEST_F(FormatTest, PrettierFormatsATypeScriptFile) {
  const fs::path install = test_support::npm_cache_dir("prettier");
  if (auto reason = test_support::npm_install_once(install, {"prettier@3"}, {"prettier"}))
    GTEST_SKIP() << "Prettier can't be had: " << *reason;
  // The installed copy goes in front so that it is found first. The rest of PATH has to stay,
  // because Prettier's command is a script that needs node.
  test_support::ScopedEnv path(
      "PATH", test_support::npm_bin_dir(install).string() + ":" + std::getenv("PATH"));
  open("const  x={a:1}\r\n", dir / "app.ts");
  // The "1" ends at column 13 before and 16 after. The text also ends in CR LF, which has to
  // survive although Prettier writes LF by default.
  place({0, 13});  // after "1"
  format();
  EXPECT_EQ(notice(), "Formatted with Prettier");
  EXPECT_EQ(ed().buffer.text(), "const x = { a: 1 };\r\n");
  EXPECT_EQ(ed().cursor, (view_test::BufferPos{0, 16}));
}

TEST_F(FormatTest, FormatOnSaveWritesTheFormattedText) {
  if (!have_clang_format()) GTEST_SKIP() << "clang-format is not installed";
  format_on_save();
  const fs::path file = dir / "b.cpp";
  write_all(file, "int  y;\n");
  open("int  y;\n", file);
  // Typed in front of the old line, so the save has two badly spaced lines to format, not just the
  // new one.
  window->simulate_input("int  z ;\n");
  window->simulate_keystrokes("secondary-s");
  // The save is finished only once the formatter has answered, so the file is read after the queue
  // has run dry.
  t.run_until_parked();
  EXPECT_EQ(read_all(file), "int z;\nint y;\n");
  EXPECT_FALSE(is_modified(ed()));
  EXPECT_EQ(notice(), "Formatted with clang-format");
}

TEST_F(FormatTest, AFailingFormatterReportsItsSentenceAndTheFileIsSaved) {
  test_support::FakeTools tools;
  // cat reads the whole input before the script exits, so the editor doesn't write into a closed
  // pipe and the failure seen is the exit status with its message.
  tools.add("clang-format", "cat >/dev/null; echo 'error: bad style option' >&2; exit 1");
  format_on_save();
  const fs::path file = dir / "c.cpp";
  open("int  q;\n", file);
  window->simulate_input("x");
  window->simulate_keystrokes("secondary-s");
  t.run_until_parked();
  EXPECT_EQ(notice(), "clang-format: error: bad style option");
  EXPECT_EQ(read_all(file), "xint  q;\n");
  EXPECT_FALSE(is_modified(ed()));
}

TEST_F(FormatTest, ASaveWhileAFormatIsPendingWritesTheCurrentText) {
  test_support::FakeTools tools;
  // The script's output has nothing in common with the buffer, so a result applied by mistake
  // would show at once.
  tools.add("clang-format", "cat >/dev/null; echo formatted");
  format_on_save();
  const fs::path file = dir / "d.cpp";
  open("int  r;\n", file);
  // The format must really be pending here: with format on save switched on, the save would
  // otherwise start one of its own and write "formatted".
  ASSERT_TRUE(start_format(false));
  window->simulate_keystrokes("secondary-s");
  t.run_until_parked();
  // The save wins and the late result is dropped.
  EXPECT_EQ(read_all(file), "int  r;\n");
  EXPECT_EQ(ed().buffer.text(), "int  r;\n");
  EXPECT_FALSE(ed().format_request);
}

TEST_F(FormatTest, TypingDuringAFormatOnSaveDropsTheResultButSaves) {
  test_support::FakeTools tools;
  tools.add("clang-format", "cat >/dev/null; echo formatted");
  const fs::path file = dir / "e.cpp";
  open("int  s;\n", file);
  // Passing true asks for the save directly, so the setting isn't needed.
  ASSERT_TRUE(start_format(true));
  // From here the buffer differs from the text the formatter was given, and applying its result
  // would lose the "y". The save still goes ahead, with the typed text.
  window->simulate_input("y");
  t.run_until_parked();
  EXPECT_EQ(ed().buffer.text(), "yint  s;\n");
  EXPECT_EQ(read_all(file), "yint  s;\n");
  EXPECT_EQ(notice(), "");
}

TEST_F(FormatTest, MissingFormattersAndUntitledFiles) {
  test_support::FakeTools tools;
  // Declared before the subscription that fills it by reference, so it is destroyed after it.
  std::vector<format::FormatterInstall> offers;
  open("x = 1\n", dir / "g.toml");
  auto sub = t.app().subscribe<editor::EditorEvent>(
      editor, [&](auto, const editor::EditorEvent& e, gui::App&) {
        if (auto* o = std::get_if<editor::EditorEvent::OfferFormatterInstall>(&e.value))
          offers.push_back(o->offer);
      });
  format();
  EXPECT_EQ(notice(), "Taplo isn't installed");
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].command, "cargo install taplo-cli --locked");

  // Without a path there is no file name to choose a formatter by, and the notice asks for a save
  // instead.
  open("text", std::nullopt);
  format();
  EXPECT_EQ(notice(), "Save the file before formatting it");
}

TEST_F(FormatTest, ServerEditsAtOnePositionKeepTheirOrder) {
  open("ab\ncd\n", dir / "h.rs");
  auto at = [](uint32_t line, uint32_t col) { return lsp::Position{line, lsp::Utf16Column{col}}; };
  std::vector<lsp::TextEdit> edits = {
      {{at(0, 1), at(0, 1)}, "1"},
      {{at(1, 0), at(1, 2)}, "CD"},
      {{at(0, 1), at(0, 1)}, "2"},
  };
  EXPECT_EQ(text_with_edits(ed(), edits), "a12b\nCD\n");
}

}  // namespace
