/*
 * Checks how ReplyReader turns the lines of a streamed reply into events and a closing StreamDone.
 * The feed helper passes lines in order to a new reader, stops at the first failure or end marker,
 * and then calls finish for what was gathered on the way. Tests compare the events, which show
 * what a user would see live, with the gathered text, tool calls, reasoning items and usage.
 */
#include "ai/client/reply.h"

#include <gtest/gtest.h>

using ai::Json;
using ai::parse_json;
using ai::to_compact;
using namespace ai::client;

namespace {

using Event = StreamEvent;

// Feeds lines to a reader; keeps every event, the first failure and whether the reply
// finished.
struct Fed {
  std::vector<Event> events;
  std::optional<std::string> failure;
  bool finished = false;
  StreamDone done;
};

Fed feed(const std::vector<std::string>& lines) {
  ReplyReader reader;
  Fed fed;
  for (const std::string& line : lines) {
    ReplyReader::Step step = reader.line(line);
    // Taken before the failure check, so events that arrive in the same step as a failure would
    // still show up in a test.
    fed.events.insert(fed.events.end(), step.events.begin(), step.events.end());
    if (step.failure) {
      fed.failure = step.failure;
      break;
    }
    if (step.finished) {
      fed.finished = true;
      break;
    }
  }
  // Runs after a failure or an end marker too, so done holds whatever was gathered up to that
  // point.
  fed.done = reader.finish();
  return fed;
}

Event text(std::string t) {
  return {Event::Text{std::move(t)}};
}
Event reasoning(std::string t) {
  return {Event::Reasoning{std::move(t)}};
}
Event started(std::string n) {
  return {Event::ToolCallStarted{std::move(n)}};
}

// Wraps a delta object in a data line with a single choice and no line ending, as
// ReplyReader::line gets it.
std::string delta(const std::string& inner) {
  return R"(data: {"choices":[{"delta":)" + inner + "}]}";
}

}  // namespace

// Comment lines, other fields, blank lines, broken JSON and payloads without a usable choice pass
// without a failure. The field name is case-sensitive, so the "DATA:" line adds nothing, and
// trailing spaces and carriage returns do not spoil the JSON.
TEST(ReplyLines, OnlyDataLinesCountAndThePayloadIsTrimmed) {
  Fed fed = feed({
      ": OPENROUTER PROCESSING",
      "event: message",
      "id: 7",
      "",
      "data:" + delta(R"({"content":"a"})").substr(5),
      "data:   " + delta(R"({"content":"b"})").substr(6) + "   ",
      delta(R"({"content":"c"})") + "\r",
      delta(R"({"content":"d"})") + "\r\r\r",
      "data: {not json",
      "data: [1, 2]",
      "data: {\"choices\": []}",
      "data: {\"choices\": {}}",
      "DATA: " + delta(R"({"content":"ignored"})").substr(6),
  });
  EXPECT_EQ(fed.events, (std::vector<Event>{text("a"), text("b"), text("c"), text("d")}));
  EXPECT_FALSE(fed.failure);
  EXPECT_EQ(fed.done.content, "abcd");
}

TEST(ReplyLines, DoneMarkerEndsTheReply) {
  Fed fed = feed({delta(R"({"content":"x"})"), "data: [DONE]", delta(R"({"content":"late"})")});
  EXPECT_TRUE(fed.finished);
  EXPECT_EQ(fed.done.content, "x");
  // The marker also counts without a space after the colon and with spaces behind it.
  EXPECT_TRUE(feed({"data:[DONE]  "}).finished);
}

TEST(ReplyChunks, ErrorsEndTheReplyWithTheirMessage) {
  struct Case {
    std::string line;
    std::string failure;
  };
  // The presence of an error key is enough, even when it is null. The detail comes from its
  // message, or from the error itself if that is a string; with neither, the plain sentence stands
  // alone. A choice whose finish_reason is "error" fails too, with a different sentence.
  const Case cases[] = {
      {R"(data: {"error": null})", "The model returned an error."},
      {R"(data: {"error": {"message": "x"}})", "The model returned an error: x"},
      {R"(data: {"error": "y"})", "The model returned an error: y"},
      {R"(data: {"error": {"code": 500}, "choices":[{"delta":{"content":"no"}}]})",
       "The model returned an error."},
      {R"(data: {"choices":[{"finish_reason":"error","delta":{"content":"no"}}]})",
       "The model stopped with an error."},
      {R"(data: {"choices":[{"finish_reason":"error","error":{"message":"overloaded"}}]})",
       "The model stopped with an error: overloaded"},
  };
  for (const Case& c : cases) {
    Fed fed = feed({delta(R"({"content":"before"})"), c.line});
    EXPECT_EQ(fed.failure, c.failure) << c.line;
    // Content that shares a chunk with the error is not shown, so "no" does not appear, while
    // earlier text stays.
    EXPECT_EQ(fed.events, std::vector<Event>{text("before")}) << c.line;
  }
}

