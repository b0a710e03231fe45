/*
 * Resolves the settings and the environment into the values a request needs: key, base address and
 * reasoning object. A key in the settings wins over the environment, and blank values count as
 * unset throughout. Nothing is cached, so each call sees the current settings and environment.
 */
#include "ai/client/keys.h"

#include <cstdlib>
#include <string>

#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::client {
namespace {

// An environment variable that is set and valid UTF-8.
std::optional<std::string_view> env_text(std::string_view name) {
  // The name is copied because getenv needs a terminated string, which a string_view does not
  // promise.
  const char* value = std::getenv(std::string(name).c_str());
  if (!value || !::text::is_valid_utf8(value)) return std::nullopt;
  // The view points into the environment's own storage, so callers copy it before returning.
  return std::string_view(value);
}

std::string without_trailing_slashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::optional<std::string> api_key(const AiConfig& config) {
  if (config.api_key && !::text::is_blank(*config.api_key)) {
    return std::string(::text::trim(*config.api_key));
  }
  std::optional<std::string_view> env = env_text(kApiKeyVariable);
  if (env && !::text::is_blank(*env)) return std::string(::text::trim(*env));
  return std::nullopt;
}

std::string openrouter_base_url() {
  std::optional<std::string_view> env = env_text("OPENROUTER_BASE_URL");
  return without_trailing_slashes(env && !::text::is_blank(*env) ? *env : kOpenRouterBaseUrl);
}

std::string base_url(const AiConfig& config) {
  if (config.provider == Provider::OpenRouter) return openrouter_base_url();
  // Trimming comes first, so an address of spaces alone falls back to the default.
  std::string_view url = ::text::trim(config.local_url);
  return without_trailing_slashes(url.empty() ? kDefaultLocalUrl : url);
}

std::optional<Json> reasoning_for(ThinkingLevel level) {
  switch (level) {
    case ThinkingLevel::Auto:
      return std::nullopt;
    case ThinkingLevel::Off:
      return Json{{"enabled", false}};
    default:
      return Json{{"effort", word(level)}};
  }
}

}  // namespace ai::client
