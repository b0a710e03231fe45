// The pictures windows draw, kept by the application: raster images decoded on the
// background pool (an image element shows its fallback until its picture is ready) and
// SVG documents read once, each in a least-recently-used cache with a byte budget. The
// entry of a file follows the file's modification time: a changed file is read again,
// and its old picture stays on screen until the new one is decoded. UI thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "gui/scene.h"

namespace gui {

class App;
class Window;
struct ImageSource;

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
  // True once `source` (as it is now) was decoded and came out unreadable.
  bool cannot_decode(const ImageSource& source);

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
  void set_budgets(size_t image_bytes, size_t svg_bytes);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace gui
