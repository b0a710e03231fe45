#include "workspace/browser_page/probe.h"

#include <future>

#include "platform/net.h"

namespace workspace::browser_page {

bool probe_port(uint16_t port, std::chrono::milliseconds limit) {
  return platform::can_connect_loopback(port, limit);
}

std::vector<uint16_t> probe_dev_servers() {
  std::vector<std::future<bool>> attempts;
  for (uint16_t port : kDevServerPorts)
    attempts.push_back(std::async(
        std::launch::async, [port] { return probe_port(port, std::chrono::milliseconds(120)); }));
  std::vector<uint16_t> open;
  for (size_t i = 0; i < attempts.size(); ++i) {
    try {
      if (attempts[i].get()) open.push_back(kDevServerPorts[i]);
    } catch (...) {
      // A probe that could not run counts as closed.
    }
  }
  return open;
}

}  // namespace workspace::browser_page
