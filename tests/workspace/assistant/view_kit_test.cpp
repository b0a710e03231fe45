// The small answers the assistant panel's views share, at the edges where they turn.
#include "workspace/assistant/view_kit.h"

#include <gtest/gtest.h>

#include "ai/agent/tool_records.h"

using namespace workspace::assistant;

// Each age sits on a unit's edge or one second short of it, and the units are cut, not rounded:
// 86'399 s is a second short of a day and stays "23h". Days run up to 14, so 1'209'599 s is still
// "13d" and one second more is "2w".
TEST(AssistantViewKit, AgesTurnAtTheirUnits) {
  // Must exceed the largest age below, 31'536'000, or the unsigned `now - ago` would wrap.
  const uint64_t now = 100'000'000;
  const std::pair<uint64_t, const char*> cases[] = {
      {59, "now"},       {60, "1m"},         {86'399, "23h"},    {1'209'599, "13d"},
      {1'209'600, "2w"}, {5'184'000, "2mo"}, {31'536'000, "1y"},
  };
  for (auto [ago, text] : cases) EXPECT_EQ(format_age(now - ago, now), text) << ago;
  // A time ahead of `now` must read as "now"; a plain unsigned subtraction would wrap to a huge
  // age.
  EXPECT_EQ(format_age(now + 5, now), "now");
}

TEST(AssistantViewKit, TimesRoundBelowAMinuteAndCutAbove) {
  // Rounding up to 60 does not carry into minutes. From 60.0 on the fraction is dropped: 125.9
  // counts as 125, which is 2 * 60 + 5.
  EXPECT_EQ(format_took(59.6f), "60s");
  EXPECT_EQ(format_took(60.0f), "1m 0s");
  EXPECT_EQ(format_took(125.9f), "2m 5s");
  EXPECT_EQ(format_took(3599.9f), "59m 59s");
  EXPECT_EQ(activity_word(47), "Crafting");
  EXPECT_EQ(activity_word(48), "Working");
}

TEST(AssistantViewKit, NarrowComposerAndPrices) {
  // A width of 0 is not narrow, although it lies below the 370 at which a ten-letter name starts
  // to fit.
  EXPECT_FALSE(composer_is_narrow(0, "vendor/model-x"));
  EXPECT_FALSE(composer_is_narrow(370, "abcdefghij"));
  EXPECT_TRUE(composer_is_narrow(369.9f, "abcdefghij"));
  // Letters, not bytes; only the part after the last slash.
  EXPECT_FALSE(
      composer_is_narrow(370, "v/\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"));
  // Past some length a longer name no longer changes the answer. The two results are only compared
  // with each other, so this does not pin which one it is.
  EXPECT_EQ(composer_is_narrow(499, std::string(40, 'a')),
            composer_is_narrow(499, std::string(30, 'a')));
  // No price gives no label, while zero and below are "free". Others round to two decimals and
  // lose trailing zeros after the point only: 9.999 becomes "$10/M", and 0.001 becomes "$0/M", not
  // "free".
  const std::pair<std::optional<double>, const char*> prices[] = {
      {std::nullopt, ""}, {0.0, "free"},     {-1.0, "free"},  {15.0, "$15/M"}, {10.0, "$10/M"},
      {9.999, "$10/M"},   {0.15, "$0.15/M"}, {2.5, "$2.5/M"}, {3.0, "$3/M"},   {0.001, "$0/M"},
  };
  for (auto [price, text] : prices) EXPECT_EQ(model_price_label(price), text);
}

TEST(AssistantViewKit, TheComposerStacksBelow298PxWhereEveryModelNameIsNarrow) {
  EXPECT_FALSE(composer_stacks(0));
  EXPECT_FALSE(composer_stacks(298));
  EXPECT_TRUE(composer_stacks(297.9f));
  // A stacked composer shows "Model" in its pill, whatever the name.
  EXPECT_TRUE(composer_is_narrow(297.9f, "a"));
}

TEST(AssistantViewKit, ToolIconsByExactName) {
  // The prefix with both underscores is enough, even with nothing after it; one underscore is not.
  // Case counts too, so "Task" gets the wrench.
  EXPECT_EQ(tool_icon("mcp__"), ui::icon::IconName::puzzle);
  EXPECT_EQ(tool_icon("mcp_tool"), ui::icon::IconName::wrench);
  EXPECT_EQ(tool_icon("Task"), ui::icon::IconName::wrench);
  EXPECT_EQ(tool_icon("run_in_terminal"), ui::icon::IconName::terminal);
  EXPECT_EQ(count_phrase(1, "Read 1 file", "Read # files"), "Read 1 file");
  EXPECT_EQ(count_phrase(3, "Read 1 file", "Read # files"), "Read 3 files");
}

// A record without its own glyph shows the wrench every unknown tool shows.
TEST(AssistantViewKit, EveryBuiltInToolHasItsOwnIcon) {
  for (const ai::agent::ToolSpec& record : ai::agent::all_tools())
    EXPECT_NE(tool_icon(record.name), ui::icon::IconName::wrench) << record.name;
  // The prefix wins over the built-in name at the end.
  EXPECT_EQ(tool_icon("mcp__files__read_file"), ui::icon::IconName::puzzle);
}

TEST(AssistantViewKit, AFoldedRunCountsItsToolsByGroupInTheGroupsOrder) {
  const std::pair<std::vector<std::string_view>, std::string> cases[] = {
      {{}, "Thought process"},
      {{"read_file", "mcp__a__b", "run_in_terminal", "find_files", "run_command", "search"},
       "Thought process · Ran 2 commands · Read 1 file · Searched 2 times · Used 1 tool"},
      {{"get_diagnostics", "list_dir", "todo_write", "todo_write", "task", "web_search"},
       "Thought process · Searched the web · Ran 1 sub-agent · Updated the plan 2 times · "
       "Listed 1 folder · Checked for problems"},
  };
  for (const auto& [names, text] : cases) EXPECT_EQ(tool_run_summary(true, names), text);
  // Tools of one group add up, here write_file and edit_file; the capitalised "Task" matches no
  // group and falls to "Used 1 tool".
  EXPECT_EQ(tool_run_summary(false, {"write_file", "Task", "edit_file", "move_file"}),
            "Edited 2 files · Moved 1 file · Used 1 tool");
  // Calls that have not ended are counted apart, never in the past tense.
  EXPECT_EQ(tool_run_summary(false, {}, 0, 4), "4 waiting");
  EXPECT_EQ(tool_run_summary(true, {"read_file"}, 1, 2),
            "Thought process · Read 1 file · 1 running · 2 waiting");
  // So are those that never ran, in the word each one shows.
  EXPECT_EQ(tool_run_summary(false, {"run_command"}, 0, 0, {"Skipped"}),
            "Ran 1 command · 1 skipped");
  // Equal words are merged, and an empty word counts as skipped: two "Skipped" and one "" make 3.
  EXPECT_EQ(tool_run_summary(false, {}, 0, 1, {"Skipped", "Stopped", "Skipped", ""}),
            "1 waiting · 3 skipped · 1 stopped");
}

TEST(AssistantViewKit, TheRunStatusNamesTheServersStillStarting) {
  using ai::mcp::McpStatus;
  using Rows = std::vector<std::pair<std::string, McpStatus>>;
  // Only servers still starting are named; ready and failed ones are left out, and with none
  // starting the text is empty.
  const std::pair<Rows, std::string> cases[] = {
      {{}, ""},
      {{{"a", McpStatus::ready(2)}, {"b", McpStatus::failed("No stdin")}}, ""},
      {{{"a", McpStatus::ready(2)}, {"hang", McpStatus::starting()}},
       "Waiting for the MCP server “hang”…"},
      {{{"a", McpStatus::starting()}, {"b", McpStatus::starting()}},
       "Waiting for the MCP servers “a” and “b”…"},
      {{{"a", McpStatus::starting()}, {"b", McpStatus::starting()}, {"c", McpStatus::starting()}},
       "Waiting for the MCP servers “a”, “b” and “c”…"},
  };
  for (const auto& [rows, text] : cases) EXPECT_EQ(servers_waited_for(rows), text);
}
