// The strict reading of chat files: what each malformed record is refused with, and
// what a record that leaves members out reads as.
#include "ai/store/reader.h"

#include <gtest/gtest.h>

#include "ai/store/saved.h"

using namespace ai::store;
using ai::Json;

namespace {

// A text that does not parse is recorded as a failed expectation and read on as a default Json, so
// the rest of the table still runs.
Json parsed(std::string_view text) {
  Result<Json> v = ai::parse_json(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? std::move(*v) : Json();
}

// Turns either outcome into a string, "ok" or the reader's message, so a record wrongly accepted
// shows up as "ok" against the expected sentence.
template <class F>
std::string refusal(F read, std::string_view text) {
  Json v = parsed(text);
  auto r = read(v);
  return r.ok() ? "ok" : r.message();
}

struct Case {
  const char* json;
  const char* message;
};

// Leaves out the five members that have defaults; dropping title or history as well is refused.
constexpr const char* kChat = R"({"title":"T","root":"/p","history":[],"entries":[]})";

// Makes the entry the only element of entries, so it is read as part of a chat. An error deep
// inside it comes out as the bare inner sentence, with no path added.
std::string chat_with_entry(const std::string& entry) {
  return R"({"title":"T","root":"/p","history":[],"entries":[)" + entry + "]}";
}

}  // namespace

TEST(ChatReader, RefusesSavedChatsWithTheReadersSentence) {
  // A chat reads from an object by name or from an array by position. For a short array the
  // reported length is the index of the first required member that is missing, not the array's
  // size: ["T","/p"] lacks created, which has a default, and then history at index 3, hence length
  // 3. A wrong type is refused before the length matters, as [5] shows. Null is not the same as
  // absent: created and usage may be left out but not be null.
  const Case cases[] = {
      {"null", "invalid type: null, expected struct SavedChat"},
      {R"("x")", R"(invalid type: string "x", expected struct SavedChat)"},
      {R"({"root":"/p","history":[]})", "missing field `title`"},
      {R"({"title":"T","root":"/p","entries":[]})", "missing field `history`"},
      {R"({"Title":"T","root":"/p","history":[],"entries":[]})", "missing field `title`"},
      {R"({"title":"T","root":5,"history":[],"entries":[]})",
       "invalid type: integer `5`, expected path string"},
      {R"({"title":"T","root":"/p","created":null,"history":[],"entries":[]})",
       "invalid type: null, expected u64"},
      {R"({"title":"T","root":"/p","history":[],"entries":[],"context_file":5})",
       "invalid type: integer `5`, expected a string"},
      {R"({"title":"T","root":"/p","history":[],"entries":[],"usage":null})",
       "invalid type: null, expected struct Usage"},
      {"[]", "invalid length 0, expected struct SavedChat with 9 elements"},
      {R"(["T"])", "invalid length 1, expected struct SavedChat with 9 elements"},
      {R"(["T","/p"])", "invalid length 3, expected struct SavedChat with 9 elements"},
      {R"(["T","/p",0,[]])", "invalid length 4, expected struct SavedChat with 9 elements"},
      {R"(["T","/p",0,[],[],null,{"prompt_tokens":0,"completion_tokens":0,"cost":null},0,[],1])",
       "invalid length 10, expected fewer elements in array"},
      {R"([5])", "invalid type: integer `5`, expected a string"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refusal(saved_chat_from_value, c.json), c.message) << c.json;
}

TEST(ChatReader, RefusesEntriesBlocksStatesAndDetails) {
  // Variants are written as a bare name or as an object with one key. A bare name suits only a
  // variant without contents, such as the state Done, so "Error" and "Failed" are refused alone,
  // while {"Done":"x"} is refused for carrying a value. Unlike a whole chat, User cannot give its
  // fields as an array.
  const Case cases[] = {
      {R"("Error")", "invalid type: unit variant, expected newtype variant"},
      {R"("User")", "invalid type: unit variant, expected struct variant"},
      {R"({"user":{}})",
       "unknown variant `user`, expected one of `User`, `Assistant`, `Error`, `Notice`"},
      {R"({"User":{"text":"a"}})", "missing field `chips`"},
      {R"({"User":[1,2,3]})", "invalid type: sequence, expected struct variant"},
      {R"({"User":{"text":"a"},"Error":"b"})",
       "invalid value: map, expected map with a single key"},
      {R"(5)", "invalid type: integer `5`, expected string or map"},
      {R"({"Assistant":{"blocks":[]}})", "missing field `model`"},
      {R"({"Assistant":{"blocks":[],"model":"m","took_ms":-1}})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"Assistant":{"blocks":[{"Tool":{"call_id":"c","name":"n","label":"l","state":"Failed"}}],"model":"m"}})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"Assistant":{"blocks":[{"Tool":{"call_id":"c","name":"n","label":"l","state":{"Done":"x"}}}],"model":"m"}})",
       R"(invalid type: string "x", expected unit)"},
      {R"({"Assistant":{"blocks":[{"Tool":{"call_id":"c","name":"n","label":"l"}}],"model":"m"}})",
       "missing field `state`"},
      {R"({"Assistant":{"blocks":[{"Tool":{"call_id":"c","name":"n","label":"l","state":"Done","done_label":5}}],"model":"m"}})",
       "invalid type: integer `5`, expected a string"},
      {R"({"Assistant":{"blocks":[{"Tool":{"call_id":"c","name":"n","label":"l","state":"Done","detail":true}}],"model":"m"}})",
       "invalid type: boolean `true`, expected string or map"},
      {R"({"Assistant":{"blocks":[{"Tool":{"call_id":"c","name":"n","label":"l","state":"Done","detail":{"Diff":{"path":"p","created":"no","added":0,"removed":0,"lines":[]}}}}],"model":"m"}})",
       R"(invalid type: string "no", expected a boolean)"},
      {R"({"Assistant":{"blocks":[{"Tool":{"call_id":"c","name":"n","label":"l","state":"Done","detail":{"Diff":{"path":"p","created":true,"added":0,"removed":0}}}}],"model":"m"}})",
       "missing field `lines`"},
      {R"({"Assistant":{"blocks":[{"Tool":{"call_id":"c","name":"n","label":"l","state":"Done","detail":{"Diff":{"path":"p","created":true,"added":0,"removed":0,"lines":[["++","x"]]}}}}],"model":"m"}})",
       R"(invalid value: string "++", expected a character)"},
      {R"({"Assistant":{"blocks":[{"Tool":{"call_id":"c","name":"n","label":"l","state":"Done","detail":{"Todos":{}}}}],"model":"m"}})",
       "invalid type: map, expected a sequence"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(saved_chat_from_value, chat_with_entry(c.json)), c.message) << c.json;
  }
}

TEST(ChatReader, RefusesMessagesUsagesAndPlans) {
  const Case messages[] = {
      {R"("User")", "invalid type: unit variant, expected newtype variant"},
      {R"("Tool")", "invalid type: unit variant, expected struct variant"},
      {R"({"Tool":["a","b"]})", "invalid type: sequence, expected struct variant"},
      {R"({"User":"a","System":"b"})", "invalid value: map, expected map with a single key"},
      {R"({"system":"a"})",
       "unknown variant `system`, expected one of `System`, `User`, `UserImages`, `Assistant`, "
       "`Tool`"},
      {R"({"Assistant":{"content":"","tool_calls":[]}})", "missing field `reasoning_details`"},
      {R"({"UserImages":{"text":"","images":[5]}})",
       "invalid type: integer `5`, expected a string"},
  };
  for (const Case& c : messages)
    EXPECT_EQ(refusal(message_from_value, c.json), c.message) << c.json;

  // Token counts must be written as integers: 10.0 is refused although its value is whole, and so
  // is 1e16. The messages also fix how a floating number is spelled back. In array form the cost
  // has to be present, so [1,2] is too short where [1,2,null] reads.
  const Case usages[] = {
      {R"({"prompt_tokens":1})", "missing field `completion_tokens`"},
      {R"({"prompt_tokens":-1,"completion_tokens":0})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"prompt_tokens":10.0,"completion_tokens":0})",
       "invalid type: floating point `10.0`, expected u64"},
      {R"([1,2])", "invalid length 2, expected struct Usage with 3 elements"},
      {R"({"prompt_tokens":1e16,"completion_tokens":0})",
       "invalid type: floating point `1e16`, expected u64"},
      {R"({"prompt_tokens":1.5e-7,"completion_tokens":0})",
       "invalid type: floating point `1.5e-7`, expected u64"},
  };
  for (const Case& c : usages) EXPECT_EQ(refusal(usage_from_value, c.json), c.message) << c.json;

  // With both members missing, {} reports content, the first one. A status may also be an object
  // whose single key is its name, but the value must be null, so {"pending":1} is refused for the
  // 1.
  const Case todos[] = {
      {"[]", "invalid length 0, expected struct Todo with 2 elements"},
      {R"(["a","pending",3])", "invalid length 3, expected fewer elements in array"},
      {R"({"content":"a"})", "missing field `status`"},
      {"{}", "missing field `content`"},
      {R"({"content":"a","status":{"pending":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"content":"a","status":"done"})",
       "unknown variant `done`, expected one of `pending`, `in_progress`, `completed`"},
  };
  for (const Case& c : todos) EXPECT_EQ(refusal(todo_from_value, c.json), c.message) << c.json;
}

TEST(ChatReader, ReadsWhatLeavesMembersOutWithTheirDefaults) {
  Json minimal = parsed(kChat);
  Result<SavedChat> chat = saved_chat_from_value(minimal);
  ASSERT_TRUE(chat.ok()) << chat.message();
  EXPECT_EQ(chat->created, 0u);
  EXPECT_FALSE(chat->context_file);
  EXPECT_EQ(chat->usage, ai::client::Usage{});
  EXPECT_TRUE(chat->todos.empty());

  // Five elements are the shortest array that reads: the fifth, entries, is the last required one,
  // and the four after it take their defaults. One fewer is refused with length 4.
  Json five = parsed(R"(["T","/p",7,[],[]])");
  ASSERT_TRUE(saved_chat_from_value(five).ok());

  // The last of a repeated key wins; unknown members are never looked at.
  Json repeated_ok =
      parsed(R"({"title":"A","root":"/p","history":[],"entries":[],"title":"B","extra":[1,{}]})");
  Result<SavedChat> last = saved_chat_from_value(repeated_ok);
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last->title, "B");

  Json usage = parsed(R"([1,2,null])");
  Result<ai::client::Usage> u = usage_from_value(usage);
  ASSERT_TRUE(u.ok());
  EXPECT_FALSE(u->cost);
  Json done = parsed(R"({"content":"a","status":{"pending":null}})");
  EXPECT_TRUE(todo_from_value(done).ok());
}

// Fills the chat's members with values other than their defaults, so one that the writer drops or
// the reader skips makes the final comparison fail.
TEST(ChatReader, WrittenChatsReadBackUnchanged) {
  SavedChat chat;
  // The quotes and the line break must be escaped on writing; the search for a raw newline further
  // down rests on this title.
  chat.title = "Fix \"the\" build\n";
  chat.root = "/work/p";
  chat.created = 12;
  // The tool call and its answer share the id c1. The call's arguments are JSON text held in a
  // string, so their quotes must be escaped in the written chat.
  chat.history = {
      ai::client::Message::user("hi"),
      {ai::client::Message::Assistant{
          "", {{"c1", "read_file", R"({"path":"a"})"}}, {Json{{"k", 1}}}}},
      {ai::client::Message::Tool{"c1", "text"}},
      {ai::client::Message::UserImages{"look", {gui::SharedString("data:image/png;base64,AA==")}}}};
  // The counts 2 and 1 are stored numbers, not a tally of the three lines, and must come back as
  // given.
  SavedDetail diff{
      SavedDetail::Diff{"a.txt", true, 2, 1, {{" ", "same"}, {"+", "new"}, {"-", "old"}}}};
  // The first Tool block has a done label, a detail and a state written as an object with its
  // text; the second has neither label nor detail, and its state is written as a bare name.
  chat.entries = {
      {SavedEntry::User{
          "hi", {"src/a.rs", "lines 4–9"}, {{"shot.png", gui::SharedString("data:x")}}}},
      {SavedEntry::Assistant{
          {{SavedBlock::Thinking{"hmm", std::nullopt}},
           {SavedBlock::Text{"done"}},
           {SavedBlock::Tool{
               "c1", "read_file", "Read a", "Read a", {SavedState::Kind::Skipped, ""}, diff}},
           {SavedBlock::Tool{
               "c2", "x", "X", std::nullopt, {SavedState::Kind::Interrupted, ""}, std::nullopt}}},
          "12 tokens",
          "model/x",
          250}},
      {SavedEntry::Error{"boom"}},
      {SavedEntry::Notice{"Stopped"}}};
  chat.context_file = "src/a.rs";
  // 0.25 is exact in binary, so comparing the cost for equality does not depend on rounding.
  chat.usage = {5, 7, 0.25};
  chat.context_tokens = 12;
  chat.todos = {{"one", TodoStatus::InProgress}};

  Result<Json> written = to_json(chat);
  ASSERT_TRUE(written.ok());
  std::string text = ai::to_compact(*written);
  // The comparison at the end would still pass if writer and reader agreed on a wrong spelling, so
  // these checks pin the written text itself.
  EXPECT_NE(text.find(R"("status":"in_progress")"), std::string::npos);
  EXPECT_NE(text.find(R"({"Skipped":""})"), std::string::npos);
  // Finding both members in one piece also fixes their order, and shows that an absent detail is
  // written as null rather than left out.
  EXPECT_NE(text.find(R"("state":"Interrupted","detail":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("done_label":null)"), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);

  Json back = parsed(text);
  Result<SavedChat> read = saved_chat_from_value(back);
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(*read, chat);
}

TEST(ChatReader, SummariesWriteInTableOrder) {
  Summary s{9, "t", "/p", 1, 2, 3};
  Result<Json> j = to_json(s);
  ASSERT_TRUE(j.ok());
  EXPECT_EQ(ai::to_compact(*j),
            R"({"id":9,"title":"t","root":"/p","created":1,"updated":2,"messages":3})");
  // The byte FF occurs in no valid UTF-8 text, and a JSON string must be Unicode, so to_json
  // answers with an error.
  Summary bad{1, "t", std::string("/p/\xff"), 0, 0, 0};
  EXPECT_FALSE(to_json(bad).ok());
}
