/*
 * Sorts typed text into a URL by a fixed chain of tests: a known URL beginning, a file path, a
 * local or dotted host, and a web search when none fits. The order matters, since each test relies
 * on the earlier ones having failed. Host tests work on the authority part, with the port stripped
 * and letters lowered first, because the comparisons are case-sensitive. The same host tests
 * decide whether a finished http or https URL points at this machine.
 */
#include "workspace/browser_page/address.h"

#include <array>

#include "core/ascii.h"
#include "lsp/uri.h"
#include "platform/dirs.h"
#include "text/unicode.h"

namespace workspace::browser_page {

namespace {

constexpr std::array<std::string_view, 7> kUrlBeginnings = {
    "http://", "https://", "file://", "about:", "data:", "chrome://", "view-source:"};

bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

bool has_white_space(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const text::Decoded d = text::decode_at(s, i);
    if (text::is_white_space(d.code_point)) return true;
    i += d.length;
  }
  return false;
}

std::string_view authority_of(std::string_view rest) {
  return rest.substr(0, rest.find_first_of("#/?"));
}

}  // namespace

bool is_dotted_ipv4(std::string_view host) {
  if (host.size() > 15) return false;
  int parts = 0;
  size_t start = 0;
  while (true) {
    // For the last part find gives npos, which min turns into the end of the host. A trailing dot,
    // as in "1.2.3.", leaves an empty part and fails.
    size_t end = std::min(host.find('.', start), host.size());
    std::string_view part = host.substr(start, end - start);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    ++parts;
    if (end == host.size()) break;
    start = end + 1;
  }
  return parts == 4;
}

// Takes the last colon, so "[::1]:80" gives "[::1]", while a bare "[::1]" stays whole because "1]"
// is not a number. "host:65536" also stays whole, being above the port range.
std::string_view strip_port(std::string_view authority) {
  const size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return authority;
  std::string_view port = authority.substr(colon + 1);
  if (starts_with(port, "+")) port.remove_prefix(1);
  if (port.empty() || port.size() > 5) return authority;
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return authority;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535 ? authority.substr(0, colon) : authority;
}

bool is_local_host(std::string_view host) {
  if (host == kLoopbackHost || host == "[::1]" || host == "0.0.0.0") return true;
  if (ends_with(host, std::string(".") + std::string(kLoopbackHost))) return true;
  // Only a real loopback address counts: a name such as "127.evil.example" is not local.
  return starts_with(host, "127.") && is_dotted_ipv4(host);
}

bool is_local_url(std::string_view url) {
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, sep);
  if (scheme != "http" && scheme != "https") return false;
  const std::string host = core::ascii_lower(strip_port(authority_of(url.substr(sep + 3))));
  return is_local_host(host);
}

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes are read unsigned so that the shift by 4 stays within 0 to 15 for non-ASCII text; "é" in
  // UTF-8 becomes "%C3%A9".
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::optional<std::string> address_to_url(std::string_view typed) {
  const std::string_view text = text::trim(typed);
  if (text.empty()) return std::nullopt;
  const std::string lower = core::ascii_lower(text);
  for (std::string_view b : kUrlBeginnings)
    if (starts_with(lower, b)) return std::string(text);
  // A drive needs its slash: "c:/x" is a path, while "c:3000" goes on to the host tests.
  const bool drive = text.size() >= 3 &&
                     ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z')) &&
                     text[1] == ':' && (text[2] == '\\' || text[2] == '/');
  if (drive || starts_with(text, "/")) return lsp::path_to_uri(std::string(text));
  if (starts_with(text, "~/")) {
    auto home = platform::home_dir();
    // A bare "~/" gives the home folder itself, since joining an empty path would add a trailing
    // separator.
    const std::string rest(text.substr(2));
    return lsp::path_to_uri(home ? (rest.empty() ? *home : *home / rest)
                                 : std::filesystem::path(std::string(text)));
  }
  const std::string host(strip_port(authority_of(lower)));
  const bool plain = is_local_host(host) || is_dotted_ipv4(host);
  // White space rules out a host, so "node.js tutorial" is searched. "localhost:3000" gets http,
  // "example.com:8080" gets https, and "hello." is searched because of its final dot.
  if (!has_white_space(text)) {
    if (plain) return "http://" + std::string(text);
    if (host.find('.') != std::string::npos && !ends_with(host, "."))
      return "https://" + std::string(text);
  }
  return "https://" + std::string(kSearchHost) + "/?q=" + form_encode(text);
}

}  // namespace workspace::browser_page
