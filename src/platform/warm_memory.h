// Memory made ready before the UI thread needs it. The first touch of a page costs a
// fault, and on a virtual machine with shadow page tables a fault costs microseconds:
// the thousands of pages the first frame fills were a third of the time to it. The
// pages are taken here on another thread, so the UI thread later finds them mapped.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace platform {

// Keeps `bytes` of the heap free above what is in use from now on, and has the heap
// grow by that much at once. Call first thing in `main`, before other threads start.
// False when the heap could not grow (nothing to warm then).
bool reserve_heap(std::size_t bytes);

// Has the threads share two heaps instead of one per thread: each heap keeps freed
// memory of its own, which at rest is memory held for nothing. Call first in `main`.
void share_heaps();

// Gives the reserve back once the first frames are drawn: the heap keeps the usual
// small pad from then on, blocks of a few megabytes get mappings of their own again, and
// the free pages at its top and between its blocks go back to the system, so that the
// program at rest holds only what it uses.
void release_heap_reserve();

// Maps the pages of the reserved heap (`reserve_heap`), from its lower end up. Meant for
// a background thread: it only reads them, so the UI thread may allocate there meanwhile.
// Until it is done, or stopped, no free gives the heap's top back.
void warm_reserved_heap();

// Stops the reserve's warming, waiting for the slice it is in: call it before giving the
// heap's free memory back, whose pages the warmer would read. Once stopped it stays so.
void stop_heap_warming();

// Maps the pages of [begin, begin + bytes) for the calling process, without changing
// what they hold; for memory that stays mapped while this runs. Stops early, between
// slices of a megabyte, once `stop` is set.
void warm_pages(const void* begin, std::size_t bytes, const std::atomic<bool>* stop = nullptr);

// Warms a block of memory on a thread of its own, such as an image the UI thread paints
// into next. The block must stay mapped until the warmer is gone: destroying it stops
// the thread after the slice it is in and waits for it.
class PageWarmer {
 public:
  PageWarmer(const void* begin, std::size_t bytes);
  ~PageWarmer();
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace platform
