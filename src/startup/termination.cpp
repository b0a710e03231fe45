#include "startup/termination.h"

#include <mutex>
#include <optional>
#include <system_error>

#include "gui/app.h"
#include "gui/channel.h"
#include "platform/termination.h"
#include "platform/thread_name.h"
#include "workspace/recovery.h"

namespace startup {
namespace {

// The handler only writes to a pipe; one thread of the process turns what it reads there
// into a message for the application that asked last.
std::mutex g_mutex;
std::optional<gui::Sender<int>> g_listener;
std::once_flag g_forwarder;
bool g_forwarding = false;

void forward_signals() {
  while (const int signal = platform::wait_for_termination_signal()) {
    std::lock_guard lock(g_mutex);
    if (g_listener) g_listener->send(signal);
  }
}

}  // namespace

void quit_on_termination_signals(gui::App& app) {
  if (!platform::catch_termination_signals()) return;
  std::call_once(g_forwarder, [] {
    try {
      platform::spawn_named_thread("signals", forward_signals).detach();
      g_forwarding = true;
    } catch (const std::system_error&) {
    }
  });
  if (!g_forwarding) {
    platform::release_termination_signals();
    return;
  }
  auto [signals, received] = gui::channel<int>();
  {
    std::lock_guard lock(g_mutex);
    g_listener = std::move(signals);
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
