// The browser page's figures: one 1280 × 800 screencast frame read off the event pipe,
// decoded and moved to the view's frame slot (the reader thread's work), the UI thread's
// frame that paints it, and a key press's round trip to a real headless browser.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <filesystem>
#include <memory>
#include <string>

#include "actions/register.h"
#include "browser/devtools.h"
#include "browser/launch.h"
#include "core/base64.h"
#include "gui/qt/painter.h"
#include "gui/raster.h"
#include "gui/test.h"
#include "repaint.h"
#include "ui/assets.h"
#include "workspace/browser_page/view.h"

namespace {

namespace fs = std::filesystem;

// A page-like picture: bands of colour with lines of dark text-like strokes.
QImage page_picture() {
  QImage img(1280, 800, QImage::Format_RGB32);
  img.fill(QColor(0xf4, 0xf4, 0xf2));
  QPainter p(&img);
  p.fillRect(0, 0, 1280, 64, QColor(0x22, 0x44, 0x88));
  for (int y = 100; y < 780; y += 22)
    p.fillRect(40, y, 600 + (y * 37) % 500, 10, QColor(0x33, 0x33, 0x33));
  p.fillRect(900, 120, 300, 400, QColor(0xdd, 0x88, 0x22));
  return img;
}

std::string jpeg_of(const QImage& img) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "JPEG", 85);
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void BM_ScreencastFrameDecode(benchmark::State& state) {
  int cmd[2], rep[2];
  if (::pipe2(cmd, O_CLOEXEC) != 0 || ::pipe2(rep, O_CLOEXEC) != 0) {
    state.SkipWithError("no pipes");
    return;
  }
  auto client = std::make_shared<browser::DevToolsClient>(cmd[1], std::nullopt);
  client->set_session({"T", "S"});
  auto [tx, rx] = gui::channel<browser::BrowserEvent>();
  browser::start_reader(client, std::move(tx), rep[0]);
  // The acknowledgements go to a pipe nobody reads in the loop; drain them aside.
  std::thread drain([fd = cmd[0]] {
    char buf[4096];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
  });
  const std::string message = R"({"method":"Page.screencastFrame","params":{"data":")" +
                              core::base64_encode(jpeg_of(page_picture())) +
                              R"(","sessionId":1}})" + std::string(1, '\0');
  for (auto _ : state) {
    size_t done = 0;
    while (done < message.size()) {
      ssize_t n = ::write(rep[1], message.data() + done, message.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    rx.recv_blocking();
    benchmark::DoNotOptimize(client->take_frame());
  }
  state.counters["jpeg_kib"] = static_cast<double>(message.size()) * 3 / 4 / 1024;
  ::close(rep[1]);
  client.reset();
  rx.close();
  drain.join();
  ::close(cmd[0]);
}
BENCHMARK(BM_ScreencastFrameDecode)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The decoding alone, on the calling thread: Base64, then JPEG into the painter's layout.
void BM_ScreencastFrameDecodeOnly(benchmark::State& state) {
  const std::string text = core::base64_encode(jpeg_of(page_picture()));
  for (auto _ : state) {
    auto bytes = core::base64_decode(text);
    benchmark::DoNotOptimize(gui::decode_raster(*bytes));
  }
}
BENCHMARK(BM_ScreencastFrameDecodeOnly)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The UI thread's part: a new frame stored in the view, the frame drawn and painted.
void BM_ScreencastFramePaint(benchmark::State& state) {
  static bool registered = [] {
    actions::register_all();
    return true;
  }();
  (void)registered;
  gui::test::TestApp t;
  t.app().set_asset_source(ui::asset_source());
  using workspace::browser_page::BrowserView;
  gui::Entity<BrowserView> view;
  auto w = t.open_window(
      [&](gui::Window& win, gui::App& app) {
        view = app.create<BrowserView>([&](BrowserView::Cx& cx) { return BrowserView(win, cx); });
        return gui::AnyView(view);
      },
      {1280, 836});
  const std::string jpeg = jpeg_of(page_picture());
  std::vector<std::shared_ptr<const gui::Raster>> frames;
  for (int i = 0; i < 2; ++i) frames.push_back(gui::decode_raster(jpeg));
  QImage target(1280, 836, QImage::Format_ARGB32_Premultiplied);
  view.update(t.app(), [](BrowserView& v, BrowserView::Cx& cx) {
    v.url = "http://localhost:3000/";
    v.set_visible(true, cx);
  });
  size_t i = 0;
  for (auto _ : state) {
    view.update(t.app(), [&](BrowserView& v, BrowserView::Cx& cx) {
      v.frame = frames[++i % 2];
      cx.notify();
    });
    w.window().draw();
    bench::repaint(w, target);
  }
}
BENCHMARK(BM_ScreencastFramePaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A key press written to the browser and its answer read back through the pipe pair.
void BM_KeyPressRoundTrip(benchmark::State& state) {
  auto exe = browser::find_chromium();
  if (!exe) {
    state.SkipWithError("no Chromium-family browser is installed");
    return;
  }
  const fs::path profile =
      fs::temp_directory_path() / ("orvane-bench-browser-" + std::to_string(::getpid()));
  fs::create_directories(profile);
  {
    auto launched = browser::launch(*exe, profile);
    if (!launched) {
      state.SkipWithError(launched.message().c_str());
      return;
    }
    auto& client = *launched->browser->client();
    (void)client.call("Page.navigate", browser::Json{{"url", "data:text/html,<input autofocus>"}},
                      true);
    for (auto _ : state) {
      browser::Json down = browser::Json::object();
      down["type"] = "rawKeyDown";
      down["key"] = "ArrowLeft";
      down["code"] = "ArrowLeft";
      down["windowsVirtualKeyCode"] = 37;
      down["modifiers"] = 0;
      auto r = client.call("Input.dispatchKeyEvent", std::move(down), true);
      if (!r) state.SkipWithError(r.message().c_str());
    }
  }
  std::error_code ec;
  fs::remove_all(profile, ec);  // the browser may still be writing its profile as it ends
}
BENCHMARK(BM_KeyPressRoundTrip)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
