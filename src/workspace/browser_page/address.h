// What the address bar makes of typed text: a URL as typed, a file path as a file URL, a
// host (local ones over plain http, others over https), or a web search; and which URLs
// are pages of this machine, where the element picker is offered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace workspace::browser_page {

// The loopback host name reserved by RFC 6761.
inline constexpr std::string_view kLoopbackHost = "localhost";
// The search service asked for text that is no address.
inline constexpr std::string_view kSearchHost = "duckduckgo.com";

std::optional<std::string> address_to_url(std::string_view typed);
// A query value: letters, digits and "-._~" kept, space as "+", other bytes as %XX.
std::string form_encode(std::string_view text);
// The host part of "host[:port]"; the whole text when what follows ":" is no port.
std::string_view strip_port(std::string_view authority);
// "localhost" and its subdomains, "[::1]", "0.0.0.0" and the dotted quads 127.x.x.x.
bool is_local_host(std::string_view host);
// An http or https URL (scheme as written) whose host is local.
bool is_local_url(std::string_view url);
// Four decimal numbers of 0 to 255 without leading zeros, separated by dots.
bool is_dotted_ipv4(std::string_view host);

}  // namespace workspace::browser_page
