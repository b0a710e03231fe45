/*
 * Turns a model's raw reply into plain text or a sorted list of review findings. strip_code_fence
 * removes a surrounding code fence and, while a reply is still streaming, holds back backticks
 * that may be part of one. parse_findings runs it on the finished reply, cuts out the JSON array
 * and passes each element to parse_finding, which falls back to defaults for everything but the
 * title.
 */
#include "ai/prompts/cleanup.h"

#include <algorithm>

#include "core/split.h"
#include "text/unicode.h"

namespace ai::prompts {
namespace {

constexpr std::string_view kFence = "```";

// Empty text doesn't count, so a reply ending in a line feed isn't taken to end in a fence.
bool only_backticks(std::string_view s) {
  return !s.empty() && s.find_first_not_of('`') == std::string_view::npos;
}

std::string_view without_trailing_line_feeds(std::string_view s) {
  while (s.ends_with('\n')) s.remove_suffix(1);
  return s;
}

std::string join_lines(const std::vector<std::string_view>& lines, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

// The fenced block that `body` opens: its content up to the closing fence.
std::string inside_fence(std::string_view body, bool streaming) {
  // Skips the opening line along with any language word on it.
  std::vector<std::string_view> lines = core::split(body.substr(body.find('\n') + 1), "\n");
  for (size_t i = 1; i < lines.size(); ++i) {
    if (::text::trim(lines[i]) == kFence) {
      // Text after the closing fence is dropped: "```cpp\nint a;\n\n```\nDone" gives "int a;".
      return std::string(without_trailing_line_feeds(join_lines(lines, i)));
    }
  }
  // One or two backticks may be the start of the closing fence, so they are held back until more
  // text arrives.
  if (streaming && only_backticks(lines.back())) {
    return std::string(without_trailing_line_feeds(join_lines(lines, lines.size() - 1)));
  }
  return join_lines(lines, lines.size());
}

const std::string& text_member(const Json& value, std::string_view key) {
  // Static, because the function returns a reference that must outlive the call.
  static const std::string empty;
  const std::string* s = string_member(value, key);
  return s ? *s : empty;
}

ReviewCategory category_of(std::string_view word) {
  std::string w = ::text::to_lower(::text::trim(word));
  if (w == "security") return ReviewCategory::Security;
  if (w == "performance") return ReviewCategory::Performance;
  if (w == "correctness" || w == "bug") return ReviewCategory::Correctness;
  // Unknown or absent words land here, so an odd category never costs a finding.
  return ReviewCategory::Maintainability;
}

ReviewSeverity severity_of(std::string_view word) {
  std::string w = ::text::to_lower(::text::trim(word));
  if (w == "critical" || w == "high") return ReviewSeverity::High;
  if (w == "medium") return ReviewSeverity::Medium;
  return ReviewSeverity::Low;
}

// A decimal count: an optional "+", then digits only, within 64 bits.
std::optional<uint64_t> parse_count(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, as the product could wrap. After 1844674407370955161 a 5 still
    // fits, giving the 64-bit maximum, but a 6 is refused.
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::optional<uint64_t> line_of(const Json& value) {
  std::optional<uint64_t> line;
  if (is_non_negative_integer(value)) {
    line = value.get<uint64_t>();
  } else if (value.is_string()) {
    // Models may quote the number: "42" and "+42" count, while "42-50" gives no line.
    line = parse_count(value.get_ref<const std::string&>());
  }
  // Zero is treated as no line at all.
  if (line == 0u) return std::nullopt;
  return line;
}

}  // namespace

std::string strip_code_fence(std::string_view reply, bool streaming) {
  // A reply of nothing but line breaks makes the search return npos; the min turns that into an
  // empty body.
  std::string_view body = reply.substr(std::min(reply.find_first_not_of("\r\n"), reply.size()));
  bool multi_line = body.find('\n') != std::string_view::npos;
  if (multi_line && body.starts_with(kFence)) return inside_fence(body, streaming);
  if (multi_line) {
    size_t last_nl = reply.rfind('\n');
    std::string_view last = reply.substr(last_nl + 1);
    // A closing fence with no opening one is cut off too. A finished reply needs three backticks
    // for that, while a streaming one needs only one, as the rest may still come.
    if (only_backticks(last) && (streaming || last.size() >= 3)) {
      return std::string(without_trailing_line_feeds(reply.substr(0, last_nl)));
    }
    return std::string(reply);
  }
  // An opening fence whose line hasn't ended yet shows nothing, so "```cp" never appears as text.
  if (streaming && (body.starts_with(kFence) || only_backticks(body))) return "";
  return std::string(reply);
}

std::optional<ReviewFinding> parse_finding(const Json& value) {
  ReviewFinding f;
  f.title = ::text::trim(text_member(value, "title"));
  // The title is the one required field; parse_findings skips an element without it and keeps the
  // rest.
  if (f.title.empty()) return std::nullopt;
  f.category = category_of(text_member(value, "category"));
  f.severity = severity_of(text_member(value, "severity"));
  f.file = ::text::trim(text_member(value, "file"));
  f.line = line_of(member(value, "line"));
  f.detail = ::text::trim(text_member(value, "detail"));
  return f;
}

Result<std::vector<ReviewFinding>> parse_findings(std::string_view reply) {
  std::string cleaned = strip_code_fence(::text::trim(reply), false);
  // From the first "[" to the last "]", so prose around the list is ignored: 'Found:
  // [{"title":"x"}] Done' leaves only the array.
  size_t open = cleaned.find('[');
  size_t close = cleaned.rfind(']');
  // Only a "[" with a "]" after it can hold a list.
  if (open == std::string::npos || close == std::string::npos || close < open) {
    return err("The model's reply wasn't a list of findings. Try again.");
  }
  std::string_view list = std::string_view(cleaned).substr(open, close - open + 1);
  Result<Json> parsed = parse_json(list);
  if (!parsed.ok() || !parsed->is_array()) {
    return err("The model's reply wasn't valid JSON. Try again.");
  }
  std::vector<ReviewFinding> findings;
  for (const Json& element : *parsed) {
    if (std::optional<ReviewFinding> f = parse_finding(element)) findings.push_back(std::move(*f));
  }
  // Stable, so findings of equal severity stay in the model's order. The comparison uses the
  // enum's values, so reordering ReviewSeverity would reorder the list.
  std::stable_sort(
      findings.begin(), findings.end(),
      [](const ReviewFinding& a, const ReviewFinding& b) { return a.severity < b.severity; });
  return findings;
}

}  // namespace ai::prompts
