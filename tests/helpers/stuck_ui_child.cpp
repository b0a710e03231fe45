// A child whose UI thread is stuck for good (as in a window system that never answers),
// with an unsaved text set for the fatal-error writer and the signals watched as the
// program watches them, with a short grace.
//   stuck_ui_child RECOVERY
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "platform/termination.h"
#include "startup/crash_log.h"
#include "startup/termination.h"
#include "text/buffer.h"
#include "workspace/recovery.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  startup::install_crash_handler();
  startup::set_fatal_keeper(workspace::keep_unsaved_after_fatal_error);
  std::vector<workspace::UnsavedBuffer> texts;
  texts.push_back({std::filesystem::path("/p/a.txt"), text::Buffer::from_text("unsaved one")});
  workspace::keep_on_fatal_error(std::filesystem::path(argv[1]), std::move(texts));
  platform::catch_termination_signals();
  startup::watch_termination_signals(std::chrono::milliseconds(200));
  std::puts("stuck");
  std::fflush(stdout);
  for (;;) ::pause();
}
