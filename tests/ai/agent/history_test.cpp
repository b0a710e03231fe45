/*
 * Checks how a chat's history is measured, shortened and prepared for the model: its size in
 * bytes, the trimming of old tool outputs, the transcript, the place where a summary may cut, and
 * the joining of user turns. Small builders make each kind of message, so a test reads as a list
 * of turns. Trimming and joining change the vector in place, so those tests look at the same
 * vector after the call. The numbers sit right at the limits, where an error of one would show.
 */
#include "ai/agent/history.h"

#include <gtest/gtest.h>

using ai::agent::Message;
using ai::client::ToolCall;

namespace {

Message tool(std::string content) {
  return {Message::Tool{"call", std::move(content)}};
}
Message assistant(std::string content, std::vector<ToolCall> calls = {}) {
  return {Message::Assistant{std::move(content), std::move(calls), {}}};
}
Message images(std::string text, size_t count) {
  // The image strings stay empty, since these tests depend on how many there are and not on their
  // content.
  return {Message::UserImages{std::move(text), std::vector<gui::SharedString>(count)}};
}
const std::string& content_of(const Message& m) {
  // Works for tool messages only: std::get throws for any other kind.
  return std::get<Message::Tool>(m.kind).content;
}

const std::string kNote = "\n… (older output trimmed to save space)";

}  // namespace

