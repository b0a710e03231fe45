// Naming threads: the name goes into the registry of core/thread_name.h (full names, read
// by the crash handler) and to the OS, which the kernel truncates to 15 bytes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "core/result.h"

namespace platform {

// Names the calling thread ("main", "chat-store", "lsp-reader" ...).
void set_current_thread_name(std::string_view name);

// Starts a thread that names itself before running `body`. Throws std::system_error
// when the system cannot start one (no room for its stack, the task limit reached). A
// body that runs out of memory ends its thread, not the program.
std::thread spawn_named_thread(std::string name, std::function<void()> body);

// `spawn_named_thread` for a caller that goes on without the thread: the system's
// reason ("Resource temporarily unavailable") when none can start now.
Result<std::thread> try_spawn_named_thread(std::string name, std::function<void()> body);

}  // namespace platform
