/*
 * Pins down the two JSON forms of a chat message: the request form built by message_json and the
 * stored form built by to_stored. Both are compared as compact text, so the order of keys counts
 * as much as their values. Stored messages are also passed through the chat store's
 * message_from_value, which has to give back an equal message.
 */
#include "ai/client/messages.h"

#include <gtest/gtest.h>

#include "ai/store/reader.h"

using ai::Json;
using ai::parse_json;
using ai::to_compact;
using namespace ai::client;

namespace {

// The inner braces build the Assistant alternative and the outer ones the Message that holds it in
// its kind variant.
Message assistant(std::string content, std::vector<ToolCall> calls, std::vector<Json> details) {
  return {Message::Assistant{std::move(content), std::move(calls), std::move(details)}};
}

// Dereferences the parse result unchecked, so the text must be valid JSON.
Json parsed(const char* text) {
  return *parse_json(text);
}

}  // namespace

TEST(MessageRequestForm, EachKindWithItsKeysInOrder) {
  const ToolCall read{"c1", "read_file", "{}"};
  const ToolCall list{"c2", "list_dir", "{\"path\":\".\"}"};
  struct Case {
    Message message;
    const char* json;
  };
  // Empty text beside images still gives a text part, placed first. Empty tool call and reasoning
  // lists leave their keys out, while empty content stays. Tool arguments go out as a JSON string
  // and not as an object, hence the escaped quotes.
  const Case cases[] = {
      {Message::system("be brief"), R"({"role":"system","content":"be brief"})"},
      {Message::user("hi"), R"({"role":"user","content":"hi"})"},
      {{Message::UserImages{"", {"data:image/png;base64,AA", "https://x/y.png"}}},
       R"({"role":"user","content":[{"type":"text","text":""},)"
       R"({"type":"image_url","image_url":{"url":"data:image/png;base64,AA"}},)"
       R"({"type":"image_url","image_url":{"url":"https://x/y.png"}}]})"},
      {assistant("", {read, list}, {}),
       R"({"role":"assistant","content":"","tool_calls":[)"
       R"({"id":"c1","type":"function","function":{"name":"read_file","arguments":"{}"}},)"
       R"({"id":"c2","type":"function","function":{"name":"list_dir","arguments":"{\"path\":\".\"}"}}]})"},
      {assistant("done", {}, {parsed(R"({"type":"reasoning.text","text":"t"})")}),
       R"({"role":"assistant","content":"done","reasoning_details":[{"type":"reasoning.text","text":"t"}]})"},
      {{Message::Tool{"c1", "file text"}},
       R"({"role":"tool","tool_call_id":"c1","content":"file text"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_compact(message_json(c.message)), c.json);
  }
}

TEST(MessageRequestForm, ImagesAreSharedNotCopied) {
  gui::SharedString image(std::string(1 << 20, 'A'));
  Message m{Message::UserImages{"look", {image}}};
  Message copy = m;
  // Copying the message must copy a handle to the image text, not its mebibyte of characters.
  EXPECT_TRUE(std::get<Message::UserImages>(copy.kind).images[0].shares_with(image));
}

TEST(MessageStoredForm, WritesEveryKeyAndReadsItBack) {
  std::vector<Message> messages = {
      Message::system("s"),
      Message::user("u"),
      {Message::UserImages{"t", {"data:image/png;base64,AA"}}},
      assistant("a", {{"id", "name", "{\"x\":1}"}}, {parsed(R"({"index":0,"text":"r"})")}),
      {Message::Tool{"id", "out"}},
  };
  Json stored = Json::array();
  // Appending in order keeps stored[i] paired with messages[i] in the loop below.
  for (const Message& m : messages) stored.push_back(to_stored(m));
  EXPECT_EQ(
      to_compact(stored),
      R"([{"System":"s"},{"User":"u"},{"UserImages":{"text":"t","images":["data:image/png;base64,AA"]}},)"
      R"({"Assistant":{"content":"a","tool_calls":[{"id":"id","name":"name","arguments":"{\"x\":1}"}],)"
      R"("reasoning_details":[{"index":0,"text":"r"}]}},{"Tool":{"call_id":"id","content":"out"}}])");
  // The chat store reads each back as it was.
  for (size_t i = 0; i < messages.size(); ++i) {
    Result<Message> back = ai::store::message_from_value(stored[i]);
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(*back, messages[i]);
  }
  // Unlike the optional lists of the request form, a missing cost is written out, as null.
  EXPECT_EQ(to_compact(to_stored(Usage{1, 2, std::nullopt})),
            R"({"prompt_tokens":1,"completion_tokens":2,"cost":null})");
}
