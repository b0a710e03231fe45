#include "terminal/screen.h"

#include <gtest/gtest.h>

using namespace terminal;

namespace {

// Feeds the text whole, then again one byte at a time into a fresh screen: a sequence
// split anywhere between chunks must read the same.
struct Fed {
  std::string replies;
  std::string title;
  InputModes modes;
};

Fed feed_both_ways(const std::string& bytes, bool one_byte_at_a_time) {
  Screen s(24, 80, 100);
  if (one_byte_at_a_time)
    for (char c : bytes) s.feed(std::string_view(&c, 1));
  else
    s.feed(bytes);
  return {s.take_replies(), s.title(), s.modes()};
}

std::string lines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + "\r\n";
  return out;
}

}  // namespace

TEST(Screen, RepliesToQueries) {
  struct Case {
    std::string query;
    std::string reply;
  };
  const Case cases[] = {
      {"\x1b[c", "\x1b[?1;2c"},
      {"\x1b[0c", "\x1b[?1;2c"},
      {"\x1bZ", "\x1b[?1;2c"},
      {"\x1b[>c", "\x1b[>0;1;0c"},
      {"\x1b[>0;276;0c", "\x1b[>0;1;0c"},
      {"\x1b[5n", "\x1b[0n"},
      {"\x1b[6n", "\x1b[1;1R"},
      {"\x1b[5;10H\x1b[6n", "\x1b[5;10R"},
      {"abc\x1b[?6n", "\x1b[?1;4R"},
      {"\x1b[18t", "\x1b[8;24;80t"},
      {"\x1b]10;?\x07", "\x1b]10;rgb:d6d6/d6d6/d4d4\x1b\\"},
      {"\x1b]11;?\x07", "\x1b]11;rgb:1515/1616/1515\x1b\\"},
      {"\x1b]11;?\x1b\\", "\x1b]11;rgb:1515/1616/1515\x1b\\"},
      // Queries that get no answer.
      {"\x1b[n", ""},
      {"\x1b[?5n", ""},
      {"\x1b[=c", ""},
      {"\x1b]12;?\x07", ""},
      {"\x1b]10;?;?\x07", ""},
      {"\x1b[14t\x1b[8;10;10t", ""},
      {"\x1b[$p\x1bP$qm\x1b\\", ""},
      // Sequences too long to read pass through without upsetting what follows.
      {"\x1b[" + std::string(600, '1') + "m\x1b[c", "\x1b[?1;2c"},
      {"\x1b]11;" + std::string(5000, '?') + "\x07\x1b[5n", "\x1b[0n"},
      // Several queries answer in order, after the text between them is processed.
      {"\x1b[6nab\x1b[c\x1b[6n", "\x1b[1;1R\x1b[?1;2c\x1b[1;3R"},
  };
  for (const Case& c : cases) {
    for (bool split : {false, true}) {
      EXPECT_EQ(feed_both_ways(c.query, split).replies, c.reply)
          << "query " << testing::PrintToString(c.query) << (split ? " byte by byte" : "");
    }
  }
}

TEST(Screen, WindowRequestsDoNotResize) {
  Screen s(24, 80, 0);
  s.feed("\x1b[8;10;20t");
  EXPECT_EQ(s.rows(), 24);
  EXPECT_EQ(s.cols(), 80);
  EXPECT_EQ(s.take_replies(), "");
}

TEST(Screen, CursorReportOnTheAlternateScreen) {
  Screen s(24, 80, 100);
  s.feed("\x1b[10;10Hx\x1b[?1049h\x1b[H\x1b[2;3H\x1b[6n");
  EXPECT_TRUE(s.alternate_screen());
  EXPECT_EQ(s.take_replies(), "\x1b[2;3R");
  s.feed("\x1b[?1049l\x1b[6n");
  EXPECT_EQ(s.take_replies(), "\x1b[10;11R");
}

