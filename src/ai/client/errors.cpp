/*
 * Builds the sentence shown for a failed model request. http_error_message takes a fixed sentence
 * from the provider and status, then adds what detail_of can draw from the reply body: a JSON
 * error message, plain text, or the visible words of an HTML page. unreachable_message covers the
 * case where no reply came. No state is kept between calls.
 */
#include "ai/client/errors.h"

#include <charconv>

#include "ai/json.h"
#include "ai/web/html.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::client {
namespace {

// Counted in characters, and applied to plain text and page words; a message found in JSON fields
// is returned whole.
constexpr size_t kMaxDetailChars = 300;

// Folds ASCII letters one byte for one byte, so an offset found in the original text is valid in
// the folded copy too; page_words depends on that.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// An error page of a proxy or a web server rather than the service's own words.
bool is_html_page(std::string_view body) {
  // The first 4096 bytes are enough to find an opening tag. The text must also begin with "<", so
  // JSON or prose that merely mentions "<html" is not taken for a page.
  const std::string start = lower(body.substr(0, 4096));
  if (!::text::trim(start).starts_with("<")) return false;
  for (const char* tag : {"<!doctype", "<html", "<head", "<body", "<title"})
    if (start.find(tag) != std::string::npos) return true;
  return false;
}

// The words a page shows, on one line: its tags, and what its head, scripts and styles
// hold, left out; character references decoded.
std::string page_words(std::string_view html) {
  const std::string folded = lower(html);
  std::string text;
  for (size_t at = 0; at < html.size();) {
    const size_t open = html.find('<', at);
    // With no further tag, open is npos and the substr takes everything that is left.
    text.append(html.substr(at, open == std::string_view::npos ? open : open - at));
    if (open == std::string_view::npos) break;
    const size_t close = html.find('>', open);
    // A "<" without a closing ">" ends the scan, and the text after it is dropped.
    if (close == std::string_view::npos) break;
    at = close + 1;
    // Each tag leaves a space, so "<p>a</p><p>b</p>" reads "a b" and not "ab"; the surplus spaces
    // go when the words are rejoined below.
    text += ' ';
    for (const char* hidden : {"head", "script", "style"}) {
      const std::string name(hidden);
      if (folded.compare(open + 1, name.size(), name) != 0) continue;
      // The character after the name tells "<head>" from "<header>": the latter has "e" there, so
      // its contents are kept.
      const char after =
          open + 1 + name.size() < folded.size() ? folded[open + 1 + name.size()] : '>';
      if (after != '>' && after != ' ' && after != '\t' && after != '\n') continue;
      const size_t end = folded.find("</" + name, close);
      const size_t end_close = end == std::string::npos ? end : folded.find('>', end);
      // Without a closing tag the rest of the page counts as hidden and the loop ends.
      at = end_close == std::string::npos ? html.size() : end_close + 1;
      break;
    }
  }
  // Decoding waits until the tags are gone, so an escaped "&lt;b&gt;" survives as text and is not
  // removed as a tag.
  const std::string decoded = ai::web::decode_entities(text);
  std::string words;
  for (std::string_view word : ::text::split_whitespace(decoded)) {
    if (!words.empty()) words += ' ';
    words += word;
  }
  return words;
}

// Tries error.message, then error as a plain string, then a top-level message. JSON with none of
// these falls through and is shown as trimmed text, like any other body.
std::string detail_of(std::string_view body) {
  Result<Json> parsed = parse_json(body);
  if (parsed.ok()) {
    const Json& error = member(*parsed, "error");
    if (const std::string* s = string_member(error, "message")) return *s;
    if (error.is_string()) return error.get<std::string>();
    if (const std::string* s = string_member(*parsed, "message")) return *s;
  }
  if (!is_html_page(body))
    return std::string(::text::take_chars(::text::trim(body), kMaxDetailChars));
  // A page that shows no words (a title, scripts) is read by its title; without one the
  // status says it all. Never the page itself.
  std::string words = page_words(body);
  if (words.empty()) {
    if (std::optional<std::string_view> title = ai::web::element_inner(body, "title"))
      words = page_words(*title);
  }
  return std::string(::text::take_chars(words, kMaxDetailChars));
}

// The seconds of a Retry-After header; none for a date or anything else.
std::optional<uint64_t> retry_seconds(std::string_view header) {
  const std::string_view digits = ::text::trim(header);
  uint64_t seconds = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  // The number must fill the whole header: "30" gives 30, while "30 s" stops early and an
  // overflowing number sets ec, so both give none.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return {};
  return seconds;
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

std::string http_error_message(bool local, uint16_t status, std::string_view body,
                               std::string_view retry_after) {
  std::string sentence(base_sentence(local, status));
  // A readable wait replaces the general sentence for both providers: "30" becomes "Rate limited;
  // try again in 30 s."
  if (status == 429) {
    if (std::optional<uint64_t> wait = retry_seconds(retry_after))
      sentence = "Rate limited; try again in " + std::to_string(*wait) + " s.";
  }
  std::string detail = detail_of(body);
  // The status number appears when the body explains nothing, as in "The request timed out. (HTTP
  // 408)".
  if (detail.empty()) return sentence + " (HTTP " + std::to_string(status) + ")";
  return sentence + " " + detail;
}

}  // namespace ai::client
