/*
 * Pins the wording and the limits of the texts and small decisions around an agent run, from tool
 * arguments and labels to the system prompt, the summary threshold and tool batches. Tables of
 * cases drive much of it, and the checks often print the input so that a failing row can be found.
 * Expected strings are largely compared whole, so a change of wording in the tested functions
 * needs the same change here. The tests share no state; the project instructions use a temporary
 * project on disk, whose contents build up step by step within that one test.
 */
#include <gtest/gtest.h>

#include "ai/agent/images.h"
#include "ai/agent/labels.h"
#include "ai/agent/plan.h"
#include "ai/agent/request.h"
#include "ai/agent/run.h"
#include "ai/agent/tool_call.h"
#include "ai/tools/temp_project.h"

using namespace ai::agent;
using ai::Json;

namespace {

TEST(ToolArguments, ParseLenientlyAndRefuseWhatIsNoObject) {
  struct Case {
    std::string text;
    std::string expected;  // the object's compact form, or the error
  };
  // Blank text counts as a call without arguments and gives an empty object, while valid JSON of
  // another type, null included, is refused.
  std::vector<Case> cases = {
      {"", "{}"},
      {"  \n ", "{}"},
      {R"({"path":"a"})", R"({"path":"a"})"},
      {"[1]", "The tool arguments must be a JSON object."},
      {"null", "The tool arguments must be a JSON object."},
  };
  for (const Case& c : cases) {
    Result<Json> r = parse_tool_arguments(c.text);
    // Folds both outcomes into one string, so a case that succeeds where an error is expected
    // shows up as a plain mismatch.
    EXPECT_EQ(r.ok() ? ai::to_compact(*r) : r.message(), c.expected) << c.text;
  }
  Result<Json> brace = parse_tool_arguments("{");
  ASSERT_FALSE(brace.ok());
  // Only the two ends are compared, because the text between the parentheses is the parser's own
  // description of the error.
  EXPECT_TRUE(brace.message().starts_with("The tool arguments weren't valid JSON ("));
  EXPECT_TRUE(brace.message().ends_with("). Send a single JSON object."));
}

TEST(ToolArguments, CountsTakeTheirDefaultCapAndNeverZero) {
  struct Case {
    Json value;
    uint64_t expected;
  };
  // The default is 120 and the cap 600. Whole numbers are clamped, so 0 becomes 1 and 10000
  // becomes 600; a fraction, a negative number or a string is not clamped but replaced by the
  // default.
  std::vector<Case> cases = {{nullptr, 120}, {0, 1},    {10000, 600}, {30, 30},
                             {30.5, 120},    {-5, 120}, {"30", 120}};
  for (const Case& c : cases) {
    Json args = Json::object();
    // A null case stands for an absent argument: the key is left out instead of being sent as
    // null.
    if (!c.value.is_null()) args["timeout_seconds"] = c.value;
    EXPECT_EQ(bounded_count(args, "timeout_seconds", 120, 600), c.expected) << c.value.dump();
  }
  // A value of the wrong type is reported just like a missing one, and a flag is on only for a
  // real boolean, not for the string "true".
  EXPECT_EQ(required_str(Json{{"path", 3}}, "path").message(),
            "Missing required argument \u201cpath\u201d.");
  EXPECT_FALSE(flag(Json{{"f", "true"}}, "f"));
  EXPECT_TRUE(flag(Json{{"f", true}}, "f"));
}

TEST(Plan, TodosParseAndAnswer) {
  Json args = {{"todos", Json::array({{{"content", "  Write tests "}, {"status", "in_progress"}},
                                      {{"content", "Ship"}}})}};
  Result<std::vector<Todo>> todos = parse_todos(args);
  ASSERT_TRUE(todos.ok());
  EXPECT_EQ(*todos, (std::vector<Todo>{{"Write tests", TodoStatus::InProgress},
                                       {"Ship", TodoStatus::Pending}}));
  EXPECT_EQ(plan_result_text(*todos),
            "Plan updated (0 of 2 done):\n[~] Write tests\n[ ] Ship\nKeep it current: mark each "
            "step in_progress as you start it and completed as soon as it's done.");
  // With no step left open the reminder to keep the plan current is dropped, and an empty plan has
  // a sentence of its own.
  EXPECT_EQ(plan_result_text({{"a", TodoStatus::Completed}}), "Plan updated (1 of 1 done):\n[x] a");
  EXPECT_EQ(plan_result_text({}), "The plan is cleared.");

  struct Bad {
    Json args;
    std::string message;
  };
  // A list of the wrong type and an absent one share a message. Blank content is refused after
  // trimming, and an unknown status is quoted back with the accepted values.
  std::vector<Bad> bad = {
      {{{"todos", "x"}},
       "Missing required argument \u201ctodos\u201d (a list of {content, status})."},
      {Json::object(),
       "Missing required argument \u201ctodos\u201d (a list of {content, status})."},
      {{{"todos", Json::array({{{"content", "  "}}})}},
       "Every todo needs a non-empty \u201ccontent\u201d."},
      {{{"todos", Json::array({{{"content", "a"}, {"status", "done"}}})}},
       "Unknown status \u201cdone\u201d: use pending, in_progress or completed."},
  };
  for (const Bad& b : bad) EXPECT_EQ(parse_todos(b.args).message(), b.message) << b.args.dump();
}

TEST(ChatTitle, FirstLineWithTextCutAt48Characters) {
  std::string line48(48, 'a');
  // The limit counts characters, not bytes: 47 x's and one é make 48 characters in 49 bytes and
  // are kept, and the second é gives way to the ellipsis. Exactly 48 characters stay unmarked.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"\n \r\n  Fix the build  \nmore", "Fix the build"},
      {line48, line48},
      {line48 + "b", line48 + "\u2026"},
      {std::string(47, 'x') + "\u00e9\u00e9", std::string(47, 'x') + "\u00e9\u2026"},
      {" \t\n\n ", "New chat"},
  };
  for (const auto& [message, title] : cases) EXPECT_EQ(chat_title(message), title) << message;
}