TEST(Screen, Title) {
  const std::string long_title(200, 'x');
  struct Case {
    std::string bytes;
    std::string title;
  };
  const Case cases[] = {
      {"\x1b]0;hello\x07", "hello"},
      {"\x1b]2;caf\xc3\xa9\x1b\\", "caf\xc3\xa9"},
      {"\x1b]2;" + long_title + "\x07", std::string(120, 'x')},
      {"\x1b]2;" + std::string(150, '\xe4') + "\x07",
       [] {
         std::string t;
         for (int i = 0; i < 120; ++i) t += "\xef\xbf\xbd";
         return t;
       }()},
      {"\x1b]2;bad \xff byte\x07", "bad \xef\xbf\xbd byte"},
      {"\x1b]2;first\x07\x1b]1;icon\x07", "first"},
      {"\x1b]2;first\x07\x1b]2;a;b\x07", "first"},
      {"\x1b]2;first\x07\x1b]2\x07", "first"},
      {"\x1b]2;first\x07\x1b]0;\x07", ""},
      // A string cut short by a new escape sequence sets nothing.
      {"\x1b]2;lost\x1b[m", ""},
  };
  for (const Case& c : cases)
    for (bool split : {false, true})
      EXPECT_EQ(feed_both_ways(c.bytes, split).title, c.title)
          << testing::PrintToString(c.bytes) << (split ? " byte by byte" : "");
}

TEST(Screen, ClipboardRequestsAreConsumed) {
  Screen s(24, 80, 0);
  s.feed(
      "a\x1b]52;c;aGVsbG8=\x07"
      "b\x1b]52;c;?\x1b\\c");
  EXPECT_EQ(s.row_text(0), "abc");
  EXPECT_EQ(s.take_replies(), "");
}

TEST(Screen, InputModes) {
  using MM = MouseMode;
  using ME = MouseEncoding;
  struct Case {
    std::string bytes;
    bool app_cursor, keypad, bracketed;
    MM mouse;
    ME encoding;
  };
  const Case cases[] = {
      {"", false, false, false, MM::Off, ME::Default},
      {"\x1b[?1h", true, false, false, MM::Off, ME::Default},
      {"\x1b[?1h\x1b[?1l", false, false, false, MM::Off, ME::Default},
      {"\x1b=", false, true, false, MM::Off, ME::Default},
      {"\x1b=\x1b>", false, false, false, MM::Off, ME::Default},
      {"\x1b[?2004h", false, false, true, MM::Off, ME::Default},
      {"\x1b[?2004h\x1b[?2004l", false, false, false, MM::Off, ME::Default},
      {"\x1b[?9h", false, false, false, MM::Press, ME::Default},
      {"\x1b[?1000h", false, false, false, MM::PressRelease, ME::Default},
      {"\x1b[?1002h", false, false, false, MM::ButtonMotion, ME::Default},
      {"\x1b[?1003h\x1b[?1006h", false, false, false, MM::AnyMotion, ME::Sgr},
      {"\x1b[?1000;1005h", false, false, false, MM::PressRelease, ME::Utf8},
      // Turning off a mode that is not the current one changes nothing.
      {"\x1b[?1002h\x1b[?1000l", false, false, false, MM::ButtonMotion, ME::Default},
      {"\x1b[?1002h\x1b[?1002l", false, false, false, MM::Off, ME::Default},
      {"\x1b[?1006h\x1b[?1005l", false, false, false, MM::Off, ME::Sgr},
      {"\x1b[?1006h\x1b[?1006l", false, false, false, MM::Off, ME::Default},
      // A full reset and a soft reset.
      {"\x1b[?1;2004;1000h\x1b=\x1b"
       "c",
       false, false, false, MM::Off, ME::Default},
      {"\x1b[?1h\x1b=\x1b[!p", false, false, false, MM::Off, ME::Default},
  };
  for (const Case& c : cases) {
    for (bool split : {false, true}) {
      InputModes m = feed_both_ways(c.bytes, split).modes;
      std::string what = testing::PrintToString(c.bytes) + (split ? " byte by byte" : "");
      EXPECT_EQ(m.application_cursor, c.app_cursor) << what;
      EXPECT_EQ(m.application_keypad, c.keypad) << what;
      EXPECT_EQ(m.bracketed_paste, c.bracketed) << what;
      EXPECT_EQ(m.mouse_mode, c.mouse) << what;
      EXPECT_EQ(m.mouse_encoding, c.encoding) << what;
    }
  }
}

TEST(Screen, CursorVisibility) {
  Screen s(24, 80, 0);
  EXPECT_FALSE(s.hide_cursor());
  s.feed("\x1b[?25l");
  EXPECT_TRUE(s.hide_cursor());
  s.feed("\x1b[?25h");
  EXPECT_FALSE(s.hide_cursor());
}

