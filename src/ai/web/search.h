// The agent's web_search tool: a tiny chat request to OpenRouter with its web plugin on;
// the URL citations of the reply become a numbered list of results for the model. It
// always goes to OpenRouter, whatever provider the chat uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/config.h"
#include "ai/json.h"
#include "core/result.h"
#include "platform/http.h"

namespace ai::web {

// One result.
struct SearchHit {
  std::string title;
  std::string url;
  std::string content;
};

// The result list for the model and what the search cost, when the service said.
struct SearchOutcome {
  std::string text;
  std::optional<double> cost;
};

// 15 s to connect, 60 s for the whole request.
platform::http::Limits search_limits();

// `max_results` absent asks for 6; it is kept within 1 to 10.
Result<SearchOutcome> web_search(const AiConfig& config, std::string_view query,
                                 std::optional<uint64_t> max_results,
                                 const platform::http::Limits& limits = search_limits());

// The cited pages of a reply, each address once, in order.
std::vector<SearchHit> collect_hits(const Json& reply);

}  // namespace ai::web
