// Files made ready ahead at start: the same buffer, indentation and tokenizer states as
// an editor that reads the file itself, handed over once, to the path asked for only.
#include "editor/preload.h"

#include <gtest/gtest.h>

#include <fstream>
#include <new>

#include "support/temp_dir.h"
#include "syntax/language.h"

namespace {

using editor::PreloadRequest;

// A C file whose block comment opens on one line and closes hundreds of lines later, so a
// state far down depends on every line before it.
std::string commented_code() {
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "\tint a" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  text += "/* a comment\n";
  for (int i = 0; i < 400; ++i) text += "\tstill inside " + std::to_string(i) + "\n";
  text += "*/ int after = 1;\n";
  for (int i = 0; i < 300; ++i) text += "\tint b" + std::to_string(i) + ";\n";
  return text;
}

void write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(Preload, AFileIsMadeReadyAsAnEditorReadingItWouldBe) {
  test_support::TempDir dir;
  const auto file = dir / "code.c";
  const std::string text = commented_code();
  write(file, text);
  auto ready = editor::preload_file({file, 600});
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->buffer.text(), text);
  EXPECT_EQ(ready->indent_unit, "\t");
  // "\tstill inside 399": the tab counts four columns.
  EXPECT_EQ(ready->widest_columns, 20u);
  EXPECT_EQ(ready->disk_stamp, platform::file_stamp(file));

  // The states as the editor would fill them itself, line by line.
  auto own = text::Buffer::from_text(text);
  editor::pairs::LineStates expected;
  const auto& language = syntax::language_for_path(file);
  expected.ensure(own, language, 800);
  ASSERT_GE(ready->line_states.size(), 800u);
  for (std::size_t line = 0; line < 800; ++line)
    EXPECT_EQ(ready->line_states.at(line).kind, expected.at(line).kind) << "line " << line;
  EXPECT_EQ(ready->line_states.at(500).kind, syntax::LineState::Kind::BlockComment);

  EXPECT_FALSE(editor::preload_file({dir / "missing.c", 0}));
  std::filesystem::create_directory(dir / "folder");
  EXPECT_FALSE(editor::preload_file({dir / "folder", 0}));
}

// The one start of this test program: the thread makes the files ready, each is handed
// over once and to its own path only; what was not asked for, or could not be read, is
// left to the editor to read.
TEST(Preload, TheStartsFilesAreHandedOverOnceEach) {
  test_support::TempDir dir;
  const auto first = dir / "first.c", second = dir / "second.c", other = dir / "other.c";
  write(first, "int first;\n");
  write(second, "int second;\n");
  write(other, "int other;\n");
  const std::vector<PreloadRequest> asked = {
      {first, 0}, {dir / "gone.c", 0}, {dir / "." / "second.c", 0}};
  editor::preload([asked] { return asked; });
  EXPECT_FALSE(editor::take_preloaded(other));
  auto taken = editor::take_preloaded(first);
  ASSERT_TRUE(taken);
  // What was read ahead is what the editor gets, even if the file has changed since: its
  // stamp is the old one, so saving over the change still asks first.
  write(second, "int changed;\n");
  auto again = editor::take_preloaded(dir / "second.c");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->buffer.text(), "int second;\n");
  EXPECT_NE(again->disk_stamp, platform::file_stamp(second));
  EXPECT_EQ(taken->buffer.text(), "int first;\n");
  EXPECT_FALSE(editor::take_preloaded(first));
  EXPECT_FALSE(editor::take_preloaded(dir / "gone.c"));
}

// Once the start has opened its files, what it did not take is let go: a file opened
// later is read as it is then.
TEST(Preload, WhatTheStartDidNotTakeIsLetGo) {
  test_support::TempDir dir;
  const auto file = dir / "late.c";
  write(file, "int late;\n");
  editor::preload([=] { return std::vector<PreloadRequest>{{file, 0}}; });
  editor::forget_preloaded();
  EXPECT_FALSE(editor::take_preloaded(file));
}

// The preload thread short of memory ends its work, not the program: the editors then read
// their files themselves.
TEST(Preload, AThreadShortOfMemoryLeavesTheFilesToTheirEditors) {
  test_support::TempDir dir;
  const auto file = dir / "a.c";
  write(file, "int a;\n");
  editor::preload([]() -> std::vector<PreloadRequest> { throw std::bad_alloc(); });
  EXPECT_FALSE(editor::take_preloaded(file));
}

}  // namespace
