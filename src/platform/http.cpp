/*
 * Runs one HTTP exchange at a time on a fresh libcurl handle and splits addresses with libcurl's
 * own URL parser. perform loads the library, configures the handle and blocks in easy_perform,
 * while the header, body and progress callbacks record what happens in one Transfer on its stack.
 * After the call that record decides whether the end counts as a failure, a wanted stop or a
 * completed reply. read_all is perform with a sink that gathers the body up to a limit.
 */
#include "platform/http.h"

#include <memory>

#include "core/ascii.h"
#include "platform/curl_loader.h"
#include "text/unicode.h"

namespace platform::http {
namespace {

// libcurl's functions; `perform` and `parse_url` load the library before anything here
// runs.
const platform::CurlApi& lib() {
  // Neither dereference is checked here, so a caller must have tested platform::curl() first.
  return **platform::curl();
}

// Frees a libcurl object with its own function when the owning pointer goes.
template <auto free_function>
struct Freer {
  // A template, so that one Freer serves handles, lists, URL objects and plain strings alike;
  // unique_ptr doesn't call it for null.
  template <class T>
  void operator()(T* p) const {
    (lib().*free_function)(p);
  }
};
using Easy = std::unique_ptr<CURL, Freer<&platform::CurlApi::easy_cleanup>>;
using List = std::unique_ptr<curl_slist, Freer<&platform::CurlApi::slist_free_all>>;

// State the callbacks share during one transfer.
struct Transfer {
  // on_header needs the handle to ask libcurl for the status code.
  CURL* handle = nullptr;
  const Request* request = nullptr;
  const BodySink* sink = nullptr;
  Head pending;  // the head being received
  // Set once a head with a status of 200 or more is complete, or at the first body piece.
  std::optional<Head> head;
  // These two flags tell perform that libcurl's error code came from a wanted stop and is not a
  // failure.
  bool sink_stopped = false;
  bool poll_stopped = false;
  // When bytes last moved either way, for the stall limit.
  std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
  // Byte counts seen by the previous progress call; a difference means that something moved.
  curl_off_t last_down = 0;
  curl_off_t last_up = 0;
  bool stalled = false;
};

std::string_view trim_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->last_activity = std::chrono::steady_clock::now();
  std::string_view line = trim_line_end(std::string_view(data, size * count));
  if (line.starts_with("HTTP/")) {
    // Each status line starts an empty head, so headers of an interim response don't leak into the
    // next one.
    t->pending = Head{};
    lib().easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &t->pending.status);
  } else if (line.empty()) {
    // 1xx heads are followed by the real one.
    if (t->pending.status >= 200) t->head = t->pending;
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    t->pending.headers.emplace_back(std::string(text::trim(line.substr(0, colon))),
                                    std::string(text::trim(line.substr(colon + 1))));
  }
  // Any other count would make libcurl abort the transfer.
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->last_activity = std::chrono::steady_clock::now();
  // The sink is always given a head, even if none was marked final before the body began.
  if (!t->head) t->head = t->pending;
  if (!(*t->sink)(*t->head, std::string_view(data, size * count))) {
    t->sink_stopped = true;
    // Makes easy_perform return an error; sink_stopped, set just before, keeps perform from
    // reporting it as one.
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

// Called at least once a second, also while the peer is silent.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* t = static_cast<Transfer*>(user);
  // An empty should_stop must not be called, since an empty std::function throws.
  if (t->request->should_stop && t->request->should_stop()) {
    t->poll_stopped = true;
    // A nonzero return makes libcurl abort the transfer.
    return 1;
  }
  auto now = std::chrono::steady_clock::now();
  // Only a change counts as activity. With a stall limit of 30 seconds, counts that stay the same
  // for 30 seconds after the last activity end the transfer.
  if (down != t->last_down || up != t->last_up) {
    t->last_down = down;
    t->last_up = up;
    t->last_activity = now;
  }
  std::chrono::seconds stall = t->request->limits.stall;
  if (stall.count() > 0 && now - t->last_activity >= stall) {
    t->stalled = true;
    return 1;
  }
  return 0;
}

curl_slist* header_list(const Headers& headers) {
  curl_slist* list = nullptr;
  for (const auto& [name, value] : headers) {
    // libcurl copies the string, so the temporary may go at the end of the statement.
    list = lib().slist_append(list, (name + ": " + value).c_str());
  }
  // No "Expect: 100-continue" pause before large bodies.
  return lib().slist_append(list, "Expect:");
}

curl_slist* pinned_list(const std::vector<std::string>& entries) {
  // With no entries the list stays null, and configure then leaves name resolution alone.
  curl_slist* list = nullptr;
  for (const std::string& entry : entries) list = lib().slist_append(list, entry.c_str());
  return list;
}

void configure(CURL* h, const Request& r, Transfer& t, curl_slist* headers, curl_slist* pinned,
               char* error_buffer) {
  // The options go through a variadic function, so numbers must have exactly the type libcurl
  // reads, long or curl_off_t; that is why they are cast or carry an L.
  auto set = lib().easy_setopt;
  set(h, CURLOPT_URL, r.url.c_str());
  set(h, CURLOPT_PROTOCOLS_STR, "http,https");
  set(h, CURLOPT_NOSIGNAL, 1L);
  set(h, CURLOPT_ERRORBUFFER, error_buffer);
  set(h, CURLOPT_ACCEPT_ENCODING, "");
  set(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(h, CURLOPT_HTTPHEADER, headers);
  if (pinned) set(h, CURLOPT_RESOLVE, pinned);
  set(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.limits.connect.count()));
  set(h, CURLOPT_TIMEOUT_MS, static_cast<long>(r.limits.total.count()));
  // A peer that vanished without closing is noticed even while it is allowed to be silent.
  set(h, CURLOPT_TCP_KEEPALIVE, 1L);
  set(h, CURLOPT_TCP_KEEPIDLE, 30L);
  set(h, CURLOPT_TCP_KEEPINTVL, 15L);
  if (r.buffer_size > 0) set(h, CURLOPT_BUFFERSIZE, static_cast<long>(r.buffer_size));
  // libcurl doesn't copy the POST body: request.body must stay unchanged until easy_perform
  // returns. The explicit size lets the body contain zero bytes.
  if (r.method == "POST") {
    set(h, CURLOPT_POST, 1L);
    set(h, CURLOPT_POSTFIELDS, r.body.data());
    set(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
  } else if (r.method != "GET") {
    set(h, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  set(h, CURLOPT_HEADERFUNCTION, on_header);
  set(h, CURLOPT_HEADERDATA, &t);
  set(h, CURLOPT_WRITEFUNCTION, on_body);
  set(h, CURLOPT_WRITEDATA, &t);
  set(h, CURLOPT_NOPROGRESS, 0L);
  set(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  set(h, CURLOPT_XFERINFODATA, &t);
}

}  // namespace

std::optional<std::string> Head::header(std::string_view name) const {
  // Lowered once, then compared with each key in order of arrival, so the first of several equal
  // names wins.
  std::string wanted = core::ascii_lower(name);
  for (const auto& [key, value] : headers) {
    if (core::ascii_lower(key) == wanted) return value;
  }
  return std::nullopt;
}

Outcome perform(const Request& request, const BodySink& sink) {
  Outcome outcome;
  // Must come before the first use of lib(), which doesn't check that loading worked.
  if (auto loaded = platform::curl(); !loaded) {
    outcome.error = loaded.message();
    return outcome;
  }
  Easy handle(lib().easy_init());
  if (!handle) {
    outcome.error = "the HTTP client could not be started";
    return outcome;
  }
  List headers(header_list(request.headers));
  List pinned(pinned_list(request.pinned_addresses));
  char error_buffer[CURL_ERROR_SIZE] = {};
  Transfer t;
  t.handle = handle.get();
  t.request = &request;
  t.sink = &sink;
  // The handle now holds pointers to the lists, the error buffer and t, so all of them must live
  // until easy_perform returns.
  configure(handle.get(), request, t, headers.get(), pinned.get(), error_buffer);

  CURLcode code = lib().easy_perform(handle.get());
  outcome.head = t.head;
  outcome.stopped = t.sink_stopped || t.poll_stopped;
  // A stall is tested first because it has its own message; it sets neither stop flag, so it ends
  // as an error and not as stopped.
  if (t.stalled) {
    outcome.error =
        "nothing arrived for " + std::to_string(request.limits.stall.count()) + " seconds";
  } else if (code != CURLE_OK && !outcome.stopped) {
    // libcurl's detailed text is preferred; the general one for the code fills in when the buffer
    // was left empty.
    outcome.error = error_buffer[0] ? error_buffer : lib().easy_strerror(code);
  }
  char* redirect = nullptr;
  if (lib().easy_getinfo(handle.get(), CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) {
    // The string belongs to the handle and is copied before the handle is freed.
    outcome.redirect_url = redirect;
  }
  curl_off_t micros = 0;
  lib().easy_getinfo(handle.get(), CURLINFO_TOTAL_TIME_T, &micros);
  // Whole milliseconds, rounded down: 1,999 microseconds become 1.
  outcome.elapsed = std::chrono::milliseconds(micros / 1000);
  return outcome;
}

Reply read_all(const Request& request, size_t max_body) {
  Reply reply;
  reply.outcome = perform(request, [&](const Head&, std::string_view piece) {
    // The body never exceeds max_body, so the subtraction can't wrap. With a limit of 10 and 8
    // bytes kept, a piece of 3 is refused whole, leaving 8.
    if (piece.size() > max_body - reply.body.size()) {
      reply.too_large = true;
      // perform then reports stopped with no error, so too_large is what tells the caller why.
      return false;
    }
    reply.body.append(piece);
    return true;
  });
  return reply;
}

namespace {

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags) {
  char* raw = nullptr;
  if (lib().url_get(url, part, &raw, flags) != CURLUE_OK || !raw) return std::nullopt;
  // Owned before the copy is made, so libcurl's string is freed even if the copy throws.
  std::unique_ptr<char, Freer<&platform::CurlApi::free>> owned(raw);
  return std::string(raw);
}

}  // namespace

ParsedUrl parse_url(const std::string& url) {
  ParsedUrl result;
  if (auto loaded = platform::curl(); !loaded) {
    result.error = loaded.message();
    return result;
  }
  std::unique_ptr<CURLU, Freer<&platform::CurlApi::url_cleanup>> handle(lib().url());
  if (!handle) {
    result.error = "the address could not be read";
    return result;
  }
  // The flag lets schemes libcurl can't fetch parse too, so the caller sees the scheme and can
  // judge it.
  CURLUcode code =
      lib().url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) {
    result.error = lib().url_strerror(code);
    return result;
  }
  std::optional<std::string> scheme = url_part(handle.get(), CURLUPART_SCHEME, 0);
  std::optional<std::string> host = url_part(handle.get(), CURLUPART_HOST, 0);
  std::optional<std::string> port = url_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host) {
    result.error = "the address names no host";
    return result;
  }
  result.parts = UrlParts{core::ascii_lower(*scheme), *host, port.value_or("")};
  return result;
}

}  // namespace platform::http
