// The ghost-text prompt's window of the file and its blocks, and the reading of replies:
// answer tags while streaming, indentation fitted to the file, repeats of the text around
// the cursor removed, and the declaration lines of the outline.
#include "ai/autocomplete.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using ai::autocomplete::CompletionContext;
using ai::autocomplete::parse_reply;

std::string user_text(const std::vector<ai::client::Message>& messages) {
  return std::get<ai::client::Message::User>(messages.at(1).kind).text;
}

TEST(AutocompletePrompt, SmallFilesGoWholeWithTheCursorMarked) {
  ai::autocomplete::AutocompleteInput in;
  in.path = "src/a.rs";
  in.language = "Rust";
  in.text = "fn a() {\n    \n}\n";
  in.indent = "    ";
  in.cursor = 13;
  in.multiline = true;
  in.problems = {"line 2: expected expression"};
  in.recent_edits = {"    2| x  \n"};
  in.related_files = {{"src/b.rs", "fn b() {}\n\n"}};
  auto messages = ai::autocomplete::build_prompt(in);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(std::get<ai::client::Message::System>(messages[0].kind)
                  .text.starts_with("You are the autocomplete engine inside orvane"));
  EXPECT_EQ(user_text(messages),
            "<related_file path=\"src/b.rs\">\nfn b() {}\n</related_file>\n\n"
            "<recent_edits note=\"what the user just changed in this file\">\n    2| x\n---\n"
            "</recent_edits>\n\n"
            "<problems>\nline 2: expected expression\n</problems>\n\n"
            "<file path=\"src/a.rs\" language=\"Rust\" indent=\"4 spaces\">\n"
            "fn a() {\n    <|cursor|>\n}\n\n</file>\n\nWrite what comes next at the cursor.");
}

TEST(AutocompletePrompt, LargeFilesAreCutToAWindowWithAnOutlineAndLineCounts) {
  // 300 lines of 40 bytes: the window starts after a line break 9000 bytes back and ends
  // at the last line break within 3500 bytes ahead.
  std::string text;
  for (int i = 0; i < 300; ++i) {
    std::string line = (i == 3 ? "fn early() {}" : "let v = 0;") + std::string(39, ' ');
    text += line.substr(0, 39) + "\n";
  }
  ai::autocomplete::AutocompleteInput in;
  in.path = "a.rs";
  in.language = "Rust";
  in.text = text;
  in.indent = "\t";
  in.cursor = 200 * 40;
  const std::string user = user_text(ai::autocomplete::build_prompt(in));
  EXPECT_NE(user.find("indent=\"tabs\""), std::string::npos);
  // The cursor at 8000 is within 9000 bytes of the start: nothing is cut above, and no
  // outline (the declaration lies inside the window).
  EXPECT_EQ(user.find("lines above"), std::string::npos);
  EXPECT_EQ(user.find("<outline"), std::string::npos);
  // The text below starts with the window's closing line break: its empty first line
  // counts with the 13 lines after it.
  EXPECT_NE(user.find("\n[\xE2\x80\xA6 14 lines below \xE2\x80\xA6]"), std::string::npos);
  EXPECT_TRUE(user.ends_with("Complete the current line only."));

  in.cursor = 250 * 40;
  const std::string cut = user_text(ai::autocomplete::build_prompt(in));
  // From 10000 − 9000 = 1000, moved to the next line start (1040 = 26 lines above).
  EXPECT_NE(cut.find(">\n[\xE2\x80\xA6 26 lines above \xE2\x80\xA6]\nlet v"), std::string::npos);
  EXPECT_NE(
      cut.find("<outline note=\"declarations elsewhere in a.rs\">\nfn early() {}\n</outline>"),
      std::string::npos);
  EXPECT_EQ(cut.find("lines below"), std::string::npos);
}

TEST(AutocompleteReply, AnswerTagsWhileStreamingAndWhenDone) {
  const CompletionContext plain{"", "", "    ", true};
  struct Case {
    std::string reply;
    bool partial;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"<completion>foo</completion>", false, "foo"},
      {"<completion>foo</complet", true, "foo"},
      {"<compl", true, ""},
      {"  ", true, ""},
      {"foo bar", false, "foo bar"},
      {"<completion></completion>", false, ""},
      {"<completion>```\nx = 1\n```</completion>", false, "x = 1"},
      {"<completion>a\r\nb  \n</completion>", false, "a\nb"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_reply(c.reply, plain, c.partial), c.expected) << c.reply;
}

TEST(AutocompleteReply, FitsTheLineBeforeAndTheFilesIndentation) {
  // The model repeated the line's start after four spaces of indentation.
  EXPECT_EQ(
      parse_reply("<completion>let x = 5;</completion>", {"    let x = ", "", "    ", true}, false),
      "5;");
  EXPECT_EQ(parse_reply("<completion>\nfoo</completion>", {"  ", "", "  ", true}, false), "foo");
  // Indentation re-written to the file's unit; the blank line before is not repeated.
  EXPECT_EQ(parse_reply("<completion>if x:\n      y</completion>", {"", "", "\t", true}, false),
            "if x:\n\t  y");
  EXPECT_EQ(parse_reply("<completion>a\n\tb</completion>", {"", "", "    ", true}, false),
            "a\n    b");
  EXPECT_EQ(parse_reply("<completion>    x\n    y</completion>", {"    ", "", "    ", true}, false),
            "x\n    y");
  // Single-line requests keep only the first line.
  EXPECT_EQ(parse_reply("<completion>a\nb</completion>", {"", "", "    ", false}, false), "a");
}

TEST(AutocompleteOverlap, TheTextAfterTheCursorIsNotRepeated) {
  EXPECT_EQ(ai::autocomplete::strip_overlap("foo(bar)", ")"), "foo(bar");
  // The longest beginning of the rest of the line that the suggestion ends with.
  EXPECT_EQ(ai::autocomplete::strip_overlap("foo(bar)", ");\nnext"), "foo(bar");
  EXPECT_EQ(ai::autocomplete::strip_overlap("f(a);", ");  \nnext"), "f(a");
  EXPECT_EQ(ai::autocomplete::strip_overlap("x", "y"), "x");
  EXPECT_EQ(ai::autocomplete::strip_overlap("a\n  b\n  }\n", "\n  }\n}\n"), "a\n  b");
  EXPECT_EQ(ai::autocomplete::strip_overlap("a\nb\nc", "\n\nb\nc"), "a");
  EXPECT_EQ(ai::autocomplete::strip_overlap("x;\nend", "end"), "x;");
}

TEST(AutocompleteOutline, DeclarationLines) {
  struct Case {
    std::string line;
    bool declaration;
  };
  const std::vector<Case> cases = {
      {"fn main() {", true},
      {"    pub(crate) fn x", true},
      {"@decorator", true},
      {"#[derive(Debug)]", true},
      {"            fn nested", false},
      {"Pub fn", false},
      {"", false},
      {"   ", false},
      {"impl<T> X", true},
      {"local function f()", true},
      {"let x = 1;", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ai::autocomplete::is_declaration_line(c.line), c.declaration) << c.line;
}

}  // namespace
