// Orvane's entry point: crash log first, then the warm-up thread, then the application.
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "actions/register.h"
#include "core/fatal.h"
#include "editor/preload.h"
#include "gui/app.h"
#include "gui/platform.h"
#include "gui/qt/platform.h"
#include "platform/process.h"
#include "platform/termination.h"
#include "platform/thread_name.h"
#include "platform/warm_memory.h"
#include "startup/crash_log.h"
#include "startup/frame_probe.h"
#include "startup/idle_probe.h"
#include "startup/probe.h"
#include "startup/start.h"
#include "startup/termination.h"
#include "startup/warm_up.h"
#include "workspace/recovery.h"

int main(int argc, char** argv) {
  // Named before anything can fail, so that a crash record says "main".
  platform::set_current_thread_name("main");
  // Before any other thread runs: the heap the first frame fills, warmed on a thread of
  // its own (started below) so that the warm-up thread's fonts and folders do not wait
  // for it.
  platform::share_heaps();
  const bool reserved = platform::reserve_heap(startup::kWarmHeapBytes);
  startup::install_crash_handler();
  // A fatal error keeps the unsaved texts in the recovery folder, as a signal's quit does.
  startup::set_fatal_keeper(workspace::keep_unsaved_after_fatal_error);
  platform::init_process_signals();
  // From here on SIGTERM and SIGHUP wait for the loop to end the program cleanly, or end
  // it once the loop has had its time.
  platform::catch_termination_signals();
  startup::watch_termination_signals(startup::kQuitGrace);
  // Warming is only a head start: without a thread for it (a memory or task limit) the
  // fonts, folders and heap are found cold.
  if (auto warm = platform::try_spawn_named_thread("warm-up", startup::warm_up)) warm->detach();
  std::optional<std::filesystem::path> path;
  if (argc > 1) path = std::filesystem::path(argv[1]);
  // The first files are read and tokenized while the window system starts.
  editor::preload([path] { return startup::first_files(path); });
  // The last thread started here: while the heap's pages are mapped, a slice at a time,
  // any change to the process's mappings waits for the slice, and a new thread's stack
  // is one (the preload thread's waited 5 to 8 ms for it on a fresh machine).
  if (reserved) {
    if (auto warm = platform::try_spawn_named_thread("warm-heap", platform::warm_reserved_heap))
      warm->detach();
  }
  // Every action is known before the application object exists.
  actions::register_all();
  // Switched on before the platform exists, so that its event loop is watched from the start.
  const bool idle_probe = startup::idle_probe_requested();
  startup::start_frame_probe();
  {
    gui::App app;
    auto platform = gui::qt::create_platform(app, argc, argv);
    if (startup::startup_probe_requested()) {
      platform =
          startup::with_startup_probe(std::move(platform), app, startup::default_probe_hooks());
    }
    app.set_platform(std::move(platform));
    app.platform().run([&] {
      auto started = startup::start(app, path);
      if (!started) core::fail(started.message());
      startup::quit_on_termination_signals(app);
      if (reserved) startup::release_warm_heap_later(app);
      if (idle_probe) startup::start_idle_probe(app);
    });
  }
  platform::end_all_children();
  return 0;
}
