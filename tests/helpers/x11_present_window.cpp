// A window of the real Qt platform on X11 that is given known frames: a whole one, a small
// change, then scrolled areas (pixels moved and what came into view repainted), then a
// caret's blinks over two frames. After each it reads the window's pixels back from the
// server and compares them with the frame painted whole into an image, and prints one line
// a step:
//   <step> <the way its present went: shared, copied or none> <ok | differs at x,y ...>
// a blink's line with "painted" or "kept" (copied from an earlier blink) after the way;
// then "end". With "alpha" the window has a see-through background.
//   x11_present_window opaque|alpha
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/house_colours.h"
#include "gui/qt/painter.h"
#include "gui/qt/platform.h"
#include "gui/qt/platform_parts.h"
#include "gui/scene.h"
#include "gui/window.h"
#include "platform/window_system.h"
#include "platform/x11_present.h"

namespace {

using namespace gui;

constexpr int kWidth = 400;
constexpr int kHeight = 300;
// The scrolled area: above the shared-memory threshold when shown whole.
const Bounds kArea{{40, 20}, {320, 260}};

bool g_alpha = false;
Instant g_opened;

// The card that fades in, over lines of text.
const Bounds kCard{{60, 40}, {240, 160}};

AnyElement faded_view() {
  auto under = div().absolute().left(px(16)).top(px(24)).text_color(rgb(0xe0e0d0));
  for (int i = 1; i <= 12; ++i)
    under.child(div().child("Text under the card, line " + std::to_string(i)));
  return div()
      .size_full()
      .bg(g_alpha ? rgba(0x30405080) : rgb(0x304050))
      .child(std::move(under))
      .child(div()
                 .absolute()
                 .left(px(kCard.left()))
                 .top(px(kCard.top()))
                 .w(px(kCard.size.width))
                 .h(px(kCard.size.height))
                 .rounded(px(10))
                 .bg(rgba(0x1c2226f0))
                 .text_color(rgb(0xf0f0f0))
                 .child(div().child("On the card"))
                 .child(div().size(px(24)).bg(rgb(0xd08020)))
                 .fade(LayerFade{g_opened, milliseconds(600'000), [](float t) { return t; }, {}}));
}

// Blank until it shows the fading card.
struct Blank {
  bool faded = false;
  AnyElement render(Window&, Context<Blank>&) { return faded ? faded_view() : div().size_full(); }
};

void add_quad(Scene& scene, Bounds b, Hsla colour) {
  Quad q;
  q.bounds = b;
  q.background = colour;
  scene.primitives.push_back(Primitive{q});
}

Bounds intersect(Bounds a, Bounds b) {
  const float l = std::max(a.left(), b.left()), t = std::max(a.top(), b.top());
  const float r = std::min(a.left() + a.size.width, b.left() + b.size.width);
  const float bot = std::min(a.top() + a.size.height, b.top() + b.size.height);
  if (r <= l || bot <= t) return {};
  return {{l, t}, {r - l, bot - t}};
}

// A grid of cells of different colours scrolled by `offset` inside the area, a fixed bar
// beside it, and a mark of `mark` colour below it; translucent in a see-through window.
Scene frame(Point offset, uint32_t mark) {
  Scene scene;
  static uint64_t serial = 0;
  scene.serial = ++serial;
  add_quad(scene, {{0, 0}, {float(kWidth), float(kHeight)}},
           g_alpha ? rgba(0x30405080) : rgb(0x304050));
  add_quad(scene, {{8, 10}, {20, 250}}, rgb(0xc08020));
  for (int row = -10; row < 60; ++row) {
    for (int col = -10; col < 50; ++col) {
      const Bounds cell{{kArea.left() + col * 8.f - offset.x, kArea.top() + row * 6.f - offset.y},
                        {8, 6}};
      const Bounds shown = intersect(cell, kArea);
      if (shown.size.width <= 0) continue;
      const uint32_t c = uint32_t((row * 53 + col * 29) & 0xff);
      add_quad(scene, shown, rgba((c << 24) | ((255 - c) << 16) | ((c * 7) & 0xff) << 8 | 0xff));
    }
  }
  add_quad(scene, {{370, 285}, {20, 10}}, g_alpha ? rgba(mark << 8 | 0x90) : rgb(mark));
  return scene;
}

// The strips of the area that a move by `by` brings into view.
std::vector<Bounds> brought(Point by) {
  std::vector<Bounds> out;
  const float l = kArea.left(), t = kArea.top(), w = kArea.size.width, h = kArea.size.height;
  if (by.y < 0) out.push_back({{l, t + h + by.y}, {w, -by.y}});
  if (by.y > 0) out.push_back({{l, t}, {w, by.y}});
  if (by.x < 0) out.push_back({{l + w + by.x, t}, {-by.x, h}});
  if (by.x > 0) out.push_back({{l, t}, {by.x, h}});
  return out;
}

QImage painted_whole(const Scene& scene) {
  QImage want(kWidth, kHeight,
              g_alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  QPainter p(&want);
  qt::paint_scene(scene, p, nullptr,
                  g_alpha ? QColor(Qt::transparent) : QColor(QRgb(house::window_bg)));
  return want;
}

xcb_connection_t* connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// The first pixel where the window's pixels on the server differ from `want` by more than
// `tolerance` in a channel.
std::string compare(uint32_t window, const QImage& want, int tolerance = 0) {
  xcb_connection_t* c = connection();
  if (!c) return "no X11 connection";
  xcb_get_image_reply_t* got = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, kWidth, kHeight, ~0u), nullptr);
  if (!got) return "no image read back";
  std::string result = "ok";
  const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(got));
  const uint32_t mask = got->depth == 32 ? 0xffffffffu : 0x00ffffffu;
  if (g_alpha && got->depth != 32) result = "depth " + std::to_string(got->depth);
  for (int y = 0; y < kHeight && result == "ok"; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t g = pixels[y * kWidth + x] & mask;
      const uint32_t w = want.pixel(x, y) & mask;
      bool near = true;
      for (int shift = 0; shift < 32; shift += 8)
        near = near && std::abs(int((g >> shift) & 0xff) - int((w >> shift) & 0xff)) <= tolerance;
      if (near) continue;
      char text[96];
      std::snprintf(text, sizeof text, "differs at %d,%d: %08x, not %08x", x, y, g, w);
      result = text;
      break;
    }
  }
  std::free(got);
  return result;
}

// Presents `scene` over the last frame with `damage`, and says how it went: the ways its
// present went, joined by "+".
void step(Window& window, const char* name, const Scene& scene, const Damage& damage,
          int tolerance = 0) {
  const auto before = platform::X11Presenter::sent();
  (void)qt::take_paint_counts();
  window.platform_window()->present(scene, damage);
  const qt::PaintCounts counts = qt::take_paint_counts();
  const bool painted = counts.primitives + counts.caret_primitives + counts.caret_strips > 0;
  const auto after = platform::X11Presenter::sent();
  std::string way;
  const auto add = [&](bool went, const char* name) {
    if (went) way += (way.empty() ? "" : "+") + std::string(name);
  };
  add(after.composited > before.composited, "composited");
  add(after.filled > before.filled, "filled");
  add(after.shared > before.shared, "shared");
  add(after.copied > before.copied, "copied");
  if (way.empty()) way = "none";
  const char* paint = !damage.carets_only ? "" : painted ? " painted" : " kept";
  const auto id = static_cast<uint32_t>(QGuiApplication::topLevelWindows().value(0)->winId());
  std::printf("%s %s%s %s\n", name, way.c_str(), paint,
              compare(id, painted_whole(scene), tolerance).c_str());
  std::fflush(stdout);
}

// The resident pages of this process's shared-memory segments (the window's image), in KiB.
long shared_image_kib() {
  std::ifstream maps("/proc/self/smaps");
  std::string line;
  bool image = false;
  long kib = 0;
  while (std::getline(maps, line)) {
    const bool mapping = !line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                         !std::isupper(static_cast<unsigned char>(line[0]));
    if (mapping) {
      image = line.find("/SYSV") != std::string::npos;
    } else if (image && line.starts_with("Rss:")) {
      kib += std::stol(line.substr(4));
    }
  }
  return kib;
}

// The wait for rest's release of the image's pixels, and whether their pages went: the
// image is 400 × 300 pixels of 4 bytes, 469 KiB.
void rest(Window& window, const char* name) {
  auto* shown = dynamic_cast<qt::QtWindow*>(window.platform_window());
  const long before = shared_image_kib();
  if (shown) shown->release_pixels();
  const long after = shared_image_kib();
  if (before >= 400 && after < 40) {
    std::printf("%s given back\n", name);
  } else {
    std::printf("%s kept %ld of %ld KiB\n", name, after, before);
  }
  std::fflush(stdout);
}

// A key pressed at rest: the image's pages are mapped again while the frame it asks for
// is made, so that the painting finds them mapped; a key that draws nothing has them
// given back at the next rest all the same.
void key_at_rest(Window& window, const char* name) {
  auto* shown = dynamic_cast<qt::QtWindow*>(window.platform_window());
  if (!shown) return;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QCoreApplication::sendEvent(shown, &press);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  long kib = shared_image_kib();
  while (kib < 400 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kib = shared_image_kib();
  }
  if (kib >= 400) {
    std::printf("%s mapped\n", name);
  } else {
    std::printf("%s cold %ld KiB\n", name, kib);
  }
  std::fflush(stdout);
}

constexpr uint64_t kCaretOwner = 7;
const Bounds kCaret{{200, 150}, {2, 18}};

// A caret over a word of `under` colour, its blink off when `hidden`.
Scene caret_frame(uint64_t serial, uint32_t under, bool hidden) {
  Scene scene;
  scene.serial = serial;
  add_quad(scene, {{0, 0}, {float(kWidth), float(kHeight)}},
           g_alpha ? rgba(0x30405080) : rgb(0x304050));
  add_quad(scene, {{190, 152}, {30, 14}}, rgb(under));
  add_quad(scene, kCaret, rgb(0xf0f0f0));
  scene.primitives.back().blinks_with = kCaretOwner;
  if (hidden) scene.hidden_carets = {kCaretOwner};
  return scene;
}

// A caret's blinks: each phase painted once, then copied from what was kept; a new frame
// under the caret is painted again, never shown from the old one's pixels.
void blink_steps(Window& window) {
  const Bounds whole{{0, 0}, {float(kWidth), float(kHeight)}};
  const Damage blink{{kCaret}, std::nullopt, true};
  step(window, "caret", caret_frame(1001, 0x2060c0, false), Damage{{whole}, std::nullopt});
  const struct {
    const char* name;
    uint64_t serial;
    uint32_t under;
    bool hidden;
  } blinks[] = {
      {"blink_off", 1001, 0x2060c0, true},           {"blink_on", 1001, 0x2060c0, false},
      {"blink_off_again", 1001, 0x2060c0, true},     {"blink_on_again", 1001, 0x2060c0, false},
      {"new_frame_blink_off", 1002, 0xc04020, true}, {"new_frame_blink_on", 1002, 0xc04020, false}};
  for (const auto& b : blinks) {
    // A new frame is presented as a frame first: its damage is more than the caret's.
    if (b.serial == 1002 && b.hidden)
      step(window, "new_frame", caret_frame(b.serial, b.under, false),
           Damage{{{{190, 152}, {30, 14}}}, std::nullopt});
    step(window, b.name, caret_frame(b.serial, b.under, b.hidden), blink);
  }
  // At rest the image's pixels go: the blinks are copied into it as before, and pixels
  // moved, which would be its zeros, are painted whole.
  rest(window, "rest_blinking");
  step(window, "rest_blink_off", caret_frame(1002, 0xc04020, true), blink);
  step(window, "rest_blink_on", caret_frame(1002, 0xc04020, false), blink);
  step(window, "rest_scrolled", caret_frame(1002, 0xc04020, false),
       Damage{{{{0, 296}, {float(kWidth), 4}}},
              PixelMove{{{0, 200}, {float(kWidth), 100}}, {0, -4}}});
}

void run_steps(Window& window) {
  const Bounds whole{{0, 0}, {float(kWidth), float(kHeight)}};
  step(window, "whole", frame({0, 0}, 0xff0000), Damage{{whole}, std::nullopt});
  step(window, "small", frame({0, 0}, 0x00ff00), Damage{{{{370, 285}, {20, 10}}}, std::nullopt});
  // Moves down, up, left and right, each from where the last left the grid.
  Point offset{0, 0};
  const struct {
    const char* name;
    Point by;
  } moves[] = {{"down", {0, 7}}, {"up", {0, -13}}, {"left", {-5, 0}}, {"right_up", {3, -4}}};
  for (const auto& m : moves) {
    offset = {offset.x - m.by.x, offset.y - m.by.y};
    step(window, m.name, frame(offset, 0x00ff00), Damage{brought(m.by), PixelMove{kArea, m.by}});
  }
  // At rest: a change is painted alone into what is left of the image, and a move after it
  // paints the window whole.
  rest(window, "rest");
  key_at_rest(window, "rest_key");
  rest(window, "rest_key_drew_nothing");
  step(window, "rest_small", frame(offset, 0x0000ff),
       Damage{{{{370, 285}, {20, 10}}}, std::nullopt});
  const Point by{0, 7};
  offset = {offset.x - by.x, offset.y - by.y};
  step(window, "rest_down", frame(offset, 0x0000ff), Damage{brought(by), PixelMove{kArea, by}});
}

// A card fading in over text, its steps composited by the server (to within its rounding,
// one in a channel), then pixels moved over a part of it, which repaints what they moved
// of what the server composited, a step with a change elsewhere, the end of the fade, and the card
// in a frame drawn anew, painted here; then the card over boxes alone, blended by the server over
// what is sent, the box right under it filled there where it is opaque.
void fade_steps(Window& window, const Scene& drawn) {
  int layer = -1;
  for (size_t l = 0; l < drawn.layers.size(); ++l)
    if (drawn.layers[l].fade) layer = int(l);
  if (layer < 0) return;
  const auto at = [&](float opacity, const Scene& from) {
    Scene scene = from;
    scene.layers[size_t(layer)].opacity = opacity;
    return scene;
  };
  const Damage card{{kCard}, std::nullopt};
  step(window, "fade_third", at(0.3f, drawn), card, 1);
  step(window, "fade_half", at(0.55f, drawn), card, 1);
  step(window, "fade_most", at(0.8f, drawn), card, 1);
  // Over a part of the card.
  const Bounds moved{{200, 150}, {160, 100}};
  step(window, "fade_moved", at(0.8f, drawn),
       Damage{{{{200, 246}, {160, 4}}}, PixelMove{moved, {0, -4}}});
  step(window, "fade_again", at(0.6f, drawn), card, 1);
  // Beside it, only what comes into view is painted.
  step(window, "moved_beside", at(0.6f, drawn),
       Damage{{{{330, 276}, {60, 4}}}, PixelMove{{{330, 220}, {60, 60}}, {0, -4}}}, 1);
  step(window, "fade_and_mark", at(0.7f, drawn),
       Damage{{kCard, {{340, 250}, {20, 20}}}, std::nullopt}, 1);
  step(window, "fade_end", at(1, drawn), card);
  // A frame drawn anew after the fade paints the card here again.
  Scene anew = at(1, drawn);
  anew.serial = drawn.serial + 1000;
  anew.layers[size_t(layer)].fade.reset();
  step(window, "card_drawn_anew", anew, card);
  // Over boxes alone, no backdrop: the server blends the picture over what is sent.
  Scene plain = drawn;
  plain.serial = drawn.serial + 2000;
  plain.painted.clear();
  std::erase_if(plain.primitives, [](const Primitive& p) {
    return p.layer < 0 && std::holds_alternative<TextPrim>(p.kind);
  });
  const Bounds whole{{0, 0}, {float(kWidth), float(kHeight)}};
  step(window, "plain_fade_first", at(0.4f, plain), Damage{{whole}, std::nullopt}, 1);
  step(window, "plain_fade_second", at(0.7f, plain), card, 1);
  // A box of its own under a part of the card: the server fills it, and what is around it
  // is sent.
  Scene marked = plain;
  marked.serial = drawn.serial + 3000;
  const auto first = std::find_if(marked.primitives.begin(), marked.primitives.end(),
                                  [&](const Primitive& p) { return p.layer == layer; });
  Quad mark;
  mark.bounds = {{120, 90}, {70, 50}};
  mark.background = rgb(0xd04040);
  marked.primitives.insert(first, Primitive{mark});
  step(window, "plain_fade_marked", at(0.5f, marked), card, 1);
}

// Shows the fading card, and its steps once a frame of it is drawn.
Task<> show_fade(App& app, Window& window, Entity<Blank> blank) {
  g_opened = app.now();
  blank.update(app, [](Blank& b, Context<Blank>& cx) {
    b.faded = true;
    cx.notify();
  });
  for (int i = 0; i < 500; ++i) {
    co_await app.timer(milliseconds(10));
    const Scene& scene = window.scene();
    if (std::any_of(scene.layers.begin(), scene.layers.end(), [](auto& l) { return l.fade; }))
      co_return fade_steps(window, Scene(scene));
  }
}

// Steps once the window system shows the window: its own first frame is drawn as it does.
Task<> when_shown(App& app, Window& window, Entity<Blank> blank) {
  while (!platform::any_window_exposed()) co_await app.timer(milliseconds(10));
  run_steps(window);
  blink_steps(window);
  co_await show_fade(app, window, blank);
  std::printf("end\n");
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string look = argc > 1 ? argv[1] : "";
  if (look != "opaque" && look != "alpha") return 2;
  g_alpha = look == "alpha";
  App app;
  app.set_platform(qt::create_platform(app, argc, argv));
  app.platform().run([&] {
    WindowOptions o;
    o.bounds = Bounds{{0, 0}, {float(kWidth), float(kHeight)}};
    o.title = "presents";
    o.show = true;
    o.frameless = true;
    if (g_alpha) o.background = WindowBackgroundAppearance::Transparent;
    std::optional<Entity<Blank>> blank;
    auto window = app.open_window(o, [&](Window&, App& app) {
      blank = app.create<Blank>([](Context<Blank>&) { return Blank{}; });
      return AnyView(*blank);
    });
    if (!window || !blank) std::exit(2);
    app.spawn([w = *window, b = *blank](App& app) { return when_shown(app, *w, b); }).detach();
  });
  return 0;
}
