#include "platform/thread_name.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "core/thread_name.h"

namespace platform {

void set_current_thread_name(std::string_view name) {
  core::remember_current_thread_name(name);
  char os_name[16];
  size_t m = std::min(name.size(), sizeof(os_name) - 1);
  std::memcpy(os_name, name.data(), m);
  os_name[m] = '\0';
  pthread_setname_np(pthread_self(), os_name);
}

std::thread spawn_named_thread(std::string name, std::function<void()> body) {
  return std::thread([name = std::move(name), body = std::move(body)] {
    set_current_thread_name(name);
    try {
      body();
    } catch (const std::bad_alloc&) {
      // Short of memory, the thread ends and the program goes on: what it served sees its
      // channels close, as when its peer goes.
    }
  });
}

Result<std::thread> try_spawn_named_thread(std::string name, std::function<void()> body) {
  try {
    return spawn_named_thread(std::move(name), std::move(body));
  } catch (const std::system_error& e) {
    return err(e.code().message());
  } catch (const std::bad_alloc&) {
    return err(std::strerror(ENOMEM));
  }
}

}  // namespace platform
