/*
 * Draws into an X11 window with the Render extension, so the server blends images it already holds
 * instead of receiving the pixels again for each frame. `keep` uploads an image into a server-side
 * pixmap, and `composite` then needs just a few small requests to copy the under image and blend
 * the over image at an offset and an alpha. `fill` paints a plain colour straight into the window.
 * Drawing goes through one window picture, whose clip carries over between calls, and uploads
 * share one memory segment that must not be rewritten until the server has read it.
 */
#include "platform/x11_composite.h"

#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Totals over all compositors in the process, kept without any locking.
long g_composited = 0;
long g_filled = 0;

// Presence is checked before the version is asked: xcb shuts the connection down when a request
// goes to an extension the server lacks.
bool has_render(xcb_connection_t* c) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_render_id);
  if (!ext || !ext->present) return false;
  xcb_render_query_version_reply_t* version =
      xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr);
  // Solid fills, the fade's alpha, came with 0.10.
  const bool ok = version && (version->major_version > 0 || version->minor_version >= 10);
  std::free(version);
  return ok;
}

// The masks are compared after shifting, so 0xff means a channel of eight bits; together the tests
// pin the layout to 0xAARRGGBB.
bool is_argb32(const xcb_render_pictforminfo_t& f) {
  const xcb_render_directformat_t& d = f.direct;
  return f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == 32 && d.alpha_shift == 24 &&
         d.alpha_mask == 0xff && d.red_shift == 16 && d.red_mask == 0xff && d.green_shift == 8 &&
         d.green_mask == 0xff && d.blue_shift == 0 && d.blue_mask == 0xff;
}

// The picture formats of 32-bit premultiplied ARGB and of `visual`; 0 for one not found.
std::pair<std::uint32_t, std::uint32_t> formats(xcb_connection_t* c, std::uint32_t visual) {
  xcb_render_query_pict_formats_reply_t* reply =
      xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr);
  if (!reply) return {0, 0};
  std::uint32_t argb = 0, of_visual = 0;
  // The first match is kept. The iterators point into the reply, so it is freed after both walks.
  for (auto f = xcb_render_query_pict_formats_formats_iterator(reply); f.rem;
       xcb_render_pictforminfo_next(&f))
    if (!argb && is_argb32(*f.data)) argb = f.data->id;
  for (auto s = xcb_render_query_pict_formats_screens_iterator(reply); s.rem;
       xcb_render_pictscreen_next(&s))
    for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem;
         xcb_render_pictdepth_next(&d))
      for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem;
           xcb_render_pictvisual_next(&v))
        if (v.data->visual == visual) of_visual = v.data->format;
  std::free(reply);
  return {argb, of_visual};
}

// The protocol has 16-bit fields: positions must lie in -32768..32767 and sizes in 0..65535, or
// the casts wrap.
xcb_rectangle_t to_x(const PixelRect& r) {
  return {std::int16_t(r.x), std::int16_t(r.y), std::uint16_t(r.width), std::uint16_t(r.height)};
}

}  // namespace

// Null when Render is missing or too old, or when either picture format isn't found. The window's
// picture is created unchecked, so a failure there isn't reported here.
std::unique_ptr<X11Compositor> X11Compositor::open(xcb_connection_t* c, std::uint32_t window,
                                                   std::uint32_t visual, std::uint8_t depth,
                                                   std::size_t max_request) {
  if (!c || !has_render(c)) return nullptr;
  const auto [argb, of_window] = formats(c, visual);
  if (!argb || !of_window) return nullptr;
  std::unique_ptr<X11Compositor> k(new X11Compositor(c, window, depth, max_request));
  k->argb_format_ = argb;
  k->window_format_ = of_window;
  k->window_picture_ = xcb_generate_id(c);
  xcb_render_create_picture(c, k->window_picture_, window, of_window, 0, nullptr);
  return k;
}

X11Compositor::X11Compositor(xcb_connection_t* c, std::uint32_t window, std::uint8_t depth,
                             std::size_t max_request)
    : c_(c), window_(window), depth_(depth), max_request_(max_request) {}

X11Compositor::~X11Compositor() {
  // Without the toolkit the connection is gone, and what the server kept for it with it.
  if (!QCoreApplication::instance()) return;
  if (!upload_read_) xcb_discard_reply(c_, upload_sync_);
  detach_segment(c_, upload_);
  drop();
  xcb_render_free_picture(c_, window_picture_);
}

