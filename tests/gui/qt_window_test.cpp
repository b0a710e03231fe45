// The Qt window on the offscreen platform: input-method events reach the focused
// element's text-input handler, a masked input tells the input method nothing, a key's
// echo is not held back behind the frame before it, and the first cursor waits for the
// window to be shown.
#include <gtest/gtest.h>

#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gui/element.h"
#include "gui/qt/painter.h"
#include "gui/qt/test_platform.h"
#include "gui/test.h"

namespace {

using namespace gui;

// A minimal text field: UTF-8 text, a marked range, the caret at the end.
struct Field : InputHandler {
  std::string text;
  std::optional<std::pair<size_t, size_t>> marked;
  bool hide = false;
  size_t u16(size_t bytes) const {
    size_t n = 0;
    for (size_t i = 0; i < bytes && i < text.size(); ++i) {
      auto c = static_cast<unsigned char>(text[i]);
      if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
    }
    return n;
  }
  std::optional<Utf16Selection> selected_text_range() override {
    size_t end = u16(text.size());
    return Utf16Selection{{end, end}, false};
  }
  std::optional<Utf16Range> marked_text_range() override {
    if (!marked) return std::nullopt;
    return Utf16Range{u16(marked->first), u16(marked->second)};
  }
  std::optional<std::string> text_for_range(Utf16Range, Utf16Range* used) override {
    if (used) *used = {0, u16(text.size())};
    return text;
  }
  void replace_text_in_range(std::optional<Utf16Range>, std::string_view t) override {
    if (marked) text.erase(marked->first, marked->second - marked->first);
    marked.reset();
    text += t;
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view t,
                                      std::optional<Utf16Range>) override {
    size_t start = marked ? marked->first : text.size();
    if (marked) text.erase(marked->first, marked->second - marked->first);
    text.insert(start, t);
    marked = {{start, start + t.size()}};
  }
  void unmark_text() override { marked.reset(); }
  std::optional<Bounds> bounds_for_range(Utf16Range) override { return Bounds{{10, 10}, {1, 16}}; }
  std::optional<size_t> character_index_for_point(Point) override { return 0; }
  bool masked() override { return hide; }
};

// A field that asks its window for a frame when its text changes, as an editor does.
struct EchoingField : Field {
  std::function<void()> changed;
  void replace_text_in_range(std::optional<Utf16Range> r, std::string_view t) override {
    Field::replace_text_in_range(r, t);
    if (changed) changed();
  }
};

struct Host {
  FocusHandle focus = FocusHandle::create();
  std::shared_ptr<EchoingField> field = std::make_shared<EchoingField>();
  AnyElement render(Window&, Context<Host>&) {
    auto f = field;
    auto h = focus;
    return div().size_full().track_focus(focus).child(
        canvas(
            [](Bounds, PaintContext&, App&) { return std::any(); },
            [f, h](Bounds, std::any&, PaintContext& cx, App&) { cx.window().handle_input(h, f); })
            .size_full());
  }
};

TEST(QtWindow, InputMethodCompositionsAndCommitsReachTheHandler) {
  App app;
  test::use_qt_platform(app);
  auto host = app.create<Host>([](Context<Host>&) { return Host{}; });
  WindowOptions o;
  o.bounds = Bounds{{0, 0}, {300, 200}};
  o.title = "ime";
  auto w = app.open_window(o, [&](Window&, App&) { return AnyView(host); });
  ASSERT_TRUE(w.ok());
  host.read(app).focus.focus(**w);
  (*w)->draw();
  auto field = host.read(app).field;
  field->text = "a";
  test::send_input_method(**w, "", "にほ", 2);
  EXPECT_EQ(field->text, "aにほ");
  EXPECT_TRUE(field->marked);
  test::send_input_method(**w, "日本", "", 0);
  EXPECT_EQ(field->text, "a日本");
  EXPECT_FALSE(field->marked);
  auto [surrounding, enabled] = test::query_input_method(**w);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(surrounding, "a日本");
  field->hide = true;
  EXPECT_EQ(test::query_input_method(**w).first, "");
}

// A key's echo is drawn at the end of the key's own pass, also right after a frame that
// something else drew (a server's answer, posted to the UI thread): the pace kept between
// frames does not hold the echo back until the toolkit's next update.
TEST(QtWindow, AKeysEchoIsDrawnInTheFirstFrameAfterTheKey) {
  App app;
  test::use_qt_platform(app);
  auto host = app.create<Host>([](Context<Host>&) { return Host{}; });
  WindowOptions o;
  o.bounds = Bounds{{0, 0}, {300, 200}};
  o.title = "echo";
  auto w = app.open_window(o, [&](Window&, App&) { return AnyView(host); });
  ASSERT_TRUE(w.ok());
  Window& window = **w;
  host.read(app).focus.focus(window);
  window.draw();
  test::process_window_system_events();
  host.read(app).field->changed = [&] { window.refresh(); };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The answer: posted work that asks for a frame, drawn at the end of its pass or,
    // right after another frame, a pace later.
    app.foreground().post([&] { window.refresh(); });
    const uint64_t before_answer = window.frames_drawn();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (window.frames_drawn() == before_answer && std::chrono::steady_clock::now() < deadline)
      test::process_window_system_events();
    ASSERT_EQ(window.frames_drawn(), before_answer + 1);
    // The key, a moment later: its frame is drawn before the key's event returns.
    const uint64_t before_key = window.frames_drawn();
    test::send_input_method(window, "x", "", 0);
    EXPECT_EQ(window.frames_drawn(), before_key + 1);
  }
  EXPECT_EQ(host.read(app).field->text, "xxx");
}

