#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLibraryInfo>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "gui/element.h"
#include "gui/image_cache.h"
#include "gui/lru_cache.h"
#include "gui/qt/painter.h"
#include "gui/test.h"

namespace {

using namespace gui;
using gui::test::TestApp;

// PNG bytes of a w × h picture in one colour.
std::string png(int w, int h) {
  QImage image(w, h, QImage::Format_RGBA8888);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// PNG bytes of a w × h picture: red on its left half, blue on its right half.
std::string two_halves_png(int w, int h) {
  QImage image(w, h, QImage::Format_RGBA8888);
  image.fill(Qt::red);
  for (int y = 0; y < h; ++y)
    for (int x = w / 2; x < w; ++x) image.setPixelColor(x, y, Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The pictures of the last frame.
std::vector<ImagePrim> images(Window& w) {
  std::vector<ImagePrim> out;
  for (auto& p : w.scene().primitives) {
    if (auto* i = std::get_if<ImagePrim>(&p.kind)) out.push_back(*i);
  }
  return out;
}

// Shows a picture of `source` (once `shown`) with a fallback box.
struct Picture {
  ImageSource source;
  bool shown = false;
  AnyElement render(Window&, Context<Picture>&) {
    auto root = div().size_full();
    if (shown) {
      root.child(img(source).size(px(20)).with_fallback(
          [] { return AnyElement(div().id("fallback").size(px(20))); }));
    }
    return std::move(root);
  }
};

// A picture in a box whose width can change, fitted whole into it.
struct Framed {
  ImageSource source;
  float width = 40, height = 30;
  bool shown = true;
  AnyElement render(Window&, Context<Framed>&) {
    auto frame = div().id("frame").w(px(width)).h(px(height));
    if (shown) {
      frame.child(img(source).size_full().with_fallback(
          [] { return AnyElement(div().id("fallback").size_full()); }));
    }
    return div().size_full().child(std::move(frame));
  }
};

// Whether the toolkit's image plug-in `name` ("libqwebp") is loaded in this process.
bool image_plugin_loaded(std::string_view name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("/imageformats/") != std::string::npos && line.find(name) != std::string::npos)
      return true;
  return false;
}

TEST(DecodeImage, BytesOfAKnownSignatureLoadNoOtherImagePlugin) {
  const std::filesystem::path webp =
      QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/imageformats/libqwebp.so";
  if (!std::filesystem::exists(webp)) GTEST_SKIP() << "no WebP plug-in at " << webp;
  if (image_plugin_loaded("libqwebp")) GTEST_SKIP() << "an earlier test here loaded it";
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
  };
  // Written by hand: the toolkit's own writer would load every plug-in first.
  const std::string red_png(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52"
      "\x00\x00\x00\x05\x00\x00\x00\x03\x08\x02\x00\x00\x00\xd4\x54\x52"
      "\xaf\x00\x00\x00\x10\x49\x44\x41\x54\x78\xda\x63\xf8\xcf\xc0\x80"
      "\x8c\x18\x08\xf0\x01\x75\xc8\x0e\xf2\xee\xa7\xa3\x54\x00\x00\x00"
      "\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
      73);
  const Case cases[] = {
      {"PNG", red_png, 5, 3},
      {"SVG",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6\" height=\"4\">"
       "<rect width=\"6\" height=\"4\" fill=\"red\"/></svg>",
       6, 4},
  };
  for (const Case& c : cases) {
    const auto decoded = decode_image(ImageSource::from_bytes(c.bytes));
    ASSERT_TRUE(decoded) << c.name;
    EXPECT_EQ(decoded->width, c.width) << c.name;
    EXPECT_EQ(decoded->height, c.height) << c.name;
    EXPECT_FALSE(image_plugin_loaded("libqwebp")) << c.name << " loaded the WebP plug-in";
  }
}

class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("orvane-images-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Opens a window whose picture appears at the first frame drawn after it.
  test::TestWindow open(ImageSource source) {
    picture = t.app().create<Picture>([&](Context<Picture>&) { return Picture{source}; });
    auto w = t.open_window([this](Window&, App&) { return AnyView(picture); });
    picture.update(t.app(), [](Picture& p, Context<Picture>& cx) {
      p.shown = true;
      cx.notify();
    });
    return w;
  }
  // Opens a window on a 400 × 300 picture, red then blue, in a 40 × 30 box.
  test::TestWindow open_framed(bool shown) {
    framed = t.app().create<Framed>([&](Context<Framed>&) {
      Framed f{ImageSource::from_bytes(two_halves_png(400, 300))};
      f.shown = shown;
      return f;
    });
    return t.open_window([this](Window&, App&) { return AnyView(framed); });
  }
  std::filesystem::path dir;
  TestApp t;
  Entity<Picture> picture;
  Entity<Framed> framed;
};

TEST(LruCache, DropsTheLeastRecentlyUsedOnceOverBudget) {
  LruCache<int> cache(100);
  cache.put("a", 1, 40);
  cache.put("b", 2, 40);
  ASSERT_NE(cache.get("a"), nullptr);  // a is now used more recently than b
  cache.put("c", 3, 40);
  EXPECT_EQ(cache.get("b"), nullptr);
  EXPECT_NE(cache.get("a"), nullptr);
  EXPECT_NE(cache.get("c"), nullptr);
  EXPECT_EQ(cache.bytes(), 80u);
  cache.put("a", 4, 10);  // replacing counts the new size only
  EXPECT_EQ(*cache.get("a"), 4);
  EXPECT_EQ(cache.bytes(), 50u);
  cache.put("huge", 5, 500);  // the newest stays even alone over the budget
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_NE(cache.get("huge"), nullptr);
  cache.set_budget(1000);
  cache.put("d", 6, 10);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.bytes(), 510u);
}

TEST_F(ImageCacheTest, ShowsTheFallbackWhileDecodingThenThePicture) {
  auto file = dir / "a.png";
  write_file(file, png(4, 3));
  auto w = open(ImageSource::from_file(file.string()));
  // A frame drawn before the background pool hands the picture back.
  w.window().draw();
  EXPECT_TRUE(w.bounds_of("fallback"));
  EXPECT_TRUE(images(w.window()).empty());
  EXPECT_EQ(t.app().image_cache().decodes_in_flight(), 1u);
  t.run_until_parked();  // the decode ends and the window redraws
  EXPECT_FALSE(w.bounds_of("fallback"));
  auto shown = images(w.window());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].image->width, 4);
  EXPECT_EQ(t.app().image_cache().decodes_in_flight(), 0u);
}

