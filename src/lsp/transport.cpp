/*
 * Runs a language server as a child process and exchanges JSON messages with it, each framed by a
 * Content-Length header. spawn() starts the process and gives each of its three pipes to a thread:
 * one parses frames, filters them and queues them for the client, one writes queued messages, and
 * one keeps the last error lines. Transport owns the process and the sending end of the queue, and
 * ending it kills the process group. Merged progress reports and the error lines are shared
 * between threads under their own mutexes. When the server's output ends, the reader gives the
 * error thread a short time to finish before it announces the end.
 */
#include "lsp/transport.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/ascii.h"
#include "core/json_depth.h"
#include "lsp/json_write.h"
#include "platform/fs.h"
#include "platform/thread_name.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace lsp::transport {
namespace {

// The writer's body buffer is kept between messages up to this size: a document's text
// never goes into it (see write_frame), so only a rare huge message passes it.
constexpr size_t kKeptBodyCapacity = 1u << 20;

// The server's input pipe holds a document of about this size at once.
constexpr size_t kStdinPipeBytes = 1u << 20;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The reason in a spawn failure sentence ("Couldn't start “x”: reason."), without
// the sentence around it.
std::string spawn_reason(const std::string& message) {
  const std::string marker = "”: ";
  // "Couldn't start “x”: not found." becomes "not found"; a message without the marker is kept
  // whole, less its final full stop.
  const size_t at = message.find(marker);
  std::string reason = at == std::string::npos ? message : message.substr(at + marker.size());
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason;
}

// Runs on the writer thread and owns `fd`. It ends when the queue gives nothing more or a write
// fails, and closing the pipe then tells the server that no more input comes.
void write_messages(int fd, gui::Receiver<Outgoing> outgoing) {
  // One body buffer for the thread's life, for the messages around the documents.
  std::string body;
  while (auto message = outgoing.recv_blocking()) {
    if (!write_frame(fd, *message, body)) break;
    message.reset();
    // A rare huge message does not keep its buffer.
    if (body.capacity() > kKeptBodyCapacity) std::string().swap(body);
  }
  ::close(fd);
}

// Starts a detached thread that owns `fd`; when the thread can't be started the
// descriptor is closed and the spawn still stands.
bool start_thread(const char* name, int fd, std::function<void()> body) {
  try {
    platform::spawn_named_thread(name, std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    ::close(fd);
    return false;
  }
}

// Drops a multi-byte sequence that a length limit cut short at the end of `s`.
void drop_split_sequence(std::string& s) {
  // Steps back over at most three continuation bytes to the lead byte and compares the length it
  // promises with what is there. In "a\xE2\x82" the lead promises 3 bytes and 2 are present, so
  // the string is cut to "a"; a complete character stays.
  size_t i = s.size();
  size_t continuation = 0;
  while (i > 0 && continuation < 3 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) {
    --i;
    ++continuation;
  }
  if (i == 0) return;
  const auto lead = static_cast<unsigned char>(s[i - 1]);
  const size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (needed > continuation + 1) s.resize(i - 1);
}

// Notifications the client takes no note of, which servers send by the thousand.
bool shown_nowhere(std::string_view method) {
  return method == "window/logMessage" || method == "$/logTrace" || method == "telemetry/event" ||
         method == "window/showMessage";
}

}  // namespace

// Marking a merged report as taken under its lock tells the filter to stop replacing it; the
// token's next report then starts a new run.
std::optional<Json> Incoming::take() {
  if (!merged) return std::move(message);
  std::lock_guard lock(merged->mutex);
  merged->taken = true;
  return std::move(merged->latest);
}

// Runs on the reader thread. False means the receiving side is gone, which ends reading; a dropped
// message therefore still reports whether the channel is open.
bool IncomingFilter::pass(Json message, gui::Sender<Incoming>& incoming) {
  const Json& method = member(message, "method");
  // A message with an id is a request that expects an answer, so it is passed on whatever its
  // method is.
  const bool notification = method.is_string() && !message.contains("id");
  if (notification && shown_nowhere(method.get_ref<const std::string&>()))
    return !incoming.is_closed();
  if (notification && method == "$/progress") return pass_progress(std::move(message), incoming);
  return incoming.send(Incoming{std::move(message)});
}

// The short status text of a begin or report; any other kind gives none, which makes the filter
// forget the token. A begin titled "Indexing" at 5 percent gives "Indexing 5%", and a later report
// at 40 percent without a title takes the first word of that and gives "Indexing 40%". A
// percentage is preferred to a message.
std::optional<std::string> progress_text(const Json& value, const std::string& previous) {
  const std::optional<std::string> kind = string_of(member(value, "kind"));
  if (kind != "begin" && kind != "report") return std::nullopt;
  const std::string title = string_of(member(value, "title")).value_or("");
  std::string suffix;
  if (auto percentage = unsigned_of(member(value, "percentage"))) {
    suffix = " " + std::to_string(*percentage) + "%";
  } else if (auto message = string_of(member(value, "message"))) {
    suffix = " " + *message;
  }
  const std::string text =
      (title.empty() ? previous.substr(0, previous.find(' ')) : title) + suffix;
  return std::string(text::trim(text));
}

// Serves as map key in both the filter and the pacer, so both must build it here. A token that is
// not a string is written as JSON, so the number 7 becomes "7".
std::string progress_token(const Json& params) {
  const Json& token = member(params, "token");
  return token.is_string() ? token.get<std::string>() : token.dump();
}

// Merges reports of one token while the client has not yet picked up the previous one, so a slow
// client finds one queued item holding the newest state instead of a backlog.
bool IncomingFilter::pass_progress(Json message, gui::Sender<Incoming>& incoming) {
  // `params` and `value` point into `message`, so they must not be read after it has been moved
  // away.
  const Json& params = member(message, "params");
  std::string key = progress_token(params);
  const Json& value = member(params, "value");
  auto shown = shown_.find(key);
  const std::optional<std::string> text =
      progress_text(value, shown == shown_.end() ? std::string() : shown->second);
  if (shown != shown_.end() && text && member(value, "kind") == "report" &&
      shown->second == *text) {
    // The status bar would draw the token as it is.
    return !incoming.is_closed();
  }
  // At the limit new tokens are not remembered, which only means their repeated reports are not
  // dropped; known tokens are still updated.
  if (!text) {
    shown_.erase(key);
  } else if (shown != shown_.end() || shown_.size() < kMaxRuns) {
    shown_.insert_or_assign(key, *text);
  }
  if (member(value, "kind") != "report") {
    // A begin or an end keeps its place; reports after it make a run of their own.
    runs_.erase(key);
    return incoming.send(Incoming{std::move(message)});
  }
  if (auto run = runs_.find(key); run != runs_.end()) {
    // The lock covers both the check and the replacement, so take() can't fall between them and
    // lose the new report.
    std::lock_guard lock(run->second->mutex);
    if (!run->second->taken) {
      run->second->latest = std::move(message);
      return true;
    }
  }
  // Runs already taken go, so a server that never ends its tokens fills no map.
  if (runs_.size() >= kMaxRuns)
    std::erase_if(runs_, [](const auto& entry) {
      std::lock_guard lock(entry.second->mutex);
      return entry.second->taken;
    });
  // The map and the queued item share this object, which is how a later report can still reach an
  // item already in the queue. Assigning replaces a run of the same token that was taken.
  auto run = std::make_shared<MergedReport>();
  run->token = key;
  run->latest = std::move(message);
  runs_.insert_or_assign(std::move(key), run);
  return incoming.send(Incoming{std::nullopt, std::move(run)});
}

// Returns what the client should apply now, in order. A report that comes within kProgressPace of
// the token's last applied one is held back and the result is empty; take_due() hands it out
// later.
std::vector<Incoming> ProgressPacer::admit(Incoming item, Instant now) {
  std::vector<Incoming> out;
  if (item.merged) {
    // The name lives in the shared report, so it stays valid when the pointer to the report is
    // moved into the waiting map.
    const std::string& token = item.merged->token;
    auto applied = applied_.find(token);
    if (applied != applied_.end() && now < applied->second + kProgressPace &&
        !waiting_.contains(token)) {
      waiting_[token] = {std::move(item.merged), applied->second + kProgressPace, next_order_++};
      return out;
    }
    // A second run of the same token pushes the held one out ahead of itself, so reports keep
    // their order.
    if (auto waiting = waiting_.find(token); waiting != waiting_.end()) {
      out.push_back(Incoming{std::nullopt, std::move(waiting->second.run)});
      waiting_.erase(waiting);
    }
    // Forgetting all times keeps the map bounded; the cost is that the next report of a forgotten
    // token may pass early.
    if (applied_.size() >= kMaxTokens && applied == applied_.end()) applied_.clear();
    applied_[token] = now;
    out.push_back(std::move(item));
    return out;
  }
  // A begin or an end is not held back. The token's waiting report goes out before it, since
  // applied after an end it would bring finished progress back, and forgetting the time lets the
  // next report through at once.
  if (item.message && member(*item.message, "method") == "$/progress") {
    const std::string token = progress_token(member(*item.message, "params"));
    if (auto waiting = waiting_.find(token); waiting != waiting_.end()) {
      out.push_back(Incoming{std::nullopt, std::move(waiting->second.run)});
      waiting_.erase(waiting);
    }
    applied_.erase(token);
  }
  out.push_back(std::move(item));
  return out;
}

std::vector<Incoming> ProgressPacer::take_due(Instant now) {
  std::vector<std::pair<uint64_t, Incoming>> due;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (it->second.due > now) {
      ++it;
      continue;
    }
    // Handing a report out counts as applying it, so the pace for this token starts again from
    // now.
    applied_[it->first] = now;
    due.emplace_back(it->second.order, Incoming{std::nullopt, std::move(it->second.run)});
    it = waiting_.erase(it);
  }
  // The map's order says nothing about arrival, so the sequence numbers given out by admit()
  // restore it.
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Incoming> out;
  out.reserve(due.size());
  for (auto& [order, item] : due) out.push_back(std::move(item));
  return out;
}