TEST(UsageLabel, TokensAndCost) {
  struct Case {
    uint64_t prompt;
    uint64_t completion;
    std::optional<double> cost;
    std::string label;
  };
  // The count is prompt plus completion: 9000 + 999 is still written out, while 12000 + 345 =
  // 12345 becomes 12.3k. A cost of zero is left out like an unknown one, and 0.004 is shown as
  // under a cent because rounding would make it $0.00.
  std::vector<Case> cases = {
      {9000, 999, std::nullopt, "9999 tokens"}, {10000, 0, std::nullopt, "10.0k tokens"},
      {12000, 345, 0.0, "12.3k tokens"},        {10, 0, 0.004, "10 tokens \u00b7 <1\u00a2"},
      {10, 0, 0.01, "10 tokens \u00b7 $0.01"},  {10, 0, 1.236, "10 tokens \u00b7 $1.24"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_usage({c.prompt, c.completion, c.cost}), c.label);
  }
}

// Present and past tense, and what a card waiting for approval asks to do.
TEST(ToolLabels, EachForm) {
  struct Case {
    std::string name;
    Json args;
    std::string present;
    std::string past;
    std::string asking;
  };
  // Missing arguments leave gaps in a label instead of failing. A line range shows only for
  // numeric bounds, so the string "5" drops it. A task description loses its leading capital
  // unless it starts with an acronym such as API. MCP names split at the first double underscore
  // after the prefix, so a__b__c gives server a and tool b__c; a name without both parts falls
  // back to spaces for underscores.
  std::vector<Case> cases = {
      {"read_file", Json::object(), "Reading ", "Read ", "Read "},
      {"read_file",
       {{"path", "a.rs"}, {"start_line", 5}, {"end_line", 9}},
       "Reading a.rs (lines 5\u20139)",
       "Read a.rs (lines 5\u20139)",
       "Read a.rs (lines 5\u20139)"},
      {"read_file",
       {{"path", "a.rs"}, {"start_line", "5"}},
       "Reading a.rs",
       "Read a.rs",
       "Read a.rs"},
      {"move_file", Json::object(), "Moving  \u2192 ", "Moved  \u2192 ", "Move  \u2192 "},
      {"write_file",
       {{"path", "sub/.git/HEAD"}},
       "Writing sub/.git/HEAD",
       "Wrote sub/.git/HEAD",
       "Write sub/.git/HEAD"},
      {"run_command", {{"command", "make"}}, "Running make", "Ran make", "Run make"},
      {"run_in_terminal",
       {{"command", "make"}},
       "Running make",
       "Ran make in the terminal",
       "Run make in the terminal"},
      {"fetch_url",
       {{"url", "https://a.dev/x//"}},
       "Reading a.dev/x",
       "Read a.dev/x",
       "Read a.dev/x"},
      {"task",
       {{"description", "  Refactor it "}},
       "Delegating refactor it",
       "Delegated refactor it",
       "Delegate refactor it"},
      {"task",
       {{"description", "API audit"}},
       "Delegating API audit",
       "Delegated API audit",
       "Delegate API audit"},
      {"get_diagnostics",
       {{"path", ""}},
       "Checking open files for problems",
       "Checked open files for problems",
       "Check open files for problems"},
      {"memory",
       {{"action", "remove"}, {"text", std::string(50, 'n')}},
       "Forgetting \u201c" + std::string(48, 'n') + "\u2026\u201d",
       "Forgot \u201c" + std::string(48, 'n') + "\u2026\u201d",
       "Forget \u201c" + std::string(48, 'n') + "\u2026\u201d"},
      {"mcp__files__read_text", nullptr, "Using files \u203a read_text",
       "Used files \u203a read_text", "Use files \u203a read_text"},
      {"mcp__a__b__c", nullptr, "Using a \u203a b__c", "Used a \u203a b__c", "Use a \u203a b__c"},
      {"mcp__github", nullptr, "mcp  github", "mcp  github", "mcp  github"},
      {"some__tool", nullptr, "some  tool", "some  tool", "some  tool"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool_label(c.name, c.args), c.present) << c.name;
    EXPECT_EQ(tool_done_label(c.name, c.args), c.past) << c.name;
    EXPECT_EQ(tool_ask_label(c.name, c.args), c.asking) << c.name;
  }
}

