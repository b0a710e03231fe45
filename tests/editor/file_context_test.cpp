// The file contexts the ghost suggestions of other files read: the context text (outline,
// the lines around the cursor, the byte cap on a character boundary) and the list's
// order, replacement and size.
#include <gtest/gtest.h>

#include "editor/file_context.h"
#include "text/buffer.h"
#include "text/utf8.h"

namespace {

using editor::file_context_text;
using editor::FileContext;
using editor::with_published;

std::string numbered(std::size_t n, const std::string& prefix = "line ") {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (i ? "\n" : "") + prefix + std::to_string(i + 1);
  return s;
}

TEST(FileContext, TheOutlineThenTheSixtyLinesAroundTheCursor) {
  std::string text = numbered(100);
  text.replace(text.find("line 5\n"), 6, "struct Point {  ");
  text.replace(text.find("line 9\n"), 6, "fn area() -> f64");
  const std::string got = file_context_text(text, 50);
  EXPECT_EQ(got.substr(0, got.find("line 22")),
            "// outline\nstruct Point {\nfn area() -> f64\n\n// lines 21\u201380\nline 21\n");
  EXPECT_TRUE(got.ends_with("\nline 80")) << got.substr(got.size() - 20);

  // No declarations: no outline; the window stops at the file's ends.
  EXPECT_EQ(file_context_text("a\nb\nc", 1), "// lines 1\u20133\na\nb\nc");
}

TEST(FileContext, TheOutlineAndTheTextStayWithinTheirLimits) {
  // 50 declarations of 300 characters: 40 are kept, each cut to 160 characters.
  std::string text;
  for (int i = 0; i < 50; ++i) text += "def f" + std::string(300, 'x') + "\n";
  const std::string got = file_context_text(text, 0);
  const std::string first = got.substr(11, got.find('\n', 11) - 11);
  EXPECT_EQ(first, "def f" + std::string(155, 'x'));
  EXPECT_LE(got.size(), editor::kFileContextBytes);

  // Lines of two-byte characters: the cut falls back to a whole character.
  const std::string wide = numbered(60, std::string(100, ' ') + "\u00e9\u00e9\u00e9");
  const std::string cut = file_context_text(wide, 30);
  EXPECT_LE(cut.size(), editor::kFileContextBytes);
  EXPECT_GT(cut.size(), editor::kFileContextBytes - 2);
  EXPECT_TRUE(text::is_valid_utf8(cut));
}

// An editor's buffer gives the context its text would, its lines joined with "\n" whatever
// the file's line endings.
TEST(FileContext, ABuffersContextIsItsLinesJoinedWithNewlines) {
  const struct {
    const char* name;
    std::string text;
    std::size_t cursor;
  } cases[] = {
      {"declarations, the cursor low", numbered(200, "def f") + "\nx\n", 150},
      {"no declaration", numbered(90), 0},
      {"one empty line", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_context_text(text::Buffer::from_text(c.text), c.cursor),
              file_context_text(c.text, c.cursor));
  }
  const std::string lf = "struct A {\nint x;\n}\n";
  std::string crlf;
  for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(file_context_text(text::Buffer::from_text(crlf), 1), file_context_text(lf, 1));
}

TEST(FileContext, PublishingPutsTheFileFirstOncePerPathAndKeepsEight) {
  std::vector<FileContext> list;
  for (int i = 0; i < 9; ++i)
    list = with_published(std::move(list), {"f" + std::to_string(i), "", "old"});
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list.front().path, "f8");
  EXPECT_EQ(list.back().path, "f1");  // f0 dropped
  list = with_published(std::move(list), {"f4", "", "new"});
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[0].path, "f4");
  EXPECT_EQ(list[0].text, "new");
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](auto& c) { return c.path == "f4"; }), 1);
}

}  // namespace
