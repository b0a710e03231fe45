// `QtWindow`'s presents: a scene's damage painted into the window's own image (or the
// backing store) and sent to the screen, scrolled pixels moved, the image's painter and
// presenter, its warming, and the memory let go once the window rests.
#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <new>

#include "gui/house_colours.h"
#include "gui/qt/painter.h"
#include "gui/qt/platform_parts.h"
#include "gui/spare.h"
#include "gui/text.h"
#include "platform/process_memory.h"
#include "platform/x11_composite.h"

namespace gui::qt {

namespace {

// The rectangles cut apart, the larger kept whole: where the display server blends over
// what is sent, a part sent twice would be blended there twice.
std::vector<QRect> apart(std::vector<QRect> rects) {
  const auto pixels = [](const QRect& r) { return qint64(r.width()) * r.height(); };
  std::stable_sort(rects.begin(), rects.end(),
                   [&](const QRect& a, const QRect& b) { return pixels(a) > pixels(b); });
  std::vector<QRect> out;
  QRegion taken;
  for (const QRect& r : rects) {
    if (r.isEmpty()) continue;
    if (!taken.intersects(r)) {
      out.push_back(r);
    } else {
      for (const QRect& part : QRegion(r).subtracted(taken)) out.push_back(part);
    }
    taken += r;
  }
  return out;
}

}  // namespace

void QtWindow::present(const Scene& scene, const Damage& damage) {
  try {
    paint_and_flush(scene, damage);
  } catch (const std::bad_alloc&) {
    // No room to paint or send the frame: it is not presented, and the next present
    // repaints the window whole over what this one left half painted.
    end_image_painter();
    if (std::exchange(store_painting_, false)) store_->endPaint();
    repaint_whole_ = true;
  }
}

void QtWindow::paint_and_flush(const Scene& scene, const Damage& damage) {
  // Before the window system first shows the window, the first frame is painted ahead
  // into the store, while the window is being mapped; its first expose then only
  // flushes it. A window hidden later paints nothing.
  const bool ahead = !isExposed() && !ever_exposed_ && isVisible();
  if (!isExposed() && !ahead) return;
  // The store is painted and may be remade now: the warmer lets go of it first. One that
  // maps the window's own image again after a rest goes on beside the paint: that image
  // is remade only as it is resized, which lets go of it there.
  if (!x11_ || !released_warmed_) warmer_.reset();
  if (!x11_tried_) open_presenter();
  QSize size = this->size();
  // A new or resized image, or one the window system exposed, repaints whole; so do pixels
  // moved in an image whose pages went at rest, as they would move its zeros.
  bool whole = surface_size() != size || repaint_whole_ || (pixels_released_ && damage.move);
  repaint_whole_ = false;
  if (whole) pixels_released_ = released_warmed_ = false;
  // A blink of a frame shown whole in the window's own image; anything else may change
  // what the kept blinks hold.
  const bool blink = x11_ && damage.carets_only && !damage.move && !whole && !ahead &&
                     !unflushed_ && scene.serial != 0;
  if (!blink) kept_blinks_.clear();
  if (surface_size() != size) resize_surface(size);
  // What a shared-memory present still reads is not painted over.
  if (x11_ && (whole || !damage.rects.empty() || damage.move)) x11_->wait_for_server();
  // Each rectangle is painted on its own: the bands a region splits overlapping or
  // side-by-side rectangles into would each cost a pass of the painter.
  // The painted rectangles as they are (a caret's blink paints one): a region of them is
  // made only where the store needs one or pixels moved.
  std::vector<QRect> rects;
  QRegion moved;
  std::vector<Bounds> painted;
  const QRect window(QPoint(0, 0), size);
  const auto paint = [&](const QRect& r) {
    if (r.isEmpty()) return;
    rects.push_back(r);
    painted.push_back({{float(r.x()), float(r.y())}, {float(r.width()), float(r.height())}});
  };
  // The steps of a fade the display server can composite are left to it.
  const bool offload =
      x11_ && x11_->compositor() && !whole && !ahead && !unflushed_ && !damage.move && !blink;
  if (whole) {
    paint(window);
  } else {
    std::vector<QRect> asked;
    for (auto& b : damage.rects) asked.push_back(to_rect(b) & window);
    for (const QRect& r : offload ? apart(std::move(asked)) : asked) paint(r);
    if (damage.move) {
      moved = move_pixels(*damage.move, paint);
      // Where the server composited, the image's pixels are older than the window's: what
      // they moved from and to is painted again.
      const QRect area = to_rect(damage.move->area);
      const QPoint by(int(damage.move->by.x), int(damage.move->by.y));
      for (const QRect& stale : server_blended_) {
        paint(stale & area);
        paint(stale.translated(by) & area);
      }
    }
  }
  const auto region_of = [](const std::vector<QRect>& rs) {
    QRegion region;
    region.setRects(rs.data(), static_cast<int>(rs.size()));
    return region;
  };
  std::vector<ServerBlend> blends;
  // A frame painted ahead goes to the screen whole with the first shown one.
  const auto flush_shown = [&] {
    if (unflushed_) {
      flush(QRegion(window));
    } else if (!moved.isEmpty() || !x11_) {
      flush(region_of(rects) + moved);
    } else {
      flush(rects, blends);
    }
  };
  if (rects.empty()) {
    if ((unflushed_ || !moved.isEmpty()) && !ahead) flush_shown();
    return;
  }
  // The store keeps no clear of its own: the painter fills only what no opaque box of
  // the scene covers.
  const QColor clear = background_ == WindowBackgroundAppearance::Opaque
                           ? QColor(QRgb(house::window_bg))
                           : QColor(Qt::transparent);
  if (blink && show_kept_blink(scene, rects)) {
    // The pixels are those painting would give.
  } else if (x11_) {
    paint_scene(scene, image_painter(), &painted, clear, offload ? &blends : nullptr);
    note_server_blends(whole ? std::vector<QRect>{window} : rects, blends);
    if (blink) keep_blink(scene, rects);
  } else {
    store_->beginPaint(region_of(rects));
    store_painting_ = true;
    {
      QPainter p(store_->paintDevice());
      paint_scene(scene, p, &painted, clear);
    }
    store_painting_ = false;
    store_->endPaint();
  }
  // A frame drawn anew, not the last one presented again.
  if (scene.serial != presented_serial_) {
    presented_serial_ = scene.serial;
    release_when_idle();
  }
  if (ahead) {
    unflushed_ = true;
    return;
  }
  flush_shown();
  recycle(blends);
}

// Moves the store's pixels of a scrolled area that stay inside it; the area, to be shown
// again, or none when the store could not move them and `repaint` takes the area instead.
template <class Repaint>
QRegion QtWindow::move_pixels(const PixelMove& move, const Repaint& repaint) {
  const QRect area = to_rect(move.area);
  const QPoint by(static_cast<int>(move.by.x), static_cast<int>(move.by.y));
  if (x11_) {
    x11_->move({area.x(), area.y(), area.width(), area.height()}, by.x(), by.y());
    return area & QRect(QPoint(0, 0), surface_size());
  }
  // The store moves the pixels of the region it is given, wherever they land.
  if (store_->scroll(area & area.translated(-by), by.x(), by.y())) return area;
  repaint(area);
  return {};
}

// Once the window has drawn no frame for a while, its image's pixels go (the server shows
// them), the painter's kept images go (and the segment the server is sent pictures
// through), the windows let go of the room a larger frame left (many tabs, then few), the
// text caches of the lines no view holds any more (those of closed files), and the heap's
// free pages return to the system; the wake that does it may be another's.
// The wait is the application's: it may end after the window.
void QtWindow::release_when_idle() {
  gui::App& app = window_.app();
  idle_->last_frame = app.now();
  if (idle_->waiting) return;
  idle_->waiting = true;
  app.spawn([idle = idle_](gui::App& app) -> gui::Task<> {
       for (;;) {
         const gui::Instant due = idle->last_frame + kIdleRelease;
         if (app.now() >= due) break;
         co_await app.timer(due - app.now(), gui::Leeway{kIdleRelease});
       }
       idle->waiting = false;
       if (idle->window) idle->window->release_pixels();
       if (idle->compositor) idle->compositor->release_upload();
       release_idle_memory();
       for (gui::Window* window : app.windows()) window->release_spare_memory();
       app.text_system().release_unheld_lines();
       platform::return_free_memory();
     })
      .detach();
}

// Each present paints all it sends, and only moved pixels are sent unpainted: the image's
// other pixels are needed again only when pixels move. A hidden window's are not needed
// either: showing it again repaints it whole.
void QtWindow::release_pixels() {
  if (!x11_ || unflushed_ || (pixels_released_ && !released_warmed_)) return;
  warmer_.reset();
  released_warmed_ = false;
  pixels_released_ = x11_->discard_pixels() || pixels_released_;
}

// Given back, the image's pages cost a fault each on the next paint, a few milliseconds
// for a window repainted whole: they are mapped on another thread while the UI thread
// handles the input and builds the frame. An input that draws nothing has them given
// back at the next rest.
void QtWindow::warm_released_pixels() {
  if (!x11_ || !pixels_released_ || released_warmed_ || warmer_) return;
  released_warmed_ = true;
  warmer_ = std::make_unique<platform::PageWarmer>(x11_->bits(), x11_->size_in_bytes());
  release_when_idle();
}

// The painted rectangles, to the window's own image; the little two of them may overlap
// is sent twice, alike. Those the server composites over a backdrop go as their steps,
// first; those it blends over what lies under the layer go as that (but for the box it
// fills), then the fill and the blend.
void QtWindow::flush(const std::vector<QRect>& rects, const std::vector<ServerBlend>& blends) {
  unflushed_ = false;
  const auto pixel_rect = [](const QRect& r) {
    return platform::PixelRect{r.x(), r.y(), r.width(), r.height()};
  };
  std::vector<platform::PixelRect> sent;
  sent.reserve(rects.size());
  for (const QRect& r : rects) {
    const auto b = std::find_if(blends.begin(), blends.end(),
                                [&](const ServerBlend& b) { return b.area == r; });
    if (b == blends.end()) {
      sent.push_back(pixel_rect(r));
    } else if (!b->under) {
      // What the server fills is not sent.
      for (const QRect& part : QRegion(r).subtracted(b->fill)) sent.push_back(pixel_rect(part));
    }
  }
  using Image = platform::X11Compositor::Image;
  const auto composite = [&](const ServerBlend& b) {
    platform::X11Compositor& k = *x11_->compositor();
    if (b.under)
      k.keep(Image::Under, uint64_t(b.under->cacheKey()), b.under->constBits(),
             int(b.under->bytesPerLine()), pixel_rect(b.under_pixels));
    k.keep(Image::Over, uint64_t(b.picture->cacheKey()), b.picture->constBits(),
           int(b.picture->bytesPerLine()), pixel_rect(QRect(QPoint(0, 0), b.picture_used)));
    // A list of a hundred rectangles a present, kept: made anew, it would cost the
    // allocator's merging of its free blocks, which grows with the heap (many tabs).
    const gui::Spare<std::vector<platform::PixelRect>> clips;
    for (const QRect& c : b.clips) clips->push_back(pixel_rect(c));
    if (!b.fill.isEmpty()) k.fill(pixel_rect(b.fill), b.fill_colour);
    k.composite(pixel_rect(b.area), b.under != nullptr, b.at.x(), b.at.y(), *clips, b.alpha);
  };
  for (const ServerBlend& b : blends)
    if (b.under) composite(b);
  if (!sent.empty()) x11_->present(sent);
  // Over what lies under the layer, just sent.
  for (const ServerBlend& b : blends)
    if (!b.under) composite(b);
}

// What the server now shows from its own compositing, not from the image: a rectangle
// painted here again holds the image's pixels. The server's copies go once none is left.
void QtWindow::note_server_blends(const std::vector<QRect>& painted,
                                  const std::vector<ServerBlend>& blends) {
  // A rectangle painted again is painted here or noted anew below.
  std::erase_if(server_blended_, [&](const QRect& stale) {
    return std::any_of(painted.begin(), painted.end(),
                       [&](const QRect& p) { return p.contains(stale); });
  });
  for (const ServerBlend& b : blends) server_blended_.push_back(b.area);
  // Steps that shift by a pixel leave a few apart: held as their bounds past a few.
  if (server_blended_.size() > kMostServerBlended) {
    QRect bounds;
    for (const QRect& r : server_blended_) bounds |= r;
    server_blended_ = {bounds};
  }
  if (server_blended_.empty() && x11_ && x11_->compositor()) x11_->compositor()->drop();
}

void QtWindow::flush(const QRegion& region) {
  unflushed_ = false;
  if (!x11_) {
    store_->flush(region);
    return;
  }
  std::vector<platform::PixelRect> rects;
  for (const QRect& r : region) rects.push_back({r.x(), r.y(), r.width(), r.height()});
  x11_->present(rects);
}

// The window's own image, on X11 with shared memory and a visual it fits, at one device
// pixel per pixel; the backing store otherwise, and from then on.
void QtWindow::open_presenter() {
  if (x11_tried_ || !handle() || size().isEmpty()) return;
  x11_tried_ = true;
  if (QGuiApplication::platformName() != QLatin1String("xcb") || devicePixelRatio() != 1.0) return;
  x11_ = platform::X11Presenter::open(static_cast<std::uint32_t>(winId()), width(), height());
  if (!x11_) return;
  idle_->compositor = x11_->compositor();
  store_.reset();
  wrap_image();
}

// The painter of the window's own image, kept from one present to the next: beginning
// one costs more than a caret's step paints. Each present starts it from the state a
// new one has.
QPainter& QtWindow::image_painter() {
  if (!image_painter_) {
    image_painter_ = std::make_unique<QPainter>(&x11_image_);
    fresh_hints_ = image_painter_->renderHints();
    fresh_font_ = image_painter_->font();
  }
  QPainter& p = *image_painter_;
  p.setClipping(false);
  p.resetTransform();
  p.setOpacity(1);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setRenderHints(p.renderHints(), false);
  p.setRenderHints(fresh_hints_, true);
  p.setPen(QPen());
  p.setBrush(QBrush());
  p.setBrushOrigin(0, 0);
  // The font a new painter starts with, kept: making one asks the application for its
  // font at each present.
  p.setFont(fresh_font_);
  p.setBackground(QBrush(Qt::white));
  p.setBackgroundMode(Qt::TransparentMode);
  p.setLayoutDirection(Qt::LeftToRight);
  return p;
}

void QtWindow::drop_presenter() {
  warmer_.reset();
  end_image_painter();
  x11_image_ = QImage();
  kept_blinks_.clear();
  idle_->compositor = nullptr;
  x11_.reset();
  x11_tried_ = false;
  if (!store_) store_ = std::make_unique<QBackingStore>(this);
}

void QtWindow::wrap_image() {
  end_image_painter();
  kept_blinks_.clear();
  pixels_released_ = released_warmed_ = false;
  x11_image_ = QImage(x11_->bits(), x11_->width(), x11_->height(), x11_->stride(),
                      x11_->alpha() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// A window whose new segment cannot be made goes on with the backing store.
void QtWindow::resize_surface(QSize size) {
  if (!x11_) {
    store_->resize(size);
    return;
  }
  warmer_.reset();
  end_image_painter();
  x11_image_ = QImage();
  if (x11_->resize(size.width(), size.height())) {
    wrap_image();
    return;
  }
  drop_presenter();
  x11_tried_ = true;
  store_->resize(size);
}

// The first frame fills the whole image, megabytes of fresh pages: they are mapped on
// another thread while that frame is built.
void QtWindow::warm_backing_store() {
  if (!isVisible() || size().isEmpty()) return;
  if (x11_) {
    warmer_ = std::make_unique<platform::PageWarmer>(x11_->bits(), x11_->size_in_bytes());
    return;
  }
  store_->resize(size());
  auto* image = dynamic_cast<QImage*>(store_->paintDevice());
  if (!image || image->isNull()) return;
  warmer_ = std::make_unique<platform::PageWarmer>(image->constBits(),
                                                   static_cast<size_t>(image->sizeInBytes()));
}

namespace {

// Past this many pixels a blink is painted each time: a caret's rectangle holds a few hundred.
constexpr size_t kKeptBlinkPixels = 16 * 1024;

std::vector<uint64_t> sorted(std::vector<uint64_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Copies each rectangle's rows between the image and `pixels`, one after another.
template <class Copy>
void each_row(const std::vector<QRect>& rects, const Copy& copy) {
  size_t at = 0;
  for (const QRect& r : rects) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      copy(r.left(), y, at, static_cast<size_t>(r.width()));
      at += static_cast<size_t>(r.width());
    }
  }
}

}  // namespace

bool QtWindow::show_kept_blink(const Scene& scene, const std::vector<QRect>& rects) {
  const std::vector<uint64_t> hidden = sorted(scene.hidden_carets);
  for (const KeptBlink& k : kept_blinks_) {
    if (k.serial != scene.serial || k.rects != rects || k.hidden != hidden) continue;
    uint8_t* bits = x11_->bits();
    const size_t stride = static_cast<size_t>(x11_->stride());
    each_row(rects, [&](int x, int y, size_t at, size_t n) {
      std::memcpy(bits + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4,
                  k.pixels.data() + at, n * 4);
    });
    return true;
  }
  return false;
}

// Kept for the frame's blinks in each phase: those of another frame or place go.
void QtWindow::keep_blink(const Scene& scene, const std::vector<QRect>& rects) {
  size_t pixels = 0;
  for (const QRect& r : rects) pixels += static_cast<size_t>(r.width()) * r.height();
  if (pixels > kKeptBlinkPixels) return;
  std::erase_if(kept_blinks_,
                [&](const KeptBlink& k) { return k.serial != scene.serial || k.rects != rects; });
  KeptBlink kept{scene.serial, sorted(scene.hidden_carets), rects, {}};
  std::erase_if(kept_blinks_, [&](const KeptBlink& k) { return k.hidden == kept.hidden; });
  kept.pixels.resize(pixels);
  const uint8_t* bits = x11_->bits();
  const size_t stride = static_cast<size_t>(x11_->stride());
  each_row(rects, [&](int x, int y, size_t at, size_t n) {
    std::memcpy(kept.pixels.data() + at,
                bits + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, n * 4);
  });
  kept_blinks_.push_back(std::move(kept));
}

}  // namespace gui::qt