TEST(Screen, CellAttributes) {
  Screen s(4, 20, 0);
  s.feed(
      "\x1b[1;3;4;7mA\x1b[0m"
      "\x1b[2mB\x1b[22m"
      "\x1b[1;2mC\x1b[22mD"
      "\x1b[31;42mE\x1b[0m"
      "\x1b[38;5;196;48;5;17mF\x1b[0m"
      "\x1b[38;2;2;2;2mG\x1b[0m"
      "\x1b[2m\x1b[0mH"
      "\x1b[2;93mI\x1b[m");
  Cell a = s.cell(0, 0);
  EXPECT_EQ(a.text(), "A");
  EXPECT_TRUE(a.bold && a.italic && a.underline && a.inverse);
  EXPECT_FALSE(a.dim);
  Cell b = s.cell(0, 1);
  EXPECT_TRUE(b.dim);
  EXPECT_FALSE(b.bold);
  Cell c = s.cell(0, 2);
  EXPECT_TRUE(c.bold && c.dim);
  Cell d = s.cell(0, 3);
  EXPECT_FALSE(d.bold || d.dim);
  Cell e = s.cell(0, 4);
  EXPECT_EQ(e.fg, CellColor::indexed(1));
  EXPECT_EQ(e.bg, CellColor::indexed(2));
  Cell f = s.cell(0, 5);
  EXPECT_EQ(f.fg, CellColor::indexed(196));
  EXPECT_EQ(f.bg, CellColor::indexed(17));
  Cell g = s.cell(0, 6);
  // The 2s of a true colour are colour values, not half intensity.
  EXPECT_EQ(g.fg, CellColor::rgb(2, 2, 2));
  EXPECT_FALSE(g.dim);
  EXPECT_EQ(g.bg, CellColor{});
  EXPECT_FALSE(s.cell(0, 7).dim);
  Cell i = s.cell(0, 8);
  EXPECT_TRUE(i.dim);
  EXPECT_EQ(i.fg, CellColor::indexed(11));
  EXPECT_EQ(s.cell(0, 9).fg, CellColor{});
}

TEST(Screen, HalfIntensitySplitAcrossChunks) {
  Screen s(4, 20, 0);
  const std::string bytes = "\x1b[1;2mX\x1b[22mY";
  for (char c : bytes) s.feed(std::string_view(&c, 1));
  EXPECT_TRUE(s.cell(0, 0).dim);
  EXPECT_TRUE(s.cell(0, 0).bold);
  EXPECT_FALSE(s.cell(0, 1).dim);
  EXPECT_FALSE(s.cell(0, 1).bold);
}

TEST(Screen, WideCharactersAndMarks) {
  Screen s(4, 20, 10);
  s.feed(
      "\xe4\xb8\xad"
      "b e\xcc\x81");
  Cell wide = s.cell(0, 0);
  EXPECT_EQ(wide.text(), "\xe4\xb8\xad");
  EXPECT_TRUE(wide.wide);
  EXPECT_TRUE(s.cell(0, 1).wide_continuation);
  EXPECT_TRUE(s.cell(0, 1).empty());
  EXPECT_EQ(s.cell(0, 2).text(), "b");
  EXPECT_EQ(s.cell(0, 4).text(), "e\xcc\x81");
  EXPECT_EQ(s.row_text(0),
            "\xe4\xb8\xad"
            "b e\xcc\x81");
  // The same cells come back from the scrollback.
  s.feed("\r\n\r\n\r\n\r\n");
  ASSERT_EQ(s.scrollback_lines(), 1u);
  s.set_scrollback_offset(1);
  EXPECT_TRUE(s.cell(0, 0).wide);
  EXPECT_TRUE(s.cell(0, 1).wide_continuation);
  EXPECT_EQ(s.row_text(0),
            "\xe4\xb8\xad"
            "b e\xcc\x81");
}

