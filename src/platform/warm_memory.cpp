#include "platform/warm_memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <system_error>

#include "platform/thread_name.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace platform {
namespace {

// The reserved stretch of the heap, whole pages; set by `reserve_heap` before any other
// thread runs, read by the thread that warms it.
std::atomic<std::uintptr_t> reserved_begin{0};
std::atomic<std::uintptr_t> reserved_end{0};

// The reserve's warmer and whatever gives the heap's free memory back take turns: a trim
// may return the very pages the warmer is about to read, and the read then faults. The
// warmer holds this while it runs; `stop_heap_warming` sets the flag, which it checks
// between slices, and waits for it.
std::mutex warming;
std::atomic<bool> warming_stopped{false};

// The C library's own threshold for trimming the heap's top at a free.
constexpr int kDefaultTrimBytes = 128 << 10;

std::uintptr_t page_size() {
  static const std::uintptr_t size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

std::uintptr_t heap_break() {
  return reinterpret_cast<std::uintptr_t>(sbrk(0));
}

// From this size on, once the reserve is given back, a block is a mapping of its own.
constexpr int kOwnMappingBytes = 2 << 20;

}  // namespace

bool reserve_heap(std::size_t bytes) {
  // The heap keeps this much free at its top when it grows or gives memory back, so the
  // reserved pages stay mapped. Blocks up to a few megabytes (images, a file's text)
  // come from the heap too, where they find warm pages instead of fresh mappings.
  if (mallopt(M_TOP_PAD, static_cast<int>(bytes)) == 0) return false;
  mallopt(M_MMAP_THRESHOLD, 8 << 20);
  const std::uintptr_t before = heap_break();
  // Small blocks come from the heap's top: taking them until it grows makes it grow by
  // the pad now rather than at some later allocation.
  constexpr int kMaxBlocks = 64;
  void* blocks[kMaxBlocks] = {};
  int taken = 0;
  while (taken < kMaxBlocks && heap_break() == before) blocks[taken++] = malloc(32 << 10);
  for (int i = 0; i < taken; ++i) free(blocks[i]);
  // Freeing may give a little of the top back: only what is still mapped is kept.
  const std::uintptr_t after = heap_break();
  const std::uintptr_t page = page_size();
  const std::uintptr_t begin = (before + page - 1) & ~(page - 1);
  const std::uintptr_t end = after & ~(page - 1);
  if (end <= begin || end - begin < bytes / 2) return false;
  reserved_begin.store(begin);
  reserved_end.store(end);
  // No free trims the heap's top while the reserve may still be warmed: only the trims
  // that wait for the warmer (`release_heap_reserve`, `return_free_memory`) do.
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  return true;
}

void share_heaps() {
  mallopt(M_ARENA_MAX, 2);
}

void stop_heap_warming() {
  warming_stopped.store(true);
  std::lock_guard lock(warming);
}

void release_heap_reserve() {
  if (reserved_end.load() == 0) return;
  stop_heap_warming();
  // The C library's default pad; blocks of a window's pixels (the store, a layer's image)
  // get mappings of their own again, which go back to the system when freed.
  mallopt(M_TOP_PAD, 128 << 10);
  mallopt(M_TRIM_THRESHOLD, kDefaultTrimBytes);
  mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
  malloc_trim(0);
}

void warm_reserved_heap() {
  std::lock_guard lock(warming);
  const std::uintptr_t begin = reserved_begin.load(), end = reserved_end.load();
  if (begin == 0 || end <= begin) return;
  warm_pages(reinterpret_cast<const void*>(begin), end - begin, &warming_stopped);
}

void warm_pages(const void* begin, std::size_t bytes, const std::atomic<bool>* stop) {
  const std::uintptr_t page = page_size();
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t to = first + bytes;
  if (to <= first) return;
  std::uintptr_t from = first & ~(page - 1);
  // Mapping the pages writable leaves their content alone; a read of each one from this
  // thread then makes the mapping the hypervisor keeps for it, the costly part. Both are
  // done a slice at a time, so that the UI thread, which fills the memory from its
  // lower end, finds the slices it reaches first ready first.
  constexpr std::uintptr_t kSlice = std::uintptr_t{1} << 20;
  while (from < to && !(stop && stop->load(std::memory_order_relaxed))) {
    const std::uintptr_t slice_end = std::min(to, from + kSlice);
    madvise(reinterpret_cast<void*>(from), slice_end - from, MADV_POPULATE_WRITE);
    // The first page is read at the block's first byte: what comes before it in that page
    // may be another allocation's, or not this caller's to touch.
    for (std::uintptr_t at = std::max(from, first); at < slice_end; at = (at & ~(page - 1)) + page)
      (void)__atomic_load_n(reinterpret_cast<const unsigned char*>(at), __ATOMIC_RELAXED);
    from = slice_end;
  }
}

PageWarmer::PageWarmer(const void* begin, std::size_t bytes) {
  try {
    thread_ = spawn_named_thread("warm-pages",
                                 [this, begin, bytes] { warm_pages(begin, bytes, &stop_); });
  } catch (const std::system_error&) {
    // Without a thread the memory is simply found cold.
  }
}

PageWarmer::~PageWarmer() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

}  // namespace platform