// A window whose every point shows the pointing hand.
struct PointerHost {
  AnyElement render(Window&, Context<PointerHost>&) {
    return div().size_full().cursor(CursorStyle::PointingHand);
  }
};

// The first cursor is set once the window is on screen (setting it loads the cursor
// theme): the one the first frame asks for, painted ahead, is not lost.
TEST(QtWindow, TheFirstFramesCursorIsSetOnceTheWindowIsShown) {
  App app;
  test::use_qt_platform(app);
  auto host = app.create<PointerHost>([](Context<PointerHost>&) { return PointerHost{}; });
  WindowOptions o;
  o.bounds = Bounds{{0, 0}, {300, 200}};
  o.title = "cursor";
  auto w = app.open_window(o, [&](Window&, App&) { return AnyView(host); });
  ASSERT_TRUE(w.ok());
  (*w)->draw();
  (*w)->dispatch_mouse(MouseMoveEvent{{50, 50}, std::nullopt, {}});
  (*w)->draw();
  EXPECT_FALSE(test::shows_pointing_hand(**w));
  test::process_window_system_events();
  EXPECT_TRUE(test::shows_pointing_hand(**w));
}

// The window system fixes a window's pixel format when it makes it. An opaque window has
// no alpha channel, which the store would clear under every frame; the transparent look
// makes the window again with one, without a restart, and it goes on drawing.
TEST(QtWindow, AnOpaqueWindowHasNoAlphaChannelUntilTheTransparentLookAsksForOne) {
  App app;
  test::use_qt_platform(app);
  auto host = app.create<PointerHost>([](Context<PointerHost>&) { return PointerHost{}; });
  WindowOptions o;
  o.bounds = Bounds{{0, 0}, {300, 200}};
  o.background = WindowBackgroundAppearance::Opaque;
  auto w = app.open_window(o, [&](Window&, App&) { return AnyView(host); });
  ASSERT_TRUE(w.ok());
  (*w)->draw();
  auto* window = dynamic_cast<QWindow*>((*w)->platform_window());
  ASSERT_TRUE(window);
  EXPECT_LE(window->requestedFormat().alphaBufferSize(), 0);
  (*w)->set_background_appearance(WindowBackgroundAppearance::Transparent);
  (*w)->draw();
  EXPECT_EQ(window->requestedFormat().alphaBufferSize(), 8);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->handle());
  (*w)->refresh();
  (*w)->draw();
}