// A zero `pixmap` marks an empty slot; resetting the whole slot makes a second release do nothing.
void X11Compositor::release(Kept& k) {
  if (!k.pixmap) return;
  xcb_render_free_picture(c_, k.picture);
  xcb_free_gc(c_, k.gc);
  xcb_free_pixmap(c_, k.pixmap);
  k = Kept{};
}

void X11Compositor::drop() {
  for (Kept& k : kept_) release(k);
}

// The detach follows the last image sent in the server's queue: that image is read first.
void X11Compositor::release_upload() {
  // A reply still due is discarded rather than waited for; left alone, xcb would hold on to it.
  if (!std::exchange(upload_read_, true)) xcb_discard_reply(c_, upload_sync_);
  detach_segment(c_, upload_);
  xcb_flush(c_);
}

// Uploads when the tag or the rectangle differs from what the slot holds, so a caller must change
// the tag whenever the pixels change. An image that moved but kept its size reuses its pixmap; an
// empty rectangle frees the slot.
void X11Compositor::keep(Image image, std::uint64_t tag, const std::uint8_t* bits, int stride,
                         PixelRect rect) {
  Kept& k = kept_[int(image)];
  const bool same_size = k.rect.width == rect.width && k.rect.height == rect.height;
  if (k.pixmap && k.tag == tag && same_size && k.rect.x == rect.x && k.rect.y == rect.y) return;
  if (rect.width <= 0 || rect.height <= 0) {
    release(k);
    return;
  }
  const std::uint8_t depth = image == Image::Over ? 32 : depth_;
  if (k.pixmap && !same_size) release(k);
  if (!k.pixmap) {
    k.pixmap = xcb_generate_id(c_);
    xcb_create_pixmap(c_, depth, k.pixmap, window_, std::uint16_t(rect.width),
                      std::uint16_t(rect.height));
    k.gc = xcb_generate_id(c_);
    const std::uint32_t no_exposures = 0;
    xcb_create_gc(c_, k.gc, k.pixmap, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
    k.picture = xcb_generate_id(c_);
    xcb_render_create_picture(c_, k.picture, k.pixmap,
                              image == Image::Over ? argb_format_ : window_format_, 0, nullptr);
  }
  k.tag = tag;
  // Stored before the upload, since `send_rows` takes the rectangle from the slot.
  k.rect = rect;
  send_rows(k, depth, bits, stride);
}

// Through the upload segment, made or grown as needed, each row of the rectangle side by
// side; through the socket in slices of rows that fit one request where no segment can be
// had.
void X11Compositor::send_rows(const Kept& k, std::uint8_t depth, const std::uint8_t* bits,
                              int stride) {
  const PixelRect& r = k.rect;
  const std::size_t row_bytes = std::size_t(r.width) * 4;
  const std::size_t bytes = row_bytes * std::size_t(r.height);
  // Waits for the reply requested after the previous image. The server handles requests in order,
  // so that reply proves it has read the segment; copying sooner could overwrite pixels it has yet
  // to read.
  if (!std::exchange(upload_read_, true))
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus_cookie_t{upload_sync_}, nullptr));
  if (upload_.bytes < bytes) {
    detach_segment(c_, upload_);
    upload_ = attach_segment(c_, bytes);
  }
  if (upload_.bits) {
    // Packs the rows without the source's stride. With x = 10, y = 5, width 100 and stride 4096,
    // row 0 is read at byte 5 * 4096 + 40 = 20520 and written at 0, row 1 at 400.
    for (int y = 0; y < r.height; ++y)
      std::memcpy(upload_.bits + row_bytes * std::size_t(y),
                  bits + std::size_t(r.y + y) * std::size_t(stride) + std::size_t(r.x) * 4,
                  row_bytes);
    xcb_shm_put_image(c_, k.pixmap, k.gc, std::uint16_t(r.width), std::uint16_t(r.height), 0, 0,
                      std::uint16_t(r.width), std::uint16_t(r.height), 0, 0, depth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, /*send_event=*/0, upload_.segment, 0);
    // A small request with a reply, sent purely as a marker behind the image. The reply is
    // collected at the next upload, so this one doesn't wait.
    upload_sync_ = xcb_get_input_focus(c_).sequence;
    upload_read_ = false;
    return;
  }
  put_rows(c_, k.pixmap, k.gc, depth, max_request_, bits, stride, r, 0, 0, rows_);
}

