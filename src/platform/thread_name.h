// Thread names: our own registry (full names, readable from a signal handler) mirrored
// to the OS name, which the kernel truncates to 15 bytes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

// Names the calling thread ("main", "chat-store", "lsp-reader" ...).
void set_current_thread_name(std::string_view name);

// The calling thread's name, or "unnamed".
std::string current_thread_name();

// The calling thread's name as a NUL-terminated buffer, or nullptr when unnamed.
// Async-signal-safe: the crash handler reads it.
const char* current_thread_name_raw();

// Starts a thread that names itself before running `body`.
std::thread spawn_named_thread(std::string name, std::function<void()> body);

}  // namespace platform
