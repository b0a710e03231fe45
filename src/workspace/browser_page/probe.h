// The local development servers: which of ten well-known ports accept a TCP connection on
// 127.0.0.1 within 120 ms, tried all at once, reported in port order.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace workspace::browser_page {

inline constexpr std::array<uint16_t, 10> kDevServerPorts = {3000, 3001, 4200, 4321, 5000,
                                                             5173, 5174, 8000, 8080, 8888};

// Blocks until every port was tried.
std::vector<uint16_t> probe_dev_servers();
// Whether 127.0.0.1:`port` accepted a connection within `limit`.
bool probe_port(uint16_t port, std::chrono::milliseconds limit);

}  // namespace workspace::browser_page
