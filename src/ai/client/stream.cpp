#include "ai/client/stream.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "ai/client/errors.h"
#include "ai/client/keys.h"
#include "ai/client/reply.h"
#include "platform/thread_name.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace ai::client {
namespace {

// The reply is read through a buffer of this size.
constexpr size_t kReadBuffer = 8192;
// An error reply's body is only read for its explanation.
constexpr size_t kMaxErrorBody = size_t{1} << 20;
// One line of the event stream may not outgrow this; a peer that never sends a line
// feed would otherwise take all memory.
constexpr size_t kMaxLine = size_t{64} << 20;

// The decimal the float was written as (0.2f goes out as 0.2): its shortest digits,
// read back as a double, not the float's exact binary value widened.
Json temperature_json(float t) {
  if (!std::isfinite(t)) return Json(nullptr);
  char digits[32];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, t);
  if (ec != std::errc()) return Json(static_cast<double>(t));
  double shortest = 0;
  std::from_chars(digits, end, shortest);
  return Json(shortest);
}

platform::http::Headers request_headers(const StreamJob& job) {
  platform::http::Headers headers = {{"Content-Type", "application/json"}};
  if (job.key) headers.emplace_back("Authorization", "Bearer " + *job.key);
  if (!job.local) {
    headers.emplace_back("HTTP-Referer", std::string(kHomePage));
    headers.emplace_back("X-Title", "orvane");
  }
  return headers;
}

// How the reading of a 2xx reply ended, as the body sink saw it.
enum class Ending { Open, Finished, Quiet, Failed };

// Splits the body into lines and feeds the reader, sending each line's events at once.
class LineFeed {
 public:
  LineFeed(gui::Sender<StreamEvent>& events, const std::atomic<bool>& cancel)
      : events_(events), cancel_(cancel) {}

  // False once reading must stop.
  bool take(std::string_view piece) {
    pending_.append(piece);
    size_t start = 0;
    for (size_t nl; (nl = pending_.find('\n', scanned_)) != std::string::npos;
         start = scanned_ = nl + 1) {
      if (!handle(std::string_view(pending_).substr(start, nl - start))) return false;
    }
    pending_.erase(0, start);
    scanned_ = pending_.size();
    if (pending_.size() > kMaxLine) return fail("a line of the reply was too long");
    return true;
  }

  // The body ended normally: a last line without a line feed still counts.
  void end_of_body() {
    if (!pending_.empty()) handle(pending_);
    if (ending_ == Ending::Open) ending_ = Ending::Finished;
  }

  Ending ending() const { return ending_; }
  const std::string& failure() const { return failure_; }
  StreamDone done() const { return reader_.finish(); }

 private:
  bool handle(std::string_view line) {
    if (cancel_.load()) {
      ending_ = Ending::Quiet;
      return false;
    }
    if (!::text::is_valid_utf8(line)) return fail("stream did not contain valid UTF-8");
    ReplyReader::Step step = reader_.line(line);
    for (StreamEvent& event : step.events) {
      if (!events_.send(std::move(event))) {
        ending_ = Ending::Quiet;
        return false;
      }
    }
    if (step.failure) {
      ending_ = Ending::Failed;
      failure_ = std::move(*step.failure);
      return false;
    }
    if (step.finished) {
      ending_ = Ending::Finished;
      return false;
    }
    return true;
  }

  bool fail(std::string reason) {
    ending_ = Ending::Failed;
    failure_ = "The connection dropped: " + std::move(reason);
    return false;
  }

  gui::Sender<StreamEvent>& events_;
  const std::atomic<bool>& cancel_;
  ReplyReader reader_;
  std::string pending_;
  size_t scanned_ = 0;
  Ending ending_ = Ending::Open;
  std::string failure_;
};

}  // namespace

platform::http::Limits stream_limits() {
  platform::http::Limits limits;
  limits.stall = std::chrono::minutes(10);
  return limits;
}

