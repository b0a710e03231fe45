/*
 * Keeps a window's image in a shared-memory segment and sends parts of it to the X server over the
 * toolkit's connection. open() checks the extension and the visual, then attaches the segment and
 * asks for a compositor. present() clips its rectangles, sends them by reference or by copy, and
 * after a shared send leaves one reply pending. wait_for_server() collects that reply, so it must
 * run between a shared present and the next write to the image; resizing and destruction drop the
 * reply instead.
 */
#include "platform/x11_present.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/x11_composite.h"

namespace platform {

namespace {

bool has_shm(xcb_connection_t* c) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
  if (!ext || !ext->present) return false;
  xcb_shm_query_version_reply_t* version =
      xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
  const bool ok = version != nullptr;
  std::free(version);
  return ok;
}

// Whether 32-bit pixels 0xAARRGGBB in host order are this depth's pixels as the server
// reads them from a Z-format image.
bool pixels_fit(const xcb_setup_t* setup, std::uint8_t depth) {
  const auto order = std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST
                                                                : XCB_IMAGE_ORDER_MSB_FIRST;
  if (setup->image_byte_order != order) return false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
    // 32 bits with 32-bit padding means rows of exactly width * 4 bytes, which the stride and the
    // segment's size rely on.
    if (f.data->depth == depth) return f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
  }
  return false;
}

// The depth of `visual` when it is a TrueColor one of 8-bit channels in the usual places,
// at 24 or 32 bits; 0 otherwise.
std::uint8_t fitting_depth(const xcb_setup_t* setup, xcb_visualid_t visual) {
  for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->visual_id != visual) continue;
        const bool true_colour = v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                                 v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 &&
                                 v.data->blue_mask == 0xff && v.data->bits_per_rgb_value == 8;
        const std::uint8_t depth = d.data->depth;
        if (!true_colour || (depth != 24 && depth != 32)) return 0;
        return pixels_fit(setup, depth) ? depth : 0;
      }
    }
  }
  return 0;
}

X11Presenter::Counts g_sent;

// Cuts a rectangle to the image. At 100 by 20 pixels, {-10, 5, 30, 20} has its right edge at 20
// and its bottom cut from 25 to 20, giving {0, 5, 20, 15}. With nothing left all four fields are
// zero, so callers may test the width alone.
PixelRect clipped(PixelRect r, int width, int height) {
  const int left = std::max(r.x, 0), top = std::max(r.y, 0);
  const int right = std::min(r.x + r.width, width), bottom = std::min(r.y + r.height, height);
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

}  // namespace

xcb_connection_t* toolkit_connection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

struct X11Presenter::Connection {
  xcb_connection_t* c = nullptr;
  xcb_gcontext_t gc = 0;
  // The bytes of one request, for the copied presents.
  std::size_t max_request = 0;
};

