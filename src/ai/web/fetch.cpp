/*
 * Normalizes the address, then follows redirects by hand, so that each hop passes the same scheme
 * and permission checks before its request is sent. The final reply is converted to UTF-8, turned
 * into text according to its content type and cut to the part that starts at the requested offset.
 * One Fetcher serves one call and carries the hosts the user allowed from hop to hop. Nothing is
 * kept between calls, so reading on downloads the page again.
 */
#include "ai/web/fetch.h"

#include <array>
#include <set>

#include "ai/client/keys.h"
#include "ai/web/address.h"
#include "ai/web/html_text.h"
#include "core/ascii.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::web {
namespace {

// The body is read up to this size; a body that reaches it is refused.
constexpr size_t kMaxBody = size_t{8} << 20;
constexpr size_t kPartChars = 40'000;
constexpr size_t kSniffBytes = 15;
constexpr int kMaxRedirects = 10;
constexpr std::array<std::string_view, 5> kTextWords = {"json", "xml", "javascript", "yaml",
                                                        "toml"};

std::string user_agent() {
  return "orvane/0.1 (code editor; +" + std::string(client::kHomePage) + ")";
}

// The content type in lower case; none when missing or holding bytes no header may.
std::optional<std::string> content_type_of(const platform::http::Head& head) {
  std::optional<std::string> value = head.header("content-type");
  if (!value) return std::nullopt;
  for (char c : *value) {
    // Bytes above 0x7F are refused whether char is signed or not: as negative values they fall
    // below 0x20, otherwise they exceed 0x7E.
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  }
  return core::ascii_lower(*value);
}

bool is_text_type(const std::string& type) {
  if (type.starts_with("text/")) return true;
  // A substring match also covers compound types: "application/ld+json" is text because it
  // contains "json".
  for (std::string_view w : kTextWords) {
    if (type.find(w) != std::string::npos) return true;
  }
  return false;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Builds "host:port:address,address". IPv6 addresses get brackets so that their own colons can't
// be taken for the separators.
std::string pin_entry(const platform::http::UrlParts& parts,
                      const std::vector<std::string>& addresses) {
  std::string entry = parts.host + ":" + parts.port + ":";
  for (size_t i = 0; i < addresses.size(); ++i) {
    if (i > 0) entry += ',';
    bool v6 = addresses[i].find(':') != std::string::npos;
    entry += v6 ? "[" + addresses[i] + "]" : addresses[i];
  }
  return entry;
}

// The page text for the model, before it is cut into parts.
Result<std::string> page_text(const std::string& url, const std::optional<std::string>& type,
                              const std::string& body) {
  // This also catches "application/xhtml+xml", whose name contains "html".
  if (type && type->find("html") != std::string::npos) return html_to_text(body, url);
  // With no usable type the start of the body decides. A body shorter than 15 bytes, or one where
  // byte 15 falls inside a character, is treated as plain text.
  if (!type) {
    std::string_view rest = ::text::trim_start(body);
    if (rest.size() >= kSniffBytes && ::text::is_char_boundary(rest, kSniffBytes) &&
        looks_like_html(rest.substr(0, kSniffBytes))) {
      return html_to_text(rest, url);
    }
  } else if (!is_text_type(*type)) {
    return err(url + " is " + *type + ", not a page or text, so it can't be read here.");
  }
  return std::string(::text::trim(body));
}

std::string part_of(const std::string& page, uint64_t offset) {
  size_t total = ::text::char_count(page);
  // An empty page skips this answer even with a large offset, and gets the note about missing text
  // at the end instead.
  if (total != 0 && offset >= total) {
    return "The page is only " + std::to_string(total) + " characters long.";
  }
  // The offset counts characters while substr counts bytes, so it is converted first.
  size_t from = ::text::prefix_of_chars(page, offset);
  std::string_view chunk = ::text::take_chars(std::string_view(page).substr(from), kPartChars);
  // For a page of 100,000 characters, offset 40,000 gives end 80,000 and a note to read on from
  // there; offset 80,000 yields the last 20,000 and ends at the total, without a note.
  uint64_t end = offset + ::text::char_count(chunk);
  if (end < total) {
    return std::string(chunk) + "\n\n… (showing characters " + std::to_string(offset) + "–" +
           std::to_string(end) + " of " + std::to_string(total) + "; call fetch_url with offset " +
           std::to_string(end) + " to read on)";
  }
  if (!::text::is_blank(chunk)) return std::string(chunk);
  return "(The page has no readable text. It may need JavaScript to render.)";
}

// Follows one page address hop by hop, checking every place it leads to.
class Fetcher {
 public:
  Fetcher(std::string url, uint64_t offset, const FetchOptions& options)
      : url_(std::move(url)), offset_(offset), options_(options) {}

  Result<std::string> run() {
    // The hop changes with each redirect, while url_ keeps the address the caller asked for, which
    // the error messages name.
    std::string hop = url_;
    std::chrono::milliseconds spent{0};
    for (int redirects = 0;; ++redirects) {
      // The count starts at 0 for the first request, so ten redirects are followed and the
      // eleventh fails.
      if (redirects > kMaxRedirects) return failure("too many redirects");
      platform::http::Request request;
      request.url = hop;
      request.headers = {{"User-Agent", user_agent()},
                         {"Accept",
                          "text/html,application/xhtml+xml,text/plain,application/"
                          "json;q=0.9,*/*;q=0.5"}};
      request.limits = options_.limits;
      // The total limit covers the whole chain: with 30 s allowed and 12 s spent on earlier hops,
      // this one gets 18 s. Time spent waiting for the user's answer is not added.
      if (options_.limits.total.count() > 0) {
        request.limits.total = options_.limits.total - spent;
        if (request.limits.total.count() <= 0) return failure("the request took too long");
      }
      // This has to come before the request is sent, since it can refuse the hop and also fills in
      // the pinned addresses.
      if (Result<void> checked = check_destination(hop, request); !checked.ok()) {
        return checked.error();
      }
      platform::http::Reply reply = platform::http::read_all(request, kMaxBody - 1);
      spent += reply.outcome.elapsed;
      if (!reply.outcome.head) return failure(reply.outcome.error);
      long status = reply.outcome.head->status;
      // A redirect status without a target falls through and is answered like any other page, with
      // its status noted.
      if (is_redirect(status) && reply.outcome.redirect_url) {
        hop = *reply.outcome.redirect_url;
        continue;
      }
      // Size is tested before completion, so an oversized body gets a message that names the
      // reason.
      if (reply.too_large) return err("The download failed: the page is 8 MiB or larger.");
      if (!reply.outcome.completed()) return err("The download failed: " + reply.outcome.error);
      return answer(*reply.outcome.head, reply.body);
    }
  }

 private:
  Error failure(const std::string& reason) const {
    return err("Couldn't fetch " + url_ + ": " + reason);
  }

  // Refuses schemes other than http and https (redirects included) and, in ask mode,
  // the hosts the user did not allow: non-public addresses, and under a local set-up
  // every host.
  Result<void> check_destination(const std::string& hop, platform::http::Request& request) {
    platform::http::ParsedUrl parsed = platform::http::parse_url(hop);
    if (!parsed.parts) return failure(parsed.error);
    const platform::http::UrlParts& parts = *parsed.parts;
    if (parts.scheme != "http" && parts.scheme != "https") {
      return failure("it leads to a " + parts.scheme +
                     " address; only http and https can be fetched");
    }
    // Full access still passes the scheme check above, but skips the questions and the lookup.
    if (options_.access == ToolAccess::Full) return {};
    if (options_.ask_public && !allowed_hosts_.contains(parts.host)) {
      if (!options_.confirm || !options_.confirm(hop, parts.host)) {
        return failure("with a local model server every fetch asks first, and fetching " +
                       parts.host + " was not allowed");
      }
      // Remembering the host here also answers the non-public check below, so the user is not
      // asked twice about one hop.
      allowed_hosts_.insert(parts.host);
    }
    HostAddresses resolved = resolve_host(parts.host);
    // The connection goes to the addresses that were checked, not to a second lookup.
    if (!resolved.addresses.empty()) {
      request.pinned_addresses = {pin_entry(parts, resolved.addresses)};
    }
    if (!resolved.non_public || allowed_hosts_.contains(parts.host)) return {};
    if (!options_.confirm || !options_.confirm(hop, parts.host)) {
      return failure(parts.host +
                     " is a loopback, private or link-local address, and fetching it was "
                     "not allowed");
    }
    allowed_hosts_.insert(parts.host);
    return {};
  }

  Result<std::string> answer(const platform::http::Head& head, const std::string& raw) const {
    // The lossy conversion comes first because the offsets and cuts that follow count UTF-8
    // characters.
    Result<std::string> page = page_text(url_, content_type_of(head), ::text::to_utf8_lossy(raw));
    if (!page.ok()) return page;
    std::string out;
    // An error page may still say something useful, so its text is returned behind a note. The
    // note counts toward neither the offset nor the part size.
    if (head.status < 200 || head.status > 299) {
      out = "(The server answered with status " + std::to_string(head.status) + ".)\n\n";
    }
    return out + part_of(*page, offset_);
  }

  std::string url_;
  uint64_t offset_;
  // Held by reference, so the options must outlive the Fetcher; fetch_url creates and runs it
  // within its own call.
  const FetchOptions& options_;
  // Filled only after the user agreed. A redirect back to a host in this set goes ahead without
  // another question.
  std::set<std::string> allowed_hosts_;
};

}  // namespace

platform::http::Limits fetch_limits() {
  platform::http::Limits limits;
  // Only the total is set here; the other limits keep the defaults of their type.
  limits.total = std::chrono::seconds(30);
  return limits;
}

bool looks_like_html(std::string_view first_bytes) {
  return core::ascii_lower(first_bytes).starts_with("<!doctype html") ||
         first_bytes.starts_with("<html");
}

Result<std::string> fetch_url(std::string_view url, uint64_t offset, const FetchOptions& options) {
  std::string_view trimmed = ::text::trim(url);
  if (trimmed.empty()) return err("The URL is empty.");
  std::string address;
  if (size_t sep = trimmed.find("://"); sep == std::string_view::npos) {
    address = "https://" + std::string(trimmed);
  } else {
    // The scheme is kept as typed for the message, and the lower-case copy serves only the
    // comparison.
    std::string_view scheme = trimmed.substr(0, sep);
    std::string lower = core::ascii_lower(scheme);
    if (lower != "http" && lower != "https") {
      return err("Only http and https URLs can be fetched, not " + std::string(scheme) + ".");
    }
    address = trimmed;
  }
  return Fetcher(std::move(address), offset, options).run();
}

}  // namespace ai::web
