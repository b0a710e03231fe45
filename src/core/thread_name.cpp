#include "core/thread_name.h"

#include <algorithm>
#include <cstring>

namespace core {
namespace {

constexpr size_t kNameCapacity = 64;
// initial-exec TLS is a plain offset from the thread pointer: safe in a signal handler.
__attribute__((tls_model("initial-exec"))) thread_local char t_name[kNameCapacity];

}  // namespace

void remember_current_thread_name(std::string_view name) {
  size_t n = std::min(name.size(), kNameCapacity - 1);
  std::memcpy(t_name, name.data(), n);
  t_name[n] = '\0';
}

const char* current_thread_name_raw() {
  return t_name[0] ? t_name : nullptr;
}

std::string current_thread_name() {
  const char* raw = current_thread_name_raw();
  return raw ? std::string(raw) : std::string("unnamed");
}

}  // namespace core