TEST(HistorySize, WeighsImagesAndToolCalls) {
  // Each image weighs a flat 4,000 whatever its data: 10 + 3 × 4,000 = 12,010.
  EXPECT_EQ(ai::agent::history_size({images(std::string(10, 'x'), 3)}), 12'010u);
  // The arguments give 10 + 20 bytes, and the two calls add 80 on top, 40 apiece.
  EXPECT_EQ(ai::agent::history_size({assistant("", {{"a", "read_file", std::string(10, 'x')},
                                                    {"b", "search", std::string(20, 'y')}})}),
            110u);
  EXPECT_EQ(ai::agent::history_size({Message::system("abc"), Message::user("de"), tool("f")}), 6u);
}

TEST(TrimOldToolOutputs, OnlyOverBudgetAndBeforeTheKeptMessages) {
  // Ten messages of 100,000 bytes: never trimmed while there are no more than `keep`.
  std::vector<Message> ten(10, tool(std::string(100'000, 'x')));
  ai::agent::trim_old_tool_outputs(ten, 10, 360'000);
  EXPECT_EQ(content_of(ten[0]).size(), 100'000u);

  auto history = [](size_t filler) {
    // The outputs hold 501 + 500 + 300 = 1,301 bytes. The filler brings the total to exactly
    // 360,000, where nothing is trimmed, or to one byte more, where trimming starts.
    std::vector<Message> h = {tool(std::string(501, 'a')), tool(std::string(500, 'b')),
                              tool(std::string(300, 'c')), Message::user(std::string(filler, 'u'))};
    return h;
  };
  std::vector<Message> at_budget = history(360'000 - 1'301);
  ai::agent::trim_old_tool_outputs(at_budget, 1, 360'000);
  EXPECT_EQ(content_of(at_budget[0]).size(), 501u);

  std::vector<Message> over = history(360'000 - 1'300);
  ai::agent::trim_old_tool_outputs(over, 1, 360'000);
  // The 501-byte output keeps its first 400 characters and gains the note; the outputs of 500 and
  // 300 bytes stay whole.
  EXPECT_EQ(content_of(over[0]), std::string(400, 'a') + kNote);
  EXPECT_EQ(content_of(over[1]).size(), 500u);
  EXPECT_EQ(content_of(over[2]).size(), 300u);
}

TEST(TrimOldToolOutputs, CountsCharactersAndTrimsOnlyOnce) {
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "\xC3\xA9";  // 300 characters, 600 bytes
  std::string wider;
  for (int i = 0; i < 450; ++i) wider += "\xC3\xA9";
  std::vector<Message> h = {tool(wide), tool(wider), tool(std::string(2'000, 'z')),
                            Message::user(std::string(10'000, 'u'))};
  ai::agent::trim_old_tool_outputs(h, 1, 100);
  // The cut counts 400 characters: 300 two-byte ones all fit, so only the note is added, while 450
  // are cut to 400, which is 800 bytes.
  EXPECT_EQ(content_of(h[0]), wide + kNote);
  EXPECT_EQ(content_of(h[1]), wider.substr(0, 800) + kNote);
  std::vector<Message> again = h;
  // The history is still far over 100 bytes, so the budget doesn't stop the second pass; outputs
  // that already carry the note must be left alone.
  ai::agent::trim_old_tool_outputs(again, 1, 100);
  EXPECT_EQ(again, h);
}

TEST(Transcript, BlocksPerMessage) {
  std::vector<Message> h = {
      Message::system("be brief  "),
      Message::user(std::string(20'000, 'q')),
      images("look\n", 2),
      assistant("  I'll read it. \n", {{"1", "read_file", R"({"path":"a.rs"})"}}),
      assistant("", {{"2", "search", "{}"}, {"3", "list_dir", std::string(2'000, 'p')}}),
      tool("result\n\n"),
  };
  const std::string text = ai::agent::transcript(h, h.size());
  // A long text keeps its start and its end: of 20,000 bytes the first 8,000 and last 4,000 stay,
  // and the 8,000 between are only counted.
  EXPECT_TRUE(text.starts_with("[system]\nbe brief\n\n[user]\n" + std::string(8'000, 'q') +
                               "\n… 8000 bytes omitted …\n" + std::string(4'000, 'q') + "\n\n"));
  // Call arguments have a smaller limit: 2,000 bytes become 1,000 + 500 with 500 omitted. A reply
  // without text starts directly with its calls, and trailing whitespace is trimmed from each
  // message.
  EXPECT_TRUE(
      text.ends_with("\n\n[user, with 2 image(s)]\nlook\n\n[assistant]\nI'll read it.\n→ "
                     "read_file({\"path\":\"a.rs\"})"
                     "\n\n[assistant]\n→ search({})\n→ list_dir(" +
                     std::string(1'000, 'p') + "\n… 500 bytes omitted …\n" + std::string(500, 'p') +
                     ")\n\n[tool result]\nresult"));
  // The second argument is the number of messages taken from the front.
  EXPECT_EQ(ai::agent::transcript(h, 1), "[system]\nbe brief");
}

TEST(SummaryCut, KeepsTheLastSixAndNeverStartsWithAToolResult) {
  auto user = [] { return Message::user("u"); };
  std::vector<Message> seven(7, user());
  // Seven messages would leave only one to summarize, which gives no cut; eight leave two, the
  // smallest cut accepted here.
  EXPECT_EQ(ai::agent::summary_cut(seven), std::nullopt);
  std::vector<Message> eight(8, user());
  EXPECT_EQ(ai::agent::summary_cut(eight), 2u);
  // Message n - 6 is a tool result: the cut moves back to the call before it.
  std::vector<Message> h = {user(),    assistant("a"), user(), assistant("call"),
                            tool("r"), user(),         user(), user(),
                            user(),    user()};
  EXPECT_EQ(ai::agent::summary_cut(h), 3u);
  // The cut starts at 11 - 6 = 5 and moves back over the four tool results to 1, which is too
  // little to summarize.
  std::vector<Message> tools = {user(), user(), tool("1"), tool("2"), tool("3"), tool("4"),
                                user(), user(), user(),    user(),    user()};
  EXPECT_EQ(ai::agent::summary_cut(tools), std::nullopt);
  // Here position 8 - 6 = 2 holds a system message, and no cut is offered.
  std::vector<Message> systems = {user(), user(), Message::system("s"), user(), user(), user(),
                                  user(), user()};
  EXPECT_EQ(ai::agent::summary_cut(systems), std::nullopt);
}

// Two user turns in a row (a stopped or failed reply left no answer between them) go out
// as one, so that roles alternate; everything else passes as it is.
TEST(JoinUserTurns, ConsecutiveUserMessagesBecomeOne) {
  const gui::SharedString a("data:image/png;base64,AA"), b("data:image/png;base64,BB");
  auto with_images = [](std::string text, std::vector<gui::SharedString> urls) {
    return Message{Message::UserImages{std::move(text), std::move(urls)}};
  };
  const Message reply = assistant("ok"), result = tool("done");
  struct Case {
    std::vector<Message> in;
    std::vector<Message> out;
  } cases[] = {
      {{Message::user("first"), Message::user("second")}, {Message::user("first\n\nsecond")}},
      {{Message::user("one"), Message::user("two"), Message::user("three")},
       {Message::user("one\n\ntwo\n\nthree")}},
      {{Message::user("look"), with_images("at this", {a})}, {with_images("look\n\nat this", {a})}},
      {{with_images("", {a}), with_images("and", {b}), Message::user("why?")},
       {with_images("and\n\nwhy?", {a, b})}},
      {{Message::user("q"), reply, Message::user("r")},
       {Message::user("q"), reply, Message::user("r")}},
      {{reply, result, Message::user("note"), Message::user("next")},
       {reply, result, Message::user("note\n\nnext")}},
  };
  // Not const, because the input is joined in place before it is compared.
  for (Case& c : cases) {
    ai::agent::join_user_turns(c.in);
    EXPECT_EQ(c.in, c.out);
  }
}
