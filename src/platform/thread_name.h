// Naming threads: the name goes into the registry of core/thread_name.h (full names, read
// by the crash handler) and to the OS, which the kernel truncates to 15 bytes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

// Names the calling thread ("main", "chat-store", "lsp-reader" ...).
void set_current_thread_name(std::string_view name);

// Starts a thread that names itself before running `body`.
std::thread spawn_named_thread(std::string name, std::function<void()> body);

}  // namespace platform
