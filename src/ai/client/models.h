// The model list of the configured service ("/models"), reduced to the models that can
// call tools, newest first; the assistant's model menu shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ai/config.h"
#include "ai/json.h"
#include "core/result.h"
#include "platform/http.h"

namespace ai::client {

// One model the service offers.
struct ModelInfo {
  std::string id;
  std::string name{};
  uint64_t context_length = 0;
  // Dollars per million input tokens.
  std::optional<double> prompt_price{};
  // Larger is newer.
  int64_t created = 0;
  bool takes_images = false;
  bool operator==(const ModelInfo&) const = default;
};

// Time limits of the model list request.
platform::http::Limits model_list_limits();

// Blocks for one request; run it on a background task. The error is a sentence.
Result<std::vector<ModelInfo>> list_models(
    const AiConfig& config, const platform::http::Limits& limits = model_list_limits());

// The entries that can call tools, parsed, in reply order.
std::vector<ModelInfo> keep_tool_models(const Json& entries);

// One entry; none when it has no id or is a batch variant.
std::optional<ModelInfo> parse_model(const Json& entry);

}  // namespace ai::client
