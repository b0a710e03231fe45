// A child that fails on purpose, for the crash log tests.
//   crash_child FAILURE THREAD [--previous]
// FAILURE: expect-message, expect-bare, throw-message, throw-other, segv, abort,
// raise-ill, raise-fpe, raise-bus.
// THREAD: main, unnamed (a plain std::thread), named (a thread named "chat-store").
// --previous installs a terminate handler (exits 41) and SIGSEGV/SIGABRT handlers
// (exit 42) before the crash handler, to show that they still run.
// Expectations print "location FILE:LINE:COLUMN" on standard output before failing.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/fatal.h"
#include "core/source_location.h"
#include "platform/thread_name.h"
#include "startup/crash_log.h"

namespace crash_child {

void announce(const core::SourceLocation& where) {
  std::printf("location %s:%u:%u\n", where.file_name(), static_cast<unsigned>(where.line()),
              static_cast<unsigned>(where.column()));
  std::fflush(stdout);
}

__attribute__((noinline)) void expect_with_message() {
  const auto where = core::SourceLocation::current();
  announce(where);
  core::expect(false, "the index is 7\nbut the length is 3", where);
}

__attribute__((noinline)) void expect_without_message() {
  const auto where = core::SourceLocation::current();
  announce(where);
  core::expect(false, where);
}

__attribute__((noinline)) void throw_with_message() {
  throw std::runtime_error("the disk is on fire");
}

__attribute__((noinline)) void throw_something_else() {
  throw 42;
}

int* volatile g_nowhere = nullptr;

__attribute__((noinline)) void write_through_null() {
  *g_nowhere = 1;
}

__attribute__((noinline)) void abort_now() {
  std::abort();
}

__attribute__((noinline)) void raise_signal(int signal) {
  raise(signal);
  // Keeps this frame on the stack: no tail call into raise.
  asm volatile("" ::: "memory");
}

void fail(const std::string& how) {
  if (how == "expect-message") expect_with_message();
  if (how == "expect-bare") expect_without_message();
  if (how == "throw-message") throw_with_message();
  if (how == "throw-other") throw_something_else();
  if (how == "segv") write_through_null();
  if (how == "abort") abort_now();
  if (how == "raise-ill") raise_signal(SIGILL);
  if (how == "raise-fpe") raise_signal(SIGFPE);
  if (how == "raise-bus") raise_signal(SIGBUS);
  std::fprintf(stderr, "unknown failure %s\n", how.c_str());
  std::exit(2);
}

void previous_terminate() {
  const char text[] = "previous terminate handler ran\n";
  [[maybe_unused]] ssize_t n = write(2, text, sizeof(text) - 1);
  _exit(41);
}

void previous_signal(int) {
  const char text[] = "previous signal handler ran\n";
  [[maybe_unused]] ssize_t n = write(2, text, sizeof(text) - 1);
  _exit(42);
}

void install_previous_handlers() {
  std::set_terminate(previous_terminate);
  struct sigaction action {};
  action.sa_handler = previous_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
  sigaction(SIGABRT, &action, nullptr);
}

}  // namespace crash_child

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: crash_child FAILURE THREAD [--previous]\n");
    return 2;
  }
  // The failures are deliberate; leave no core files behind.
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  platform::set_current_thread_name("main");
  if (argc > 3 && std::strcmp(argv[3], "--previous") == 0) crash_child::install_previous_handlers();
  startup::install_crash_handler();
  const std::string how = argv[1];
  const std::string thread = argv[2];
  if (thread == "main") crash_child::fail(how);
  if (thread == "unnamed") std::thread([&] { crash_child::fail(how); }).join();
  if (thread == "named") {
    platform::spawn_named_thread("chat-store", [&] { crash_child::fail(how); }).join();
  }
  std::fprintf(stderr, "unknown thread %s\n", thread.c_str());
  return 2;
}
