#include "startup/termination.h"

#include <signal.h>

#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "gui/app.h"
#include "gui/channel.h"
#include "platform/termination.h"
#include "platform/thread_name.h"
#include "startup/crash_log.h"
#include "workspace/recovery.h"

namespace startup {
namespace {

// The handler only writes to a pipe; one thread of the process turns what it reads there
// into a message for the application that asked last, or keeps it for the first to ask.
std::mutex g_mutex;
std::optional<gui::Sender<int>> g_listener;
std::optional<int> g_pending;
std::once_flag g_forwarder;
bool g_forwarding = false;

// Ends the process as `signal` would have, the unsaved texts kept first.
void end_by(int signal) {
  run_fatal_keeper();
  platform::release_termination_signals();
  ::raise(signal);
}

void forward_signals(std::optional<std::chrono::milliseconds> grace) {
  while (const int signal = platform::wait_for_termination_signal()) {
    try {
      std::lock_guard lock(g_mutex);
      if (g_listener) {
        g_listener->send(signal);
      } else if (!g_pending) {
        g_pending = signal;
      }
    } catch (const std::bad_alloc&) {
      // No room to tell the application: nothing would end the process but this.
      end_by(signal);
    }
    if (!grace) continue;
    // The quit ends the process well before this, unless nothing is there to run it.
    std::this_thread::sleep_for(*grace);
    end_by(signal);
  }
}

}  // namespace

void watch_termination_signals(std::optional<std::chrono::milliseconds> grace) {
  std::call_once(g_forwarder, [grace] {
    try {
      platform::spawn_named_thread("signals", [grace] { forward_signals(grace); }).detach();
      g_forwarding = true;
    } catch (const std::system_error&) {
    }
  });
}

void quit_on_termination_signals(gui::App& app) {
  if (!platform::catch_termination_signals()) return;
  watch_termination_signals(std::nullopt);
  if (!g_forwarding) {
    platform::release_termination_signals();
    return;
  }
  auto [signals, received] = gui::channel<int>();
  {
    std::lock_guard lock(g_mutex);
    g_listener = std::move(signals);
    if (const std::optional<int> early = std::exchange(g_pending, std::nullopt))
      g_listener->send(*early);
  }
  app.spawn([received = std::move(received)](gui::App& app) mutable -> gui::Task<> {
       if (const auto signal = co_await received.recv()) {
         // Tells the quit that nobody is there to answer about unsaved editors.
         app.set_global(workspace::EndedBySignal{*signal});
         app.quit();
       }
     })
      .detach();
}

}  // namespace startup
