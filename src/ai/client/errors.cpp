#include "ai/client/errors.h"

#include "ai/json.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::client {
namespace {

constexpr size_t kMaxDetailChars = 300;

std::string detail_of(std::string_view body) {
  Result<Json> parsed = parse_json(body);
  if (parsed.ok()) {
    const Json& error = member(*parsed, "error");
    if (const std::string* s = string_member(error, "message")) return *s;
    if (error.is_string()) return error.get<std::string>();
    if (const std::string* s = string_member(*parsed, "message")) return *s;
  }
  return std::string(::text::take_chars(::text::trim(body), kMaxDetailChars));
}

std::string_view base_sentence(bool local, uint16_t status) {
  bool server_fault = status >= 500 && status <= 599;
  if (local) {
    if (status == 401 || status == 403) return "The local server refused the request.";
    if (status == 404) return "The local server doesn't have that model; pull or load it first.";
    if (server_fault) return "The local model server had a problem.";
    return "The request failed.";
  }
  switch (status) {
    case 401:
      return "OpenRouter rejected the API key.";
    case 402:
      return "Your OpenRouter account is out of credits.";
    case 403:
      return "This request was refused (moderation or key restrictions).";
    case 404:
      return "That model isn't available.";
    case 408:
      return "The request timed out.";
    case 429:
      return "Rate limited; wait a moment and retry.";
    default:
      return server_fault ? "OpenRouter had a problem; try again." : "The request failed.";
  }
}

}  // namespace

std::string unreachable_message(bool local, std::string_view base_url, std::string_view reason) {
  if (local) {
    return "Couldn't reach the local model server at " + std::string(base_url) +
           ". Is it running? (" + std::string(reason) + ")";
  }
  return "Couldn't reach OpenRouter: " + std::string(reason);
}

std::string http_error_message(bool local, uint16_t status, std::string_view body) {
  std::string sentence(base_sentence(local, status));
  std::string detail = detail_of(body);
  if (detail.empty()) return sentence + " (HTTP " + std::to_string(status) + ")";
  return sentence + " " + detail;
}

}  // namespace ai::client
