// Hostile program output: what the escape filter lets through to the screen model, and
// the screen after it, with the output whole and split at every byte.
#include "terminal/escapes.h"

#include <gtest/gtest.h>

#include "terminal/screen.h"

using namespace terminal;

namespace {

// Records what the filter passes on.
struct Recorder final : EscapeFilter::Host {
  std::string passed;
  int width = 1;
  uint16_t cols = 80;
  void pass(std::string_view bytes) override { passed.append(bytes); }
  GridPos cursor() const override { return {}; }
  GridPos size() const override { return {24, cols}; }
  int last_char_width() const override { return width; }
  void erase_scrollback() override {}
};

std::string filtered(const std::vector<std::string>& chunks, bool byte_by_byte, int width = 1) {
  Recorder r;
  r.width = width;
  EscapeFilter f;
  for (const std::string& chunk : chunks) {
    if (!byte_by_byte) {
      f.feed(chunk, r);
      continue;
    }
    for (char c : chunk) f.feed(std::string_view(&c, 1), r);
  }
  return r.passed;
}

std::string repeated(std::string_view piece, size_t times) {
  std::string out;
  for (size_t k = 0; k < times; ++k) out += piece;
  return out;
}

const std::string kAcute = "\xcc\x81";  // U+0301, a combining mark

}  // namespace

TEST(EscapeFilter, KeepsHostileOutputFromTheScreenModel) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::string passed;
    int width = 1;
  };
  const Case cases[] = {
      {"NUL and DEL",
       {std::string("a\0b\x7f"
                    "c",
                    5)},
       "abc"},
      {"an OSC holding a NUL, split after the ESC of its terminator",
       {std::string("\x1b]1\0\x1b", 5), "\\\x1b[?1049l"},
       "\x1b[?1049l"},
      {"strings of every kind",
       {"\x1b]0;t\x07"
        "a\x1bP$qm\x1b\\b\x1b_x\x1b\\c\x1b]2;u\x1b[1m"},
       "abc\x1b[1m"},
      {"a CSI of 200,000 parameters", {"\x1b[" + repeated("1;", 200000) + "m", "z"}, "z"},
      {"sixteen parameters pass",
       {"\x1b[" + repeated("1;", 15) + "1m"},
       "\x1b[" + repeated("1;", 15) + "1m"},
      {"a number past 31 bits", {"\x1b[1234567890mz\x1b[123456789m"}, "z\x1b[123456789m"},
      {"a long leader", {"\x1b[?????1hz"}, "z"},
      {"many intermediates", {"\x1b[1     qz\x1b(((((Bz"}, "zz"},
      {"controls filling a sequence", {"\x1b[1" + std::string(600, '\n') + "mz"}, "z"},
      {"a repeat past the screen", {"x\x1b[3872;5;;b"}, "x\x1b[1920b"},
      {"a repeat of a mark on its own", {kAcute + "\x1b[3872;5;;b"}, kAcute, 0},
      // The screen model starts a CSI or a string at "[", "]" and "P" even after
      // intermediates, and skips bytes past ASCII inside an escape.
      {"a repeat behind intermediates", {kAcute + "\x1b\xff&\xff[3872b"}, kAcute, 0},
      {"an escape cut short before a dropped sequence",
       {"\x1b\xcc\x1b[" + repeated("1;", 20) + "m\"\"\"\"\"z"},
       "\"\"\"\"\"z"},
      {"a sequence cut short keeps its controls", {"\x1b[1\n\x1b[m"}, "\n\x1b[m"},
      {"an OSC behind intermediates", {std::string("\x1b(]1\n\x1b", 6), "\\z"}, "z"},
      {"C1 controls written as characters",
       {"a\xc2\x85"
        "b\xc2\x9b"
        "c\xc2\xa0"},
       "abc\xc2\xa0"},
      {"a C1 control split by a sequence and a line feed",
       {"\xc2\x1b[m\n\x85"
        "d"},
       "\x1b[m\nd"},
      {"pieces of characters become replacement characters",
       {"\xc2", "0\x9f\xff",
        "\xe4\xb8"
        "a"},
       "\xef\xbf\xbd"
       "0\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
       "a"},
      {"a character split by a sequence passes whole",
       {"\xe4\xb8\x1b[m\xad"},
       "\x1b[m\xe4\xb8\xad"},
      {"marks past the bound",
       {"x" + repeated(kAcute, 8) + "y" + kAcute},
       "x" + repeated(kAcute, 5) + "y" + kAcute},
      {"marks between sequences",
       {"x" + repeated(kAcute + "\x1b[m", 8)},
       "x" + repeated(kAcute + "\x1b[m", 5) + repeated("\x1b[m", 3)},
  };
  for (const Case& c : cases) {
    for (bool split : {false, true}) {
      EXPECT_EQ(filtered(c.chunks, split, c.width), c.passed)
          << c.what << (split ? ", byte by byte" : "");
    }
  }
}

