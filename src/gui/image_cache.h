// The pictures windows draw, kept by the application: raster images decoded on the
// background pool (an image element shows its fallback until its picture is ready) and
// SVG documents read once, each in a least-recently-used cache with a byte budget. The
// entry of a file follows the file's modification time: a changed file is read again,
// and its old picture stays on screen until the new one is decoded. A picture drawn
// smaller than it is keeps a copy downscaled to its drawn size, built on the background
// pool, so that no paint scales a large picture. UI thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "gui/scene.h"

namespace gui {

class App;
class Window;
struct ImageSource;
enum class ObjectFit;

// A whole number of device pixels across and down.
struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The picture to paint for a box, and whether it is the one meant for that box (false
// while its downscaled copy is being built).
struct FittedImage {
  std::shared_ptr<const ImageData> image;
  bool settled = true;
};

// Decoded images and SVG documents by source.
class ImageCache {
 public:
  static constexpr size_t kImageBudget = size_t{64} << 20;
  static constexpr size_t kSvgBudget = size_t{4} << 20;

  explicit ImageCache(size_t image_budget = kImageBudget, size_t svg_budget = kSvgBudget);
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;

  // The picture of `source` now. Null while it decodes (a decode starts on the
  // background pool and `window` redraws when it ends) and when it cannot be decoded.
  std::shared_ptr<const ImageData> image(const ImageSource& source, Window& window, App& app);
  // The picture of `source` to paint fitted (`fit`) into a box of `box` window pixels at
  // `scale` device pixels per window pixel. A picture larger than its drawn size on both
  // axes gets a copy at that size, downscaled on the background pool (`window` redraws
  // when it is ready) and rebuilt when the drawn size changes; until then the last copy,
  // else the full picture, is handed back unsettled. Before the decode ends this notes
  // the box, so that the first frame with the picture already has its copy. Null while
  // nothing was decoded.
  FittedImage fitted(const ImageSource& source, Size box, float scale, ObjectFit fit,
                     Window& window, App& app);

  // An SVG document, an embedded asset or a file on disk; `key` names this version of
  // it for the painter's raster cache. No bytes when it cannot be read.
  struct SvgDocument {
    std::string key;
    std::shared_ptr<const std::string> bytes;
  };
  SvgDocument svg(const std::string& asset_path, const std::string& file, App& app);

  // What the caches hold, for budgets and tests.
  size_t image_bytes() const;
  size_t image_count() const;
  size_t svg_bytes() const;
  size_t decodes_in_flight() const;
  size_t downscales_in_flight() const;
  void set_budgets(size_t image_bytes, size_t svg_bytes);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// `image` resampled smoothly to `width` × `height` through the platform, on any thread;
// null for an empty size.
std::shared_ptr<const ImageData> scale_image(const ImageData& image, int width, int height);

}  // namespace gui