// The earliest moment at which take_due() has something to give, or none when no report is held.
std::optional<ProgressPacer::Instant> ProgressPacer::next_due() const {
  std::optional<Instant> next;
  for (const auto& [token, waiting] : waiting_)
    if (!next || waiting.due < *next) next = waiting.due;
  return next;
}

void ProgressPacer::clear() {
  applied_.clear();
  waiting_.clear();
}

// Runs on the reader thread until the stream ends, a frame can't be read or the receiver is gone.
// In the last case no end marker is sent, as nobody would receive it.
void read_messages(int fd, gui::Sender<Incoming> incoming, StderrLines& stderr_lines) {
  FrameReader reader(fd);
  IncomingFilter filter;
  while (auto message = reader.next()) {
    if (!filter.pass(std::move(*message), incoming)) {
      ::close(fd);
      return;
    }
  }
  ::close(fd);
  // The error thread may be in its gathering pause; waking it and waiting a limited time lets the
  // server's last words be stored before the client learns of the end and asks for them.
  stderr_lines.hurry();
  stderr_lines.wait_done(kStderrGrace);
  incoming.send(Incoming::end());
}

Transport::Transport(std::optional<platform::Child> child, gui::Sender<Outgoing> outgoing,
                     std::shared_ptr<StderrLines> stderr_lines)
    : child_(std::move(child)),
      outgoing_(std::move(outgoing)),
      stderr_lines_(std::move(stderr_lines)) {}

