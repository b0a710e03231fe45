/*
 * Pins how a model's raw reply is turned into usable text and data. strip_code_fence takes the
 * Markdown fence off a reply, finished or still streaming. parse_findings finds a JSON list in a
 * reply and sorts what it holds, while parse_finding reads a single object, tidying its fields or
 * falling back to defaults. Most tests are tables, with the input printed on failure to show which
 * row broke.
 */
#include "ai/prompts/cleanup.h"

#include <gtest/gtest.h>

using namespace ai::prompts;

// With streaming set, a tail that may be the start of a fence is held back; in a finished reply
// the same characters are content.
TEST(StripCodeFence, FinalAndStreaming) {
  struct Case {
    std::string reply;
    bool streaming;
    std::string expected;
  };
  // A reply opening with a fence ends at the next line of exactly three backticks, spaces around
  // them allowed, and what follows is dropped; a fence straight after the opening one is content.
  // If prose comes first, only a closing fence on the last line goes, and four backticks count
  // there too. Newlines before the closing fence are trimmed but a "\r" is not, hence "x\r".
  const Case cases[] = {
      {"```rust\nfn a() {}\nfn b() {}\n```", false, "fn a() {}\nfn b() {}"},
      {"\n\r\n```rust\nx\n```\nafter", false, "x"},
      {"Here you go:\n```\nx\n```", false, "Here you go:\n```\nx"},
      {"Here you go:\n```\nx\n````", false, "Here you go:\n```\nx"},
      {"Here you go:\n```\nx\n``", false, "Here you go:\n```\nx\n``"},
      {"```\n```\nkept\n```", false, "```\nkept"},
      {"```\nx\n  ```  \ny", false, "x"},
      {"```\nx\n````\ny", false, "x\n````\ny"},
      {"```python", true, ""},
      {"```python", false, "```python"},
      {"``", true, ""},
      {"```\nx\n``", true, "x"},
      {"```\nx\n``", false, "x\n``"},
      {"plain text", false, "plain text"},
      {"plain\ntext\n```", false, "plain\ntext"},
      {"plain\ntext\n``", false, "plain\ntext\n``"},
      {"plain\ntext\n``", true, "plain\ntext"},
      {"```\nnever closed\n", false, "never closed\n"},
      {"```\nx\n\n```", false, "x"},
      {"```\r\nx\r\n```\r\n", false, "x\r"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip_code_fence(c.reply, c.streaming), c.expected)
        << "reply: " << c.reply << " streaming: " << c.streaming;
  }
}

TEST(ReviewFindings, ListsAndTheTwoFailures) {
  EXPECT_TRUE(parse_findings("[]")->empty());
  EXPECT_TRUE(parse_findings("  ```json\n[]\n```  ")->empty());
  EXPECT_EQ(parse_findings("Looks fine to me.").message(),
            "The model's reply wasn't a list of findings. Try again.");
  // Brackets are present here, so the text gets as far as the JSON parser and the message differs
  // from the one for plain prose.
  EXPECT_EQ(parse_findings("[{\"title\": \"x\",]").message(),
            "The model's reply wasn't valid JSON. Try again.");
  // Brackets the wrong way round hold no list.
  EXPECT_EQ(parse_findings("] and then [").message(),
            "The model's reply wasn't a list of findings. Try again.");
  EXPECT_EQ(parse_findings("[ not json ]").message(),
            "The model's reply wasn't valid JSON. Try again.");
  // Text after the closing bracket is ignored, and the object is left out because it has no title.
  EXPECT_EQ(parse_findings("[ {\"a\":1} ]x").value().size(), 0u);
  Result<std::vector<ReviewFinding>> wrapped =
      parse_findings("Here are the findings:\n[{\"title\": \"t\"}]\nThat is all.");
  ASSERT_TRUE(wrapped.ok());
  EXPECT_EQ(wrapped->size(), 1u);
}

TEST(ReviewFindings, SortedBySeverityKeepingTheModelsOrder) {
  // Severity is read without regard to case or outer spaces, and "Critical" ranks with high: if it
  // ranked above, h2 would come before h1. The bare string and the blank title are skipped without
  // failing the list.
  Result<std::vector<ReviewFinding>> findings = parse_findings(R"([
    {"title": "l1", "severity": "low"},
    {"title": "h1", "severity": "HIGH"},
    {"title": "m1", "severity": "medium "},
    {"title": "h2", "severity": "Critical"},
    "not an object",
    {"title": "   "}
  ])");
  ASSERT_TRUE(findings.ok());
  std::vector<std::string> titles;
  for (const ReviewFinding& f : *findings) titles.push_back(f.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"h1", "h2", "m1", "l1"}));
}

TEST(ReviewFindings, OneFindingsFields) {
  std::optional<ReviewFinding> f = parse_finding(*ai::parse_json(
      R"({"title":"  Leak ","category":" BUG","severity":"whatever","file":" src/a.rs ","line":"+12","detail":" d "})"));
  ASSERT_TRUE(f);
  // Outer spaces are trimmed, "BUG" maps to Correctness and an unknown severity becomes Low.
  EXPECT_EQ(*f, (ReviewFinding{"Leak", ReviewCategory::Correctness, ReviewSeverity::Low, "src/a.rs",
                               12u, "d"}));

  struct Case {
    const char* category;
    ReviewCategory expected;
  };
  // "style" is not a known category, so it lands in Maintainability, as a missing one does below.
  const Case categories[] = {{"Security", ReviewCategory::Security},
                             {"PERFORMANCE", ReviewCategory::Performance},
                             {"correctness", ReviewCategory::Correctness},
                             {"style", ReviewCategory::Maintainability}};
  for (const Case& c : categories) {
    std::string json = std::string(R"({"title":"t","category":")") + c.category + "\"}";
    EXPECT_EQ(parse_finding(*ai::parse_json(json))->category, c.expected) << c.category;
  }
  EXPECT_EQ(parse_finding(*ai::parse_json(R"({"title":"t"})"))->category,
            ReviewCategory::Maintainability);
}

TEST(ReviewFindings, LineRules) {
  struct Case {
    const char* line;
    std::optional<uint64_t> expected;
  };
  // A line is a whole number from 1 up, given as a number or as a string of digits with an
  // optional plus. Unlike the other fields the string isn't trimmed, so " 12" gives no line.
  // Twenty nines are more than 64 bits can hold.
  const Case cases[] = {
      {"12", 12u},
      {"\"12\"", 12u},
      {"\"+12\"", 12u},
      {"0", std::nullopt},
      {"\"0\"", std::nullopt},
      {"\"-3\"", std::nullopt},
      {"\" 12\"", std::nullopt},
      {"\"12a\"", std::nullopt},
      {"12.5", std::nullopt},
      {"null", std::nullopt},
      {"-3", std::nullopt},
      {"\"99999999999999999999\"", std::nullopt},
  };
  for (const Case& c : cases) {
    // The value is pasted in without quotes, so each row decides whether it is a JSON number or a
    // string.
    std::string json = std::string(R"({"title":"t","line":)") + c.line + "}";
    // Reading through the optional also relies on a bad line leaving the rest of the finding
    // intact.
    EXPECT_EQ(parse_finding(*ai::parse_json(json))->line, c.expected) << c.line;
  }
}
