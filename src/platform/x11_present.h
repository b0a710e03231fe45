// A window's own pixels on an X server, presented by the window itself: an image in a
// shared-memory segment the server has attached, so that a large present is sent as a
// reference to the segment (no copy), while a small one is copied into the request, after
// which the image may be painted again at once. A shared-memory present is read by the
// server later: the image waits for it before it is written again, and only then.
// The connection is the toolkit's own (xcb, the X library Qt itself uses).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace platform {

class X11Compositor;

// The toolkit's connection, when it runs on X11; none otherwise.
xcb_connection_t* toolkit_connection();

// A shared-memory segment the server has attached, read-only for it; none (no `bits`) when
// one could not be made.
struct SharedSegment {
  std::uint32_t segment = 0;
  std::uint8_t* bits = nullptr;
  std::size_t bytes = 0;
};
SharedSegment attach_segment(xcb_connection_t* c, std::size_t bytes);
void detach_segment(xcb_connection_t* c, SharedSegment& s);

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Puts `rect` of an image (rows of `stride` bytes of 32-bit pixels) into `drawable` with
// its corner at (`to_x`, `to_y`), copied into requests of at most `max_request` bytes;
// rows narrower than the image's go side by side through `scratch`.
void put_rows(xcb_connection_t* c, std::uint32_t drawable, std::uint32_t gc, std::uint8_t depth,
              std::size_t max_request, const std::uint8_t* bits, int stride, PixelRect rect,
              int to_x, int to_y, std::vector<std::uint8_t>& scratch);

class X11Presenter {
 public:
  // The presenter of the native window `window` (an X window id) at `width` × `height`
  // pixels. None unless the toolkit runs on X11, the server has MIT-SHM and attaches a
  // segment of this process, and the window's visual is a 24-bit or 32-bit (alpha)
  // TrueColor one with 8-bit channels that the host's 32-bit pixels match: the caller
  // then presents another way.
  static std::unique_ptr<X11Presenter> open(std::uint32_t window, int width, int height);
  ~X11Presenter();
  X11Presenter(const X11Presenter&) = delete;
  X11Presenter& operator=(const X11Presenter&) = delete;

  // The pixels, 32 bits each, rows of `width() * 4` bytes: 0xAARRGGBB, premultiplied
  // when `alpha()`; the alpha byte of an opaque window is not shown.
  std::uint8_t* bits() const { return shm_.bits; }
  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return width_ * 4; }
  std::size_t size_in_bytes() const { return std::size_t(stride()) * std::size_t(height_); }
  bool alpha() const { return depth_ == 32; }

  // A new image of the new size, its pixels undefined; false when no segment could be
  // made (the presenter is then of no use). The old segment stays attached to the server
  // until the presents that read it are done.
  bool resize(int width, int height);
  // Returns once the server has read the image for every present sent: call before the
  // image is written. Costs nothing when no shared-memory present is outstanding.
  void wait_for_server();
  // At rest, when the server shows what the image holds: the image's pages go back to the
  // system (the server's mapping of them too) and read as zeros until painted again; false
  // when they could not be given back, the pixels then kept.
  bool discard_pixels();
  // Moves the pixels of `area` by (dx, dy), each landing inside `area`; those moving in
  // from outside it are left as they were.
  void move(PixelRect area, int dx, int dy);
  // Sends these rectangles of the image to the window: through the segment when together
  // they hold at least `kSharedFromPixels`, copied into the requests otherwise (or as
  // `way` says, for measuring one way against the other).
  enum class Way { BySize, Shared, Copied };
  void present(const std::vector<PixelRect>& rects, Way way = Way::BySize);

  // Below this many pixels a present is copied into the request: copying costs less than
  // the shared present and the round trip the next paint waits for, about as much up to
  // 100,000 pixels, and more above, four times for a whole window (bench/present_cost).
  static constexpr long kSharedFromPixels = 64 * 1024;

  // The server's compositing of a fading layer, when it has what that takes
  // (platform/x11_composite.h); none otherwise.
  X11Compositor* compositor() const { return compositor_.get(); }

  // The presents this process's presenters sent so far, by the way they went, for tests.
  struct Counts {
    long shared = 0;
    long copied = 0;
    long composited = 0;  // fade steps the server composited
    long filled = 0;      // boxes under them the server filled
  };
  static Counts sent();

 private:
  struct Connection;
  X11Presenter(std::unique_ptr<Connection> c, std::uint32_t window, std::uint8_t depth);
  bool attach(int width, int height);
  void detach();
  void put_shared(const PixelRect& r);
  void put_copied(const PixelRect& r);

  std::unique_ptr<Connection> c_;
  std::unique_ptr<X11Compositor> compositor_;
  std::uint32_t window_ = 0;
  std::uint8_t depth_ = 24;
  SharedSegment shm_;  // the attached segment the image is in
  int width_ = 0;
  int height_ = 0;
  bool outstanding_ = false;  // a shared-memory present the server may not have read yet
  unsigned int sync_ = 0;     // the request whose reply says it has
  std::vector<std::uint8_t> copy_;
};

}  // namespace platform
