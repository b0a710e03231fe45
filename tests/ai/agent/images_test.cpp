/*
 * Checks how an image becomes a data URL for the model: a small PNG keeps its bytes, a BMP is
 * encoded again as JPEG, and content that can't be decoded gives an error naming the image. The
 * inputs are built in memory, written to a temporary project and read back through the function
 * under test.
 */
#include "ai/agent/images.h"

#include <gtest/gtest.h>

#include "ai/tools/temp_project.h"
#include "platform/image_codec.h"

namespace {

// A 1 × 1 red PNG.
const std::string kPng(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde\0\0\0\x0cIDATx"
    "\x9c\x63\xf8\xcf\xc0\0\0\x03\x01\x01\0\xc9\xfe\x92\xef\0\0\0\0IEND\xae\x42\x60\x82",
    69);

// An uncompressed 24-bit BMP of `width` × 1 pixels.
std::string bmp(uint32_t width) {
  // BMP rows are padded to a multiple of four bytes: 2049 pixels need 6147 bytes, which become
  // 6148.
  uint32_t row = (width * 3 + 3) / 4 * 4;
  auto le32 = [](uint32_t v) {
    // BMP stores its integers with the lowest byte first, whatever the order of the host.
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  // Pixel data starts at 54, after a file header of 14 bytes and an info header of 40.
  std::string b = "BM" + le32(54 + row) + le32(0) + le32(54) + le32(40) + le32(width) + le32(1);
  // The length is given because the literal holds zero bytes and would otherwise end at the first
  // one.
  b += std::string("\x01\0\x18\0", 4) + le32(0) + le32(row) + le32(2835) + le32(2835) + le32(0) +
       le32(0);
  return b + std::string(row, '\x7f');
}

std::string media_type(const gui::SharedString& url) {
  // Skips the five characters of "data:" and stops at the semicolon before the encoding.
  std::string_view u = url;
  return std::string(u.substr(5, u.find(';') - 5));
}

TEST(ImagePreparation, SmallImagesGoAsTheyAreOthersAreEncodedAgain) {
  test_support::TempProject p;
  p.write("x.png", kPng);
  p.write("wide.bmp", bmp(2049));
  p.write("small.BMP", bmp(16));
  p.write("broken.png", "not an image");
  p.write("notes.txt", "text");

  Result<ai::agent::PreparedImage> png = ai::agent::prepare_image_file(p.root() / "x.png");
  ASSERT_TRUE(png.ok()) << png.message();
  EXPECT_EQ(png->name, "x.png");
  // Equal base64 proves that the bytes were passed on and not encoded again.
  EXPECT_EQ(png->data_url.str(), "data:image/png;base64," + platform::image::base64(kPng));
  // Without transparency a re-encoded image is a JPEG, scaled or not.
  for (const char* name : {"wide.bmp", "small.BMP"}) {
    Result<ai::agent::PreparedImage> image = ai::agent::prepare_image_file(p.root() / name);
    ASSERT_TRUE(image.ok()) << image.message();
    EXPECT_EQ(media_type(image->data_url), "image/jpeg") << name;
  }
  EXPECT_EQ(ai::agent::prepare_image_file(p.root() / "broken.png").message(),
            "\u201cbroken.png\u201d couldn't be read as an image.");
  EXPECT_EQ(ai::agent::prepare_image_file(p.root() / "notes.txt").message(),
            "\u201cnotes.txt\u201d isn't an image.");
  // Only the start is compared, as the reason after the colon is left open.
  EXPECT_TRUE(ai::agent::prepare_image_file(p.root() / "missing.png")
                  .message()
                  .starts_with("Couldn't read \u201cmissing.png\u201d: "));
}

// Only raster images are read: a drawing fails whether it was pasted or saved under an
// image's name.
TEST(ImagePreparation, AnSvgIsNeverReadAsAnImage) {
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
      "<rect width=\"8\" height=\"8\" fill=\"red\"/></svg>";
  EXPECT_EQ(ai::agent::prepare_image("Pasted image.svg", svg).message(),
            "\u201cPasted image.svg\u201d couldn't be read as an image.");
  test_support::TempProject p;
  p.write("drawing.png", svg);
  EXPECT_EQ(ai::agent::prepare_image_file(p.root() / "drawing.png").message(),
            "\u201cdrawing.png\u201d couldn't be read as an image.");
}

TEST(ImagePreparation, Base64IsStandardWithPadding) {
  // Two bytes leave one padding sign, three fill a group of four exactly.
  EXPECT_EQ(platform::image::base64("ab"), "YWI=");
  EXPECT_EQ(platform::image::base64("abc"), "YWJj");
  EXPECT_EQ(platform::image::base64(""), "");
}

}  // namespace
