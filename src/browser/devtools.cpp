#include "browser/devtools.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "core/base64.h"
#include "core/json_depth.h"
#include "platform/thread_name.h"

namespace browser {

namespace {

constexpr size_t kReadBuffer = size_t{1} << 20;

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a dead browser is noticed by the reader
    done += static_cast<size_t>(n);
  }
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string text_member(const Json& object, const char* key) {
  const Json* v = member(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool is_text(const Json* v, const std::string& expected) {
  return v && v->is_string() && v->get_ref<const std::string&>() == expected;
}

Result<Json> outcome_of(const Json& reply) {
  if (const Json* error = member(reply, "error")) {
    const Json* message = member(*error, "message");
    return err(message && message->is_string() ? message->get<std::string>() : "failed");
  }
  const Json* result = member(reply, "result");
  return result ? *result : Json();
}

void deliver_history(DevToolsClient& client, const Json& result,
                     gui::Sender<BrowserEvent>& events) {
  NavigationHistory h = navigation_history_of(result);
  const bool back = h.current_index != 0;
  const bool forward = h.current_index + 1 < h.entry_ids.size();
  client.set_history(std::move(h));
  events.send(BrowserEvent{BrowserEvent::History{back, forward}});
}

// Decoded straight into the painter's pixel layout, so the UI thread only blends it.
// `picture` is the Base64 text when it was cut out of the message before parsing.
std::shared_ptr<const gui::Raster> decode_frame(const Json& params,
                                                std::optional<std::string_view> picture) {
  if (!picture) {
    const Json* data = member(params, "data");
    if (!data || !data->is_string()) return nullptr;
    picture = data->get_ref<const std::string&>();
  }
  auto bytes = core::base64_decode(*picture);
  if (!bytes) return nullptr;
  return gui::decode_raster(*bytes);
}

// A screencast frame carries its picture as one long Base64 string, which the JSON
// parser would copy character by character: several milliseconds a frame. That string
// is cut out of the text, the rest parsed, and the picture read where it lies.
constexpr size_t kLongString = 4096;
constexpr std::string_view kDataMember = "\"data\":";

// Whether the quote at `at` is escaped (an odd run of backslashes before it).
bool escaped_quote(std::string_view text, size_t at) {
  size_t run = 0;
  while (at > run && text[at - run - 1] == '\\') ++run;
  return run % 2 == 1;
}

// The one string of `kLongString` bytes or more in `text`, when it has no escapes and is
// the value of a "data" member; none when there is no such string or more than one.
std::optional<std::string_view> picture_text(std::string_view text) {
  std::optional<std::string_view> found;
  for (size_t from = 0;;) {
    const size_t open = text.find('"', from);
    if (open == std::string_view::npos) return found;
    size_t close = open;
    do {
      close = text.find('"', close + 1);
      if (close == std::string_view::npos) return std::nullopt;
    } while (escaped_quote(text, close));
    const std::string_view body = text.substr(open + 1, close - open - 1);
    if (body.size() >= kLongString) {
      const bool data = open >= kDataMember.size() &&
                        text.substr(open - kDataMember.size(), kDataMember.size()) == kDataMember;
      if (found || !data || body.find('\\') != std::string_view::npos) return std::nullopt;
      found = body;
    }
    from = close + 1;
  }
}

// The message parsed, with the frame's picture text beside it when it was cut out.
std::pair<Json, std::optional<std::string_view>> parse_message(const std::string& text) {
  // What a page returns by value reaches us here: a value nested without end is refused
  // like a message that is not JSON.
  if (!core::json_depth_within(text, core::kMaxJsonDepth))
    return {Json(Json::value_t::discarded), std::nullopt};
  if (const auto picture = picture_text(text)) {
    const size_t at = static_cast<size_t>(picture->data() - text.data());
    std::string rest;
    rest.reserve(text.size() - picture->size());
    rest.append(text, 0, at).append(text, at + picture->size());
    Json message = Json::parse(rest, nullptr, false);
    const Json* params = member(message, "params");
    const Json* data = params ? member(*params, "data") : nullptr;
    if (is_text(member(message, "method"), "Page.screencastFrame") && !member(message, "id") &&
        is_text(data, ""))
      return {std::move(message), picture};
  }
  return {Json::parse(text, nullptr, false), std::nullopt};
}

void send_to_page(DevToolsClient& client, std::string_view method, Json params) {
  client.send(client.take_id(), method, std::move(params), true);
}

// One event of the page; false when the view is gone and reading should stop.
// Chromium names a page by its address when it navigates, before the page has set its
// title, and sends no target change when the title comes; so the page's target is asked
// for, and its answer posted as the page's address and title.
void request_title(DevToolsClient& client, const PageSession& session,
                   const gui::Sender<BrowserEvent>& events) {
  client.request("Target.getTargetInfo", Json{{"targetId", session.target_id}}, false,
                 [events = gui::Sender<BrowserEvent>(events)](Result<Json> outcome) mutable {
                   const Json* info = outcome ? member(*outcome, "targetInfo") : nullptr;
                   if (!info) return;
                   events.send(BrowserEvent{
                       BrowserEvent::Page{text_member(*info, "url"), text_member(*info, "title")}});
                 });
}

bool on_event(DevToolsClient& client, const std::string& method, const Json& params,
              std::optional<std::string_view> picture, const PageSession& session,
              gui::Sender<BrowserEvent>& events) {
  if (method == "Page.frameNavigated") {
    const Json* frame = member(params, "frame");
    const Json* parent = frame ? member(*frame, "parentId") : nullptr;
    if (parent && !parent->is_null()) return true;
    if (auto metrics = client.device_metrics()) {
      send_to_page(client, "Emulation.clearDeviceMetricsOverride", Json::object());
      send_to_page(client, "Emulation.setDeviceMetricsOverride", std::move(*metrics));
    }
    // The page just navigated to is in the history now; a step taken before this
    // answer arrives would count from the page before it.
    client.request_history();
  } else if (method == "Page.screencastFrame") {
    auto frame = decode_frame(params, picture);
    const Json* number = member(params, "sessionId");
    send_to_page(client, "Page.screencastFrameAck", Json{{"sessionId", number ? *number : Json()}});
    if (frame && client.put_frame(std::move(frame)))
      return events.send(BrowserEvent{BrowserEvent::Frame{}});
  } else if (method == "Target.targetInfoChanged") {
    const Json* info = member(params, "targetInfo");
    if (!info || !is_text(member(*info, "targetId"), session.target_id)) return true;
    if (!events.send(BrowserEvent{
            BrowserEvent::Page{text_member(*info, "url"), text_member(*info, "title")}}))
      return false;
    client.request_history();
  } else if (method == "Page.frameStartedLoading" || method == "Page.frameStoppedLoading") {
    if (!is_text(member(params, "frameId"), session.target_id)) return true;
    const bool started = method == "Page.frameStartedLoading";
    if (!events.send(BrowserEvent{BrowserEvent::Loading{started}})) return false;
    if (!started) request_title(client, session, events);
  } else if (method == "Page.domContentEventFired") {
    // The document is in while its pictures and scripts may still load: its title is
    // known now.
    request_title(client, session, events);
  } else if (method == "Page.navigatedWithinDocument") {
    client.request_history();
  } else if (method == "Page.javascriptDialogOpening") {
    send_to_page(client, "Page.handleJavaScriptDialog", Json{{"accept", true}});
  }
  return true;
}

// One whole message; false when reading should stop.
bool on_message(DevToolsClient& client, const std::string& text,
                gui::Sender<BrowserEvent>& events) {
  auto [message, picture] = parse_message(text);
  if (message.is_discarded() || !message.is_object()) return true;
  if (const Json* id = member(message, "id"); id && id->is_number_unsigned()) {
    auto entry = client.take_pending(id->get<uint64_t>());
    if (!entry) return true;
    Result<Json> outcome = outcome_of(message);
    if (*entry) {
      (**entry)(std::move(outcome));
    } else if (outcome) {
      deliver_history(client, *outcome, events);
    }
    return true;
  }
  const Json* method = member(message, "method");
  if (!method || !method->is_string()) return true;
  auto session = client.session();
  if (!session) return true;
  const Json* params = member(message, "params");
  return on_event(client, method->get<std::string>(), params ? *params : Json(), picture, *session,
                  events);
}

}  // namespace

NavigationHistory navigation_history_of(const Json& result) {
  NavigationHistory h;
  if (const Json* entries = member(result, "entries"); entries && entries->is_array())
    h.entry_ids = history_entry_ids(*entries);
  if (const Json* index = member(result, "currentIndex"); index && index->is_number_unsigned())
    h.current_index = index->get<uint64_t>();
  return h;
}

Json number(float value) {
  if (!std::isfinite(value)) return Json();
  return Json(static_cast<double>(value));
}

DevToolsClient::DevToolsClient(int writer, std::optional<platform::Child> process)
    : writer_(writer), process_(std::move(process)) {}

DevToolsClient::~DevToolsClient() {
  if (writer_ >= 0) ::close(writer_);
}

void DevToolsClient::send(uint64_t id, std::string_view method, Json params, bool to_session) {
  Json message = Json::object();
  message["id"] = id;
  message["method"] = method;
  message["params"] = params.is_null() ? Json::object() : std::move(params);
  if (to_session) {
    auto s = session();
    if (!s) return;
    message["sessionId"] = s->session_id;
  }
  std::string bytes = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  bytes.push_back('\0');
  std::lock_guard lock(writer_mutex_);
  write_all(writer_, bytes);
}

void DevToolsClient::request(std::string_view method, Json params, bool to_session,
                             std::optional<ReplyHandler> handler) {
  const uint64_t id = take_id();
  {
    std::lock_guard lock(pending_mutex_);
    pending_[id] = std::move(handler);
  }
  send(id, method, std::move(params), to_session);
}

Result<Json> DevToolsClient::call(std::string_view method, Json params, bool to_session,
                                  std::chrono::milliseconds limit) {
  auto [tx, rx] = gui::channel<Result<Json>>(1);
  auto sender = std::make_shared<gui::Sender<Result<Json>>>(std::move(tx));
  request(method, std::move(params), to_session,
          [sender](Result<Json> outcome) { sender->try_send(std::move(outcome)); });
  sender.reset();
  // A late reply finds the channel gone and is dropped without effect.
  std::optional<Result<Json>> got = rx.recv_for(limit);
  if (got && *got) return std::move(*got);
  if (got) return err(std::string(method) + ": " + got->message());
  if (rx.is_closed()) return err("Chromium quit while starting");
  return err("Chromium didn't answer");
}

void DevToolsClient::request_history() {
  request("Page.getNavigationHistory", Json::object(), true, std::nullopt);
}

std::optional<PageSession> DevToolsClient::session() const {
  std::lock_guard lock(session_mutex_);
  return session_;
}
void DevToolsClient::set_session(PageSession session) {
  std::lock_guard lock(session_mutex_);
  session_ = std::move(session);
}
std::optional<Json> DevToolsClient::device_metrics() const {
  std::lock_guard lock(metrics_mutex_);
  return device_metrics_;
}
void DevToolsClient::set_device_metrics(Json params) {
  std::lock_guard lock(metrics_mutex_);
  device_metrics_ = std::move(params);
}
NavigationHistory DevToolsClient::history() const {
  std::lock_guard lock(history_mutex_);
  return history_;
}
void DevToolsClient::set_history(NavigationHistory history) {
  std::lock_guard lock(history_mutex_);
  history_ = std::move(history);
}

std::optional<std::optional<ReplyHandler>> DevToolsClient::take_pending(uint64_t id) {
  std::lock_guard lock(pending_mutex_);
  auto it = pending_.find(id);
  if (it == pending_.end()) return std::nullopt;
  auto handler = std::move(it->second);
  pending_.erase(it);
  return handler;
}

void DevToolsClient::discard_pending() {
  std::map<uint64_t, std::optional<ReplyHandler>> gone;
  {
    std::lock_guard lock(pending_mutex_);
    gone.swap(pending_);
  }
}

bool DevToolsClient::put_frame(std::shared_ptr<const gui::Raster> frame) {
  std::lock_guard lock(frame_mutex_);
  const bool was_empty = !frame_;
  frame_ = std::move(frame);
  return was_empty;
}

std::shared_ptr<const gui::Raster> DevToolsClient::take_frame() {
  std::lock_guard lock(frame_mutex_);
  return std::exchange(frame_, nullptr);
}

std::optional<pid_t> DevToolsClient::process_id() const {
  std::lock_guard lock(process_mutex_);
  if (!process_) return std::nullopt;
  return process_->pid();
}

void DevToolsClient::watch_shutdown() {
  std::lock_guard lock(process_mutex_);
  if (!process_) return;
  for (int i = 0; i < 50; ++i) {
    if (process_->try_wait()) return;
    if (process_->wait_for(std::chrono::milliseconds(20))) return;
  }
  process_->kill_group();
  process_->wait();
}

std::vector<int64_t> history_entry_ids(const Json& entries) {
  std::vector<int64_t> ids;
  if (!entries.is_array()) return ids;
  for (const Json& entry : entries) {
    const Json* id = member(entry, "id");
    if (!id || !id->is_number_integer()) continue;
    if (id->is_number_unsigned() && id->get<uint64_t>() > uint64_t(INT64_MAX)) continue;
    ids.push_back(id->get<int64_t>());
  }
  return ids;
}

void reader_thread(std::shared_ptr<DevToolsClient> client, gui::Sender<BrowserEvent> events,
                   int fd) {
  std::vector<char> buffer(kReadBuffer);
  std::string message;
  size_t start = 0, end = 0;
  bool reading = true;
  while (reading) {
    if (start == end) {
      ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      start = 0;
      end = static_cast<size_t>(n);
    }
    const char* from = buffer.data() + start;
    const void* nul = std::memchr(from, '\0', end - start);
    if (!nul) {
      message.append(from, end - start);
      start = end;
      continue;
    }
    const size_t len = static_cast<const char*>(nul) - from;
    message.append(from, len);
    start += len + 1;
    if (!message.empty()) reading = on_message(*client, message, events);
    message.clear();
  }
  client->discard_pending();
  events.send(BrowserEvent{BrowserEvent::Closed{}});
  ::close(fd);
}

bool start_reader(std::shared_ptr<DevToolsClient> client, gui::Sender<BrowserEvent> events,
                  int fd) {
  try {
    platform::spawn_named_thread("chromium", [client = std::move(client),
                                              events = std::move(events), fd]() mutable {
      reader_thread(std::move(client), std::move(events), fd);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace browser
