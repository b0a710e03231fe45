// Thread names: our own registry of each thread's full name, readable from a signal
// handler. Naming a thread goes through platform/thread_name.h, which also tells the OS.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Records the calling thread's name ("main", "chat-store", "lsp-reader" ...), cut to 63
// bytes.
void remember_current_thread_name(std::string_view name);

// The calling thread's name, or "unnamed".
std::string current_thread_name();

// The calling thread's name as a NUL-terminated buffer, or nullptr when unnamed.
// Async-signal-safe: the crash handler reads it.
const char* current_thread_name_raw();

}  // namespace core
