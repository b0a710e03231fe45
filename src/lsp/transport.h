// The byte stream under a language-server connection: the server process with piped
// standard streams and three named threads. "lsp-reader" parses Content-Length framed
// JSON messages from the server's output into the incoming channel, "lsp-writer"
// writes framed messages from the outgoing channel to its input, and "lsp-stderr"
// keeps the last 40 lines of its error output. Nothing here knows JSON-RPC beyond the
// framing; malformed input ends the connection like the end of the stream. Messages are
// encoded on the writer thread: a document's whole text is megabytes of JSON to escape.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_depth.h"
#include "core/result.h"
#include "gui/channel.h"
#include "lsp/json.h"
#include "platform/process.h"
#include "text/buffer.h"

namespace lsp::transport {

inline constexpr size_t kStderrLines = 40;
// Bounds against a hostile or broken server: the body buffer is allocated at the
// announced size, and header lines are read into memory whole.
inline constexpr size_t kMaxContentLength = size_t{64} << 20;
inline constexpr size_t kMaxHeaderLine = size_t{8} << 10;
// Longer error-output lines keep only their beginning.
inline constexpr size_t kMaxStderrLine = size_t{8} << 10;
// Deeper messages are refused like bodies that aren't JSON: copying or writing one
// would recurse once per level.
inline constexpr size_t kMaxJsonDepth = core::kMaxJsonDepth;
// How long the reader waits, once the server's output has ended, for its error output
// to end too, so that the status can quote the server's last words.
inline constexpr std::chrono::milliseconds kStderrGrace{500};
// How long the error output gathers after a read before the next one: a server logs
// line by line, and a read per line would wake the thread for each.
inline constexpr std::chrono::milliseconds kStderrGather{400};
// The room asked for the error-output pipe, so that a server logging during a pause
// does not wait on a full pipe.
inline constexpr size_t kStderrPipeBytes = size_t{1} << 20;

// A run of progress reports for one token that the UI thread has not taken yet: the
// reader replaces the report it holds with each newer one, so a flood of reports costs
// the UI thread one update for all it missed.
struct MergedReport {
  std::string token;  // set before the run is sent, never changed
  std::mutex mutex;
  Json latest;
  bool taken = false;
};

// One item of the incoming channel: a message, a run of merged progress reports, or the
// end marker after which the reader sends nothing more.
struct Incoming {
  Incoming() = default;
  Incoming(std::optional<Json> m) : message(std::move(m)) {}
  Incoming(std::optional<Json> m, std::shared_ptr<MergedReport> run)
      : message(std::move(m)), merged(std::move(run)) {}

  std::optional<Json> message;
  std::shared_ptr<MergedReport> merged;
  bool is_end() const { return !message.has_value() && !merged; }
  static Incoming end() { return Incoming{}; }
  // The message to apply: for a merged run, its newest report, after which the reader
  // starts a new run.
  std::optional<Json> take();
};

// The text a progress begin or report leaves for its token, given what the token showed
// before (empty for none): the title (or the first word shown before) with the
// percentage or message; none for an end or a value that is neither.
std::optional<std::string> progress_text(const Json& value, const std::string& previous);

// The key of a progress token: a string as it is, a number as written.
std::string progress_token(const Json& params);

// What the reader does with a message before the UI thread sees it: notifications no view
// shows (log lines, traces, telemetry) are dropped, and so is a progress report that
// leaves its token's text as it was; another report joins the run of its token that is
// still waiting, and everything else goes through in order.
class IncomingFilter {
 public:
  // False when the receiving end is gone.
  bool pass(Json message, gui::Sender<Incoming>& incoming);

 private:
  static constexpr size_t kMaxRuns = 256;
  bool pass_progress(Json message, gui::Sender<Incoming>& incoming);
  // The waiting run of each token; a begin or end of the token closes it.
  std::map<std::string, std::shared_ptr<MergedReport>> runs_;
  // The text each token shows once what passed is applied; tokens past kMaxRuns are not
  // followed, and their reports all pass.
  std::map<std::string, std::string> shown_;
};

// How often the UI thread applies a token's merged reports at most.
inline constexpr std::chrono::milliseconds kProgressPace{50};

// Paces merged progress runs on the UI thread: a token's run is applied at most once per
// kProgressPace. One that comes sooner waits, untaken, so the reader keeps merging the
// reports that follow into it instead of waking the UI thread again, until it is due; a
// begin or end of its token applies it first, so a token's messages keep their order.
class ProgressPacer {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  // The items to apply now, in order: the item itself, after the waiting run of its
  // token for a begin or an end; nothing for a run that must wait.
  std::vector<Incoming> admit(Incoming item, Instant now);
  // The waiting runs due at `now`, in the order they came.
  std::vector<Incoming> take_due(Instant now);
  // When the next waiting run is due.
  std::optional<Instant> next_due() const;
  // Forgets everything: the connection ended.
  void clear();

 private:
  struct Waiting {
    std::shared_ptr<MergedReport> run;
    Instant due;
    uint64_t order = 0;
  };
  static constexpr size_t kMaxTokens = 256;
  std::map<std::string, Instant> applied_;
  std::map<std::string, Waiting> waiting_;
  uint64_t next_order_ = 0;
};

// A string value of an outgoing message that a document's text fills: the UI thread
// hands over a buffer clone (a reference per chunk group) and the writer escapes its
// lines into the frame, so no thread joins the text into one string per change.
struct TextSlot {
  Json::json_pointer at;  // a string placeholder inside the message
  text::Buffer text;
  // The writer keeps the text's escaped chunks for the document's next whole write; an
  // opening does not, since many documents are opened and never changed.
  bool keep_escaped = true;
};

// One item of the outgoing channel: a message, and the document text it carries, if any.
struct Outgoing {
  Json message;
  std::optional<TextSlot> slot;
};

// The last lines of a server's error output, oldest first; shared with its thread.
struct StderrLines {
  std::mutex mutex;
  std::condition_variable ended;
  std::deque<std::string> lines;
  // The first line with something on it: a program that ends at once says why there.
  std::optional<std::string> first;
  bool done = false;  // the error output has ended
  // Once set, the thread reads without pausing: the server's output ended, or the
  // transport stopped.
  bool hurried = false;
  std::condition_variable woken;
  // The pause after a read that drained the pipe.
  std::chrono::milliseconds gather = kStderrGather;
  size_t reads = 0;      // reads that brought data
  bool pausing = false;  // the thread is in a pause

