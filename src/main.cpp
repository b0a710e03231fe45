// Orvane's entry point.
#include <cstdio>
#include <system_error>
#include <thread>

#include "core/fatal.h"
#include "platform/process.h"
#include "platform/thread_name.h"
#include "startup/crash_log.h"
#include "startup/warm_up.h"

int main(int /*argc*/, char** /*argv*/) {
  // Named before anything can fail, so that a crash record says "main".
  platform::set_current_thread_name("main");
  startup::install_crash_handler();
  platform::init_process_signals();
  try {
    std::thread(startup::warm_up).detach();
  } catch (const std::system_error&) {
    core::fail("failed to spawn thread");
  }
  std::fprintf(stderr, "orvane: the window is not built yet.\n");
  return 0;
}