// A moved-from optional stays engaged, so exchange() empties it; otherwise the source's destructor
// would try to stop the process that now belongs to this object.
Transport::Transport(Transport&& other) noexcept
    : child_(std::exchange(other.child_, std::nullopt)),
      outgoing_(std::exchange(other.outgoing_, {})),
      stderr_lines_(std::move(other.stderr_lines_)) {}

Transport& Transport::operator=(Transport&& other) noexcept {
  if (this != &other) {
    // The server held so far is ended before its handle is overwritten. Without the
    // self-assignment check this would kill the very server being kept.
    stop();
    child_ = std::exchange(other.child_, std::nullopt);
    outgoing_ = std::exchange(other.outgoing_, {});
    stderr_lines_ = std::move(other.stderr_lines_);
  }
  return *this;
}

Transport::~Transport() {
  stop();
}

// The kill has to precede the wait, which would otherwise last as long as the server runs.
// Dropping the sender afterwards lets the writer's queue end, and hurry() spares the error thread
// its pause. A repeated call finds no child and no error lines.
void Transport::stop() {
  if (child_) {
    child_->kill_group();
    child_->wait();
  }
  outgoing_ = {};
  child_.reset();
  if (stderr_lines_) stderr_lines_->hurry();
  stderr_lines_.reset();
}

