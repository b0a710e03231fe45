// An X server of a test's own, for tests that start the real program in a window.
#pragma once

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/child_lines.h"

namespace test_support {

// An X server (xvfb-run), which takes clients that show its authority file; ended when
// dropped.
struct VirtualDisplay {
  platform::Child server;
  std::string display;
  std::string authority;
  ~VirtualDisplay() {
    if (server.pid() <= 0) return;
    server.signal_group(SIGTERM);
    server.wait();
  }
};

// A display of 1280 × 800 on a free number; none when xvfb-run cannot start one.
inline std::unique_ptr<VirtualDisplay> start_display() {
  platform::SpawnOptions x;
  x.argv = {"xvfb-run",
            "-a",
            "-s",
            "-screen 0 1280x800x24 -nolisten tcp",
            "sh",
            "-c",
            "echo \"$DISPLAY $XAUTHORITY\"; exec sleep 600"};
  auto server = platform::spawn(x);
  if (!server.ok()) return nullptr;
  const std::optional<std::string> line = next_line(*server, 60);
  const size_t space = line ? line->find(' ') : std::string::npos;
  if (space == std::string::npos) return nullptr;
  auto screen = std::make_unique<VirtualDisplay>();
  screen->server = std::move(server).value();
  screen->display = line->substr(0, space);
  screen->authority = line->substr(space + 1);
  return screen;
}

// Runs xdotool against `screen` to its end; false when it failed or took over a minute.
inline bool xdotool(const VirtualDisplay& screen, const std::vector<std::string>& args) {
  platform::SpawnOptions options;
  options.argv = {"xdotool"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.env = {{"DISPLAY", screen.display}, {"XAUTHORITY", screen.authority}};
  options.discard_output = true;
  auto tool = platform::spawn(options);
  if (!tool) return false;
  const auto status = tool->wait_for(std::chrono::seconds(60));
  return status && status->success();
}

}  // namespace test_support
