// The DevTools pipe client of one headless browser: the record shared by the page
// commands (UI thread), the start job, the "chromium" reader thread and the shutdown
// watchdog; the message format on the command pipe (compact JSON, then a NUL byte);
// replies matched to their waiters by id; the reader that turns what the browser says
// into `BrowserEvent`s; and `Browser`, the owning handle whose end closes the browser.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "core/result.h"
#include "gui/channel.h"
#include "gui/raster.h"
#include "platform/process.h"

namespace browser {

using core::Json;

// The one attached page: its target id (also its main frame's id) and flattened session.
struct PageSession {
  std::string target_id;
  std::string session_id;
};

// The page's navigation history as the browser last reported it.
struct NavigationHistory {
  uint64_t current_index = 0;
  std::vector<int64_t> entry_ids;
};

// Receives one reply on the reader thread: the result (null when none) or the error text.
using ReplyHandler = std::function<void(Result<Json>)>;

// What the reader thread tells the view. A frame event only says that a new frame waits
// in the client's frame slot; the slot keeps just the newest frame not yet shown.
struct BrowserEvent {
  struct Frame {};
  struct Page {
    std::string url;
    std::string title;
  };
  struct Loading {
    bool loading = false;
  };
  struct History {
    bool can_go_back = false;
    bool can_go_forward = false;
  };
  struct Closed {};
  std::variant<Frame, Page, Loading, History, Closed> kind;
};

// The record shared by a browser's handle, its reader thread and its watchdog. Each
// field has its own lock; no code holds two of them at once.
class DevToolsClient {
 public:
  // `writer` is the command pipe's write end; `process` is absent for a scripted peer.
  DevToolsClient(int writer, std::optional<platform::Child> process);
  ~DevToolsClient();
  DevToolsClient(const DevToolsClient&) = delete;
  DevToolsClient& operator=(const DevToolsClient&) = delete;

  // A fresh message id (every message uses one up, reply expected or not).
  uint64_t take_id() { return next_id_.fetch_add(1); }
  // Writes one message; a page-level one is dropped while no page is attached.
  void send(uint64_t id, std::string_view method, Json params, bool to_session);
  // Registers the handler (none marks a history request) before the message is written.
  void request(std::string_view method, Json params, bool to_session,
               std::optional<ReplyHandler> handler);
  // Blocks for the reply: its result, "{method}: {error}", "Chromium didn't answer"
  // after `limit`, or "Chromium quit while starting" when the browser went away.
  Result<Json> call(std::string_view method, Json params, bool to_session,
                    std::chrono::milliseconds limit = std::chrono::seconds(15));
  void request_history();

  std::optional<PageSession> session() const;
  void set_session(PageSession session);
  std::optional<Json> device_metrics() const;
  void set_device_metrics(Json params);
  NavigationHistory history() const;
  void set_history(NavigationHistory history);

  // The reader's side of the pending replies: the entry of `id` (its handler, or none
  // for a history request), or nothing when no entry waits under that id.
  std::optional<std::optional<ReplyHandler>> take_pending(uint64_t id);
  // Forgets every waiting handler without calling it (the browser went away).
  void discard_pending();

  // The newest decoded frame not yet shown; true when the slot was empty before.
  bool put_frame(std::shared_ptr<const gui::Raster> frame);
  std::shared_ptr<const gui::Raster> take_frame();

  // The browser's process id; none for a scripted peer.
  std::optional<pid_t> process_id() const;
  // Waits about one second for the process to end after "Browser.close", then ends it.
  void watch_shutdown();

 private:
  mutable std::mutex writer_mutex_;
  int writer_;
  mutable std::mutex process_mutex_;
  std::optional<platform::Child> process_;
  std::atomic<uint64_t> next_id_{1};
  mutable std::mutex pending_mutex_;
  std::map<uint64_t, std::optional<ReplyHandler>> pending_;
  mutable std::mutex session_mutex_;
  std::optional<PageSession> session_;
  mutable std::mutex metrics_mutex_;
  std::optional<Json> device_metrics_;
  mutable std::mutex history_mutex_;
  NavigationHistory history_;
  mutable std::mutex frame_mutex_;
  std::shared_ptr<const gui::Raster> frame_;
};

// The integer "id" of each history entry, in order, leaving out those without one.
std::vector<int64_t> history_entry_ids(const Json& entries);
// The history in a "Page.getNavigationHistory" result.
NavigationHistory navigation_history_of(const Json& result);

// Reads the event pipe `fd` until it ends or the view stops receiving; owns `fd`.
void reader_thread(std::shared_ptr<DevToolsClient> client, gui::Sender<BrowserEvent> events,
                   int fd);

// Starts the "chromium" reader thread, detached. False when it cannot be started.
bool start_reader(std::shared_ptr<DevToolsClient> client, gui::Sender<BrowserEvent> events, int fd);

// A single-precision number as JSON: the double of the same value, null when not finite.
Json number(float value);

}  // namespace browser
