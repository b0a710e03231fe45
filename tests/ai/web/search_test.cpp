/*
 * Checks web_search against a fake OpenRouter server: what is sent, how the citations in the reply
 * become a numbered list, and which message each failure gives. The fixture points
 * OPENROUTER_BASE_URL at the server and clears the key variable, so keyed() is the source of the
 * key. reply_with() and citation() build the JSON replies.
 */
#include "ai/web/search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ai/fake_service.h"
#include "support/scoped_env.h"

using ai::AiConfig;
using ai::Json;
using ai::parse_json;
using ai::testing::FakeService;
using test_support::ScopedEnv;
using namespace ai::web;
using ::testing::StartsWith;

namespace {

// `usage` is raw JSON pasted in as it is, so the caller must pass valid JSON. The content
// "ignored" should not turn up in any result, since the list is made from the annotations.
std::string reply_with(const Json& annotations, const std::string& usage = R"({"cost":0.0042})") {
  return R"({"choices":[{"message":{"content":"ignored","annotations":)" +
         ai::to_compact(annotations) + R"(}}],"usage":)" + usage + "}";
}

Json citation(const std::string& url, std::optional<std::string> title,
              std::optional<std::string> content) {
  // Fields without a value are left out rather than set to null.
  Json c = Json{{"url", url}};
  if (title) c["title"] = *title;
  if (content) c["content"] = *content;
  return Json{{"type", "url_citation"}, {"url_citation", c}};
}

class WebSearchTest : public ::testing::Test {
 protected:
  AiConfig keyed() const {
    AiConfig c;
    c.provider = ai::Provider::Local;  // web search goes to OpenRouter all the same
    c.api_key = "sk-test";
    return c;
  }
  // Must be declared before base_, whose initializer needs the running server's URL.
  FakeService service_;
  // The extra slashes have to be cut off, because the replies are registered under
  // /api/v1/chat/completions.
  ScopedEnv base_{"OPENROUTER_BASE_URL", service_.url() + "/api/v1//"};
  // Clears the variable, so a key set on the developer's machine can't get into the tests.
  ScopedEnv key_{"OPENROUTER_API_KEY", std::nullopt};
};

}  // namespace

TEST_F(WebSearchTest, EmptyQueryAndMissingKey) {
  // This config has no key either, so the message shows that the query is checked first.
  EXPECT_EQ(web_search(AiConfig{}, "   ", std::nullopt).message(), "The search query is empty.");
  EXPECT_EQ(
      web_search(AiConfig{}, "cats", std::nullopt).message(),
      "Web search goes through OpenRouter: add an OpenRouter API key in the assistant settings.");
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(WebSearchTest, RequestBodyAndHeaders) {
  service_.reply("/api/v1/chat/completions", 200, reply_with(Json::array()));
  struct Case {
    std::optional<uint64_t> asked;
    int sent;
  };
  // The number of results defaults to 6 and is held between 1 and 10: 0 becomes 1 and 25 becomes
  // 10.
  const Case cases[] = {{std::nullopt, 6}, {0, 1}, {3, 3}, {25, 10}};
  for (const Case& c : cases) {
    ASSERT_TRUE(web_search(keyed(), "  rust async  ", c.asked).ok());
    ai::testing::Seen seen = service_.last_request();
    // The body is compared as text, so the order of the keys matters as well. The query arrives
    // trimmed.
    EXPECT_EQ(
        seen.body,
        R"({"model":"deepseek/deepseek-v4.1-flash-1017","messages":[{"role":"user","content":"rust async"}],)"
        R"("plugins":[{"id":"web","max_results":)" +
            std::to_string(c.sent) +
            R"(}],"max_tokens":16,"reasoning":{"enabled":false},"usage":{"include":true}})");
    EXPECT_EQ(seen.header("Authorization"), "Bearer sk-test");
    EXPECT_EQ(seen.header("HTTP-Referer"), "https://orvane.dev");
    EXPECT_EQ(seen.header("X-Title"), "orvane");
  }
}

TEST_F(WebSearchTest, CitationsBecomeANumberedList) {
  std::string long_excerpt(2'000, 'x');
  // The second entry repeats the first URL and is dropped, as is the last one, which has no URL.
  // The third has no title, so its URL stands in for it.
  Json annotations = Json::array({
      citation("https://a.example/1", "  First  ", " one\n\n   \n  indented line   \r\nlast"),
      citation("https://a.example/1", "Duplicate", "dropped"),
      citation("https://b.example/2", std::nullopt, long_excerpt),
      Json{{"type", "url_citation"}, {"url_citation", Json{{"title", "no url"}}}},
  });
  service_.reply("/api/v1/chat/completions", 200, reply_with(annotations));
  Result<SearchOutcome> outcome = web_search(keyed(), "q", std::nullopt);
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  // Blank lines in an excerpt go and each line is indented by three spaces on top of its own
  // indentation, so "  indented line" ends up with five. The 2,000-character excerpt is cut to
  // 1,200 and gets an ellipsis.
  EXPECT_EQ(outcome->text,
            "1. First\n   https://a.example/1\n   one\n     indented line\n   last\n\n"
            "2. https://b.example/2\n   https://b.example/2\n   " +
                std::string(1'200, 'x') +
                "…\n\n"
                "Excerpts are partial; use fetch_url to read a page in full.");
  EXPECT_EQ(outcome->cost, 0.0042);
}

TEST_F(WebSearchTest, NoResultsAndCostForms) {
  service_.reply("/api/v1/chat/completions", 200,
                 R"({"choices":[{"message":{"content":"x"}}],"usage":{"cost":"0.1"}})");
  Result<SearchOutcome> outcome = web_search(keyed(), "  rare words ", 2);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome->text, "No results for “rare words”. Try other words.");
  EXPECT_EQ(outcome->cost, std::nullopt);
}

TEST_F(WebSearchTest, FailuresOfTheService) {
  struct Case {
    int status;
    std::string body;
    std::string message;
  };
  // The service's own error text is added after the message for a rejected key. Status 200 is not
  // enough for success: a body that isn't JSON is reported too.
  const Case cases[] = {
      {401, R"({"error":{"message":"User not found."}})",
       "OpenRouter rejected the API key. User not found."},
      {200, "<html>proxy page</html>", "OpenRouter sent an unexpected reply."},
  };
  for (const Case& c : cases) {
    FakeService service;
    // Replaces the fixture's address for this round, so each case talks to its own server.
    ScopedEnv base("OPENROUTER_BASE_URL", service.url() + "/api/v1");
    service.reply("/api/v1/chat/completions", c.status, c.body);
    EXPECT_EQ(web_search(keyed(), "q", std::nullopt).message(), c.message);
  }
  // With nothing listening on the port the connection itself fails, which gives a different
  // message from a bad reply.
  ScopedEnv closed("OPENROUTER_BASE_URL",
                   "http://127.0.0.1:" + std::to_string(ai::testing::closed_port()) + "/api/v1");
  EXPECT_THAT(web_search(keyed(), "q", std::nullopt).message(),
              StartsWith("Couldn't reach OpenRouter: "));
}
