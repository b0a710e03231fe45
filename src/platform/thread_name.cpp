#include "platform/thread_name.h"

#include <pthread.h>

#include <cstring>

namespace platform {
namespace {

constexpr size_t kNameCapacity = 64;
// initial-exec TLS is a plain offset from the thread pointer: safe in a signal handler.
__attribute__((tls_model("initial-exec"))) thread_local char t_name[kNameCapacity];

}  // namespace

void set_current_thread_name(std::string_view name) {
  size_t n = std::min(name.size(), kNameCapacity - 1);
  std::memcpy(t_name, name.data(), n);
  t_name[n] = '\0';
  char os_name[16];
  size_t m = std::min(n, sizeof(os_name) - 1);
  std::memcpy(os_name, name.data(), m);
  os_name[m] = '\0';
  pthread_setname_np(pthread_self(), os_name);
}

const char* current_thread_name_raw() {
  return t_name[0] ? t_name : nullptr;
}

std::string current_thread_name() {
  const char* raw = current_thread_name_raw();
  return raw ? std::string(raw) : std::string("unnamed");
}

std::thread spawn_named_thread(std::string name, std::function<void()> body) {
  return std::thread([name = std::move(name), body = std::move(body)] {
    set_current_thread_name(name);
    body();
  });
}

}  // namespace platform
