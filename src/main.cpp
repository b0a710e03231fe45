// Orvane's entry point.
#include <cstdio>

#include "platform/process.h"
#include "platform/thread_name.h"

int main(int /*argc*/, char** /*argv*/) {
  platform::init_process_signals();
  platform::set_current_thread_name("main");
  std::fprintf(stderr, "orvane: the window is not built yet.\n");
  return 0;
}