std::unique_ptr<X11Presenter> X11Presenter::open(std::uint32_t window, int width, int height) {
  xcb_connection_t* c = toolkit_connection();
  if (!c || window == 0 || width <= 0 || height <= 0 || !has_shm(c)) return nullptr;
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  if (!attributes) return nullptr;
  const std::uint32_t visual = attributes->visual;
  const std::uint8_t depth = fitting_depth(xcb_get_setup(c), visual);
  std::free(attributes);
  if (depth == 0) return nullptr;
  auto connection = std::make_unique<Connection>();
  connection->c = c;
  // The server gives the length in units of four bytes: 65,535 units are 262,140 bytes.
  connection->max_request = std::size_t(xcb_get_maximum_request_length(c)) * 4;
  connection->gc = xcb_generate_id(c);
  const std::uint32_t no_exposures = 0;
  xcb_create_gc(c, connection->gc, window, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
  const std::size_t max_request = connection->max_request;
  // From here the presenter owns the graphics context, so a failed attach frees it through the
  // destructor; the checks above return before anything is created on the server.
  std::unique_ptr<X11Presenter> p(new X11Presenter(std::move(connection), window, depth));
  if (!p->attach(width, height)) return nullptr;
  p->compositor_ = X11Compositor::open(c, window, visual, depth, max_request);
  return p;
}

X11Presenter::X11Presenter(std::unique_ptr<Connection> c, std::uint32_t window, std::uint8_t depth)
    : c_(std::move(c)), window_(window), depth_(depth) {}

X11Presenter::~X11Presenter() {
  compositor_.reset();
  detach();
  // Without the toolkit the connection is gone, and the server's share of it with it.
  if (!QCoreApplication::instance()) return;
  if (outstanding_) xcb_discard_reply(c_->c, sync_);
  xcb_free_gc(c_->c, c_->gc);
  xcb_flush(c_->c);
}

// A segment marked for removal as soon as both sides have it: it goes with the process,
// however that ends.
SharedSegment attach_segment(xcb_connection_t* c, std::size_t bytes) {
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return {};
  void* at = shmat(id, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return {};
  }
  const xcb_shm_seg_t segment = xcb_generate_id(c);
  xcb_generic_error_t* error =
      xcb_request_check(c, xcb_shm_attach_checked(c, segment, id, /*read_only=*/1));
  // The check above was a round trip, so by now the server has attached the segment or refused it.
  // Once marked, the segment is freed at the last detach, which after a refusal is the shmdt
  // below.
  shmctl(id, IPC_RMID, nullptr);
  if (error) {
    std::free(error);
    shmdt(at);
    return {};
  }
  return {segment, static_cast<std::uint8_t*>(at), bytes};
}

// The server handles requests in order: the presents sent before the detach have read the
// segment by the time it lets go of it, and this process's mapping may go at once.
void detach_segment(xcb_connection_t* c, SharedSegment& s) {
  if (!s.bits) return;
  if (QCoreApplication::instance()) xcb_shm_detach(c, s.segment);
  shmdt(s.bits);
  s = {};
}

bool X11Presenter::attach(int width, int height) {
  shm_ = attach_segment(c_->c, std::size_t(width) * 4 * std::size_t(height));
  if (!shm_.bits) return false;
  // Set only on success: after detach() and a failed attach the size stays 0 by 0, so rectangles
  // clip to nothing and present() sends nothing.
  width_ = width;
  height_ = height;
  return true;
}

void X11Presenter::detach() {
  detach_segment(c_->c, shm_);
  width_ = height_ = 0;
}

bool X11Presenter::resize(int width, int height) {
  if (width == width_ && height == height_ && shm_.bits) return true;
  if (width <= 0 || height <= 0) return false;
  // The old segment is left to the server's queue; the new one has been read by no one.
  detach();
  // The pending reply speaks for the old segment; kept, it would make the next paint wait for no
  // reason.
  if (outstanding_) xcb_discard_reply(c_->c, sync_);
  outstanding_ = false;
  return attach(width, height);
}

void X11Presenter::wait_for_server() {
  // The flag is cleared as it is read because xcb hands out a reply a single time.
  if (!std::exchange(outstanding_, false)) return;
  std::free(xcb_get_input_focus_reply(c_->c, xcb_get_input_focus_cookie_t{sync_}, nullptr));
}

// A present the server has not read yet would read the holes.
bool X11Presenter::discard_pixels() {
  if (!shm_.bits) return false;
  wait_for_server();
  // MADV_REMOVE frees the shared pages themselves, where MADV_DONTNEED would only drop them from
  // this process's mapping.
  return madvise(shm_.bits, shm_.bytes, MADV_REMOVE) == 0;
}

// Writes to the image without waiting for the server, so a caller with a shared present
// outstanding calls wait_for_server() first.
void X11Presenter::move(PixelRect area, int dx, int dy) {
  area = clipped(area, width_, height_);
  // The pixels that land inside the area come from inside it: the area and the area
  // shifted back, together.
  const int left = std::max(area.x, area.x - dx), top = std::max(area.y, area.y - dy);
  // With an area of 100 by 50 at the origin, dx = 0 and dy = 10, top is 0 and bottom 40: rows 39
  // to 0 land on 49 to 10, and rows 0 to 9 keep their old pixels.
  const int right = std::min(area.x + area.width, area.x + area.width - dx);
  const int bottom = std::min(area.y + area.height, area.y + area.height - dy);
  if (right <= left || bottom <= top) return;
  const std::size_t row_bytes = std::size_t(right - left) * 4;
  const auto row = [&](int y) {
    std::uint8_t* src = shm_.bits + std::size_t(y) * std::size_t(stride()) + std::size_t(left) * 4;
    std::memmove(src + std::ptrdiff_t(dy) * stride() + std::ptrdiff_t(dx) * 4, src, row_bytes);
  };
  // Rows moving down are moved from the bottom up, so that none is written before it is read.
  if (dy > 0) {
    for (int y = bottom - 1; y >= top; --y) row(y);
  } else {
    for (int y = top; y < bottom; ++y) row(y);
  }
}

void X11Presenter::present(const std::vector<PixelRect>& rects, Way way) {
  std::vector<PixelRect> sent;
  long pixels = 0;
  for (const PixelRect& r : rects) {
    const PixelRect c = clipped(r, width_, height_);
    if (c.width == 0) continue;
    sent.push_back(c);
    pixels += long(c.width) * c.height;
  }
  if (sent.empty()) return;
  // One choice covers the whole batch, by its clipped pixels, overlaps counted twice: 256 by 256
  // is 65,536 and goes shared, 256 by 255 is 65,280 and is copied.
  const bool shared = way == Way::BySize ? pixels >= kSharedFromPixels : way == Way::Shared;
  for (const PixelRect& r : sent) {
    if (shared) {
      put_shared(r);
    } else {
      put_copied(r);
    }
  }
  if (shared) {
    ++g_sent.shared;
    // One pending reply is enough: the server works in order, so the newest reply covers the
    // earlier presents too. The focus itself does not matter, only that its answer comes after the
    // images were read.
    if (outstanding_) xcb_discard_reply(c_->c, sync_);
    sync_ = xcb_get_input_focus(c_->c).sequence;
    outstanding_ = true;
  } else {
    ++g_sent.copied;
  }
  xcb_flush(c_->c);
}

X11Presenter::Counts X11Presenter::sent() {
  Counts counts = g_sent;
  counts.composited = X11Compositor::sent();
  counts.filled = X11Compositor::filled();
  return counts;
}

void X11Presenter::put_shared(const PixelRect& r) {
  // The whole image's size goes along so that the server can find the rectangle's rows inside the
  // segment. No completion event is asked for, as the reply requested in present() serves instead.
  xcb_shm_put_image(c_->c, window_, c_->gc, std::uint16_t(width_), std::uint16_t(height_),
                    std::uint16_t(r.x), std::uint16_t(r.y), std::uint16_t(r.width),
                    std::uint16_t(r.height), std::int16_t(r.x), std::int16_t(r.y), depth_,
                    XCB_IMAGE_FORMAT_Z_PIXMAP, /*send_event=*/0, shm_.segment, 0);
}

void X11Presenter::put_copied(const PixelRect& r) {
  put_rows(c_->c, window_, c_->gc, depth_, c_->max_request, shm_.bits, stride(), r, r.x, r.y,
           copy_);
}

void put_rows(xcb_connection_t* c, std::uint32_t drawable, std::uint32_t gc, std::uint8_t depth,
              std::size_t max_request, const std::uint8_t* bits, int stride, PixelRect rect,
              int to_x, int to_y, std::vector<std::uint8_t>& scratch) {
  const std::size_t row_bytes = std::size_t(rect.width) * 4;
  // The 64 bytes kept back leave room for the request's header. At 262,140 bytes and a width of
  // 500, rows of 2,000 bytes go 131 to a request, so 300 rows go as 131, 131 and 38.
  const std::size_t room = max_request > 64 ? max_request - 64 : row_bytes;
  // At least one row, or the loop would not advance. The width must be above zero, as row_bytes
  // divides here.
  const int rows_per_request = std::max(1, int(room / row_bytes));
  for (int top = 0; top < rect.height; top += rows_per_request) {
    const int rows = std::min(rows_per_request, rect.height - top);
    const std::uint8_t* first =
        bits + std::size_t(rect.y + top) * std::size_t(stride) + std::size_t(rect.x) * 4;
    const std::uint8_t* data = first;
    // Rows as wide as the image already lie end to end and are sent straight from it. xcb is done
    // with the bytes when its call returns, so the next round may overwrite scratch.
    if (row_bytes != std::size_t(stride)) {
      scratch.resize(row_bytes * std::size_t(rows));
      for (int i = 0; i < rows; ++i)
        std::memcpy(scratch.data() + row_bytes * std::size_t(i),
                    first + std::size_t(i) * std::size_t(stride), row_bytes);
      data = scratch.data();
    }
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc, std::uint16_t(rect.width),
                  std::uint16_t(rows), std::int16_t(to_x), std::int16_t(to_y + top), 0, depth,
                  std::uint32_t(row_bytes * std::size_t(rows)), data);
  }
}

}  // namespace platform