// Null lifts the clip, sending nothing if none is set. An empty list is different: it lets no
// pixel through.
void X11Compositor::set_clip(const std::vector<PixelRect>* clips) {
  if (!clips) {
    if (!std::exchange(clipped_, false)) return;
    const std::uint32_t none = XCB_NONE;
    xcb_render_change_picture(c_, window_picture_, XCB_RENDER_CP_CLIP_MASK, &none);
    return;
  }
  std::vector<xcb_rectangle_t> rects;
  rects.reserve(clips->size());
  for (const PixelRect& r : *clips) rects.push_back(to_x(r));
  xcb_render_set_picture_clip_rectangles(c_, window_picture_, 0, 0, std::uint32_t(rects.size()),
                                         rects.data());
  clipped_ = true;
}

void X11Compositor::composite(PixelRect area, bool copy_under, int at_x, int at_y,
                              const std::vector<PixelRect>& clips, int alpha) {
  const Kept& under = kept_[int(Image::Under)];
  const Kept& over = kept_[int(Image::Over)];
  if ((copy_under && !under.pixmap) || area.width <= 0 || area.height <= 0) return;
  ++g_composited;
  // The previous call may have left its clip on the picture, which would cut the under copy short.
  set_clip(nullptr);
  if (copy_under)
    xcb_render_composite(c_, XCB_RENDER_PICT_OP_SRC, under.picture, XCB_RENDER_PICTURE_NONE,
                         window_picture_, std::int16_t(area.x - under.rect.x),
                         std::int16_t(area.y - under.rect.y), 0, 0, std::int16_t(area.x),
                         std::int16_t(area.y), std::uint16_t(area.width),
                         std::uint16_t(area.height));
  if (!over.pixmap || clips.empty() || alpha <= 0) {
    xcb_flush(c_);
    return;
  }
  // One request covers the bounding box of the clips, and the clip list keeps the gaps between
  // them untouched.
  int left = clips[0].x, top = clips[0].y, right = left, bottom = top;
  for (const PixelRect& r : clips) {
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.x + r.width);
    bottom = std::max(bottom, r.y + r.height);
  }
  set_clip(&clips);
  std::uint32_t mask = XCB_RENDER_PICTURE_NONE;
  if (alpha < 256) {
    mask = xcb_generate_id(c_);
    // Alpha runs to 256, which needs no mask. 128 gives 128 * 65535 / 256 = 32767, about half.
    const auto a = std::uint16_t(alpha * 65535 / 256);
    xcb_render_create_solid_fill(c_, mask, xcb_render_color_t{0, 0, 0, a});
  }
  // Window positions become positions in the over pixmap: with left = 120, at_x = 100 and a kept
  // rectangle starting at x = 5, reading starts at column 15.
  xcb_render_composite(c_, XCB_RENDER_PICT_OP_OVER, over.picture, mask, window_picture_,
                       std::int16_t(left - at_x - over.rect.x),
                       std::int16_t(top - at_y - over.rect.y), 0, 0, std::int16_t(left),
                       std::int16_t(top), std::uint16_t(right - left), std::uint16_t(bottom - top));
  // Can be freed at once, as the server has handled the blend by the time it reaches this request.
  if (mask != XCB_RENDER_PICTURE_NONE) xcb_render_free_picture(c_, mask);
  xcb_flush(c_);
}

// Replaces the pixels, alpha included, without blending. Nothing is flushed here, so the request
// may wait in xcb's buffer until a later flush.
void X11Compositor::fill(PixelRect rect, std::uint32_t argb) {
  if (rect.width <= 0 || rect.height <= 0) return;
  ++g_filled;
  set_clip(nullptr);
  // Each channel of 8 bits widened to the 16 the request takes, exactly.
  const auto wide = [&](int shift) { return std::uint16_t(((argb >> shift) & 0xff) * 257); };
  const xcb_rectangle_t r = to_x(rect);
  xcb_render_fill_rectangles(c_, XCB_RENDER_PICT_OP_SRC, window_picture_,
                             xcb_render_color_t{wide(16), wide(8), wide(0), wide(24)}, 1, &r);
}

long X11Compositor::filled() {
  return g_filled;
}

// Counts `composite` calls that passed the first checks, even those that blended no over image;
// uploads aren't included.
long X11Compositor::sent() {
  return g_composited;
}

}  // namespace platform
