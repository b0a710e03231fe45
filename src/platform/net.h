// Small network checks of the local machine.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// Whether a TCP connection to 127.0.0.1:`port` succeeds within `limit`; the connection
// is closed at once, nothing is sent.
bool can_connect_loopback(uint16_t port, std::chrono::milliseconds limit);

}  // namespace platform