TEST(SystemPrompt, SectionsFollowTheBaseText) {
  PromptContext c{"demo",       "/p",         "2024-03-01",       "linux",
                  std::nullopt, std::nullopt, ai::ToolAccess::Ask};
  std::string plain = system_prompt(c);
  EXPECT_TRUE(
      plain.ends_with("Reply in Markdown. Use fenced code blocks with a language tag for code."));
  // Guards the layout of the base text: a line added to or lost from it changes this count.
  EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 17);
  c.memory = "<user>\n- a\n</user>";
  c.instructions = "<file name=\"AGENTS.md\">\nx\n</file>\n";
  std::string full = system_prompt(c);
  // Memory and instructions are appended behind the plain prompt, so the text from its length
  // onward is exactly the two sections. The memory gets a newline before its closing tag, whereas
  // the instructions already end in one.
  EXPECT_EQ(full.substr(plain.size()),
            "\n\nYour memory from earlier chats (keep it accurate: remove notes that turn out "
            "wrong):\n<memory>\n<user>\n- a\n</user>\n</memory>\n\nThe project's instructions for "
            "agents follow. Follow them; where they conflict with the guidance above, they "
            "win.\n<project_instructions>\n<file name=\"AGENTS.md\">\nx\n</file>\n"
            "</project_instructions>");
}

TEST(ProjectInstructions, BlankFilesSkippedAndTheBlockCutAtItsBudget) {
  test_support::TempProject p;
  EXPECT_EQ(project_instructions(p.root()), std::nullopt);
  // A file of whitespace alone adds no block, so only the second one appears, with its content
  // trimmed.
  p.write("AGENTS.md", "  \n\t");
  p.write(".cursorrules", " rules ");
  EXPECT_EQ(project_instructions(p.root()), "<file name=\".cursorrules\">\nrules\n</file>\n");

  // A two-byte character straddles the cut: the block ends before it.
  p.write("AGENTS.md", std::string(20000, 'a'));
  // The first block takes 24 + 20000 + 9 = 20033 bytes and the second header 24 more, so 4518 b's
  // end at byte 24575. The two-byte é would then cross 24576, and the cut falls back to 24575.
  p.write("CLAUDE.md", std::string(4518, 'b') + "\u00e9" + std::string(6000, 'c'));
  std::optional<std::string> block = project_instructions(p.root());
  ASSERT_TRUE(block);
  const std::string note = "\n\u2026 (the rest is cut off; read the file for more)";
  ASSERT_TRUE(block->ends_with(note));
  std::string head = block->substr(0, block->size() - note.size());
  EXPECT_EQ(head.size(), 24575u);
  EXPECT_TRUE(head.ends_with("b"));
  // The rules written earlier are still on disk, but their turn comes after the budget is used up.
  EXPECT_EQ(head.find("cursorrules"), std::string::npos);
}

