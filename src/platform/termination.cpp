#include "platform/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// Written by the handler, so plain values set before it is installed.
int g_pipe[2] = {-1, -1};
pid_t g_owner = 0;
std::once_flag g_pipe_made;

void on_termination(int signal) {
  // A child between fork and exec has our handler too; only this process is asked.
  if (::getpid() != g_owner) return;
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe already holds a request, which is all a waiter needs.
  (void)!::write(g_pipe[1], &number, 1);
  errno = saved;
}

bool make_pipe() {
  std::call_once(g_pipe_made, [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // The handler must never block; the waiter blocks on its own end.
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    g_owner = ::getpid();
    g_pipe[0] = fds[0];
    g_pipe[1] = fds[1];
  });
  return g_pipe[1] >= 0;
}

}  // namespace

bool catch_termination_signals() {
  if (!make_pipe()) return false;
  struct sigaction action {};
  action.sa_handler = on_termination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
  return true;
}

int wait_for_termination_signal() {
  if (g_pipe[0] < 0) return 0;
  for (;;) {
    unsigned char number = 0;
    const ssize_t n = ::read(g_pipe[0], &number, 1);
    if (n == 1) return number;
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

void release_termination_signals() {
  for (int signal : kSignals) ::signal(signal, SIG_DFL);
}

}  // namespace platform
