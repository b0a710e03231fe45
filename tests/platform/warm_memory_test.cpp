// Warming memory maps its pages ahead of use: the reserved heap is there and mapped
// afterwards, and warming never changes what the memory holds, even while another
// thread writes to it, nor reads a byte outside the block it was given.
#include "platform/warm_memory.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/sanitizer.h"

namespace {

TEST(WarmMemory, TheReservedHeapIsMappedOnceWarmed) {
  if (test_support::kSanitized)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's heap, which then "
                    "has nothing to reserve";
  platform::SpawnOptions options;
  options.argv = {std::string(ORVANE_TEST_HELPERS_DIR) + "/warm_heap_child"};
  auto run = platform::run(options);
  ASSERT_TRUE(run.ok()) << run.message();
  size_t reserved = 0, before = 0, after = 0, total = 0, total_after = 0;
  const std::string& out = run->out;
  ASSERT_EQ(std::sscanf(out.c_str(),
                        "reserved %zu\nresident before %zu of %zu\nresident after %zu of %zu",
                        &reserved, &before, &total, &after, &total_after),
            5)
      << out;
  EXPECT_GE(reserved, size_t{8} << 20);
  EXPECT_LT(before, total / 4);  // a fresh stretch of the heap is not mapped yet
  EXPECT_EQ(after, total);
}

// Giving the heap's free memory back while its reserve is warmed: the warmer reads no
// page that went back to the system (which ended the program with a fault).
TEST(WarmMemory, TheHeapGivesMemoryBackOnlyOnceItsWarmingStopped) {
  if (test_support::kSanitized)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's heap, which then "
                    "has nothing to reserve";
  for (int run = 0; run < 5; ++run) {
    platform::SpawnOptions options;
    options.argv = {std::string(ORVANE_TEST_HELPERS_DIR) + "/warm_heap_child", "trim"};
    auto done = platform::run(options);
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_EQ(done->status.code, 0) << done->status.describe() << done->err;
    EXPECT_EQ(done->out, "trimmed\n") << "run " << run;
  }
}

TEST(WarmMemory, WarmingLeavesWhatTheMemoryHoldsAlone) {
  const size_t bytes = size_t{12} << 20;
  std::unique_ptr<unsigned char[]> block(new unsigned char[bytes]);
  for (size_t i = 0; i < bytes; ++i) block[i] = static_cast<unsigned char>(i * 7 + 3);
  platform::warm_pages(block.get(), bytes);
  for (size_t i = 0; i < bytes; i += 4093)
    ASSERT_EQ(block[i], static_cast<unsigned char>(i * 7 + 3)) << "byte " << i;

  // A warmer on its own thread while this one writes: the writes all stay.
  {
    platform::PageWarmer warmer(block.get(), bytes);
    for (size_t i = 0; i < bytes; i += 512) block[i] = 0xA5;
  }
  for (size_t i = 0; i < bytes; i += 512) ASSERT_EQ(block[i], 0xA5) << "byte " << i;
}

// A block that starts inside a page: the memory before it in that page belongs to
// someone else (marked so for AddressSanitizer, which reports any read of it).
TEST(WarmMemory, WarmingReadsOnlyTheBlockItIsGiven) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto* pages = static_cast<unsigned char*>(
      mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  for (const size_t offset : {size_t{1}, page / 2, page - 1}) {
    unsigned char* block = pages + page + offset;
    const size_t bytes = 2 * page;
    std::memset(block, 0x5A, bytes);
    ASAN_POISON_MEMORY_REGION(pages, page + offset);
    ASAN_POISON_MEMORY_REGION(block + bytes, 4 * page - (page + offset + bytes));
    platform::warm_pages(block, bytes);
    ASAN_UNPOISON_MEMORY_REGION(pages, 4 * page);
    EXPECT_EQ(block[0], 0x5A) << "offset " << offset;
    EXPECT_EQ(block[bytes - 1], 0x5A) << "offset " << offset;
  }
  munmap(pages, 4 * page);
}

// Pages of a fresh mapping that the kernel has mapped.
size_t resident_pages(const void* begin, size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> pages((bytes + page - 1) / page);
  if (mincore(const_cast<void*>(begin), bytes, pages.data()) != 0) return 0;
  size_t count = 0;
  for (unsigned char p : pages) count += p & 1;
  return count;
}

TEST(WarmMemory, WarmingMapsEveryPageUnlessToldToStop) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t bytes = size_t{4} << 20;
  for (const bool stopped : {true, false}) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    const std::atomic<bool> stop{stopped};
    platform::warm_pages(block, bytes, &stop);
    EXPECT_EQ(resident_pages(block, bytes), stopped ? 0 : bytes / page);
    munmap(block, bytes);
  }
}

}  // namespace