TEST(EscapeFilter, TitleOfAnOscSplitAnywhere) {
  for (bool split : {false, true}) {
    Recorder r;
    EscapeFilter f;
    const std::string bytes = std::string("\x1b]0;na\0me\x1b", 11) + "\\x";
    if (split)
      for (char c : bytes) f.feed(std::string_view(&c, 1), r);
    else
      f.feed(bytes, r);
    EXPECT_EQ(f.title(), "name");
    EXPECT_EQ(r.passed, "x");
  }
}

// The three outputs that crashed or froze the screen model now leave it sound.
TEST(Screen, HostileOutputLeavesTheScreenSound) {
  const std::vector<std::string> outputs = {
      std::string("\x1b]1\0\x1b", 5) + "\\\x1b[?1049lok",
      "\x1b[" + repeated("1;", 200000) + "mok",
      kAcute + "\x1b[3872;5;;bok",
  };
  for (const std::string& output : outputs) {
    for (size_t cut = 0; cut <= std::min<size_t>(output.size(), 12); ++cut) {
      Screen s(24, 80, 10);
      s.feed(std::string_view(output).substr(0, cut));
      s.feed(std::string_view(output).substr(cut));
      EXPECT_TRUE(s.row_text(0).ends_with("ok")) << testing::PrintToString(output.substr(0, 20));
    }
  }
  // The repeat of a lone mark is dropped: the mark stays the only thing before "ok".
  Screen s(24, 80, 10);
  s.feed(kAcute + "\x1b[3872;5;;bok");
  EXPECT_EQ(s.cursor().col, 2);
}

// A double-width line on a grid of one column would be no column wide: the screen model
// then moves the cursor out of the grid on the next insert or delete.
TEST(EscapeFilter, DoubleWidthLinesReachOnlyAGridOfTwoColumnsOrMore) {
  const std::string bytes = "\x1b\x1b#3\x1b[@x\x1b#6\x1b[P\x1b#4\x1b#5\x1b#8";
  struct Case {
    uint16_t cols;
    std::string passed;
  };
  const Case cases[] = {
      {1, "\x1b[@x\x1b[P\x1b#5\x1b#8"},
      {2, "\x1b#3\x1b[@x\x1b#6\x1b[P\x1b#4\x1b#5\x1b#8"},
  };
  for (const Case& c : cases) {
    for (bool split : {false, true}) {
      Recorder r;
      r.cols = c.cols;
      EscapeFilter f;
      if (split)
        for (char b : bytes) f.feed(std::string_view(&b, 1), r);
      else
        f.feed(bytes, r);
      EXPECT_EQ(r.passed, c.passed) << c.cols << " columns" << (split ? ", byte by byte" : "");
    }
  }
}

TEST(Screen, MarksPerCellAreBounded) {
  Screen s(4, 20, 0);
  s.feed("x" + repeated(kAcute + "\x1b[m", 10000) + "y");
  Cell x = s.cell(0, 0);
  EXPECT_EQ(x.char_count, 1 + kMaxMarks);
  EXPECT_EQ(s.cell(0, 1).text(), "y");
}

TEST(Screen, RepeatStaysWithinTheScreen) {
  Screen s(3, 10, 5);
  s.feed("ab\x1b[999999999b");
  EXPECT_EQ(s.row_text(0), "abbbbbbbbb");
  EXPECT_EQ(s.scrollback_lines(), 0u);
}
