// A child that reserves its heap and warms it, for the warm-memory tests: prints
// "reserved B" with the bytes the reserve holds (0 when it failed), then
// "resident before R of P" and "resident after R of P", the pages of that stretch
// the kernel has mapped before and after the warm-up. With "trim" it warms on a thread
// of its own while this one frees blocks and gives the heap's free memory back, and
// prints "trimmed" once both are done.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/process_memory.h"
#include "platform/warm_memory.h"

namespace {

size_t resident(std::uintptr_t begin, std::uintptr_t end) {
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> pages((end - begin) / page);
  if (mincore(reinterpret_cast<void*>(begin), end - begin, pages.data()) != 0) return 0;
  size_t count = 0;
  for (unsigned char p : pages) count += p & 1;
  return count;
}

}  // namespace

// Frees and trims while the reserve is being warmed: the pages the warmer reads are
// the ones a trim gives back.
int trim_while_warming() {
  if (!platform::reserve_heap(std::size_t{48} << 20)) {
    std::printf("reserved 0\n");
    return 0;
  }
  std::thread warmer(platform::warm_reserved_heap);
  for (int i = 0; i < 200; ++i) {
    void* block = std::malloc(std::size_t{256} << 10);
    std::memset(block, i, 64);
    std::free(block);
    platform::return_free_memory();
  }
  warmer.join();
  std::printf("trimmed\n");
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "trim") == 0) return trim_while_warming();
  const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (!platform::reserve_heap(std::size_t{16} << 20)) {
    std::printf("reserved 0\n");
    return 0;
  }
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t begin = (before + page - 1) & ~(page - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(page - 1);
  const size_t total = (end - begin) / page;
  std::printf("reserved %zu\n", static_cast<size_t>(end - begin));
  std::printf("resident before %zu of %zu\n", resident(begin, end), total);
  platform::warm_reserved_heap();
  std::printf("resident after %zu of %zu\n", resident(begin, end), total);
  return 0;
}