TEST(Screen, ScrollbackKeepsTheNewestLinesUpToItsLimit) {
  Screen s(3, 20, 5);
  s.feed(lines(1, 20));
  // Rows show line 19, line 20 and the empty cursor line; 5 of lines 1..18 are kept.
  EXPECT_EQ(s.scrollback_lines(), 5u);
  EXPECT_EQ(s.row_text(0), "line 19");
  s.set_scrollback_offset(100);
  EXPECT_EQ(s.scrollback_offset(), 5u);
  EXPECT_EQ(s.row_text(0), "line 14");
  EXPECT_EQ(s.row_text(2), "line 16");
  s.set_scrollback_offset(1);
  EXPECT_EQ(s.contents(), "line 18\nline 19\nline 20");
  // New output while scrolled back keeps the view on the same lines.
  s.feed(lines(21, 21));
  EXPECT_EQ(s.scrollback_offset(), 2u);
  EXPECT_EQ(s.row_text(0), "line 18");
  s.set_scrollback_offset(0);
  EXPECT_EQ(s.row_text(0), "line 20");
}

TEST(Screen, ScrollbackColoursSurvive) {
  Screen s(2, 10, 10);
  s.feed("\x1b[31mred\x1b[0m  \x1b[44m \x1b[0m\r\n\r\n");
  s.set_scrollback_offset(1);
  EXPECT_EQ(s.cell(0, 0).fg, CellColor::indexed(1));
  // A coloured blank is kept; plain blanks after it are not stored but read as blank.
  EXPECT_EQ(s.cell(0, 5).bg, CellColor::indexed(4));
  EXPECT_TRUE(s.cell(0, 9).empty());
  EXPECT_EQ(s.cell(0, 9).bg, CellColor{});
}

TEST(Screen, EraseSavedLines) {
  Screen s(3, 20, 50);
  s.feed(lines(1, 10));
  s.set_scrollback_offset(2);
  s.feed("\x1b[3J\x1b[2J\x1b[H");
  EXPECT_EQ(s.scrollback_lines(), 0u);
  EXPECT_EQ(s.scrollback_offset(), 0u);
  EXPECT_EQ(s.contents(), "");
  // Lines after the erase are kept again.
  s.feed(lines(1, 5));
  EXPECT_EQ(s.scrollback_lines(), 3u);
}

TEST(Screen, AlternateScreens) {
  for (const char* mode : {"47", "1047", "1049"}) {
    Screen s(3, 20, 50);
    s.feed(lines(1, 5) + "prompt");
    s.feed(std::string("\x1b[?") + mode + "h\x1b[H\x1b[2Jfull screen");
    EXPECT_TRUE(s.alternate_screen()) << mode;
    EXPECT_EQ(s.row_text(0), "full screen") << mode;
    s.set_scrollback_offset(2);
    EXPECT_EQ(s.scrollback_offset(), 0u) << mode;
    s.feed(lines(1, 10));
    EXPECT_EQ(s.scrollback_lines(), 3u) << "the alternate screen keeps no scrollback, " << mode;
    s.feed(std::string("\x1b[?") + mode + "l");
    EXPECT_FALSE(s.alternate_screen()) << mode;
    EXPECT_EQ(s.row_text(2), "prompt") << mode;
  }
}

TEST(Screen, ContentsBetween) {
  Screen s(3, 10, 0);
  s.feed("hello you\r\nsecond\r\nthird");
  EXPECT_EQ(s.contents_between({0, 6}, {1, 3}), "you\nsec");
  EXPECT_EQ(s.contents_between({0, 0}, {0, 5}), "hello");
  EXPECT_EQ(s.contents_between({1, 0}, {2, 10}), "second\nthird");
  EXPECT_EQ(s.contents_between({0, 3}, {0, 3}), "");
}

TEST(Screen, ScratchScreenWithoutScrollback) {
  Screen s(2, 10, 0);
  s.feed(lines(1, 30));
  EXPECT_EQ(s.scrollback_lines(), 0u);
  s.set_scrollback_offset(3);
  EXPECT_EQ(s.scrollback_offset(), 0u);
  EXPECT_EQ(s.row_text(0), "line 30");
}