namespace {

// The place in the message where the document's text belongs, or null when there is no slot or the
// message lacks that place; the message is then written as it stands.
const Json* slot_of(const Outgoing& message) {
  if (message.slot && message.message.contains(message.slot->at))
    return &message.message.at(message.slot->at);
  return nullptr;
}

std::string frame_header(size_t body_size) {
  return "Content-Length: " + std::to_string(body_size) + "\r\n\r\n";
}

// Pieces of a frame written through a small staging buffer; big pieces go as they are.
class FrameSink {
 public:
  // A small frame leaves in one write together with its header, while a piece of this size or more
  // skips the copy.
  static constexpr size_t kStaged = size_t{64} << 10;
  explicit FrameSink(int fd, std::string staged) : fd_(fd), staged_(std::move(staged)) {}
  bool add(std::string_view piece) {
    // What is staged must go out first, or the big piece would overtake it.
    if (piece.size() >= kStaged) return flush() && platform::write_all(fd_, piece);
    staged_ += piece;
    return staged_.size() < kStaged || flush();
  }
  bool flush() {
    const bool ok = staged_.empty() || platform::write_all(fd_, staged_);
    staged_.clear();
    return ok;
  }

 private:
  int fd_;
  std::string staged_;
};

}  // namespace

// False means a write failed. The frame may then be cut off in the middle, so the writer stops
// instead of sending another.
bool write_frame(int fd, const Outgoing& message, std::string& body) {
  const Json* slot = slot_of(message);
  if (!slot) {
    encode_body(body, message);
    return platform::write_all(fd, frame_header(body.size())) && platform::write_all(fd, body);
  }
  // The document's text is counted first, then sent piece by piece after its header: a
  // copy of it all would be the biggest thing the client holds while it is open.
  body.clear();
  // `gap` is the offset in `body` where the text belongs: the bytes before it are sent first, then
  // the escaped text, then the rest.
  const size_t gap = append_compact_json_around(body, message.message, *slot);
  const text::Buffer& text = message.slot->text;
  const std::string_view around(body);
  const bool keep = message.slot->keep_escaped;
  // The length is announced before the text is escaped, so escaped_size() and each_escaped_piece()
  // must get the same `keep`; a difference of one byte would make the server misread every frame
  // after this one.
  FrameSink sink(fd, frame_header(body.size() + escaped_size(text, keep)));
  return sink.add(around.substr(0, gap)) &&
         each_escaped_piece(
             text, FrameSink::kStaged, [&](std::string_view piece) { return sink.add(piece); },
             keep) &&
         sink.add(around.substr(gap)) && sink.flush();
}

// Builds the whole body in memory, the document's text included. Clearing the string usually keeps
// its storage, which the writer thread reuses between messages.
void encode_body(std::string& body, const Outgoing& message) {
  body.clear();
  const Json* slot = slot_of(message);
  if (slot) {
    append_compact_json(body, message.message, *slot, message.slot->text);
  } else {
    append_compact_json(body, message.message);
  }
}

namespace {
// The header and the body of one frame.
std::string framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
}  // namespace

std::string encode_frame(const Outgoing& message) {
  std::string body;
  encode_body(body, message);
  return framed(body);
}

std::string encode_frame(const Json& message) {
  std::string body;
  append_compact_json(body, message);
  return framed(body);
}

// Only queues the message; the writer thread does the writing, so a server that reads slowly does
// not block the caller here.
void frame(Transport& transport, Outgoing message) {
  transport.outgoing_.send(std::move(message));
}

// Joins the kept lines with "\n" and adds none at the end. The lock is needed because the error
// thread may be adding lines meanwhile; after stop() the result is empty.
std::string stderr_tail(const Transport& transport) {
  if (!transport.stderr_lines_) return {};
  std::lock_guard lock(transport.stderr_lines_->mutex);
  std::string tail;
  bool first = true;
  for (const std::string& line : transport.stderr_lines_->lines) {
    if (!first) tail += '\n';
    tail += line;
    first = false;
  }
  return tail;
}

