// The frame as painting primitives, in paint order: quads with per-side borders and
// per-corner radii, shadows, text, SVG icons, images and paths, each with its clip, its
// opacity and the layer it is composited in. The Qt painter (qt/painter.cpp) turns a
// scene into QPainter calls, over the whole window or only the rectangles that changed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gui/geometry.h"
#include "gui/raster.h"
#include "gui/style.h"
#include "gui/text.h"
#include "gui/transition.h"

namespace gui {

struct Quad {
  Bounds bounds;
  Corners<float> radii;
  std::optional<Hsla> background;
  Edges<float> border_widths;
  Hsla border_color;
};

struct ShadowPrim {
  Bounds bounds;
  Corners<float> radii;
  BoxShadow shadow;
};

struct TextPrim {
  std::shared_ptr<const ShapedLine> line;
  std::shared_ptr<const WrappedLine> wrapped;
  Point origin;  // top-left of the first row
  float line_height = 0;
};

// Decoded pixels: 8-bit RGBA, rows top to bottom.
struct ImageData {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

struct SvgPrim {
  std::string cache_key;
  std::shared_ptr<const std::string> bytes;
  Bounds bounds;
  Hsla color;
  float rotation = 0;  // radians about the centre
  float scale = 1;
  // An icon that turns by itself: the window sets its rotation and scale at each present.
  std::optional<IconTurn> turn = std::nullopt;
};

struct ImagePrim {
  std::shared_ptr<const ImageData> image;
  Bounds bounds;
  Corners<float> radii;
};

// A raster drawn one pixel per device pixel at `bounds.origin`; `bounds.size` is its
// pixel size over the scale factor it was painted at.
struct RasterPrim {
  std::shared_ptr<const Raster> raster;
  Bounds bounds;
};

// A path of lines and cubic curves, filled or stroked.
struct Path {
  struct Op {
    enum Kind { Move, Line, Cubic, Close } kind;
    Point p, c1, c2;
  };
  std::vector<Op> ops;
  void move_to(Point p) { ops.push_back({Op::Move, p, {}, {}}); }
  void line_to(Point p) { ops.push_back({Op::Line, p, {}, {}}); }
  void curve_to(Point c1, Point c2, Point p) { ops.push_back({Op::Cubic, p, c1, c2}); }
  void close() { ops.push_back({Op::Close, {}, {}, {}}); }
};

struct PathPrim {
  Path path;
  Hsla color;
  float stroke_width = 0;  // 0: filled
};

// A clip: a rectangle with rounded corners, inside its parent clip. A clip made inside a
// layer moves with what the layer holds.
struct ClipNode {
  Bounds bounds;
  Corners<float> radii;
  int parent = -1;
  int layer = -1;
};

// A layer: its primitives are composited together, then drawn with one opacity, so that
// a fading card does not show its own shadow or backdrop through itself. A fading layer's
// opacity (its own `base` times the fade's) and the offset of what it holds follow the
// fade at each present.
struct LayerNode {
  float opacity = 1;
  int parent = -1;
  std::optional<LayerFade> fade = std::nullopt;
  float base = 1;
  Point offset = {};
  // Whether it composites as if it were not there: its opacity is a full alpha.
  bool opaque() const { return opacity * 255 >= 254.5f; }
};

struct Primitive {
  std::variant<Quad, ShadowPrim, TextPrim, SvgPrim, ImagePrim, PathPrim, RasterPrim> kind;
  int clip = -1;
  float opacity = 1;
  int layer = -1;
  // A caret: the entity whose blink shows or hides it, without a frame drawn anew.
  uint64_t blinks_with = 0;
  // A caret's slide, while it lasts: the window moves the caret's quad along it.
  std::optional<CaretSlide> slide = std::nullopt;
};

struct Scene {
  // Tells the frames of a window apart: each drawn frame's scene has a new one (0: none).
  uint64_t serial = 0;
  std::vector<Primitive> primitives;
  std::vector<ClipNode> clips;
  std::vector<LayerNode> layers;
  // The owners whose carets are in the off phase of their blink.
  std::vector<uint64_t> hidden_carets;
  // Each primitive's painted bounds once asked for: the painter and the damage ask for
  // them at every present of the frame, and a text's reach past its glyphs is a chase
  // through its shaped line. A moved caret renews its own.
  mutable std::vector<std::optional<Bounds>> painted;
  void clear() {
    primitives.clear();
    clips.clear();
    layers.clear();
    hidden_carets.clear();
    painted.clear();
    movers_of_ = kNoMovers;
  }
  // The primitives that are carets (those that blink, and slide), in paint order, found
  // once the scene is whole: every present of its frame asks for them among thousands.
  const std::vector<size_t>& carets() const {
    find_movers();
    return caret_indices_;
  }
  // The icons that turn by themselves, in paint order, found as the carets are.
  const std::vector<size_t>& turning_icons() const {
    find_movers();
    return turning_indices_;
  }
  // Whether a primitive is left out: a caret whose blink is off.
  bool hides(const Primitive& prim) const {
    if (prim.blinks_with == 0) return false;
    for (uint64_t owner : hidden_carets) {
      if (owner == prim.blinks_with) return true;
    }
    return false;
  }

