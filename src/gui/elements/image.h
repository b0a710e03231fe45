// Pictures: `svg()` icons tinted by the text colour, `img()` raster images with a
// fallback shown while the image decodes on the background pool or when it cannot be
// decoded, and how an image fits its box.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui/any_element.h"
#include "gui/scene.h"
#include "gui/styled.h"

namespace gui {

// ---- svg, img, canvas ----

struct Transformation {
  float rotation = 0;  // radians
  float scale = 1;
  static Transformation rotate(float radians) { return {radians, 1}; }
};

class Svg : public Element, public Styled<Svg> {
 public:
  // An embedded asset path (through the asset source), or a file on disk.
  Svg&& path(SharedString p) {
    path_ = std::move(p);
    return std::move(*this);
  }
  Svg&& external_path(std::string p) {
    file_ = std::move(p);
    return std::move(*this);
  }
  Svg&& with_transformation(Transformation t) {
    transform_ = t;
    return std::move(*this);
  }
  // Turns by itself, a turn every `period` from the first frame that drew `id`, its scale
  // swinging as `IconTurn` says: the window turns it at each present, and no frame is drawn
  // for it, so the view around it may replay.
  Svg&& turning(ElementId id, Duration period, float low_scale = 1, int swings = 0) {
    turn_id_ = std::move(id);
    turn_ = IconTurn{{}, period, low_scale, swings};
    return std::move(*this);
  }
  LayoutId request_layout(PaintContext& cx, App& app) override;
  void prepaint(Bounds, PaintContext&, App&) override {}
  void paint(Bounds bounds, PaintContext& cx, App& app) override;
  Style style_;

 private:
  SharedString path_;
  std::string file_;
  Transformation transform_;
  ElementId turn_id_;
  std::optional<IconTurn> turn_;
};
Svg svg();

enum class ObjectFit { Fill, Contain, Cover, ScaleDown, None };

// Where an image comes from: a file, encoded bytes, or decoded pixels.
struct ImageSource {
  std::string file;
  std::shared_ptr<const std::string> bytes;
  std::shared_ptr<const ImageData> pixels;
  static ImageSource from_file(std::string f) { return {std::move(f), nullptr, nullptr}; }
  static ImageSource from_bytes(std::string b) {
    return {{}, std::make_shared<const std::string>(std::move(b)), nullptr};
  }
  static ImageSource from_pixels(ImageData d) {
    return {{}, nullptr, std::make_shared<const ImageData>(std::move(d))};
  }
};

class Img : public Element, public Styled<Img> {
 public:
  explicit Img(ImageSource s) : source_(std::move(s)) {}
  Img&& object_fit(ObjectFit f) {
    fit_ = f;
    return std::move(*this);
  }
  // Drawn instead while the image is decoding or when it cannot be decoded.
  Img&& with_fallback(std::function<AnyElement()> f) {
    fallback_ = std::move(f);
    return std::move(*this);
  }
  LayoutId request_layout(PaintContext& cx, App& app) override;
  void prepaint(Bounds bounds, PaintContext& cx, App& app) override;
  void paint(Bounds bounds, PaintContext& cx, App& app) override;
  Style style_;

 private:
  ImageSource source_;
  ObjectFit fit_ = ObjectFit::Contain;
  std::function<AnyElement()> fallback_;
  std::shared_ptr<const ImageData> image_;
  AnyElement fallback_el_;
};
Img img(ImageSource source);
// Decodes an image through the platform, on any thread; nothing is cached here (the
// application's image cache keeps what was decoded, gui/image_cache.h).
std::shared_ptr<const ImageData> decode_image(const ImageSource& source);
// Where `image` goes inside `bounds` for a fit.
Bounds fit_image(Size image, Bounds bounds, ObjectFit fit);

}  // namespace gui