TEST(Screen, EditingOperations) {
  struct Case {
    std::string bytes;
    std::vector<std::string> rows;
    size_t scrollback = 0;
  };
  const std::string four = "1\r\n2\r\n3\r\n4";
  const Case cases[] = {
      {"abcdef\x1b[1;3H\x1b[2@", {"ab  cdef", "", "", ""}},
      {"abcdef\x1b[1;2H\x1b[2P", {"adef", "", "", ""}},
      {"abcdef\x1b[1;2H\x1b[2X", {"a  def", "", "", ""}},
      {"abcdef\x1b[1;3H\x1b[K", {"ab", "", "", ""}},
      {"abcdef\x1b[1;3H\x1b[1K", {"   def", "", "", ""}},
      {"e\xcc\x81x\x1b[1;1H\x1b[@", {" e\xcc\x81x", "", "", ""}},
      {"e\xcc\x81xy\x1b[1;1H\x1b[P", {"xy", "", "", ""}},
      {four + "\x1b[2;1H\x1b[L", {"1", "", "2", "3"}},
      {four + "\x1b[2;1H\x1b[M", {"1", "3", "4", ""}},
      // Scrolling inside a region moves only its rows and keeps no scrollback.
      {four + "\x1b[2;3r\x1b[3;1H\n", {"1", "3", "", "4"}},
      {four + "\x1b[H\x1bM", {"", "1", "2", "3"}},
      {four + "\r\n5", {"2", "3", "4", "5"}, 1},
      {four + "\x1b[2S", {"3", "4", "", ""}, 2},
      {four + "\x1b[T", {"", "1", "2", "3"}},
      // Cells protected by DECSCA survive a selective erase.
      {"\x1b[1\"qAB\x1b[0\"qCD\x1b[1;1H\x1b[?K", {"AB", "", "", ""}},
  };
  // Each case runs on a fresh screen and again on one that has scrolled (its rows kept
  // turned), then cleared: the rows must read the same either way.
  const std::string scrolled = "a\r\nb\r\nc\r\nd\r\ne\r\nf\x1b[2J\x1b[H";
  for (const Case& c : cases)
    for (bool after_scrolling : {false, true}) {
      Screen s(4, 10, 100);
      if (after_scrolling) s.feed(scrolled);
      const size_t before = s.scrollback_lines();
      s.feed(c.bytes);
      std::vector<std::string> rows;
      for (uint16_t r = 0; r < 4; ++r) rows.push_back(s.row_text(r));
      EXPECT_EQ(rows, c.rows) << testing::PrintToString(c.bytes) << after_scrolling;
      EXPECT_EQ(s.scrollback_lines() - before, c.scrollback) << testing::PrintToString(c.bytes);
    }
}

TEST(Screen, RowsKeepTheirOrderThroughScrollsRegionsAndResizes) {
  Screen s(4, 10, 100);
  s.feed("1\r\n2\r\n3\r\n4\r\n5\r\n6");  // two whole-screen scrolls
  EXPECT_EQ(s.contents(), "3\n4\n5\n6");
  s.feed("\x1b[2;4r\x1b[4;1H\n7\x1b[r");  // a region scroll on the turned rows
  EXPECT_EQ(s.contents(), "3\n5\n6\n7");
  s.feed("\x1b[H\x1bM0");  // reverse index at the top turns the ring back
  EXPECT_EQ(s.contents(), "0\n3\n5\n6");
  s.resize(3, 10);
  EXPECT_EQ(s.contents(), "0\n3\n5");
  s.feed("\x1b[3;1H\r\n8");
  EXPECT_EQ(s.contents(), "3\n5\n8");
  s.resize(5, 10);
  s.feed("\x1b[5;1H9");
  EXPECT_EQ(s.row_text(4), "9");
  EXPECT_EQ(s.row_text(2), "8");
}

TEST(Screen, ErasedCellsTakeTheBackground) {
  Screen s(3, 10, 10);
  s.feed("\x1b[44m\x1b[2J\x1b[41m\r\n\r\n\r\n");
  EXPECT_EQ(s.cell(0, 0).bg, CellColor::indexed(4));
  // The row scrolled in at the bottom takes the background in effect.
  EXPECT_EQ(s.cell(2, 9).bg, CellColor::indexed(1));
  EXPECT_TRUE(s.cell(2, 9).empty());
}

TEST(Screen, ResizeKeepsTheCursorLine) {
  Screen s(5, 10, 10);
  s.feed("1\r\n2\r\n3\r\n4\r\n5");
  s.resize(3, 10);
  EXPECT_EQ(s.contents(), "3\n4\n5");
  EXPECT_EQ(s.cursor(), (GridPos{2, 1}));
  EXPECT_EQ(s.scrollback_lines(), 2u);
  s.resize(5, 4);
  EXPECT_EQ(s.contents(), "3\n4\n5");
  EXPECT_EQ(s.cols(), 4);
  EXPECT_EQ(s.cursor(), (GridPos{2, 1}));
  s.set_scrollback_offset(2);
  EXPECT_EQ(s.contents(), "1\n2\n3\n4\n5");
  // A cursor near the top loses nothing but rows below the new size.
  Screen t(5, 10, 10);
  t.feed("top\x1b[5;1Hbottom\x1b[H");
  t.resize(2, 10);
  EXPECT_EQ(t.contents(), "top");
  EXPECT_EQ(t.scrollback_lines(), 0u);
}