Json request_body(const ChatRequest& r, bool local) {
  Json body = Json::object();
  body["model"] = r.model;
  Json messages = Json::array();
  for (const Message& m : r.messages) messages.push_back(message_json(m));
  body["messages"] = std::move(messages);
  body["stream"] = true;
  if (local) {
    body["stream_options"] = Json{{"include_usage", true}};
  } else {
    body["usage"] = Json{{"include", true}};
  }
  if (!r.tools.empty()) {
    body["tools"] = r.tools;
    body["tool_choice"] = "auto";
  }
  if (r.temperature) body["temperature"] = temperature_json(*r.temperature);
  if (r.max_tokens) body["max_tokens"] = *r.max_tokens;
  if (!r.stop.empty()) body["stop"] = r.stop;
  if (local) {
    if (r.reasoning) {
      if (const std::string* effort = string_member(*r.reasoning, "effort")) {
        // Local servers know no "minimal"; "low" is the nearest they accept.
        body["reasoning_effort"] = *effort == "minimal" ? std::string("low") : *effort;
      }
    }
  } else {
    if (r.reasoning) body["reasoning"] = *r.reasoning;
    if (r.provider) body["provider"] = *r.provider;
  }
  return body;
}

std::optional<std::string> run_stream(const StreamJob& job, gui::Sender<StreamEvent>& events,
                                      const std::atomic<bool>& cancel) {
  platform::http::Request request;
  request.method = "POST";
  request.url = job.url;
  request.headers = request_headers(job);
  request.body = job.body;
  request.limits = job.limits;
  request.buffer_size = kReadBuffer;
  // Checked while the server is silent too, so a cancel never waits for the next line.
  request.should_stop = [&] { return cancel.load() || events.is_closed(); };

  LineFeed feed(events, cancel);
  std::string error_body;
  bool error_body_readable = true;
  platform::http::Outcome outcome =
      platform::http::perform(request, [&](const platform::http::Head& head, std::string_view p) {
        if (head.status >= 200 && head.status <= 299) return feed.take(p);
        if (error_body.size() + p.size() > kMaxErrorBody) {
          error_body_readable = false;
          return false;
        }
        error_body.append(p);
        return true;
      });

  if (!outcome.head) {
    if (outcome.stopped) return std::nullopt;
    return unreachable_message(job.local, job.base_url, outcome.error);
  }
  long status = outcome.head->status;
  if (status < 200 || status > 299) {
    if (!outcome.completed() || !error_body_readable || !::text::is_valid_utf8(error_body)) {
      error_body.clear();
    }
    return http_error_message(job.local, static_cast<uint16_t>(status), error_body,
                              outcome.head->header("Retry-After").value_or(""));
  }
  if (feed.ending() == Ending::Open) {
    if (!outcome.completed()) {
      if (outcome.stopped) return std::nullopt;
      return "The connection dropped: " + outcome.error;
    }
    feed.end_of_body();
  }
  switch (feed.ending()) {
    case Ending::Failed:
      return feed.failure();
    case Ending::Finished:
      events.send({feed.done()});
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

ChatStream stream_chat(const AiConfig& config, ChatRequest request,
                       const platform::http::Limits& limits) {
  auto [sender, receiver] = gui::channel<StreamEvent>();
  ChatStream stream{std::move(receiver), std::make_shared<std::atomic<bool>>(false)};
  StreamJob job;
  job.local = config.provider == Provider::Local;
  std::optional<std::string> key = api_key(config);
  if (!job.local && !key) {
    sender.send({StreamEvent::Error{"Add your OpenRouter API key in the assistant settings."}});
    return stream;
  }
  if (::text::is_blank(request.model)) {
    sender.send(
        {StreamEvent::Error{"Pick a model from the picker below the assistant's message box."}});
    return stream;
  }
  // A local server never receives the OpenRouter key.
  if (!job.local) job.key = std::move(key);
  job.base_url = base_url(config);
  job.url = job.base_url + "/chat/completions";
  job.body = to_compact(request_body(request, job.local));
  job.limits = limits;
  gui::Sender<StreamEvent> report = sender;
  try {
    platform::spawn_named_thread("ai-stream", [job = std::move(job), events = std::move(sender),
                                               cancel = stream.cancel]() mutable {
      std::optional<std::string> failure;
      try {
        failure = run_stream(job, events, *cancel);
      } catch (const std::exception& e) {
        // An escaping exception would end the whole editor, unsaved work included.
        failure = std::string("The model request failed: ") + e.what();
      }
      if (failure) events.send({StreamEvent::Error{std::move(*failure)}});
    }).detach();
  } catch (const std::system_error& e) {
    // No thread (a memory or task limit): the request fails with the system's reason.
    report.send({StreamEvent::Error{"Couldn't start the model request: " + e.code().message()}});
  }
  return stream;
}

}  // namespace ai::client