TEST(Today, CivilDatesInUtc) {
  // The first case is the day after a leap day. A minute past midnight already belongs to the new
  // day, and a time before 1970 is held at the epoch.
  EXPECT_EQ(civil_date(1709251200), "2024-03-01");
  EXPECT_EQ(civil_date(1735603200), "2024-12-31");
  EXPECT_EQ(civil_date(1735689600 + 60), "2025-01-01");
  EXPECT_EQ(civil_date(-5), "1970-01-01");
}

TEST(Summarising, ThresholdFollowsTheModelsContextLength) {
  ai::AiConfig settings;
  settings.model = "m";
  PanelFacts f;
  f.chat_found = true;
  struct Case {
    std::optional<uint64_t> context_length;  // none: the list is not loaded
    uint64_t tokens;
    bool expected;
  };
  // The limit is four fifths of the context length and must be exceeded: 128000 gives 102400, so
  // 102401 is the first count to trigger. An unknown or zero length behaves like 128000, and 1000
  // gives 800.
  std::vector<Case> cases = {{128000, 102400, false},
                             {128000, 102401, true},
                             {std::nullopt, 102401, true},
                             {0, 102400, false},
                             {1000, 801, true}};
  for (const Case& c : cases) {
    // Clears the list of the previous case, which would otherwise stand in for one that is meant
    // to be missing.
    f.models.reset();
    if (c.context_length) f.models = {{.id = "m", .context_length = *c.context_length}};
    f.context_tokens = c.tokens;
    EXPECT_EQ(needs_summary(f, settings), c.expected) << c.tokens;
  }
}

TEST(ToolBatches, ReadOnlyRunsGroupAndEverythingElseRunsAlone) {
  auto calls = [](std::vector<std::string> names) {
    std::vector<ai::client::ToolCall> out;
    for (auto& n : names) out.push_back({n, n, "{}"});
    return out;
  };
  auto groups = [](const std::vector<ai::client::ToolCall>& c) {
    std::vector<size_t> ends;
    // The end of a batch is exclusive and becomes the next start, so it must lie beyond i or this
    // loop would not finish.
    for (size_t i = 0; i < c.size(); i = batch_end(c, i)) ends.push_back(batch_end(c, i));
    return ends;
  };
  // The two reads form 0 to 2, the edit stands alone as 2 to 3, and the last read can't join the
  // earlier ones across it.
  EXPECT_EQ(groups(calls({"read_file", "search", "edit_file", "read_file"})),
            (std::vector<size_t>{2, 3, 4}));
  // MCP tools run one at a time even next to each other, while tasks and web searches share a
  // batch.
  EXPECT_EQ(groups(calls({"mcp__a__b", "mcp__a__c"})), (std::vector<size_t>{1, 2}));
  EXPECT_EQ(groups(calls({"task", "task", "web_search"})), (std::vector<size_t>{3}));
}

TEST(ImagePaths, ExtensionsInAnyCase) {
  // Only the last extension counts, in any case. A name such as .png has no extension at all, and
  // a trailing space makes it a different one.
  std::vector<std::pair<std::string, bool>> cases = {
      {"a/photo.JPG", true}, {"scan.Tif", true}, {"icon.ico", true},         {"pic.WebP", true},
      {"notes.txt", false},  {"a/.png", false},  {"archive.png.zip", false}, {"x.jpe", false},
      {"x.png ", false},     {"..", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(is_image_path(path), expected) << path;
}

}  // namespace