TEST(ReplyChunks, ReasoningTextPrefersReasoningOverReasoningContent) {
  struct Case {
    std::string delta;
    std::vector<Event> events;
  };
  // A null reasoning counts as absent and lets reasoning_content through. An empty string counts
  // as present, so it blocks the fallback and gives no event itself. Text comes out before
  // reasoning whatever the order of the keys.
  const Case cases[] = {
      {R"({"reasoning": null, "reasoning_content": "x"})", {reasoning("x")}},
      {R"({"reasoning": "", "reasoning_content": "x"})", {}},
      {R"({"reasoning": "r", "reasoning_content": "x"})", {reasoning("r")}},
      {R"({"reasoning_content": "x", "content": "t"})", {text("t"), reasoning("x")}},
      {R"({"content": ""})", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(feed({delta(c.delta)}).events, c.events) << c.delta;
  }
}

TEST(ReplyChunks, FinishReasonIsTheLastOne) {
  Fed fed = feed({R"(data: {"choices":[{"finish_reason":"tool_calls","delta":{}}]})",
                  R"(data: {"choices":[{"finish_reason":"stop"}]})",
                  R"(data: {"choices":[{"finish_reason":null}]})"});
  // "stop" replaces "tool_calls", and the null that follows does not clear it.
  EXPECT_EQ(fed.done.finish_reason, "stop");
  EXPECT_EQ(feed({}).done.finish_reason, std::nullopt);
}

TEST(ReplyToolCalls, FragmentsAcrossChunksMakeOneCall) {
  Fed fed = feed({
      delta(R"({"tool_calls":[{"index":0,"id":"a","function":{"name":"read_file"}}]})"),
      delta(R"({"tool_calls":[{"index":0,"function":{"arguments":"{\"path\":"}}]})"),
      delta(R"({"tool_calls":[{"index":0,"id":"","function":{"name":"","arguments":"\"x\"}"}}]})"),
  });
  // The name arrives in the first chunk and starts the call; later fragments for index 0 extend it
  // without a second event. The empty id and name in the last chunk leave "a" and "read_file" as
  // they were, while the two argument pieces join into one JSON text.
  EXPECT_EQ(fed.events, std::vector<Event>{started("read_file")});
  EXPECT_EQ(fed.done.tool_calls, (std::vector<ToolCall>{{"a", "read_file", "{\"path\":\"x\"}"}}));
}

TEST(ReplyToolCalls, GapsAreDroppedAndMissingIdsComeFromThePosition) {
  Fed fed = feed({
      delta(R"({"tool_calls":[{"index":2,"function":{"name":"search","arguments":"  "}}]})"),
      delta(
          R"({"tool_calls":[{"function":{"name":"list_"}}, {"index":-1,"function":{"name":"x"}}]})"),
      delta(R"({"tool_calls":[{"index":0,"function":{"name":"dir"}}]})"),
  });
  // The event carries the name as it stood when the call began, so it says "list_" and not the
  // full name. Events follow arrival, whereas the finished calls follow their index.
  EXPECT_EQ(fed.events, (std::vector<Event>{started("search"), started("list_")}));
  // The entry without an index and the one with -1 both land in slot 0, where "list_", "x" and
  // "dir" add up to "list_xdir". Slot 1 stays empty and is dropped, yet "search" keeps its own
  // number and becomes call_2, not call_1. Blank or missing arguments become "{}".
  EXPECT_EQ(fed.done.tool_calls,
            (std::vector<ToolCall>{{"call_0", "list_xdir", "{}"}, {"call_2", "search", "{}"}}));
}

