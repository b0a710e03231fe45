#include "workspace/browser_page/probe.h"

#include <thread>
#include <vector>

#include "platform/net.h"
#include "platform/thread_name.h"

namespace workspace::browser_page {

bool probe_port(uint16_t port, std::chrono::milliseconds limit) {
  return platform::can_connect_loopback(port, limit);
}

std::vector<uint16_t> probe_dev_servers() {
  // The ports are tried side by side; one whose thread cannot start (a memory or task
  // limit) is tried here, after the others started.
  std::vector<char> open_at(kDevServerPorts.size(), 0);
  std::vector<std::thread> probes;
  probes.reserve(kDevServerPorts.size());
  std::vector<size_t> here;
  for (size_t i = 0; i < kDevServerPorts.size(); ++i) {
    Result<std::thread> probe = platform::try_spawn_named_thread("port-probe", [&open_at, i] {
      open_at[i] = probe_port(kDevServerPorts[i], std::chrono::milliseconds(120));
    });
    if (probe.ok()) {
      probes.push_back(std::move(*probe));
    } else {
      here.push_back(i);
    }
  }
  for (size_t i : here) open_at[i] = probe_port(kDevServerPorts[i], std::chrono::milliseconds(120));
  for (std::thread& probe : probes) probe.join();
  std::vector<uint16_t> open;
  for (size_t i = 0; i < kDevServerPorts.size(); ++i)
    if (open_at[i]) open.push_back(kDevServerPorts[i]);
  return open;
}

}  // namespace workspace::browser_page
