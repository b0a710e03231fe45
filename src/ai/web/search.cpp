/*
 * Runs a search as one blocking request and turns the reply into text. The trimmed query and the
 * API key are checked before anything is sent; then the reply must pass in turn as received, small
 * enough, complete, of a 2xx status and valid JSON, and the first failure returns its own message.
 * Only after that are the citations collected, numbered and joined with the cost. The prose of the
 * model's answer is not read, and no state is kept between calls.
 */
#include "ai/web/search.h"

#include <algorithm>

#include "ai/client/errors.h"
#include "ai/client/keys.h"
#include "core/split.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::web {
namespace {

constexpr uint64_t kDefaultResults = 6;
constexpr uint64_t kMaxResults = 10;
// In bytes. The error text in web_search spells this limit out, so the two must change together.
constexpr size_t kMaxReply = size_t{10} << 20;
constexpr size_t kExcerptChars = 1'200;

std::string request_body(const AiConfig& config, std::string_view query, uint64_t results) {
  Json body = Json::object();
  body["model"] = config.completion_model;
  body["messages"] = Json::array({Json{{"role", "user"}, {"content", query}}});
  body["plugins"] = Json::array({Json{{"id", "web"}, {"max_results", results}}});
  // The results are read from the annotations, not from the answer's text, so a few tokens are
  // enough.
  body["max_tokens"] = 16;
  body["reasoning"] = Json{{"enabled", false}};
  // Asks for the usage figures from which web_search takes the cost.
  body["usage"] = Json{{"include", true}};
  return to_compact(body);
}

// Indents each line by three spaces so that it stays under its numbered entry, and drops blank
// ones: "a", an empty line and "b" become two indented lines. Empty content gives an empty string.
std::string excerpt_lines(std::string_view content) {
  std::string excerpt(::text::take_chars(content, kExcerptChars));
  // Counts the whole content, because the cut excerpt can't show that something is missing.
  // Exactly 1200 characters get no ellipsis.
  if (::text::char_count(content) > kExcerptChars) excerpt += "…";
  std::string out;
  for (std::string_view line : core::split(excerpt, "\n")) {
    if (!::text::is_blank(line)) out += "   " + std::string(::text::trim_end(line)) + "\n";
  }
  return out;
}

std::string result_text(const std::vector<SearchHit>& hits, std::string_view query) {
  if (hits.empty()) return "No results for “" + std::string(query) + "”. Try other words.";
  std::string out;
  for (size_t i = 0; i < hits.size(); ++i) {
    out += std::to_string(i + 1) + ". " + hits[i].title + "\n   " + hits[i].url + "\n";
    out += excerpt_lines(hits[i].content) + "\n";
  }
  return out + "Excerpts are partial; use fetch_url to read a page in full.";
}

}  // namespace

platform::http::Limits search_limits() {
  platform::http::Limits limits;
  limits.total = std::chrono::seconds(60);
  return limits;
}

// Reads the first choice only. A reply without a list of choices or annotations gives no hits
// rather than an error, and web_search then succeeds with the "No results" text.
std::vector<SearchHit> collect_hits(const Json& reply) {
  std::vector<SearchHit> hits;
  const Json& choices = member(reply, "choices");
  if (!choices.is_array() || choices.empty()) return hits;
  const Json& annotations = member(member(choices[0], "message"), "annotations");
  if (!annotations.is_array()) return hits;
  for (const Json& annotation : annotations) {
    const Json& citation = member(annotation, "url_citation");
    const std::string* url = string_member(citation, "url");
    if (!url) continue;
    // Addresses are compared as exact strings, and the first citation of a page keeps its title
    // and content.
    bool seen =
        std::any_of(hits.begin(), hits.end(), [&](const SearchHit& h) { return h.url == *url; });
    if (seen) continue;
    const std::string* title = string_member(citation, "title");
    const std::string* content = string_member(citation, "content");
    hits.push_back({std::string(::text::trim(title ? *title : *url)), *url,
                    std::string(content ? ::text::trim(*content) : "")});
  }
  return hits;
}

Result<SearchOutcome> web_search(const AiConfig& config, std::string_view query,
                                 std::optional<uint64_t> max_results,
                                 const platform::http::Limits& limits) {
  std::string_view q = ::text::trim(query);
  if (q.empty()) return err("The search query is empty.");
  std::optional<std::string> key = client::api_key(config);
  if (!key) {
    return err(
        "Web search goes through OpenRouter: add an OpenRouter API key in the assistant "
        "settings.");
  }
  // Absent gives 6, 0 gives 1 and 50 gives 10.
  uint64_t results = std::clamp<uint64_t>(max_results.value_or(kDefaultResults), 1, kMaxResults);

  platform::http::Request request;
  request.method = "POST";
  request.url = client::openrouter_base_url() + "/chat/completions";
  request.headers = {{"Content-Type", "application/json"},
                     {"Authorization", "Bearer " + *key},
                     {"HTTP-Referer", std::string(client::kHomePage)},
                     {"X-Title", "orvane"}};
  request.body = request_body(config, q, results);
  request.limits = limits;
  platform::http::Reply reply = platform::http::read_all(request, kMaxReply);
  if (!reply.outcome.head) return err(client::unreachable_message(false, "", reply.outcome.error));
  // Tested before completed(), so an oversized reply is reported by its size whatever the
  // transfer's own outcome says.
  if (reply.too_large) return err("the reply was larger than 10 MiB");
  if (!reply.outcome.completed()) return err(reply.outcome.error);
  // Converted once here, so that both the error message and the parser work on valid UTF-8.
  std::string body = ::text::to_utf8_lossy(reply.body);
  long status = reply.outcome.head->status;
  if (status < 200 || status > 299) {
    return err(client::http_error_message(false, static_cast<uint16_t>(status), body,
                                          reply.outcome.head->header("Retry-After").value_or("")));
  }
  Result<Json> parsed = parse_json(body);
  if (!parsed.ok()) return err("OpenRouter sent an unexpected reply.");
  SearchOutcome outcome{result_text(collect_hits(*parsed), q), std::nullopt};
  const Json& cost = member(member(*parsed, "usage"), "cost");
  if (cost.is_number()) outcome.cost = cost.get<double>();
  return outcome;
}

}  // namespace ai::web