TEST(ReplyToolCalls, AnIndexBeyondTheLimitIsRefused) {
  // Index 1024 is still accepted, and the unfilled slots below it are dropped, which leaves one
  // call. The second index is the largest 64-bit unsigned value and must fail instead of wrapping
  // round or reserving slots.
  Fed ok = feed({delta(R"({"tool_calls":[{"index":1024,"function":{"name":"a"}}]})")});
  EXPECT_FALSE(ok.failure);
  EXPECT_EQ(ok.done.tool_calls.size(), 1u);
  Fed huge =
      feed({delta(R"({"tool_calls":[{"index":18446744073709551615,"function":{"name":"a"}}]})")});
  EXPECT_TRUE(huge.failure);
}

TEST(ReplyReasoningItems, MergeByIndexAndAppendOtherwise) {
  Fed fed = feed({
      delta(R"({"reasoning_details":[{"type":"reasoning.text","index":0,"text":"one two"}]})"),
      delta(R"({"reasoning_details":[{"index":0,"text":" three","signature":null},)"
            R"({"index":1,"type":"reasoning.encrypted","data":"AB"}, {"text":"loose"}, "skip"]})"),
      delta(
          R"({"reasoning_details":[{"index":1,"data":"CD"},{"index":0,"type":"reasoning.summary"},)"
          R"({"text":"loose2"}]})"),
  });
  // For items with the same index, text and data are appended ("AB" and "CD" give "ABCD"), while a
  // later type replaces the earlier one. A null signature adds no key. Items without an index stay
  // separate, and the bare string "skip" is ignored.
  Json expected = *parse_json(
      R"([{"type":"reasoning.summary","index":0,"text":"one two three"},)"
      R"({"index":1,"type":"reasoning.encrypted","data":"ABCD"},{"text":"loose"},{"text":"loose2"}])");
  EXPECT_EQ(to_compact(Json(fed.done.reasoning_details)), to_compact(expected));
}

TEST(ReplyUsage, TheLastReadableUsageWins) {
  struct Case {
    std::vector<std::string> usages;
    std::optional<Usage> expected;
  };
  // A usage that can't be read leaves the earlier one standing, so {1, 2} survives a null count.
  // Missing counts read as 0, a missing cost stays empty, and unknown keys are ignored. A repeated
  // key, a negative or fractional count, or a cost given as a string makes the whole object
  // unreadable. An array is read by position as prompt, completion and cost, so [4] gives {4, 0}
  // and a fourth element is refused.
  const Case cases[] = {
      {{R"({"prompt_tokens":1,"completion_tokens":2})",
        R"({"prompt_tokens":5,"completion_tokens":6,"cost":0.5})"},
       Usage{5, 6, 0.5}},
      {{R"({"prompt_tokens":1,"completion_tokens":2})", R"({"prompt_tokens":null})"},
       Usage{1, 2, {}}},
      {{R"({"cost": 0})"}, Usage{0, 0, 0.0}},
      {{R"({"cost": 1, "extra": "x", "prompt_tokens": 7})"}, Usage{7, 0, 1.0}},
      {{R"({"prompt_tokens": 1, "prompt_tokens": 2})"}, std::nullopt},
      {{R"({"prompt_tokens": -1})"}, std::nullopt},
      {{R"({"prompt_tokens": 1.5})"}, std::nullopt},
      {{R"({"cost": "0.1"})"}, std::nullopt},
      {{R"("many")", "3", "true", "null"}, std::nullopt},
      {{R"([4, 5, 0.25])"}, Usage{4, 5, 0.25}},
      {{R"([4])"}, Usage{4, 0, {}}},
      {{R"([4, 5, 0.25, 1])"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    for (const std::string& u : c.usages)
      lines.push_back(R"(data: {"choices":[],"usage":)" + u + "}");
    EXPECT_EQ(feed(lines).done.usage, c.expected) << c.usages.back();
  }
}

TEST(ReplyUsage, ARepeatedKeyOutsideUsageKeepsItsLastValue) {
  Fed fed = feed(
      {R"(data: {"choices":[{"delta":{"content":"a","content":"b"}}],"usage":{"prompt_tokens":3}})"});
  // The repeated content key is tolerated here, though a repeated key inside usage would discard
  // that usage.
  EXPECT_EQ(fed.events, std::vector<Event>{text("b")});
  EXPECT_EQ(fed.done.usage, (Usage{3, 0, {}}));
}