// Stored apart from the tail, so it survives when later lines push it out of there.
std::optional<std::string> stderr_first_line(const Transport& transport) {
  if (!transport.stderr_lines_) return std::nullopt;
  std::lock_guard lock(transport.stderr_lines_->mutex);
  return transport.stderr_lines_->first;
}

// Takes digits with at most one "+" in front: "+42" gives 42, while "", "+", "-1" and "4 2" give
// none.
std::optional<size_t> parse_content_length(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  size_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const size_t digit = static_cast<size_t>(c - '0');
    // Rearranged from n * 10 + digit > SIZE_MAX, so that the test itself can't overflow.
    if (n > (SIZE_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

// Overwrites the buffer from its start, so it may be called only when everything in it has been
// used. End of input and a read error both give false; an interrupted read is repeated.
bool FrameReader::fill() {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    begin_ = 0;
    end_ = static_cast<size_t>(n);
    return true;
  }
}

// Collects a line across as many reads as it needs. A blank line gives an empty string, while end
// of input, an overlong line or invalid UTF-8 gives none; next() relies on that difference to find
// the end of the headers.
std::optional<std::string> FrameReader::read_line() {
  std::string line;
  for (;;) {
    if (begin_ == end_ && !fill()) break;
    const char* start = buffer_ + begin_;
    const void* newline = std::memchr(start, '\n', end_ - begin_);
    const size_t take = newline ? static_cast<size_t>(static_cast<const char*>(newline) - start) + 1
                                : end_ - begin_;
    if (line.size() + take > kMaxHeaderLine) return std::nullopt;
    line.append(start, take);
    begin_ += take;
    if (newline) break;
  }
  // Tested before trimming: a blank line still holds its line break here, so an empty string can
  // only mean that the input ended.
  if (line.empty() || !text::is_valid_utf8(line)) return std::nullopt;
  while (!line.empty() && is_space(line.back())) line.pop_back();
  return line;
}

// Uses up what is buffered before reading more, because the start of a body often arrives together
// with its headers.
bool FrameReader::read_exact(char* into, size_t count) {
  while (count > 0) {
    if (begin_ == end_ && !fill()) return false;
    const size_t take = std::min(count, end_ - begin_);
    std::memcpy(into, buffer_ + begin_, take);
    begin_ += take;
    into += take;
    count -= take;
  }
  return true;
}

// Reads headers up to the blank line, then exactly the announced number of bytes. Other headers
// and lines without a colon are skipped, and of several lengths the last one counts. None ends the
// reader's loop, whether the input ended or the frame was malformed.
std::optional<Json> FrameReader::next() {
  std::optional<size_t> length;
  for (;;) {
    auto line = read_line();
    if (!line) return std::nullopt;
    if (line->empty()) break;
    const size_t colon = line->find(':');
    if (colon == std::string::npos) continue;
    if (core::ascii_iequals(std::string_view(*line).substr(0, colon), "content-length"))
      length = parse_content_length(trim_ascii(std::string_view(*line).substr(colon + 1)));
  }
  // The limit is checked before the body is allocated, so a huge announced length costs no memory.
  if (!length || *length > kMaxContentLength) return std::nullopt;
  std::string body(*length, '\0');
  if (!read_exact(body.data(), body.size())) return std::nullopt;
  return parse_body(body);
}

ErrorTail::ErrorTail(StderrLines& lines) : lines_(lines) {}

// Keeps no more than kMaxStderrLine bytes of an unfinished line and notes in `overlong_` that
// something was cut, which the length alone would not show.
void ErrorTail::extend_partial(std::string_view piece) {
  const size_t room = kMaxStderrLine - std::min(partial_.size(), kMaxStderrLine);
  partial_.append(piece.substr(0, room));
  overlong_ = overlong_ || piece.size() > room;
}

// A split character is dropped only when the limit cut the line. Broken bytes at the end of a
// shorter line stay, so that publish() still recognises it as not being text.
std::string ErrorTail::finish_line(std::string_view line, bool overlong) {
  std::string kept(line.substr(0, kMaxStderrLine));
  if (overlong || line.size() > kMaxStderrLine) drop_split_sequence(kept);
  if (!kept.empty() && kept.back() == '\r') kept.pop_back();
  return kept;
}

// Blank lines and lines that are not valid UTF-8 are passed over, and the search goes on with the
// next one.
void ErrorTail::take_first(std::string_view line) {
  const std::string kept = finish_line(line);
  const std::string_view trimmed = trim_ascii(kept);
  if (trimmed.empty() || !text::is_valid_utf8(trimmed)) return;
  first_found_ = true;
  std::lock_guard lock(lines_.mutex);
  lines_.first = std::string(trimmed);
}

void ErrorTail::find_first(std::string_view chunk) {
  size_t from = 0;
  for (size_t end = chunk.find('\n'); !first_found_ && end != std::string_view::npos;
       from = end + 1, end = chunk.find('\n', from)) {
    // Only the line at the start of the chunk can continue what earlier chunks left in `partial_`.
    if (from == 0) {
      take_first(partial_ + std::string(chunk.substr(0, std::min(end, kMaxStderrLine))));
    } else {
      take_first(chunk.substr(from, end - from));
    }
  }
}

// Takes output in pieces cut anywhere. With "a" left over, the chunk "b\nc\nd" publishes "ab" and
// "c" and leaves "d" for the next call.
void ErrorTail::feed(std::string_view chunk) {
  // Has to come before `partial_` is extended below, since it joins the old remainder with this
  // chunk itself.
  if (!first_found_) find_first(chunk);
  if (!recording_) return;
  const size_t first = chunk.find('\n');
  if (first == std::string_view::npos) return extend_partial(chunk);
  extend_partial(chunk.substr(0, first));
  std::vector<std::string> batch;
  batch.push_back(finish_line(partial_, overlong_));
  partial_.clear();
  overlong_ = false;
  // Only the last lines of the chunk can stay in the tail: they are found from its end,
  // and everything before them is passed over unread.
  const std::string_view rest = chunk.substr(first + 1);
  const size_t last = rest.rfind('\n');
  if (last != std::string_view::npos) {
    std::vector<std::string_view> newest;
    size_t end = last;
    while (newest.size() < kStderrLines) {
      // At 0 there is nothing further back to search, and end - 1 would wrap around and search the
      // whole text again.
      const size_t begin = end == 0 ? std::string_view::npos : rest.rfind('\n', end - 1);
      const size_t from = begin == std::string_view::npos ? 0 : begin + 1;
      newest.push_back(rest.substr(from, end - from));
      if (begin == std::string_view::npos) break;
      end = begin;
    }
    // With a full set of newer lines the one completed above would be pushed out anyway. The set
    // was gathered from the last line back, so it is added in reverse.
    if (newest.size() == kStderrLines) batch.clear();
    for (auto it = newest.rbegin(); it != newest.rend(); ++it) batch.push_back(finish_line(*it));
  }
  extend_partial(last == std::string_view::npos ? rest : rest.substr(last + 1));
  publish(std::move(batch));
}

// The stream may end without a line break, so the remainder counts as a last line.
void ErrorTail::finish() {
  if (!first_found_) take_first(partial_);
  if (recording_ && !partial_.empty()) publish({finish_line(partial_, overlong_)});
  partial_.clear();
}

void ErrorTail::publish(std::vector<std::string> batch) {
  // After a kept line that isn't text nothing more is kept; the stream is still
  // drained, since a server blocked on a full pipe, or killed by a closed one, is lost.
  const auto bad = std::find_if(batch.begin(), batch.end(),
                                [](const std::string& l) { return !text::is_valid_utf8(l); });
  recording_ = bad == batch.end();
  batch.erase(bad, batch.end());
  if (batch.size() > kStderrLines) batch.erase(batch.begin(), batch.end() - kStderrLines);
  std::lock_guard lock(lines_.mutex);
  std::deque<std::string>& kept = lines_.lines;
  const size_t excess = kept.size() + batch.size();
  // `excess` is the total, so the part above the limit leaves from the front: with a limit of 5, 4
  // kept lines and 3 new ones drop the 2 oldest. The batch was cut to the limit above, so this
  // never asks for more than is kept.
  if (excess > kStderrLines) kept.erase(kept.begin(), kept.begin() + (excess - kStderrLines));
  for (std::string& line : batch) kept.push_back(std::move(line));
}

// Runs on the error thread and owns `fd`. After a read that did not fill the buffer it pauses, so
// that output gathers and many small writes by the server don't each wake the thread.
void keep_error_lines(int fd, StderrLines& lines) {
  // One pipe's worth per read: a flooding server is drained in few system calls.
  std::vector<char> buffer(size_t{64} << 10);
  ErrorTail tail(lines);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    tail.feed(std::string_view(buffer.data(), static_cast<size_t>(n)));
    {
      std::lock_guard lock(lines.mutex);
      ++lines.reads;
    }
    // A full buffer leaves more in the pipe, which is read at once.
    if (static_cast<size_t>(n) < buffer.size()) lines.pause();
  }
  // The remainder is stored before `done` is set, so whoever waits for the end also sees the last
  // line.
  tail.finish();
  ::close(fd);
  lines.finish();
}

void StderrLines::finish() {
  {
    // Set under the mutex, so a waiter that has just found it false can't miss the notification
    // that follows.
    std::lock_guard lock(mutex);
    done = true;
  }
  ended.notify_all();
}

// Returns at once when the thread has already finished, and gives up silently after `limit`.
void StderrLines::wait_done(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex);
  ended.wait_for(lock, limit, [this] { return done; });
}

