// Whether a web address leads into the user's own machine or network: loopback,
// private, link-local and other non-public ranges. The agent's page fetch asks the user
// before it goes there in ask mode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ai::web {

// An IPv4 or IPv6 address in text form (IPv6 without brackets) on a loopback, private,
// link-local, unspecified, shared (100.64/10) or unique-local range; IPv4-mapped IPv6
// addresses count by their IPv4 part. False for text that is no IP address.
bool is_non_public_ip(std::string_view ip);

// What a host name resolves to.
struct HostAddresses {
  // Numeric addresses, IPv6 without brackets; empty when the name did not resolve.
  std::vector<std::string> addresses;
  // Some address is non-public, or the name is "localhost" or ends in ".localhost".
  bool non_public = false;
};

// `host` as a URL names it (an IPv6 literal may keep its brackets).
HostAddresses resolve_host(std::string_view host);

}  // namespace ai::web