 private:
  void find_movers() const;
  static constexpr size_t kNoMovers = ~size_t{0};
  // For a scene of this many primitives.
  mutable size_t movers_of_ = kNoMovers;
  mutable std::vector<size_t> caret_indices_, turning_indices_;
};

// A part of the window whose pixels move `by` whole pixels, those that stay inside it,
// before a frame's damage is repainted: a scrolled view shows most of what it showed, only
// further along. The part of it the move brings nothing into is among the rectangles.
struct PixelMove {
  Bounds area;  // on whole pixels
  Point by;
  friend bool operator==(const PixelMove&, const PixelMove&) = default;
};

// What the platform does to show a frame over the last one: moves a scrolled area's pixels
// when there is one, then repaints the rectangles.
struct Damage {
  std::vector<Bounds> rects;
  std::optional<PixelMove> move;
  // Only carets shown or hidden by their blink, while nothing slides, fades or turns: the
  // rectangles then show the same pixels at each present of the frame with the same
  // carets hidden, which the platform may keep from the last such present.
  bool carets_only = false;
};

// The pixels a primitive may touch: its bounds grown by shadows and strokes, inside its clip.
Bounds painted_bounds(const Scene& scene, const Primitive& prim);
// The whole pixels a primitive surely covers with an opaque colour: a box without rounded
// corners at full opacity outside any fading layer, inside its clips (a rounded clip counts
// as its box less its radius on every side). Empty for anything else.
Bounds opaque_cover(const Scene& scene, const Primitive& prim);
// What changed between two scenes of a window of `size` at `scale` device pixels a pixel.
// Where the text of a clip moved by whole device pixels and the rest of it stays, the
// damage moves the clip's pixels and repaints what the move does not bring.
Damage scene_damage(const Scene& before, const Scene& after, Size size, float scale = 1);
// Moves each sliding caret to where its slide has it at `now` and ends the slides that are
// done; the rectangles it left and entered are added to `damage`. Whether any still slides.
bool place_sliding_carets(Scene& scene, Instant now, std::vector<Bounds>& damage);
// Turns each icon that turns by itself to its angle and scale at `now`; the rectangles it
// left and entered are added to `damage`. Whether any shows.
bool place_turning_icons(Scene& scene, Instant now, std::vector<Bounds>& damage);
// How far the layers around `layer` move what it holds, together.
Point layer_offset(const Scene& scene, int layer);
// Gives each fading layer its opacity and offset at `now`; where what the layers whose
// picture changed hold paints, where it was and where it is, is added to `damage` as a few
// rectangles (or the box around it all). Whether any still fades: an entrance whose last
// steps draw what it ends with no longer does.
bool place_fading_layers(Scene& scene, Instant now, std::vector<Bounds>& damage);
// The step an opacity is drawn at: the painter draws a layer of an opacity that rounds to
// a full alpha as if it were not there, and any other in whole 256ths, cut down, so two
// opacities of one step give the same pixels.
int opacity_step(float opacity);
// Mixes a value into a running hash: the keys of what a scene draws.
void mix_hash(size_t& h, size_t v);
void mix_hash(size_t& h, float f);
// A new serial for the scene of a frame.
uint64_t next_scene_serial();
// A primitive's look: its content, its clips and the opacities and offsets of its layers,
// whether it shows; equal between two scenes, it paints the same pixels in both. Its
// objects are told apart by address, as layer_content_key's are.
size_t primitive_look(const Scene& scene, const Primitive& prim);
// What the primitives [first, end) of `layer` and the layers inside it look like within
// it, whatever its own opacity and offset and those of the layers around it, carets left
// out (they blink and slide within a frame) unless `with_carets` (then with their look and
// bounds, not whether they show), the clips inside `outer_clip` by their geometry: two equal
// keys, of one scene or of two, are one picture but for its carets. The objects of its
// primitives are told apart by address, as between frames: those of a key kept past its
// scene must be kept alive with it.
size_t layer_content_key(const Scene& scene, int layer, size_t first, size_t end, int outer_clip,
                         bool with_carets = false);
// The rectangles of the carets of `owners`, whose blink showed or hid them, with those of
// `moved` carets.
std::vector<Bounds> caret_damage(const Scene& scene, const std::vector<uint64_t>& owners, Size size,
                                 std::vector<Bounds> moved = {});

}  // namespace gui
