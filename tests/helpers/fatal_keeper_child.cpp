// A child with unsaved texts set for the fatal-error writer that then fails on purpose.
//   fatal_keeper_child RECOVERY FAILURE THREAD
// FAILURE: bad-alloc (an uncaught std::bad_alloc), segv. THREAD: main, other.
#include <cstdio>
#include <new>
#include <string>
#include <thread>

#include "startup/crash_log.h"
#include "text/buffer.h"
#include "workspace/recovery.h"

namespace {

int* volatile g_nowhere = nullptr;

__attribute__((noinline)) void fail(const std::string& failure) {
  if (failure == "bad-alloc") throw std::bad_alloc();
  *g_nowhere = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  startup::install_crash_handler();
  startup::set_fatal_keeper(workspace::keep_unsaved_after_fatal_error);
  std::vector<workspace::UnsavedBuffer> texts;
  texts.push_back({std::filesystem::path("/p/a.txt"), text::Buffer::from_text("first\r\nsecond")});
  texts.push_back({std::nullopt, text::Buffer::from_text(std::string(100'000, 'd') + "\nend\n")});
  workspace::keep_on_fatal_error(std::filesystem::path(argv[1]), std::move(texts));
  const std::string failure = argv[2];
  if (std::string(argv[3]) == "other") {
    std::thread([&] { fail(failure); }).join();
  } else {
    fail(failure);
  }
  return 0;
}