TEST(Screen, AlternateScreenStartsEmpty) {
  Screen s(3, 10, 10);
  s.feed("main\x1b[?1049hscratch\x1b[?1049l");
  EXPECT_EQ(s.contents(), "main");
  s.feed("\x1b[?1049h");
  EXPECT_EQ(s.contents(), "");
}

TEST(Screen, LongOutputInOneChunk) {
  // An agent's capture of up to 1 MiB, or more, is read in one call.
  Screen s(24, 80, 100);
  s.feed(std::string(size_t{4} << 20, 'x') + "\r\nend");
  EXPECT_EQ(s.row_text(s.cursor().row), "end");
  EXPECT_EQ(s.row_text(0), std::string(80, 'x'));
}

namespace {

// Every line of the scrollback and the screen, wrapped rows joined into their line.
std::string every_line(Screen& s) {
  std::vector<const Row*> rows;
  const size_t held = s.scrollback_lines();
  for (size_t back = held; back > 0; --back) {
    s.set_scrollback_offset(back);
    rows.push_back(s.visible_row(0));
  }
  s.set_scrollback_offset(0);
  for (uint16_t r = 0; r < s.rows(); ++r) rows.push_back(s.visible_row(r));
  std::string out, line;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row* row = rows[i];
    for (uint16_t c = 0; c < row->cells.size(); ++c) {
      Cell cell = row->cell(c);
      if (cell.wide_continuation) continue;
      line += cell.empty() ? " " : cell.text();
    }
    // A wide character that went on to the next row whole left a blank behind.
    const Row* next = i + 1 < rows.size() ? rows[i + 1] : nullptr;
    if (row->wrapped && next && !next->cells.empty() &&
        next->cells.front().has(PackedCell::kWide) && line.ends_with(' '))
      line.pop_back();
    if (row->wrapped) continue;
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
    line.clear();
  }
  out.erase(out.find_last_not_of('\n') + 1);
  return out;
}

}  // namespace

TEST(Screen, AnotherWidthCutsTheLinesAgainAndKeepsEveryCharacter) {
  const std::string prompt = "root@host:~# ";
  Screen s(4, 30, 100);
  s.feed(prompt + "echo hello\r\nhello\r\n" + prompt + "printf '\xe4\xb8\xad\xe6\x96\x87'\r\n");
  s.feed("\xe4\xb8\xad\xe6\x96\x87\r\n" + prompt);
  const std::string text = every_line(s);
  ASSERT_EQ(text, prompt + "echo hello\nhello\n" + prompt + "printf '\xe4\xb8\xad\xe6\x96\x87'\n" +
                      "\xe4\xb8\xad\xe6\x96\x87\n" + prompt.substr(0, prompt.size() - 1));
  for (uint16_t cols : {uint16_t(8), uint16_t(3), uint16_t(50), uint16_t(11), uint16_t(30)}) {
    s.resize(4, cols);
    EXPECT_EQ(s.cols(), cols);
    EXPECT_EQ(every_line(s), text) << cols << " columns";
  }
  // The cursor stayed after the prompt: typing goes on there.
  s.feed("ls");
  EXPECT_EQ(s.row_text(s.cursor().row), prompt + "ls");

  // Text that wrapped as it was written joins again when there is room.
  Screen t(4, 10, 100);
  t.feed("abcdefghijklmnopqrstuvwxyz\r\n$ ");
  EXPECT_EQ(t.row_text(0), "abcdefghij");
  t.resize(3, 40);
  EXPECT_EQ(t.row_text(0), "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(t.row_text(1), "$");
  EXPECT_EQ(t.cursor(), (GridPos{1, 2}));
  EXPECT_EQ(t.scrollback_lines(), 0u);
  // A line ended by the program at the last column stays a line of its own.
  Screen u(3, 5, 100);
  u.feed("abcde\r\nfg");
  u.resize(3, 10);
  EXPECT_EQ(u.row_text(0), "abcde");
  EXPECT_EQ(u.row_text(1), "fg");
}
