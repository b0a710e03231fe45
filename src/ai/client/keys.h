// What every request to the model service derives from the settings: the OpenRouter key
// to send, the API base address of the configured provider, the reasoning object of a
// thinking level, and the product's own header values.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ai/config.h"
#include "ai/json.h"

namespace ai::client {

inline constexpr std::string_view kOpenRouterBaseUrl = "https://openrouter.ai/api/v1";

// The product's home page: the HTTP-Referer of OpenRouter requests and the User-Agent of
// page fetches name it.
inline constexpr std::string_view kHomePage = "https://orvane.dev";

// The environment variables the program reads its own keys from. The commands the agent
// runs start without them: a build script the model just edited must not read them.
inline constexpr std::string_view kApiKeyVariable = "OPENROUTER_API_KEY";
inline constexpr std::array<std::string_view, 1> kKeyVariables = {kApiKeyVariable};

// The key setting trimmed, else OPENROUTER_API_KEY trimmed; none when both are blank.
std::optional<std::string> api_key(const AiConfig& config);

// The API base address of the configured provider, without trailing slashes.
std::string base_url(const AiConfig& config);

// The OpenRouter base address: OPENROUTER_BASE_URL unless it is blank, else the public
// one; without trailing slashes.
std::string openrouter_base_url();

// The reasoning object of a level: none for Auto, {"enabled": false} for Off, else
// {"effort": word}.
std::optional<Json> reasoning_for(ThinkingLevel level);

}  // namespace ai::client