TEST_F(ImageCacheTest, AFileDecodesAgainWhenItChanges) {
  auto file = dir / "a.png";
  write_file(file, png(4, 3));
  auto w = open(ImageSource::from_file(file.string()));
  t.run_until_parked();
  ASSERT_EQ(images(w.window()).at(0).image->width, 4);
  write_file(file, png(6, 2));
  std::filesystem::last_write_time(
      file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
  w.window().draw();
  // The old picture stays on screen while the new one decodes.
  ASSERT_EQ(images(w.window()).size(), 1u);
  EXPECT_EQ(images(w.window())[0].image->width, 4);
  t.run_until_parked();
  EXPECT_EQ(images(w.window()).at(0).image->width, 6);
}

TEST_F(ImageCacheTest, AnUndecodableSourceKeepsItsFallback) {
  auto file = dir / "broken.png";
  write_file(file, "not a picture");
  auto w = open(ImageSource::from_file(file.string()));
  t.run_until_parked();
  EXPECT_TRUE(w.bounds_of("fallback"));
  w.window().draw();  // a known failure does not decode again
  EXPECT_EQ(t.app().image_cache().decodes_in_flight(), 0u);
}

TEST_F(ImageCacheTest, DecodedImagesStayWithinTheBudget) {
  auto& cache = t.app().image_cache();
  // Each 16 × 16 picture holds 1 KiB of pixels; the budget keeps about three.
  cache.set_budgets(3 * 1024 + 512, ImageCache::kSvgBudget);
  auto w = open(ImageSource::from_bytes(png(16, 16)));
  for (int i = 0; i < 12; ++i) {
    picture.update(t.app(), [](Picture& p, Context<Picture>& cx) {
      p.source = ImageSource::from_bytes(png(16, 16));
      cx.notify();
    });
    t.run_until_parked();
    ASSERT_EQ(images(w.window()).size(), 1u) << i;
    EXPECT_LE(cache.image_bytes(), 3u * 1024 + 512);
  }
  EXPECT_LE(cache.image_count(), 3u);
}

TEST_F(ImageCacheTest, ALargePictureIsPaintedFromACopyAtItsDrawnSize) {
  // At each density the 400 × 300 picture drawn 40 × 30 window pixels gets a copy of
  // exactly the device pixels it covers, ready for the first frame that shows it.
  for (float scale : {1.f, 2.f}) {
    auto w = open_framed(false);
    w.platform().scale = scale;
    framed.update(t.app(), [](Framed& f, Context<Framed>& cx) {
      f.shown = true;
      cx.notify();
    });
    w.window().draw();  // a frame before the background pool hands anything back
    EXPECT_TRUE(w.bounds_of("fallback"));
    t.run_until_parked();
    auto shown = images(w.window());
    ASSERT_EQ(shown.size(), 1u) << scale;
    EXPECT_EQ(shown[0].image->width, static_cast<int>(40 * scale));
    EXPECT_EQ(shown[0].image->height, static_cast<int>(30 * scale));
    EXPECT_EQ(shown[0].bounds.size, (Size{40, 30}));
    EXPECT_EQ(t.app().image_cache().downscales_in_flight(), 0u);
  }
}

TEST_F(ImageCacheTest, AResizedBoxGetsANewCopyWhileTheOldOneStaysOnScreen) {
  auto w = open_framed(true);
  t.run_until_parked();
  ASSERT_EQ(images(w.window()).at(0).image->width, 40);
  for (float width : {20.f, 10.f}) {
    framed.update(t.app(), [&](Framed& f, Context<Framed>& cx) {
      f.width = width;
      cx.notify();
    });
    w.window().draw();
    // The frame does not wait for the new copy: the last one is drawn into the new box.
    auto meanwhile = images(w.window());
    ASSERT_EQ(meanwhile.size(), 1u);
    EXPECT_EQ(meanwhile[0].image->width, static_cast<int>(width * 2));
    EXPECT_EQ(meanwhile[0].bounds.size.width, width);
    EXPECT_EQ(t.app().image_cache().downscales_in_flight(), 1u);
    t.run_until_parked();
    EXPECT_EQ(images(w.window()).at(0).image->width, static_cast<int>(width));
    EXPECT_EQ(t.app().image_cache().downscales_in_flight(), 0u);
  }
  // A box larger than the picture paints the picture itself.
  framed.update(t.app(), [&](Framed& f, Context<Framed>& cx) {
    f.width = 800;
    f.height = 600;
    cx.notify();
  });
  w.draw();
  EXPECT_EQ(images(w.window()).at(0).image->width, 400);
  EXPECT_EQ(t.app().image_cache().downscales_in_flight(), 0u);
}

TEST_F(ImageCacheTest, TheDownscaledCopyShowsThePicturesPixels) {
  auto w = open_framed(true);
  t.run_until_parked();
  const Bounds frame = *w.bounds_of("frame");
  const float y = frame.center().y;
  EXPECT_EQ(w.pixel({frame.left() + 5, y}), 0xFFFF0000u);
  EXPECT_EQ(w.pixel({frame.right() - 5, y}), 0xFF0000FFu);
  EXPECT_EQ(w.pixel({frame.left() + 15, frame.top() + 2}), 0xFFFF0000u);
  EXPECT_EQ(w.pixel({frame.right() - 15, frame.bottom() - 2}), 0xFF0000FFu);
}

TEST_F(ImageCacheTest, PaintedIconsStayWithinTheBudget) {
  const std::string icon =
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 8 8'><rect width='8' "
      "height='8'/></svg>";
  auto file = dir / "icon.svg";
  write_file(file, icon);
  // A 32 × 32 icon paints 4 KiB; the budget keeps two sizes of it.
  qt::set_svg_cache_budget(9 * 1024);
  struct Icons {
    std::string file;
    float size = 8;
    AnyElement render(Window&, Context<Icons>&) {
      return div().size_full().child(svg().external_path(file).size(px(size)));
    }
  };
  auto icons = t.app().create<Icons>([&](Context<Icons>&) { return Icons{file.string()}; });
  auto w = t.open_window([&](Window&, App&) { return AnyView(icons); });
  for (float size : {32.f, 31.f, 30.f, 29.f, 28.f}) {
    icons.update(t.app(), [&](Icons& v, Context<Icons>& cx) {
      v.size = size;
      cx.notify();
    });
    t.run_until_parked();
    w.pixel({1, 1});  // paints the frame, rasterising the icon at this size
    EXPECT_LE(qt::svg_cache_bytes(), 9u * 1024) << size;
  }
  qt::set_svg_cache_budget(qt::kSvgRasterBudget);
}

}  // namespace

namespace {

// An icon theme's file that is a FIFO, or a link to an endless device, is drawn as a
// missing picture at once: the UI thread that draws it must not wait on it or read it
// without end.
TEST_F(ImageCacheTest, AnIconFileThatIsAFifoOrALinkToADeviceIsNoPicture) {
  const auto fifo = dir / "fifo.svg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto zero = dir / "zero.svg";
  std::filesystem::create_symlink("/dev/zero", zero);
  for (const auto& file : {fifo, zero}) {
    const ImageCache::SvgDocument doc = t.app().image_cache().svg("", file.string(), t.app());
    EXPECT_FALSE(doc.bytes) << file;
  }
}

}  // namespace
