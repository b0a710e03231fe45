/*
 * Checks how entries of a model list are parsed, filtered and sorted. The entry tests call
 * parse_model and keep_tool_models on literal JSON, while the fixture tests run list_models
 * against a fake HTTP server. Those script the reply first, then make the call, and then compare
 * the ids, the recorded request or the error sentence.
 */
#include "ai/client/models.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ai/fake_service.h"
#include "support/scoped_env.h"

using ai::AiConfig;
using ai::Json;
using ai::parse_json;
using ai::testing::FakeService;
using test_support::ScopedEnv;
using namespace ai::client;
using ::testing::StartsWith;

namespace {

// The text must be valid JSON, since the parse is not checked; an empty result therefore means
// that parse_model refused the entry.
std::optional<ModelInfo> parse(const char* json) {
  return parse_model(*parse_json(json));
}

// Reducing models to their ids lets one expectation check both which entries were kept and their
// order.
std::vector<std::string> ids(const std::vector<ModelInfo>& models) {
  std::vector<std::string> out;
  for (const ModelInfo& m : models) out.push_back(m.id);
  return out;
}

}  // namespace

TEST(ModelEntries, FieldsAndTheirFallbacks) {
  std::optional<ModelInfo> full = parse(
      R"({"id":"a/b","name":"A B","context_length":200000,"pricing":{"prompt":"0.000003"},)"
      R"("created":1700000000,"architecture":{"input_modalities":["text","image"]},"supported_parameters":["tools"]})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->name, "A B");
  EXPECT_EQ(full->context_length, 200000u);
  ASSERT_TRUE(full->prompt_price);
  // The price comes as a string and is scaled by a million: "0.000003" becomes 3.0.
  EXPECT_DOUBLE_EQ(*full->prompt_price, 3.0);
  EXPECT_EQ(full->created, 1700000000);
  EXPECT_TRUE(full->takes_images);

  std::optional<ModelInfo> bare = parse(R"({"id":"llama3.2"})");
  ASSERT_TRUE(bare);
  // With just an id, the name falls back to the id, context length and creation time to 0, the
  // price stays empty, and images are assumed to be accepted.
  EXPECT_EQ(*bare, (ModelInfo{"llama3.2", "llama3.2", 0, std::nullopt, 0, true}));

  EXPECT_FALSE(parse(R"({"name":"no id"})"));
  EXPECT_FALSE(parse(R"({"id":5})"));
  // The ":batch" suffix rules the entry out even though it lists tools.
  EXPECT_FALSE(parse(R"({"id":"a/b:batch","supported_parameters":["tools"]})"));
}

TEST(ModelEntries, PromptPriceCreatedAndImages) {
  struct Case {
    const char* extra;
    std::optional<double> price;
    int64_t created;
    bool images;
  };
  // A price must be a numeric string: a bare JSON number or a word gives none, while a leading
  // plus is accepted. A creation time with a fraction or beyond int64_t falls back to 0, but a
  // negative one is kept. Images are assumed when the entry has neither architecture nor
  // supported_parameters; once either is there, a missing "image" modality means no.
  const Case cases[] = {
      {R"("pricing":{"prompt":"0"})", 0.0, 0, true},
      {R"("pricing":{"prompt":0.000003})", std::nullopt, 0, true},
      {R"("pricing":{"prompt":"cheap"})", std::nullopt, 0, true},
      {R"("pricing":{"prompt":"+0.000001"})", 1.0, 0, true},
      {R"("created":12.5)", std::nullopt, 0, true},
      {R"("created":-5)", std::nullopt, -5, true},
      {R"("created":18446744073709551615)", std::nullopt, 0, true},
      {R"("supported_parameters":["tools"])", std::nullopt, 0, false},
      {R"("architecture":{"input_modalities":["text"]})", std::nullopt, 0, false},
      {R"("architecture":{},"supported_parameters":[])", std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    // The fragment is spliced in after a fixed id, so an odd field has to fall back without
    // costing the whole entry.
    std::string json = std::string(R"({"id":"m",)") + c.extra + "}";
    std::optional<ModelInfo> m = parse(json.c_str());
    ASSERT_TRUE(m) << json;
    EXPECT_EQ(m->prompt_price, c.price) << json;
    EXPECT_EQ(m->created, c.created) << json;
    EXPECT_EQ(m->takes_images, c.images) << json;
  }
}

TEST(ModelEntries, OnlyToolCapableEntriesAreKept) {
  Json entries = *parse_json(
      R"([{"id":"none","supported_parameters":[]},{"id":"tools","supported_parameters":["temperature","tools"]},)"
      R"({"id":"no-tools","supported_parameters":["temperature"]},{"id":"unknown"},{"id":"odd","supported_parameters":"tools"},)"
      R"({"id":"x:batch"},{"nameless":true}])");
  // An empty list or one without "tools" drops the entry. A missing list, or one that is not an
  // array as in "odd", is no evidence against tools, so the entry stays. The batch id and the
  // entry without an id go as well.
  EXPECT_EQ(ids(keep_tool_models(entries)), (std::vector<std::string>{"tools", "unknown", "odd"}));
}

// GoogleTest builds a new fixture for each test, so scripted replies and recorded requests do not
// leak between tests.
class ModelListTest : public ::testing::Test {
 protected:
  AiConfig local() const { return service_.local_config(); }
  FakeService service_;
};

TEST_F(ModelListTest, SortedNewestFirstThenById) {
  service_.reply("/v1/models", 200,
                 R"({"data":[{"id":"old","created":1},{"id":"b","created":5},{"id":"undated"},)"
                 R"({"id":"a","created":5},{"id":"new","created":9}]})");
  Result<std::vector<ModelInfo>> models = list_models(local());
  ASSERT_TRUE(models.ok()) << models.message();
  // "a" and "b" share the time 5, so the id decides between them; "undated" counts as 0 and sorts
  // after "old" with 1.
  EXPECT_EQ(ids(*models), (std::vector<std::string>{"new", "a", "b", "old", "undated"}));
  ai::testing::Seen seen = service_.last_request();
  EXPECT_EQ(seen.method, "GET");
  EXPECT_FALSE(seen.has_header("Authorization"));
  EXPECT_FALSE(seen.has_header("X-Title"));
}

TEST_F(ModelListTest, RepliesThatAreNotAList) {
  struct Case {
    int status;
    const char* body;
    std::optional<std::string> error;
  };
  // An empty data array is a success with no models, while a missing or non-array data is an
  // error. For the 404, the server's own text follows the fixed sentence.
  const Case cases[] = {
      {200, R"({"data": []})", std::nullopt},
      {200, R"({"object": "list"})", "Unexpected response from the model server."},
      {200, R"({"data": {}})", "Unexpected response from the model server."},
      {404, R"({"error": "not here"})",
       "The local server doesn't have that model; pull or load it first. not here"},
  };
  for (const Case& c : cases) {
    // Each case gets its own server, so the reply scripted for the same path cannot carry over
    // from the case before.
    FakeService service;
    service.reply("/v1/models", c.status, c.body);
    AiConfig config = local();
    config.local_url = service.url() + "/v1";
    Result<std::vector<ModelInfo>> models = list_models(config);
    ASSERT_EQ(models.ok(), !c.error) << c.body;
    if (c.error) {
      EXPECT_EQ(models.message(), *c.error);
    } else {
      EXPECT_TRUE(models->empty());
    }
  }
  FakeService broken;
  broken.reply("/v1/models", 200, "{not json");
  AiConfig config = local();
  config.local_url = broken.url() + "/v1";
  Result<std::vector<ModelInfo>> models = list_models(config);
  ASSERT_FALSE(models.ok());
  // Broken JSON reports the parser's reason instead of the "Unexpected response" sentence; the
  // rest of its wording is left open.
  EXPECT_THAT(models.message(), ::testing::HasSubstr("parse error"));
}

TEST_F(ModelListTest, OpenRouterStatusesUseTheirSentence) {
  // A default AiConfig goes to OpenRouter, so the base URL has to point at the fake server before
  // list_models runs.
  ScopedEnv base("OPENROUTER_BASE_URL", service_.url() + "/api/v1");
  service_.reply("/api/v1/models", 401, R"({"error":{"message":"bad key"}})");
  Result<std::vector<ModelInfo>> models = list_models(AiConfig{});
  ASSERT_FALSE(models.ok());
  EXPECT_EQ(models.message(), "OpenRouter rejected the API key. bad key");
}

TEST_F(ModelListTest, AStoppedLocalServerIsNamedWithTheClientsReason) {
  AiConfig config = local();
  // Nothing listens on this port, so the connection fails at once. The reason in the parentheses
  // comes from the HTTP client, so just the text around it is compared.
  config.local_url = "http://127.0.0.1:" + std::to_string(ai::testing::closed_port()) + "/v1";
  Result<std::vector<ModelInfo>> models = list_models(config);
  ASSERT_FALSE(models.ok());
  EXPECT_THAT(models.message(), StartsWith("Couldn't reach the local model server at " +
                                           config.local_url + ". Is it running? ("));
  EXPECT_TRUE(models.message().ends_with(")"));
}
