// The X server's own compositing of a fading layer (its Render extension): the layer's
// picture and what lies under it are sent to the server once, and each present of the
// fade is then a few small requests, the server blending the pixels, rather than this
// process blending them and sending them all. A GPU compositor's work, on the display
// server of an X11 desktop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/x11_present.h"

struct xcb_connection_t;

namespace platform {

class X11Compositor {
 public:
  // The two images kept on the server: what lies under the layer, and its picture.
  enum class Image { Under = 0, Over = 1 };

  // The compositor of the X window `window` (of `visual` and `depth`); none unless the
  // server has Render 0.10 or later, with a format for that visual and one for 32-bit
  // premultiplied ARGB pixels.
  static std::unique_ptr<X11Compositor> open(xcb_connection_t* c, std::uint32_t window,
                                             std::uint32_t visual, std::uint8_t depth,
                                             std::size_t max_request);
  ~X11Compositor();
  X11Compositor(const X11Compositor&) = delete;
  X11Compositor& operator=(const X11Compositor&) = delete;

  // Keeps `rect` of an image (rows of `stride` bytes of 32-bit pixels 0xAARRGGBB: the
  // window's own for Under, premultiplied for Over) on the server as `image`, sent again
  // only when its `tag` (what its pixels are) or `rect` changed.
  void keep(Image image, std::uint64_t tag, const std::uint8_t* bits, int stride, PixelRect rect);
  // Copies `area` of Under (whose image's coordinates are the window's) to the window
  // when `copy_under`, then composites Over over the window inside `clips` at `alpha` (0 to
  // 256, 256 opaque), the corner of the image Over was kept from standing at (`at_x`,
  // `at_y`) in the window. What Over's image holds outside `clips` is not read.
  void composite(PixelRect area, bool copy_under, int at_x, int at_y,
                 const std::vector<PixelRect>& clips, int alpha);
  // Fills `rect` of the window with the opaque colour `argb` (0xAARRGGBB).
  void fill(PixelRect rect, std::uint32_t argb);
  // Lets go of the kept images.
  void drop();
  // Lets go of the segment the images are sent through, made again for the next.
  void release_upload();

  // The composites and the fills sent by this process's compositors so far, for tests.
  static long sent();
  static long filled();

 private:
  struct Kept {
    std::uint32_t pixmap = 0;
    std::uint32_t gc = 0;
    std::uint32_t picture = 0;
    std::uint64_t tag = 0;
    PixelRect rect;
  };
  X11Compositor(xcb_connection_t* c, std::uint32_t window, std::uint8_t depth,
                std::size_t max_request);
  void release(Kept& k);
  void send_rows(const Kept& k, std::uint8_t depth, const std::uint8_t* bits, int stride);
  void set_clip(const std::vector<PixelRect>* clips);

  xcb_connection_t* c_ = nullptr;
  std::uint32_t window_ = 0;
  std::uint8_t depth_ = 24;
  std::size_t max_request_ = 0;
  std::uint32_t window_format_ = 0;
  std::uint32_t argb_format_ = 0;
  std::uint32_t window_picture_ = 0;
  bool clipped_ = false;  // the window's picture has clip rectangles set
  Kept kept_[2];
  std::vector<std::uint8_t> rows_;
  // The images go to the server through a segment of their own, which the server copies
  // from: through the socket, a tab's picture would block this process a while.
  SharedSegment upload_;
  bool upload_read_ = true;       // the server has read the segment's last image
  unsigned int upload_sync_ = 0;  // the request whose reply says it has
};

}  // namespace platform
