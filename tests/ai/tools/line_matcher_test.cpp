#include "ai/tools/line_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/split.h"

using ai::tools::LiteralFinder;

TEST(LiteralFinder, OnlyForPlainPatternsWithAPieceThatFoldsWithinAscii) {
  struct Case {
    const char* pattern;
    bool case_sensitive;
    std::optional<std::string> needle;
  };
  for (const Case& c : {
           Case{"sigaltstack", false, "igalt"},
           Case{"sigaltstack", true, "sigaltstack"},
           Case{"Hello World", false, "hello world"},
           Case{"caf\xC3\xA9 menu", false, " menu"},
           Case{"ks", false, std::nullopt},
           Case{"ab", true, std::nullopt},
           Case{"a.b", true, std::nullopt},
           Case{"x+", false, std::nullopt},
           Case{"\\bword", false, std::nullopt},
       }) {
    auto finder = LiteralFinder::for_pattern(c.pattern, c.case_sensitive);
    EXPECT_EQ(finder ? std::optional(finder->needle()) : std::nullopt, c.needle) << c.pattern;
  }
}

// Pieces whose rarest bytes, the ones compared first, lie in the middle ("needle"), at
// the start and middle ("zebra"), at both ends ("ate_q") and nowhere in particular
// ("eeee").
namespace {

const char* const kPieces[] = {"NeedlE", "zeBra", "aTe_q", "eEeE"};

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

TEST(LiteralFinder, FindsEveryPlaceWhateverItsAlignment) {
  for (const std::string piece : kPieces) {
    auto folded = LiteralFinder::for_pattern(piece, false);
    auto exact = LiteralFinder::for_pattern(piece, true);
    ASSERT_TRUE(folded && exact) << piece;
    const size_t m = piece.size();
    // Past two turns of the widest blocks, 64 places, so each half of a block finds it.
    for (size_t at = 0; at < 140; ++at) {
      for (size_t tail = 0; tail < 3; ++tail) {
        std::string text(at, '-');
        text += upper(piece) + std::string(tail, '-');
        EXPECT_EQ(folded->find(text, 0), at) << piece << " " << at << "/" << tail;
        EXPECT_EQ(exact->find(text, 0), std::string_view::npos) << piece << " " << at;
        text.replace(at, m, piece);
        EXPECT_EQ(exact->find(text, 0), at) << piece << " " << at;
        EXPECT_EQ(folded->find(text, at + 1), std::string_view::npos) << piece << " " << at;
        // From any place at or before it, and from none after.
        for (size_t from = 0; from <= text.size(); ++from)
          ASSERT_EQ(folded->find(text, from), from <= at ? at : std::string_view::npos)
              << piece << " " << at << "/" << tail << " from " << from;
      }
    }
  }
  // Two places in the last block: the one at or after the start.
  auto folded = LiteralFinder::for_pattern("NeedlE", false);
  const std::string twice = std::string(20, '-') + "needle-needle";
  EXPECT_EQ(folded->find(twice, 21), 27u);
  EXPECT_EQ(folded->find(twice, 20), 20u);
  // Bytes that only look alike once 0x20 is added do not count.
  EXPECT_EQ(folded->find("NEEDL%", 0), std::string_view::npos);
  EXPECT_EQ(folded->find("NEE$LE", 0), std::string_view::npos);
  EXPECT_EQ(LiteralFinder::for_pattern("a@b", false)->find("a`b a@b", 0), 4u);
  // Where the bytes compared first agree and the others do not.
  EXPECT_EQ(folded->find(std::string(70, '-') + "xxxdlxneedle", 0), 76u);
}

// Told whether a byte outside ASCII lay among those looked at: every byte from the start
// to the end of the piece found, or to the text's end, whatever the lengths and places.
TEST(LiteralFinder, TellsOfEveryByteOutsideAsciiUpToWhatItFinds) {
  for (const std::string piece : kPieces) {
    auto finder = LiteralFinder::for_pattern(piece, false);
    ASSERT_TRUE(finder) << piece;
    const size_t m = piece.size();
    for (size_t size : {size_t{3}, size_t{10}, size_t{21}, size_t{40}, size_t{100}, size_t{150}}) {
      for (size_t place = 0; place <= size; place += 7) {
        for (size_t other = 0; other < size; ++other) {
          std::string text(size, '-');
          const bool placed = place + m <= size;
          if (placed) text.replace(place, m, upper(piece));
          if (placed && other >= place && other < place + m) continue;
          text[other] = '\xE9';
          for (size_t from : {size_t{0}, size_t{2}, size_t{5}}) {
            bool high = false;
            const size_t at = finder->find(text, from, high);
            EXPECT_EQ(at, placed && place >= from ? place : std::string_view::npos);
            const size_t end = at == std::string_view::npos ? size : at + m;
            if (other >= from && other < end)
              ASSERT_TRUE(high) << piece << " " << size << " " << place << " " << other << " from "
                                << from;
          }
        }
      }
    }
  }
}

namespace {

using ai::tools::LineMatcher;

// "number: line" of each line that the expression matches, each line tested alone.
std::string plain_scan(std::string_view text, std::string_view pattern, bool case_sensitive) {
  re2::RE2::Options options;
  options.set_case_sensitive(case_sensitive);
  options.set_log_errors(false);
  re2::RE2 re(pattern, options);
  std::string out;
  uint64_t number = 0;
  for (std::string_view line : core::split_lines(text))
    if (++number, re2::RE2::PartialMatch(line, re))
      out += std::to_string(number) + ": " + std::string(line) + "\n";
  return out;
}

std::string matcher_scan(std::string_view text, std::string_view pattern, bool case_sensitive) {
  auto matcher = LineMatcher::compile(pattern, case_sensitive);
  if (!matcher) return "error: " + matcher.message();
  std::string out;
  matcher->each_match(text, [&](uint64_t number, std::string_view line) {
    out += std::to_string(number) + ": " + std::string(line) + "\n";
    return true;
  });
  return out;
}

}  // namespace

TEST(LineMatcher, FindsLinesThroughThePiecesEveryMatchHolds) {
  struct Case {
    const char* pattern;
    std::vector<std::string> pieces;
  };
  for (const Case& c : {
           Case{"sig[a-z]+stack\\b", {"sig", "stack"}},
           Case{"\\bstd::[a-z_]+_until\\b", {"_until", "std::"}},
           Case{"(?i)FOO[0-9]+", {"foo"}},
           Case{"FOO[0-9]", {}},  // ten pieces "foo0" to "foo9": more than are worth a search
           Case{"abc|def", {"abc", "def"}},
           Case{"abc|de", {}},  // a match may hold only a piece too short to look for
           Case{"(abc)?x+", {}},
           Case{"a*", {}},
           Case{"[a-z]+", {}},
       }) {
    auto matcher = LineMatcher::compile(c.pattern, false);
    ASSERT_TRUE(matcher) << c.pattern;
    std::vector<std::string> pieces = matcher->pieces();
    std::sort(pieces.begin(), pieces.end());
    EXPECT_EQ(pieces, c.pieces) << c.pattern;
  }
}

// Looking for the pieces first must find exactly the lines that testing every line alone
// finds, whatever the expression and the text.
TEST(LineMatcher, PiecesFindTheSameLinesAsThePlainScan) {
  const std::string texts[] = {
      "int sigaltstack(const stack_t*);\nSIGALTSTACK\r\nsig_stack\nsigstack\n"
      "sigxstackx sigystack\n  std::wait_until(x)\nstd::try_lock_until\r\nSTD::Wait_Until\n"
      "std::_until\nfoo9 FOO1 fOo\n\nabc\r\ndef\nxabcx\rdef\n",
      // Case partners outside ASCII: the long s, the Kelvin sign, the dotted capital I.
      "\xC5\xBFigaltstac\xE2\x84\xAA\nsigaltstack \xC3\xA9\n\xC3\xA9t\xC3\xA9 abc\n"
      "\xC4\xB0NT\nint\ncaf\xC3\xA9 CAF\xC3\x89\n",
      "no break at the end: ends_until",
      "",
      "\n\n\n",
      "abc",
  };
  const char* patterns[] = {
      "sig[a-z]+stack\\b",
      "\\bstd::[a-z_]+_until\\b",
      "(?i)FOO[0-9]",
      "foo[0-9]",
      "abc|def",
      "^abc$",
      "^(abc|def)$",
      "x?abc\\r?",
      "c\\rd",
      "[Ss]ig(alt)?stack",
      "\\Aabc",
      "def\\z",
      "sig.?stack",
      "(?m)^def",
      "stack$",
      "_until$",
      "caf\xC3\xA9",
      "CAF\xC3\x89",
      "\xC3\xA9t\xC3\xA9",
      "int",
      "INT",
      "[a-z]+stack",
      "s[i]g.*k",
      "abc|de",
  };
  for (const std::string& text : texts)
    for (const char* pattern : patterns)
      for (bool case_sensitive : {false, true})
        EXPECT_EQ(matcher_scan(text, pattern, case_sensitive),
                  plain_scan(text, pattern, case_sensitive))
            << pattern << (case_sensitive ? " (case sensitive) in " : " in ") << text;
}

// A found callback that says stop ends the scan at once.
TEST(LineMatcher, PieceScanStopsWhenTold) {
  auto matcher = LineMatcher::compile("a[0-9]stack", false);
  ASSERT_TRUE(matcher);
  std::vector<uint64_t> lines;
  matcher->each_match("a1stack\nnone\na2stack\na3stack\n", [&](uint64_t number, auto) {
    lines.push_back(number);
    return lines.size() < 2;
  });
  EXPECT_EQ(lines, (std::vector<uint64_t>{1, 3}));
}