// The flag stays set, so later pauses end at once too and the rest of the pipe is drained without
// delay.
void StderrLines::hurry() {
  {
    std::lock_guard lock(mutex);
    hurried = true;
  }
  woken.notify_all();
}

void StderrLines::pause() {
  std::unique_lock lock(mutex);
  pausing = true;
  // The mutex is released while waiting, so others can read the kept lines during the pause.
  woken.wait_for(lock, gather, [this] { return hurried; });
  pausing = false;
}

std::optional<Json> parse_body(std::string_view body) {
  // Checked on the raw text, before any value is built from it. The parser is told not to throw,
  // so bad JSON comes back as a discarded value and gives none.
  if (!core::json_depth_within(body, kMaxJsonDepth)) return std::nullopt;
  Json value = Json::parse(body, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Starts the program in `cwd` with `path_value` as its PATH and connects its pipes to three
// detached threads. Only a failure to start the process itself gives an error.
Result<SpawnedServer> spawn(const std::filesystem::path& program,
                            const std::vector<std::string>& args, const std::filesystem::path& cwd,
                            const std::string& path_value,
                            std::chrono::milliseconds stderr_gather) {
  platform::SpawnOptions options;
  options.argv.push_back(program.string());
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.cwd = cwd;
  options.env.emplace_back("PATH", path_value);
  options.stdin_mode = platform::StdinMode::Pipe;
  // A whole document goes out on every change: in a pipe of the system's 64 KiB the
  // writer would sleep and wake a dozen times a key while the server reads.
  options.stdin_pipe_bytes = kStdinPipeBytes;
  options.stderr_pipe_bytes = kStderrPipeBytes;
  auto started = platform::spawn(options);
  if (!started) return err(spawn_reason(started.message()));
  platform::Child child = std::move(started).value();

  auto [incoming_tx, incoming_rx] = gui::channel<Incoming>();
  auto [outgoing_tx, outgoing_rx] = gui::channel<Outgoing>();
  auto stderr_lines = std::make_shared<StderrLines>();
  // Set before the error thread starts, which reads it in each pause.
  stderr_lines->gather = stderr_gather;

  // From here on each descriptor belongs to its thread, which closes it when it ends;
  // start_thread() closes it if the thread never starts.
  const int out = child.take_stdout();
  const int in = child.take_stdin();
  const int errfd = child.take_stderr();
  // std::function wants copyable callables; the receiver travels in a shared holder.
  auto writer_rx = std::make_shared<gui::Receiver<Outgoing>>(std::move(outgoing_rx));
  start_thread("lsp-reader", out, [out, tx = std::move(incoming_tx), stderr_lines] {
    read_messages(out, tx, *stderr_lines);
  });
  start_thread("lsp-writer", in, [in, writer_rx] { write_messages(in, std::move(*writer_rx)); });
  // With no thread to set `done`, the reader would wait the full grace time at the end, so it is
  // set here.
  if (!start_thread("lsp-stderr", errfd,
                    [errfd, stderr_lines] { keep_error_lines(errfd, *stderr_lines); }))
    stderr_lines->finish();

  return SpawnedServer{Transport(std::move(child), std::move(outgoing_tx), std::move(stderr_lines)),
                       std::move(incoming_rx)};
}

}  // namespace lsp::transport
