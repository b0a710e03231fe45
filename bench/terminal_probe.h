// What the terminal benchmarks share: a probe that tells when one byte typed into a
// terminal reached the program on it (through a FIFO the program writes it to), and
// the UI thread's way of taking the shell's events, a batch of up to 64 at a time.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "terminal/backend.h"

namespace bench_support {

// A FIFO and a thread that notes when its first byte arrives.
class KeyProbe {
 public:
  explicit KeyProbe(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()))) {
    std::filesystem::remove(path_);
    ::mkfifo(path_.c_str(), 0600);
    reader_ = std::thread([this] {
      int fd = ::open(path_.c_str(), O_RDONLY);
      char byte;
      if (fd >= 0 && ::read(fd, &byte, 1) == 1)
        read_at_ = std::chrono::steady_clock::now().time_since_epoch().count();
      if (fd >= 0) ::close(fd);
    });
  }
  ~KeyProbe() {
    if (reader_.joinable()) reader_.detach();
    std::filesystem::remove(path_);
  }
  const std::filesystem::path& path() const { return path_; }
  // Waits for the reader; the arrival time in steady-clock ticks (0 when none).
  int64_t arrived() {
    if (reader_.joinable()) reader_.join();
    return read_at_;
  }

 private:
  std::filesystem::path path_;
  std::atomic<int64_t> read_at_{0};
  std::thread reader_;
};

// `first` and whatever else is queued, up to 64 events; adds their output bytes to
// `seen`.
inline std::vector<terminal::TerminalEvent> take_batch(
    terminal::TerminalEvent first, gui::Receiver<terminal::TerminalEvent>& events, size_t& seen) {
  std::vector<terminal::TerminalEvent> batch;
  batch.push_back(std::move(first));
  while (batch.size() < terminal::kEventQueueBound)
    if (auto more = events.try_recv())
      batch.push_back(std::move(*more));
    else
      break;
  for (auto& e : batch)
    if (auto* o = std::get_if<terminal::TerminalEvent::Output>(&e.value)) seen += o->bytes.size();
  return batch;
}

}  // namespace bench_support
