/*
 * Performs a GET that follows redirects itself, one request per hop, so that each address on the
 * way has its scheme checked before it is contacted. Only the body of a 2xx answer reaches the
 * caller's sink; other bodies are read and dropped. The default addresses can be replaced through
 * environment variables.
 */
#include "workspace/extensions_page/download.h"

#include <cstdlib>

#include "platform/http.h"

namespace workspace::extensions_page {

namespace {

constexpr int kMaxRedirects = 10;

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string env_or(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  // A variable set to an empty string counts as unset.
  return value && *value ? std::string(value) : fallback;
}

}  // namespace

std::string catalog_url() {
  return env_or("ORVANE_EXTENSIONS_CATALOG_URL",
                "https://raw.githubusercontent.com/orvane/extensions/main/catalog.json");
}

std::string github_url() {
  // Paths are appended with their own leading "/", so all trailing slashes are cut.
  std::string url = env_or("ORVANE_GITHUB_URL", "https://github.com");
  while (url.ends_with("/")) url.pop_back();
  return url;
}

GetOutcome get(const std::string& url, const BodyPiece& sink, std::chrono::seconds stall) {
  std::string hop = url;
  for (int redirects = 0;; ++redirects) {
    // The first request isn't a redirect, so up to 11 requests are made: counts 0 to 10 pass and
    // 11 gives up.
    if (redirects > kMaxRedirects) return {0, "too many redirects"};
    const platform::http::ParsedUrl parsed = platform::http::parse_url(hop);
    if (!parsed.parts) return {0, parsed.error};
    if (parsed.parts->scheme != "http" && parsed.parts->scheme != "https")
      return {0, "it leads to a " + parsed.parts->scheme + " address"};
    platform::http::Request request;
    request.url = hop;
    request.limits.stall = stall;
    bool redirected = false;
    const platform::http::Outcome outcome = platform::http::perform(
        request, [&](const platform::http::Head& head, std::string_view piece) {
          if (is_redirect(head.status)) {
            redirected = true;
            return true;
          }
          if (head.status < 200 || head.status >= 300) return true;
          return sink(piece);
        });
    if (!outcome.head) return {0, outcome.error.empty() ? "no response" : outcome.error};
    const long status = outcome.head->status;
    // A redirect status without a target falls through and is returned as the final status, which
    // callers reject for being outside 2xx.
    if ((redirected || is_redirect(status)) && outcome.redirect_url) {
      hop = *outcome.redirect_url;
      continue;
    }
    if (!outcome.error.empty()) return {status, outcome.error};
    return {status, {}};
  }
}

}  // namespace workspace::extensions_page
