// HTTP for the model service and the web tools, through libcurl: TLS, proxies from the
// environment, compressed bodies, a connection time limit, optional limits on the whole
// request and on a stalled transfer, error statuses delivered as replies, and a body
// handed over piece by piece as it arrives. Redirects are not followed here; a caller
// that follows them does it hop by hop from Outcome::redirect_url.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

// Time limits of one request.
struct Limits {
  std::chrono::milliseconds connect{15'000};
  // The whole exchange; zero for none.
  std::chrono::milliseconds total{0};
  // Aborts a transfer when no byte moved either way for this long; zero for never.
  // Guards threads against a peer that went silent without closing.
  std::chrono::seconds stall{0};
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// One request.
struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  Limits limits;
  // The receive buffer; zero for libcurl's default.
  size_t buffer_size = 0;
  // "host:port:address[,address]" entries: connect there instead of resolving the host,
  // so an address that was checked is the one used.
  std::vector<std::string> pinned_addresses;
  // Polled while the request runs (also while the peer is silent); true ends it.
  std::function<bool()> should_stop;
};

// The status line and headers of the final response.
struct Head {
  long status = 0;
  Headers headers;
  // The first header of that name, compared without regard to ASCII case.
  std::optional<std::string> header(std::string_view name) const;
};

// Receives the body piece by piece; returning false ends the transfer.
using BodySink = std::function<bool(const Head& head, std::string_view piece)>;

// How a request ended.
struct Outcome {
  // Present once a response's head arrived.
  std::optional<Head> head;
  // The client's description of a failure; empty when the transfer completed.
  std::string error;
  // The sink or should_stop ended the transfer (error stays empty).
  bool stopped = false;
  // Where a redirect response points (absolute), when it names a place.
  std::optional<std::string> redirect_url;
  // Time the exchange took.
  std::chrono::milliseconds elapsed{0};

  bool completed() const { return error.empty() && !stopped; }
};

Outcome perform(const Request& request, const BodySink& sink);

// A response read to its end.
struct Reply {
  Outcome outcome;
  std::string body;
  // The body grew past the limit; reading stopped there.
  bool too_large = false;
};

// Reads the whole body, keeping at most `max_body` bytes.
Reply read_all(const Request& request, size_t max_body);

// The parts of an absolute address that decide where a request connects.
struct UrlParts {
  // Lower case.
  std::string scheme;
  // IPv6 literals keep their brackets.
  std::string host;
  // The scheme's default when the address names none.
  std::string port;
};

// The error is the URL parser's description.
struct ParsedUrl {
  std::optional<UrlParts> parts;
  std::string error;
};
ParsedUrl parse_url(const std::string& url);

}  // namespace platform::http
