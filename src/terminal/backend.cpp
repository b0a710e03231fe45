#include "terminal/backend.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/thread_name.h"

namespace terminal {
namespace {

using namespace std::chrono_literals;
using EventSender = gui::Sender<TerminalEvent>;

// How long the watcher waits, after the shell ended, for the output thread to read what
// the shell left behind before it reports the exit.
constexpr auto kOutputDrainLimit = 500ms;

// Lets the watcher learn that the output thread is done, and stop it when a leftover
// process keeps the terminal open after the shell ended.
struct OutputLatch {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  platform::UniqueFd wake_read;
  platform::UniqueFd wake_write;

  void finish() {
    std::lock_guard lock(mutex);
    done = true;
    changed.notify_all();
  }
  void wait_done(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, limit, [&] { return done; });
  }
  void stop_reader() {
    char byte = 1;
    ssize_t ignored = ::write(wake_write.get(), &byte, 1);
    (void)ignored;
  }
};

// What is already waiting after the first read, appended up to the buffer's size: a
// pseudo-terminal hands out a few KiB per read, and a flood of output taken in larger
// pieces costs the screen model less per byte. Never waits.
size_t read_more(int fd, std::string& buffer, size_t filled) {
  size_t more = 0;
  while (filled + more < buffer.size()) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    ssize_t n = ::read(fd, buffer.data() + filled + more, buffer.size() - filled - more);
    if (n <= 0) break;  // an error or the end shows again on the next wait
    more += size_t(n);
  }
  return more;
}

void read_output(platform::UniqueFd reader, EventSender events,
                 std::shared_ptr<OutputLatch> latch) {
  struct Finish {
    OutputLatch& latch;
    ~Finish() { latch.finish(); }
  } finish{*latch};
  std::string buffer(kReadBlockSize, '\0');
  for (;;) {
    pollfd fds[2] = {{reader.get(), POLLIN, 0}, {latch->wake_read.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      events.send(TerminalEvent{TerminalEvent::Error{std::strerror(errno)}});
      return;
    }
    if (fds[1].revents != 0) return;
    ssize_t n = ::read(reader.get(), buffer.data(), buffer.size());
    if (n == 0) return;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      // The slave side closed: every program on the terminal has gone.
      if (errno == EIO) return;
      events.send(TerminalEvent{TerminalEvent::Error{std::strerror(errno)}});
      return;
    }
    const size_t filled = size_t(n) + read_more(reader.get(), buffer, size_t(n));
    if (!events.send(TerminalEvent{TerminalEvent::Output{buffer.substr(0, filled)}})) return;
  }
}

// The writer is non-blocking so that a terminal whose programs have all gone (the
// master then reports a hang-up) fails the write instead of blocking on a full buffer.
Result<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return err(std::strerror(errno));
    }
    if (p.revents & (POLLHUP | POLLERR)) return err(std::strerror(EIO));
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return err(std::strerror(errno));
    data.remove_prefix(size_t(n));
  }
  return {};
}

void write_input(gui::Receiver<std::string> input, platform::UniqueFd writer, EventSender events) {
  int flags = ::fcntl(writer.get(), F_GETFL);
  if (flags >= 0) ::fcntl(writer.get(), F_SETFL, flags | O_NONBLOCK);
  while (auto block = input.recv_blocking()) {
    if (auto written = write_all(writer.get(), *block); !written) {
      events.send(TerminalEvent{TerminalEvent::Error{written.message()}});
      return;
    }
  }
}

void watch_child(gui::Receiver<std::monostate> stop, platform::PtyChild child, EventSender events,
                 std::shared_ptr<OutputLatch> latch) {
  std::string text;
  for (;;) {
    stop.recv_for(100ms);
    auto polled = child.try_wait();
    if (!polled) {
      text = polled.message();
      break;
    }
    if (*polled) {
      text = describe_exit(**polled);
      break;
    }
    if (stop.is_closed()) {
      child.kill();
      auto status = child.wait();
      text = status ? describe_exit(*status) : status.message();
      break;
    }
  }
  latch->wait_done(stop.is_closed() ? 0ms : kOutputDrainLimit);
  latch->stop_reader();
  events.send(TerminalEvent{TerminalEvent::Exit{std::move(text)}});
}