  void finish();
  // Waits at most `limit` for the error output to end.
  void wait_done(std::chrono::milliseconds limit);
  // Ends the thread's pause and any that would follow.
  void hurry();
  // Waits out the pause after a read, unless hurried.
  void pause();
};

// A running server process and the queue of messages for it. Dropping it kills the
// process group and waits for it, then closes the queue so the writer ends.
class Transport {
 public:
  Transport(std::optional<platform::Child> child, gui::Sender<Outgoing> outgoing,
            std::shared_ptr<StderrLines> stderr_lines);
  Transport(Transport&& other) noexcept;
  Transport& operator=(Transport&& other) noexcept;
  Transport(const Transport&) = delete;
  ~Transport();

  const platform::Child* child() const { return child_ ? &*child_ : nullptr; }

 private:
  friend void frame(Transport& transport, Outgoing message);
  friend std::string stderr_tail(const Transport& transport);
  friend std::optional<std::string> stderr_first_line(const Transport& transport);
  void stop();

  std::optional<platform::Child> child_;
  gui::Sender<Outgoing> outgoing_;
  std::shared_ptr<StderrLines> stderr_lines_;
};

// A started server: its transport and the receiving end of its messages.
struct SpawnedServer {
  Transport transport;
  gui::Receiver<Incoming> incoming;
};

// Starts `program` with `args` in `cwd` with PATH set to `path_value`, and its three
// threads. The error is the operating system's reason.
Result<SpawnedServer> spawn(const std::filesystem::path& program,
                            const std::vector<std::string>& args, const std::filesystem::path& cwd,
                            const std::string& path_value,
                            std::chrono::milliseconds stderr_gather = kStderrGather);

// The "lsp-reader" thread's work: framed messages from `fd` through an IncomingFilter,
// then, once the output ended (and the error output, hurried, for a short while), the
// end marker.
void read_messages(int fd, gui::Sender<Incoming> incoming, StderrLines& stderr_lines);

// Queues one message for the writer, which frames it; dropped silently once the writer
// has stopped.
void frame(Transport& transport, Outgoing message);

// The kept error-output lines joined with "\n".
std::string stderr_tail(const Transport& transport);
// The first error-output line with something on it, trimmed; none before there is one.
std::optional<std::string> stderr_first_line(const Transport& transport);

// "Content-Length: N\r\n\r\n" and the compact body.
std::string encode_frame(const Json& message);
std::string encode_frame(const Outgoing& message);

// Replaces `body` by the compact body of `message`, its slot filled from its text.
void encode_body(std::string& body, const Outgoing& message);
// Writes the frame of `message` to `fd`, the bytes of encode_frame; a document's text
// goes out piece by piece, never whole in `body` (scratch the caller keeps). False when
// a write fails.
bool write_frame(int fd, const Outgoing& message, std::string& body);

// Parses one message body; none when it isn't one JSON value or nests too deep.
std::optional<Json> parse_body(std::string_view body);

// Reads framed messages from a descriptor through an 8 KiB buffer.
class FrameReader {
 public:
  explicit FrameReader(int fd) : fd_(fd) {}
  // The next message; none at the end of the stream or on malformed input, after
  // which the reader must not be used again.
  std::optional<Json> next();

 private:
  // Fills the buffer; false at the end of the stream or on an error.
  bool fill();
  // One header line without its trailing white space; none at the end or when invalid.
  std::optional<std::string> read_line();
  bool read_exact(char* into, size_t count);

  int fd_;
  char buffer_[8192];
  size_t begin_ = 0;
  size_t end_ = 0;
};

// The tail of an error stream fed in chunks: each chunk's newest complete lines go to
// the shared queue in one locked step, the unfinished last line waits here, and lines
// that would scroll out within the chunk are skipped unread. From a kept line that isn't
// valid UTF-8 on, nothing more is kept.
class ErrorTail {
 public:
  explicit ErrorTail(StderrLines& lines);
  void feed(std::string_view chunk);
  // Keeps the unfinished last line, at the end of the stream.
  void finish();

 private:
  void extend_partial(std::string_view piece);
  // Looks for the first line with something on it among the complete lines of `chunk`
  // (the first of them continuing the unfinished line), until one is found.
  void find_first(std::string_view chunk);
  void take_first(std::string_view line);
  // A line as kept: cut to kMaxStderrLine on a character boundary, without its "\r".
  static std::string finish_line(std::string_view line, bool overlong = false);
  void publish(std::vector<std::string> batch);

  StderrLines& lines_;
  std::string partial_;
  bool overlong_ = false;  // the unfinished line was cut
  bool recording_ = true;
  bool first_found_ = false;
};

// Reads a descriptor into `lines` through an ErrorTail until the end of the stream or
// an error, pausing for `lines.gather` after each read that drained it until hurried;
// the stream is drained to its end whatever is kept.
void keep_error_lines(int fd, StderrLines& lines);

// The parsed value of a Content-Length header, or none when it doesn't parse.
std::optional<size_t> parse_content_length(std::string_view value);

}  // namespace lsp::transport
