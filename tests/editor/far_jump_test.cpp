// A jump far into a file (Ctrl+End, the scrollbar's thumb) shows its lines in the colours
// a scan from the first line gives them, whether the language carries state across
// lines (block comments, strings that go on, long brackets) or not, and the frame of
// the jump does not tokenize the lines above it: where states are needed, they come
// from a scan off the UI thread, and what the scan read before an edit is kept only as
// far as the edit left it true.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/pairs.h"
#include "editor/text_area.h"
#include "syntax/language.h"
#include "syntax/tokenizer.h"
#include "text/buffer.h"
#include "view_harness.h"

namespace {

using text::BufferPos;
using view_test::ViewTest;

constexpr std::size_t kLines = 30000;
// Where the state that reaches the last lines opens: further above them than a guess
// looks, so a guess colours them wrongly until the scan arrives.
constexpr std::size_t kOpensAt = kLines - 3 * editor::pairs::kGuessLines;

// `kLines` lines of `plain` with `opener` on line kOpensAt, and `early` (a state that
// opens and closes far above) from line 10 to line 12000.
std::string far_text(const std::string& plain, const std::string& opener,
                     const std::string& early_open, const std::string& early_close) {
  std::string text;
  for (std::size_t i = 0; i < kLines; ++i) {
    if (i) text += '\n';
    if (i == 10) text += early_open;
    if (i == 12000) text += early_close;
    text += i == kOpensAt ? opener : plain;
  }
  return text;
}

struct FarFile {
  const char* name;
  std::string path;
  std::string text;
  bool carries_state;
};

void PrintTo(const FarFile& f, std::ostream* os) {
  *os << f.name;
}

std::vector<FarFile> far_files() {
  return {
      {"BlockComments", "big.cpp",
       far_text("int f(int v) { return v * 3 + g(\"s\"); }  // (note)", "x = 1; /* opens",
                "/* early ", " */"),
       true},
      {"StringsThatGoOn", "big.js",
       far_text("let v = call(item, 42) + other;", "s = \"opens a string", "`early ", " `"), true},
      {"LongBrackets", "big.lua",
       far_text("local v = f(t, 42) -- note", "x = --[==[ opens", "s = [[ early", " ]]"), true},
      {"PlainText", "big.txt", far_text("Some Words (1) and 42 things", "\"no state", "/*", "*/"),
       false},
      {"NoStateAcrossLines", "big.py",
       far_text("value = call(item, 42)  # note", "s = \"not a string past its line", "'", "'"),
       false},
  };
}

class FarJump : public ViewTest, public testing::WithParamInterface<FarFile> {
 protected:
  // The text area's pixels after `jump`, in an editor that first knows the states of
  // every line when `scanned_first`.
  std::vector<uint32_t> pixels_after(const std::function<void(gui::test::TestWindow&)>& jump,
                                     bool scanned_first) {
    auto& w = open(GetParam().text, GetParam().path);
    if (scanned_first)
      update([](editor::Editor& e, auto&) { ensure_line_states(e, e.buffer.line_count()); });
    jump(w);
    w.draw();
    return w.pixels(layout().bounds);
  }

  void expect_as_a_scan_from_the_top(const std::function<void(gui::test::TestWindow&)>& jump) {
    const std::vector<uint32_t> jumped = pixels_after(jump, false);
    if (GetParam().carries_state) EXPECT_EQ(ed().line_states.size(), kLines + 1);
    if (!GetParam().carries_state) EXPECT_EQ(ed().line_states.size(), 0u);
    const std::vector<uint32_t> scanned = pixels_after(jump, true);
    ASSERT_EQ(jumped.size(), scanned.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < jumped.size(); ++i) differing += jumped[i] != scanned[i];
    EXPECT_EQ(differing, 0u);
  }
};

TEST_P(FarJump, CtrlEndShowsTheColoursOfAScanFromTheTop) {
  expect_as_a_scan_from_the_top([](auto& w) { w.simulate_keystrokes("ctrl-end"); });
  EXPECT_EQ(ed().cursor.line, kLines - 1);
}

TEST_P(FarJump, TheScrollbarsJumpShowsTheColoursOfAScanFromTheTop) {
  constexpr float kStripX = 791;  // inside the scrollbar column of an 800 px window
  expect_as_a_scan_from_the_top([this](auto& w) {
    const gui::Bounds thumb = *ed().strip_layout->thumb_rect;
    w.simulate_mouse_down({kStripX, thumb.top() + 2});
    w.simulate_mouse_move({kStripX, 580}, gui::MouseButton::Left);
    w.simulate_mouse_up({kStripX, 580});
  });
  EXPECT_GT(ed().scroll_y / lh(), static_cast<float>(kOpensAt));
}

TEST_P(FarJump, TheFrameOfTheJumpTokenizesNoLinesAboveItsOwn) {
  open(GetParam().text, GetParam().path);
  editor.update(t.app(), [](editor::Editor& e, auto&) {
    e.cursor = e.anchor = {kLines - 1, 0};
    e.scroll_to_cursor = true;
  });
  frame();
  EXPECT_LT(ed().line_states.size(), 200u);
  EXPECT_EQ(ed().layout->first_line + ed().layout->lines.size(), kLines);
}

INSTANTIATE_TEST_SUITE_P(Files, FarJump, testing::ValuesIn(far_files()),
                         [](const auto& info) { return std::string(info.param.name); });

// What a scan read is taken as far as the edits made while it ran left it true: its
// states then agree with those a scan of the edited text makes.
TEST(LineStateScan, KeepsWhatTheEditsDuringItLeftTrue) {
  const syntax::Language& c = syntax::language_for_path("a.c");
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += i % 997 == 5 ? "/* a comment\n" : i % 997 == 40 ? "end */ int x;\n" : "int y = 2;\n";
  // The line edited while the scan runs, none; and whether the states were dropped.
  struct Edit {
    std::optional<std::size_t> line;
    bool cleared;
  };
  for (Edit edit : {Edit{std::nullopt, false}, Edit{3, false}, Edit{12000, false},
                    Edit{19990, false}, Edit{std::nullopt, true}}) {
    text::Buffer buffer = text::Buffer::from_text(text);
    editor::pairs::LineStates states;
    states.ensure(buffer, c, 50);
    ASSERT_FALSE(states.shown(buffer, c, 15000, 15040));
    const std::optional<editor::pairs::StateScan> scan = states.start_scan();
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->line, 50u);
    const text::Buffer snapshot = buffer;
    if (edit.line) {
      buffer.insert({*edit.line, 0}, "/*");
      states.cut_to(*edit.line + 1);
    }
    if (edit.cleared) states.clear();
    states.adopt(*scan, editor::pairs::scan_states(snapshot, c, scan->line, scan->state));
    if (edit.line || edit.cleared)
      EXPECT_LE(states.size(), edit.line.value_or(0) + 1);
    else
      EXPECT_EQ(states.size(), buffer.line_count() + 1);
    states.ensure(buffer, c, buffer.line_count());
    editor::pairs::LineStates fresh;
    fresh.ensure(buffer, c, buffer.line_count());
    for (std::size_t i = 0; i <= buffer.line_count(); ++i)
      ASSERT_EQ(states.at(i), fresh.at(i)) << "line " << i;
  }
}

}  // namespace