Result<void> start_thread(const char* name, std::function<void()> body) {
  try {
    platform::spawn_named_thread(name, std::move(body)).detach();
  } catch (const std::system_error& e) {
    return err(e.code().message());
  }
  return {};
}

}  // namespace

std::string describe_exit(const platform::ExitStatus& status) {
  if (status.signal != 0) {
    const char* abbrev = ::sigabbrev_np(status.signal);
    return "Terminated by " +
           (abbrev ? std::string("SIG") + abbrev : std::to_string(status.signal));
  }
  if (status.code == 0) return "Success";
  return "Exited with code " + std::to_string(status.code);
}

Result<TerminalBackend> TerminalBackend::spawn(const ShellCommand& command, TerminalSize size) {
  try {
    return start(command, size);
  } catch (const std::bad_alloc&) {
    // What was started goes with the unwinding: the shell is ended, the descriptors closed.
    return err("Couldn't start the shell: there isn't enough memory left.");
  }
}

Result<TerminalBackend> TerminalBackend::start(const ShellCommand& command, TerminalSize size) {
  auto opened = platform::Pty::open(size);
  if (!opened) return err("Couldn't create a terminal");
  platform::Pty pty = std::move(opened).value();
  auto reader = pty.master().clone_reader();
  if (!reader) return reader.error();
  auto writer = pty.master().take_writer();
  if (!writer) return writer.error();
  auto child = pty.spawn(command);
  if (!child) return err("Couldn't start the shell");
  pty.drop_slave();

  auto latch = std::make_shared<OutputLatch>();
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return err(std::strerror(errno));
  latch->wake_read = platform::UniqueFd(wake[0]);
  latch->wake_write = platform::UniqueFd(wake[1]);

  auto events = gui::channel<TerminalEvent>(kEventQueueBound);
  gui::Sender<TerminalEvent> event_tx = std::move(events.first);
  gui::Receiver<TerminalEvent> event_rx = std::move(events.second);
  auto [input_tx, input_rx] = gui::channel<std::string>();
  auto [stop_tx, stop_rx] = gui::channel<std::monostate>();

  TerminalBackend backend;
  backend.events_ = std::move(event_rx);
  backend.master_ = pty.take_master();
  backend.stop_ = std::move(stop_tx);
  backend.input_ = std::move(input_tx);

  // std::function needs copyable state: the move-only pieces travel in shared holders.
  auto child_holder = std::make_shared<platform::PtyChild>(std::move(child).value());
  auto stop_holder = std::make_shared<gui::Receiver<std::monostate>>(std::move(stop_rx));
  ORV_TRY(start_thread("terminal-child", [=] {
    watch_child(std::move(*stop_holder), std::move(*child_holder), event_tx, latch);
  }));
  auto input_holder = std::make_shared<gui::Receiver<std::string>>(std::move(input_rx));
  auto writer_holder = std::make_shared<platform::UniqueFd>(std::move(writer).value());
  ORV_TRY(start_thread("terminal-input", [=] {
    write_input(std::move(*input_holder), std::move(*writer_holder), event_tx);
  }));
  auto reader_holder = std::make_shared<platform::UniqueFd>(std::move(reader).value());
  ORV_TRY(start_thread("terminal-output",
                       [=] { read_output(std::move(*reader_holder), event_tx, latch); }));
  return backend;
}

Result<void> TerminalBackend::write(std::string bytes) {
  if (!input_.send(std::move(bytes))) return err("The shell has closed");
  return {};
}

Result<void> TerminalBackend::resize(TerminalSize size) {
  return master_.resize(size);
}

}  // namespace terminal
