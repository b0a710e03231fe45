// The process's resident memory as the kernel counts it, split by kind, for the at-rest
// probe's figure.
#pragma once

#include <optional>
#include <string_view>

namespace platform {

// Resident kibibytes: in all, and of anonymous memory (the heaps, stacks), of mapped
// files (the program, its libraries, fonts) and of shared memory (the window's pixels).
struct ResidentMemory {
  long total_kib = 0;
  long anonymous_kib = 0;
  long file_kib = 0;
  long shared_kib = 0;
};

// The figures of a /proc/PID/status text; none when it has no VmRSS line.
std::optional<ResidentMemory> resident_memory_from_status(std::string_view status);

// This process's figures now.
std::optional<ResidentMemory> resident_memory();

// Whether the process is short of address space (as under `ulimit -v`): no room is left
// for a mapping of 64 MiB, which a library, a thread's heap or a stack would need. Asks
// the system for the room and gives it back at once; allocates nothing.
bool address_space_short();

// Hands the heap's free pages back to the system: after a large passing read, the
// memory it used on worker threads stays resident otherwise. Any thread; a few ms.
void return_free_memory();

}  // namespace platform
