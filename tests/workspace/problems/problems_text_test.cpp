// The problems panel's pieces that need no window: splitting a message into title and
// details, cutting a source line around a diagnostic's range, the line cache's size
// limit, the texts of fix and review requests, the changes fingerprint, count labels
// and the open and slide curves.
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"
#include "workspace/bottom_panel/changes_view.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/problems/list.h"

namespace {

namespace fs = std::filesystem;
namespace bp = workspace::bottom_panel;
namespace pr = workspace::problems;

lsp::Diagnostic diagnostic(lsp::DiagnosticSeverity severity, uint32_t line, uint32_t from,
                           uint32_t to, std::string message) {
  lsp::Diagnostic d;
  d.severity = severity;
  d.range.start = {line, lsp::Utf16Column{from}};
  d.range.end = {line, lsp::Utf16Column{to}};
  d.message = std::move(message);
  return d;
}

TEST(ProblemsText, MessageSplitsIntoTitleAndDetails) {
  const pr::MessageLines lines = pr::split_message("\n\n  \n  first\r\n\n  second  ");
  EXPECT_EQ(lines.title, "  first");
  EXPECT_EQ(lines.details, std::vector<std::string>{"  second"});
  EXPECT_EQ(pr::split_message(" \n\t\n").title, "");
  EXPECT_TRUE(pr::split_message("one").details.empty());
}

TEST(ProblemsText, SnippetMarksTheRangeOnItsBytes) {
  struct Case {
    std::string line;
    uint32_t start_line_end;  // end line: 0 the same line, else a later one
    uint32_t from, to;
    std::string before, marked, after;
  };
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units, four bytes
  const std::vector<Case> cases = {
      {"    let x = foo;", 0, 12, 15, "let x = ", "foo", ";"},
      // A start inside the indentation moves to the first non-blank character.
      {"    let x = foo;", 0, 1, 7, "", "let", " x = foo;"},
      // Ending on a later line marks to the end of the text, trailing blanks dropped.
      {"  call(a, b)   ", 1, 7, 0, "call(", "a, b)", ""},
      {"s = \"" + emoji + "\" + bad;", 0, 11, 14, "s = \"" + emoji + "\" + ", "bad", ";"},
      // Positions past the end count as the end; an end before the start marks nothing.
      {"short", 0, 40, 50, "short", "", ""},
      {"abcdef", 0, 4, 2, "abcd", "", "ef"},
  };
  for (const Case& c : cases) {
    lsp::Range range{{3, lsp::Utf16Column{c.from}}, {3 + c.start_line_end, lsp::Utf16Column{c.to}}};
    auto parts = pr::snippet_parts(c.line, range);
    ASSERT_TRUE(parts) << c.line;
    EXPECT_EQ(parts->before, c.before) << c.line;
    EXPECT_EQ(parts->marked, c.marked) << c.line;
    EXPECT_EQ(parts->after, c.after) << c.line;
  }
  EXPECT_FALSE(pr::snippet_parts("   \t", lsp::Range{}));
}

TEST(ProblemsText, LineCacheReadsFilesUpToTwoMebibytes) {
  test_support::TempDir dir;
  const auto make = [&](const char* name, size_t size) {
    fs::path p = dir / name;
    std::string text = "first\r\nsecond\n";
    text.resize(size, 'x');
    std::ofstream(p, std::ios::binary) << text;
    return p;
  };
  const fs::path fits = make("fits.txt", pr::kMaxSnippetFileBytes);
  const fs::path over = make("over.txt", pr::kMaxSnippetFileBytes + 1);
  const fs::path binary = dir / "bad.txt";
  std::ofstream(binary, std::ios::binary) << "ok\n\xFF\xFE\n";
  pr::LineCache cache;
  EXPECT_EQ(pr::cached_line(cache, fits, 0), "first");
  EXPECT_EQ(pr::cached_line(cache, fits, 1), "second");
  EXPECT_FALSE(pr::cached_line(cache, over, 0));
  EXPECT_FALSE(pr::cached_line(cache, binary, 0));
  EXPECT_FALSE(pr::cached_line(cache, dir / "missing.txt", 0));
  EXPECT_FALSE(pr::cached_line(cache, fits, 5));
  // Read once: a change on disk shows only after the entry is dropped.
  std::ofstream(fits, std::ios::binary) << "changed\n";
  EXPECT_EQ(pr::cached_line(cache, fits, 0), "first");
  cache.erase(fits);
  EXPECT_EQ(pr::cached_line(cache, fits, 0), "changed");
}

TEST(ProblemsText, RequestLinesAndPrompts) {
  lsp::Diagnostic e = diagnostic(lsp::DiagnosticSeverity::Error, 11, 4, 9, "bad\nthing");
  e.code = "E1001";
  e.related.push_back({"see\nhere", fs::path("/p/other.c"), 2});
  EXPECT_EQ(pr::fix_line("main.c", e), "main.c:12:5: error: bad thing [E1001] (see here)");
  EXPECT_EQ(pr::review_problem_line("src/main.c", e), "src/main.c:12: error: bad");
  lsp::Diagnostic info = diagnostic(lsp::DiagnosticSeverity::Information, 0, 0, 1, "only\r\nmore");
  EXPECT_EQ(pr::review_problem_line("a", info), "a:1: info: only");
  EXPECT_EQ(pr::fix_line("a", info), "a:1:1: note: only\r more");

  const std::string closing =
      "\nMake the smallest change that resolves it and keep behavior the same otherwise.";
  struct Case {
    std::optional<std::string> source, code;
    std::string origin;
  };
  for (const Case& c : std::vector<Case>{{"lint", "W12", " from lint (W12)"},
                                         {"lint", std::nullopt, " from lint"},
                                         {std::nullopt, "W12", " (W12)"},
                                         {std::nullopt, std::nullopt, ""}}) {
    lsp::Diagnostic w =
        diagnostic(lsp::DiagnosticSeverity::Warning, 9, 0, 1, "\n unused variable \n");
    w.source = c.source;
    w.code = c.code;
    EXPECT_EQ(pr::diagnostic_fix_prompt(w),
              "Fix this warning" + c.origin + " on line 10: unused variable" + closing);
  }
  lsp::Diagnostic noted = diagnostic(lsp::DiagnosticSeverity::Error, 0, 0, 1, "two\nlines");
  noted.related = {{"first note", std::nullopt, 0}, {"second note", std::nullopt, 0}};
  EXPECT_EQ(pr::diagnostic_fix_prompt(noted),
            "Fix this error on line 1: two\nlines\nNote: first note\nNote: second note" + closing);
}

TEST(ProblemsText, FingerprintFollowsPathsAndRowsOnly) {
  git::FileDiff a;
  a.file.rel_path = gui::SharedString("src/a.txt");
  a.rows = {{gui::SharedString("one"), 1, git::DiffRowKind::Context},
            {gui::SharedString("two"), 2, git::DiffRowKind::Added}};
  a.added = 1;
  const uint64_t base = bp::changes_fingerprint({a});
  git::FileDiff counts = a;
  counts.added = 7;
  counts.binary = true;
  counts.file.kind = git::FileChangeKind::Untracked;
  EXPECT_EQ(bp::changes_fingerprint({counts}), base);

  std::vector<git::FileDiff> changed(6, a);
  changed[0].file.rel_path = gui::SharedString("src/b.txt");
  changed[1].rows[1].text = gui::SharedString("three");
  changed[2].rows[1].kind = git::DiffRowKind::Removed;
  changed[3].rows[0].line = std::nullopt;
  changed[4].rows.pop_back();
  // The same bytes split differently between path and text are another list.
  changed[5].file.rel_path = gui::SharedString("src/a.txto");
  changed[5].rows[0].text = gui::SharedString("ne");
  for (const git::FileDiff& f : changed) EXPECT_NE(bp::changes_fingerprint({f}), base);
  EXPECT_NE(bp::changes_fingerprint({a, a}), base);
  EXPECT_NE(bp::changes_fingerprint({}), base);
}

TEST(ProblemsText, CountLabels) {
  EXPECT_EQ(bp::count_label(0, "file"), "0 files");
  EXPECT_EQ(bp::count_label(1, "file"), "1 file");
  EXPECT_EQ(bp::review_label(1), "Review 1 changed file");
  EXPECT_EQ(bp::review_label(3), "Review 3 changed files");
}

TEST(ProblemsText, OpenAndSlideCurves) {
  const gui::Instant t0{};
  using gui::milliseconds;
  // Settled: the flag alone.
  EXPECT_EQ(bp::open_amount(std::nullopt, true, t0), 1);
  EXPECT_EQ(bp::open_amount(std::nullopt, false, t0), 0);
  const bp::OpenAnimation opening{t0, 0.4f, 1};
  EXPECT_NEAR(bp::open_amount(opening, true, t0), 0.4f, 1e-6);
  // Half of 0.23 s along a cubic ease-out: 1 - 0.5^3 of the way.
  EXPECT_NEAR(bp::open_amount(opening, true, t0 + milliseconds(115)), 0.4f + 0.6f * 0.875f, 1e-4);
  EXPECT_NEAR(bp::open_amount(opening, true, t0 + milliseconds(400)), 1, 1e-6);
  // The highlight slides over 0.2 s and then rests on the target.
  const bp::TabSlide slide{0, t0};
  EXPECT_NEAR(bp::slide_position(slide, 2, t0 + milliseconds(100)), 2 * 0.875f, 1e-4);
  EXPECT_EQ(bp::slide_position(slide, 2, t0 + milliseconds(500)), 2);
  EXPECT_EQ(bp::slide_position(std::nullopt, 3, t0), 3);
}

}  // namespace