// A card fading in for a long while, then at rest.
struct FadingCard {
  Instant opened;
  AnyElement render(Window&, Context<FadingCard>&) {
    return div()
        .size_full()
        .bg(rgb(0x202020))
        .child(div()
                   .size(px(120))
                   .bg(rgb(0xff0000))
                   .fade(LayerFade{opened, milliseconds(200), ease_out_quint, {0, 6}}));
  }
};

// The images the painter keeps for the frames to come (a fading layer's picture, the
// images of layers) go once the window has drawn no frame for a few seconds.
TEST(QtWindow, TheImagesKeptForTheNextFramesGoOnceTheWindowRests) {
  App app;
  app.use_manual_clock();
  test::use_qt_platform(app);
  qt::release_idle_memory();
  auto card = app.create<FadingCard>([&](Context<FadingCard>& cx) { return FadingCard{cx.now()}; });
  WindowOptions o;
  o.bounds = Bounds{{0, 0}, {300, 200}};
  auto w = app.open_window(o, [&](Window&, App&) { return AnyView(card); });
  ASSERT_TRUE(w.ok());
  Window& window = **w;
  window.draw();
  test::process_window_system_events();
  for (int ms = 0; ms < 100; ms += 16) {
    app.advance_clock(milliseconds(16));
    app.run_until_parked();
    if (window.needs_redraw()) window.draw_changes();
  }
  EXPECT_GT(qt::kept_image_bytes(), 0u);
  app.advance_clock(milliseconds(5000));
  app.run_until_parked();
  EXPECT_EQ(qt::kept_image_bytes(), 0u);
}

struct Labels {
  std::vector<std::string> shown;
  AnyElement render(Window&, Context<Labels>&) {
    std::vector<AnyElement> rows;
    for (const std::string& label : shown) rows.push_back(text(label));
    return div().size_full().flex().flex_col().children(std::move(rows));
  }
};

// At rest what is no longer shown (a closed file's lines, the rows of many tabs) is let
// go of, and what is still on screen kept: the text caches drop the lines no view holds,
// and the window the room its larger frames needed. The closed line is shaped anew when
// it comes back; the kept one is not.
TEST(QtWindow, WhatWentIsNotKeptOnceTheWindowRests) {
  App app;
  app.use_manual_clock();
  test::use_qt_platform(app);
  const std::string kept = "int kept_line = 1;", closed = "int closed_line = 2;";
  auto labels = app.create<Labels>([&](Context<Labels>&) {
    Labels l{{kept, closed}};
    for (int i = 0; i < 1500; ++i) l.shown.push_back("int row_" + std::to_string(i) + ";");
    return l;
  });
  WindowOptions o;
  o.bounds = Bounds{{0, 0}, {300, 200}};
  auto w = app.open_window(o, [&](Window&, App&) { return AnyView(labels); });
  ASSERT_TRUE(w.ok());
  Window& window = **w;
  window.draw();
  test::process_window_system_events();
  const auto show = [&](std::vector<std::string> shown) {
    labels.update(app, [&](Labels& l, Context<Labels>& cx) {
      l.shown = std::move(shown);
      cx.notify();
    });
    app.run_until_parked();
    window.draw_changes();
  };
  show({kept});
  const size_t cached = app.text_system().cached_bytes();
  const size_t reserved = window.frame_reserve_bytes();
  app.advance_clock(milliseconds(5000));
  app.run_until_parked();
  EXPECT_LT(app.text_system().cached_bytes(), cached / 100);
  EXPECT_LT(window.frame_reserve_bytes(), reserved / 4);

  const size_t shaped = app.text_system().shaped_count();
  show({kept, closed});
  EXPECT_EQ(app.text_system().shaped_count() - shaped, 1u);
}

// The toolkit's switch to a store without shared memory is made for its connection only:
// the programs the editor starts (a shell, a language server) do not inherit it.
TEST(QtWindow, TheStoresSwitchIsNotLeftInTheEnvironment) {
  App app;
  test::use_qt_platform(app);
  EXPECT_EQ(std::getenv("QT_XCB_NO_MITSHM"), nullptr);
}

}  // namespace
