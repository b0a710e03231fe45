// The agent's fetch_url tool: downloads one web page or text resource and returns it as
// text for the model, 40,000 characters at a time. HTML is converted to Markdown-like
// text; plain text, JSON, XML, JavaScript, YAML and TOML come back as they are; other
// types are refused with a reason. Only http and https are fetched, redirects are
// followed only to http and https, and in ask mode the user is asked before the fetch
// reaches a loopback, private or link-local address, and under a local model server
// before it reaches any address at all.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ai/config.h"
#include "core/result.h"
#include "platform/http.h"

namespace ai::web {

// Asked, on the fetching thread, before a request goes to a host the user must allow:
// `url` is the address about to be fetched, `host` its host. True lets it (and later
// requests to that host) go ahead. The agent blocks here until the user answers.
using ConfirmFetch = std::function<bool(const std::string& url, const std::string& host)>;

// Time limits of a page fetch: 15 s to connect, 30 s for the whole request.
platform::http::Limits fetch_limits();

struct FetchOptions {
  // Under Full nobody is asked.
  ToolAccess access = ToolAccess::Ask;
  // A local set-up promises that nothing leaves the machine: every host asks, before
  // its name is even looked up, since the lookup itself carries the name out.
  bool ask_public = false;
  // Without one, the hosts that would ask are refused.
  ConfirmFetch confirm;
  platform::http::Limits limits = fetch_limits();
};

// One part of the page from character `offset` on, with a note on how to read on; the
// error is a sentence for the model.
Result<std::string> fetch_url(std::string_view url, uint64_t offset,
                              const FetchOptions& options = {});

// Whether the first 15 bytes of a body (after leading whitespace) begin an HTML document.
bool looks_like_html(std::string_view first_bytes);

}  // namespace ai::web
