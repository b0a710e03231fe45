/*
 * Classifies IP addresses by their leading bits and applies that to the addresses a host name
 * resolves to. Text is parsed to bytes first, so different spellings of one address get the same
 * answer. A lookup collects the distinct addresses in the order the system gives them and marks
 * the host as non-public as soon as one of them is.
 */
#include "ai/web/address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "core/ascii.h"

namespace ai::web {
namespace {

// The masks keep a range's fixed bits: a second byte of 16 to 31 gives 16 under 0xF0, and 64 to
// 127 gives 64 under 0xC0.
bool non_public_v4(const std::array<uint8_t, 4>& a) {
  return a[0] == 0 ||                             // "this network" (0.0.0.0 is loopback)
         a[0] == 127 ||                           // loopback
         a[0] == 10 ||                            // private
         (a[0] == 172 && (a[1] & 0xF0) == 16) ||  // private
         (a[0] == 192 && a[1] == 168) ||          // private
         (a[0] == 169 && a[1] == 254) ||          // link-local
         (a[0] == 100 && (a[1] & 0xC0) == 64);    // shared address space
}

bool non_public_v6(const std::array<uint8_t, 16>& a) {
  static constexpr std::array<uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0,    0,
                                                            0, 0, 0, 0, 0xFF, 0xFF};
  // A mapped address carries its IPv4 form in the last four bytes, so the IPv4 ranges decide.
  if (std::memcmp(a.data(), kMappedPrefix.data(), kMappedPrefix.size()) == 0) {
    return non_public_v4({a[12], a[13], a[14], a[15]});
  }
  bool zero_head = std::all_of(a.begin(), a.begin() + 15, [](uint8_t b) { return b == 0; });
  if (zero_head && (a[15] == 0 || a[15] == 1)) return true;  // unspecified, loopback
  // The mask keeps the top two bits, so second bytes 0x80 to 0xBF match here and 0xC0 to 0xFF on
  // the next line.
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return true;    // link-local
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0) return true;    // site-local (deprecated)
  // Clearing the lowest bit lets both 0xFC and 0xFD match.
  return (a[0] & 0xFE) == 0xFC;                              // unique local
}

std::string_view without_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

bool names_this_machine(std::string_view host) {
  // Case and trailing dots don't change which host is meant: "LOCALHOST." becomes "localhost".
  std::string h = core::ascii_lower(host);
  while (h.ends_with('.')) h.pop_back();
  return h == "localhost" || h.ends_with(".localhost");
}

// Frees a name lookup's answer.
struct AddrInfoFreer {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

}  // namespace

bool is_non_public_ip(std::string_view ip) {
  // inet_pton needs a terminated string, which a view does not promise.
  std::string text(ip);
  // A zone ("fe80::1%eth0") only names the interface.
  if (size_t zone = text.find('%'); zone != std::string::npos) text.resize(zone);
  std::array<uint8_t, 4> v4;
  if (inet_pton(AF_INET, text.c_str(), v4.data()) == 1) return non_public_v4(v4);
  std::array<uint8_t, 16> v6;
  if (inet_pton(AF_INET6, text.c_str(), v6.data()) == 1) return non_public_v6(v6);
  return false;
}

HostAddresses resolve_host(std::string_view host) {
  HostAddresses result;
  std::string name(without_brackets(host));
  // Set before the lookup, so the name still counts when it does not resolve.
  result.non_public = names_this_machine(name);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the lookup may list each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return result;
  std::unique_ptr<addrinfo, AddrInfoFreer> list(found);
  for (addrinfo* a = found; a; a = a->ai_next) {
    const void* raw = nullptr;
    if (a->ai_family == AF_INET) raw = &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr;
    if (a->ai_family == AF_INET6) raw = &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr;
    char buffer[INET6_ADDRSTRLEN] = {};
    if (!raw || !inet_ntop(a->ai_family, raw, buffer, sizeof buffer)) continue;
    std::string address(buffer);
    if (std::find(result.addresses.begin(), result.addresses.end(), address) !=
        result.addresses.end()) {
      continue;
    }
    result.non_public = result.non_public || is_non_public_ip(address);
    result.addresses.push_back(std::move(address));
  }
  return result;
}

}  // namespace ai::web
