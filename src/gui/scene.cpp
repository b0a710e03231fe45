#include "gui/scene.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <memory_resource>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace gui {

namespace {

// Antialiasing reaches a pixel beyond a shape's edge.
constexpr float kAntialias = 1;
// Past this many rectangles the damage becomes their union.
constexpr size_t kMaxDamageRects = 8;
// Each rectangle is painted and sent to the window system on its own, at a cost of its own
// about that of this many pixels: two that the box around them wastes fewer of are one.
constexpr float kRectCost = 4096;

Bounds grow(Bounds b, float by) {
  return b.inset(-by);
}

Bounds unite(Bounds a, Bounds b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  float l = std::min(a.left(), b.left()), t = std::min(a.top(), b.top());
  float r = std::max(a.right(), b.right()), bt = std::max(a.bottom(), b.bottom());
  return {{l, t}, {r - l, bt - t}};
}

Bounds path_bounds(const PathPrim& p) {
  float l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
  auto add = [&](Point pt) {
    l = std::min(l, pt.x);
    t = std::min(t, pt.y);
    r = std::max(r, pt.x);
    b = std::max(b, pt.y);
  };
  for (auto& op : p.path.ops) {
    if (op.kind == Path::Op::Close) continue;
    add(op.p);
    if (op.kind == Path::Op::Cubic) {
      add(op.c1);
      add(op.c2);
    }
  }
  if (l > r) return {};
  return grow({{l, t}, {r - l, b - t}}, p.stroke_width + 1);
}

Bounds svg_bounds(const SvgPrim& s) {
  Bounds b = s.bounds;
  float w = b.size.width * s.scale, h = b.size.height * s.scale;
  if (s.rotation != 0) w = h = std::hypot(w, h);
  Point c{b.left() + b.size.width / 2, b.top() + b.size.height / 2};
  return {{c.x - w / 2, c.y - h / 2}, {w, h}};
}

Bounds text_bounds(const TextPrim& t) {
  float w = t.line ? t.line->width : (t.wrapped ? t.wrapped->width : 0);
  float rows = t.wrapped ? static_cast<float>(t.wrapped->row_count()) : 1;
  // Italic and overhanging glyphs may reach a little past the advance.
  return grow({t.origin, {w, t.line_height * rows}}, 2);
}

Bounds unclipped_bounds(const Primitive& prim) {
  return std::visit(
      [](auto& v) -> Bounds {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Quad>) return v.bounds;
        if constexpr (std::is_same_v<T, ShadowPrim>) {
          // The painter's rings of falling alpha reach half the blur past the spread box;
          // past them the shadow is clear, and a fading card's presents would copy, blend
          // and send its margin for nothing. Two pixels spare: the rings' antialiased
          // edge, and their kept image placed on whole pixels at a scale that is not whole.
          const auto& s = v.shadow;
          return unite(v.bounds,
                       grow(v.bounds.offset(s.offset), s.spread_radius + s.blur_radius / 2 + 2));
        }
        if constexpr (std::is_same_v<T, TextPrim>) return text_bounds(v);
        if constexpr (std::is_same_v<T, SvgPrim>) return svg_bounds(v);
        if constexpr (std::is_same_v<T, ImagePrim>) return v.bounds;
        if constexpr (std::is_same_v<T, PathPrim>) return path_bounds(v);
        if constexpr (std::is_same_v<T, RasterPrim>) return v.bounds;
      },
      prim.kind);
}

void mix(size_t& h, size_t v) {
  mix_hash(h, v);
}
void mix(size_t& h, float f) {
  mix_hash(h, f);
}
void mix(size_t& h, Point p) {
  mix(h, p.x);
  mix(h, p.y);
}
void mix(size_t& h, Bounds b) {
  mix(h, b.origin);
  mix(h, b.size.width);
  mix(h, b.size.height);
}
void mix(size_t& h, Hsla c) {
  mix(h, c.h);
  mix(h, c.s);
  mix(h, c.l);
  mix(h, c.a);
}
void mix(size_t& h, const Corners<float>& r) {
  mix(h, r.top_left);
  mix(h, r.top_right);
  mix(h, r.bottom_right);
  mix(h, r.bottom_left);
}
void mix(size_t& h, const void* p) {
  mix(h, reinterpret_cast<size_t>(p));
}

// Moves coordinates by a distance, noting any that would not land exactly that far: only
// then is a moved primitive drawn as its pixels moved would show it.
struct Shift {
  Point by{};
  bool exact = true;
  float at(float v, float d) {
    const float moved = v + d;
    if (static_cast<double>(moved) != static_cast<double>(v) + static_cast<double>(d))
      exact = false;
    return moved;
  }
  Point operator()(Point p) {
    if (by.x == 0 && by.y == 0) return p;
    return {at(p.x, by.x), at(p.y, by.y)};
  }
  Bounds operator()(Bounds b) { return {(*this)(b.origin), b.size}; }
};

void mix_kind(size_t& h, const Primitive& prim, Shift& shift) {
  mix(h, prim.kind.index());
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Quad>) {
          mix(h, shift(v.bounds));
          mix(h, v.radii);
          mix(h, v.background.value_or(Hsla{}));
          mix(h, v.border_widths.top + 3 * v.border_widths.right + 5 * v.border_widths.bottom +
                     7 * v.border_widths.left);
          mix(h, v.border_color);
        }
        if constexpr (std::is_same_v<T, ShadowPrim>) {
          mix(h, shift(v.bounds));
          mix(h, v.radii);
          mix(h, v.shadow.color);
          mix(h, v.shadow.offset);
          mix(h, v.shadow.blur_radius);
          mix(h, v.shadow.spread_radius);
        }
        if constexpr (std::is_same_v<T, TextPrim>) {
          // Shaped text is cached by content, so one text keeps its object across frames.
          mix(h, static_cast<const void*>(v.line.get()));
          mix(h, static_cast<const void*>(v.wrapped.get()));
          mix(h, shift(v.origin));
          mix(h, v.line_height);
        }
        if constexpr (std::is_same_v<T, SvgPrim>) {
          mix(h, static_cast<const void*>(v.bytes.get()));
          mix(h, shift(v.bounds));
          mix(h, v.color);
          mix(h, v.rotation);
          mix(h, v.scale);
        }
        if constexpr (std::is_same_v<T, ImagePrim>) {
          mix(h, static_cast<const void*>(v.image.get()));
          mix(h, shift(v.bounds));
          mix(h, v.radii);
        }
        if constexpr (std::is_same_v<T, PathPrim>) {
          for (auto& op : v.path.ops) {
            mix(h, static_cast<size_t>(op.kind));
            mix(h, shift(op.p));
            mix(h, shift(op.c1));
            mix(h, shift(op.c2));
          }
          mix(h, v.color);
          mix(h, v.stroke_width);
        }
        if constexpr (std::is_same_v<T, RasterPrim>) {
          mix(h, static_cast<const void*>(v.raster.get()));
          mix(h, shift(v.bounds));
        }
      },
      prim.kind);
}

// A primitive's look: its content, its clip chain and its layers' opacities; with a shift,
// its look drawn that far along with its clips up to `fixed` (which stays), or none when it
// would not land exactly there.
std::optional<size_t> primitive_key(const Scene& scene, const Primitive& prim, Shift& shift,
                                    int fixed = -1) {
  size_t h = 0;
  mix_kind(h, prim, shift);
  mix(h, scene.hides(prim) ? 0.0f : prim.opacity);
  bool moving = true;
  for (int c = prim.clip; c >= 0; c = scene.clips[c].parent) {
    moving = moving && c != fixed;
    mix(h, moving ? shift(scene.clips[c].bounds) : scene.clips[c].bounds);
    mix(h, scene.clips[c].radii);
  }
  for (int l = prim.layer; l >= 0; l = scene.layers[l].parent) {
    mix(h, scene.layers[l].opacity);
    mix(h, scene.layers[l].offset);
  }
  if (!shift.exact) return std::nullopt;
  return h;
}

size_t primitive_key(const Scene& scene, const Primitive& prim) {
  Shift none;
  return *primitive_key(scene, prim, none);
}

float area(const Bounds& b) {
  return b.empty() ? 0 : b.size.width * b.size.height;
}

bool contains(const Bounds& outer, const Bounds& inner) {
  return inner.left() >= outer.left() && inner.top() >= outer.top() &&
         inner.right() <= outer.right() && inner.bottom() <= outer.bottom();
}

// What painting the box around two rectangles paints beyond the two.
float waste(const Bounds& a, const Bounds& b) {
  return area(unite(a, b)) - area(a) - area(b) + area(a.intersect(b));
}

// Adds `r` to `out`: dropped when a rectangle there holds it; rectangles it holds are
// dropped; one it overlaps or lies near becomes the box around both when that paints no
// more than the overlap saves or than a rectangle of its own costs. Rectangles left
// overlapping overlap little: their overlap is painted twice, alike.
void add_rect(std::vector<Bounds>& out, Bounds r) {
  for (size_t i = 0; i < out.size();) {
    if (contains(out[i], r)) return;
    const Bounds overlap = out[i].intersect(r);
    if (contains(r, out[i]) || waste(out[i], r) <= std::max(area(overlap), kRectCost)) {
      r = unite(out[i], r);
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
      i = 0;
      continue;
    }
    ++i;
  }
  out.push_back(r);
}

// Rectangles on whole pixels, at most a few: past that many, the two whose box wastes
// least become that box, until few are left.
std::vector<Bounds> merge(std::vector<Bounds> rects, Size size) {
  Bounds window{{0, 0}, size};
  std::vector<Bounds> out;
  for (auto r : rects) {
    r = r.intersect(window);
    if (r.empty()) continue;
    float l = std::floor(r.left()), t = std::floor(r.top());
    add_rect(out, {{l, t}, {std::ceil(r.right()) - l, std::ceil(r.bottom()) - t}});
  }
  // Many small changes spread over the window: one box.
  if (out.size() > 4 * kMaxDamageRects) {
    Bounds all;
    for (auto& r : out) all = unite(all, r);
    return {all};
  }
  while (out.size() > kMaxDamageRects) {
    size_t best_a = 0, best_b = 1;
    float least = INFINITY;
    for (size_t i = 0; i < out.size(); ++i)
      for (size_t j = i + 1; j < out.size(); ++j) {
        const float w = area(unite(out[i], out[j])) - area(out[i]) - area(out[j]);
        if (w < least) {
          least = w;
          best_a = i;
          best_b = j;
        }
      }
    const Bounds both = unite(out[best_a], out[best_b]);
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(best_b));
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(best_a));
    add_rect(out, both);
  }
  return out;
}

float painted_area(const std::vector<Bounds>& rects) {
  float sum = 0;
  for (const Bounds& r : rects) sum += area(r);
  return sum;
}

// A fading layer whose primitives paint more than this share of the box around them all
// is repainted as that box.
constexpr float kInkShare = 0.75f;

// A few rectangles on whole pixels, into `out`, that hold `rects` (sorted here): taken from
// the top down, each joins the one above it it lies along (the lines of a text, an
// editor's gutter) as `add_rect` joins them.
void ink_runs(std::vector<Bounds>& rects, std::vector<Bounds>& out) {
  std::sort(rects.begin(), rects.end(),
            [](const Bounds& a, const Bounds& b) { return a.top() < b.top(); });
  out.clear();
  for (const Bounds& r : rects) {
    if (r.empty()) continue;
    const float l = std::floor(r.left()), t = std::floor(r.top());
    add_rect(out, {{l, t}, {std::ceil(r.right()) - l, std::ceil(r.bottom()) - t}});
  }
}

// A moved clip's text shows a scroll once this many lines moved alike.
constexpr size_t kMinMovedTexts = 8;

// Where the text of a clip moved to: the clip in each scene, the distance, and the whole
// pixels the clip paints.
struct Move {
  int clip_old = -1, clip_new = -1;
  Point by;
  Bounds area;
};

// Qt rounds each edge of a rectangular clip to the nearest device pixel, halves away from
// zero.
double round_edge(double v) {
  return v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
}

// The window pixels a clip lets through at `scale`, when they are whole window pixels.
std::optional<Bounds> clip_pixels(const Bounds& b, float scale) {
  const double l = round_edge(double(b.origin.x) * scale);
  const double t = round_edge(double(b.origin.y) * scale);
  const double r = round_edge((double(b.origin.x) + double(b.size.width)) * scale);
  const double bt = round_edge((double(b.origin.y) + double(b.size.height)) * scale);
  Bounds out{{float(l / scale), float(t / scale)},
             {float((r - l) / scale), float((bt - t) / scale)}};
  const bool whole = std::floor(out.left()) == out.left() && std::floor(out.top()) == out.top() &&
                     std::floor(out.right()) == out.right() &&
                     std::floor(out.bottom()) == out.bottom();
  if (!whole || out.empty()) return std::nullopt;
  return out;
}

size_t clip_chain_key(const Scene& scene, int clip) {
  size_t h = 0;
  for (int c = clip; c >= 0; c = scene.clips[c].parent) {
    mix(h, scene.clips[c].bounds);
    mix(h, scene.clips[c].radii);
  }
  return h;
}

bool square(const Corners<float>& r) {
  return r.top_left <= 0 && r.top_right <= 0 && r.bottom_right <= 0 && r.bottom_left <= 0;
}

const void* text_identity(const TextPrim& t) {
  return t.line ? static_cast<const void*>(t.line.get()) : t.wrapped.get();
}

// The clips whose lines of text moved alike between the two scenes, among the primitives
// that changed, most lines first: those that moved by whole pixels (at an integral scale)
// and less than the clip's size. A view's lines and its line numbers move alike in
// clips of their own, so there may be a few.
std::vector<Move> find_moves(const Scene& before, const Scene& after,
                             const std::vector<size_t>& old_left,
                             const std::vector<size_t>& new_left, float scale) {
  if (scale < 1 || std::floor(scale) != scale) return {};
  std::unordered_multimap<const void*, size_t> olds;
  for (size_t i : old_left) {
    const Primitive& p = before.primitives[i];
    if (const auto* t = std::get_if<TextPrim>(&p.kind); t && p.clip >= 0 && text_identity(*t))
      olds.emplace(text_identity(*t), i);
  }
  if (olds.size() < kMinMovedTexts) return {};
  struct Vote {
    Move move;
    size_t count = 0;
  };
  std::vector<Vote> votes;
  for (size_t j : new_left) {
    const Primitive& n = after.primitives[j];
    const auto* nt = std::get_if<TextPrim>(&n.kind);
    if (!nt || n.clip < 0) continue;
    auto [lo, hi] = olds.equal_range(text_identity(*nt));
    // The same text on several lines: its nearest few are enough for a vote.
    int looked = 0;
    for (auto it = lo; it != hi && looked < 4; ++it, ++looked) {
      const Primitive& o = before.primitives[it->second];
      const auto& ot = std::get<TextPrim>(o.kind);
      if (ot.line != nt->line || ot.wrapped != nt->wrapped || ot.line_height != nt->line_height)
        continue;
      const ClipNode& oc = before.clips[o.clip];
      const ClipNode& nc = after.clips[n.clip];
      if (oc.bounds != nc.bounds || oc.radii != nc.radii) continue;
      const Point by{nt->origin.x - ot.origin.x, nt->origin.y - ot.origin.y};
      if (by.x == 0 && by.y == 0) continue;
      auto v = std::find_if(votes.begin(), votes.end(), [&](const Vote& v) {
        return v.move.clip_old == o.clip && v.move.clip_new == n.clip && v.move.by == by;
      });
      if (v == votes.end()) v = votes.insert(votes.end(), Vote{{o.clip, n.clip, by, {}}, 0});
      ++v->count;
    }
  }
  std::stable_sort(votes.begin(), votes.end(),
                   [](const Vote& a, const Vote& b) { return a.count > b.count; });
  std::vector<Move> moves;
  const auto whole = [scale](float d) {
    return std::floor(d) == d && std::floor(d * scale) == d * scale;
  };
  for (const Vote& v : votes) {
    if (v.count < kMinMovedTexts || moves.size() == 3) break;
    Move move = v.move;
    if (!whole(move.by.x) || !whole(move.by.y)) continue;
    const ClipNode& clip = after.clips[move.clip_new];
    if (!square(clip.radii) ||
        clip_chain_key(before, move.clip_old) != clip_chain_key(after, move.clip_new))
      continue;
    auto pixels = clip_pixels(clip.bounds, scale);
    if (!pixels || std::abs(move.by.x) >= pixels->size.width ||
        std::abs(move.by.y) >= pixels->size.height)
      continue;
    move.area = *pixels;
    moves.push_back(move);
  }
  return moves;
}

// Which clips of a scene lie within `clip`, itself included.
std::vector<char> clips_within(const Scene& scene, int clip) {
  std::vector<char> within(scene.clips.size(), 0);
  for (size_t c = 0; c < scene.clips.size(); ++c) {
    for (int up = static_cast<int>(c); up >= 0; up = scene.clips[up].parent) {
      if (up == clip) {
        within[c] = 1;
        break;
      }
    }
  }
  return within;
}

// The topmost primitive outside the moved clip that covers its area with an opaque box:
// what lies under it does not show there.
std::optional<size_t> area_cover(const Scene& scene, const std::vector<char>& within,
                                 const Bounds& area) {
  const auto& prims = scene.primitives;
  for (size_t i = prims.size(); i-- > 0;) {
    const Primitive& p = prims[i];
    if (p.clip >= 0 && within[p.clip]) continue;
    if (contains(opaque_cover(scene, p), area)) return i;
  }
  return std::nullopt;
}

// The damage of a frame whose moved clip's pixels are moved with its text: what changed
// outside it, what lies over its area outside it (where it is and where its pixels went),
// what inside it did not move alike, and the part of the area the move brings nothing
// into. None when the move cannot give those pixels (a moved primitive composited in a
// fading layer, or no opaque box under the area in both scenes).
std::optional<Damage> moved_damage(const Scene& before, const Scene& after,
                                   const std::vector<size_t>& old_keys,
                                   const std::vector<size_t>& new_keys, const Move& move,
                                   Size size) {
  const std::vector<char> in_old = clips_within(before, move.clip_old);
  const std::vector<char> in_new = clips_within(after, move.clip_new);
  auto inside = [](const std::vector<char>& in, const Primitive& p) {
    return p.clip >= 0 && in[p.clip];
  };
  auto in_layer_image = [](const Scene& scene, const Primitive& p) {
    for (int l = p.layer; l >= 0; l = scene.layers[l].parent)
      if (!scene.layers[l].opaque()) return true;
    return false;
  };
  for (const Primitive& p : before.primitives)
    if (inside(in_old, p) && in_layer_image(before, p)) return std::nullopt;
  for (const Primitive& p : after.primitives)
    if (inside(in_new, p) && in_layer_image(after, p)) return std::nullopt;
  const Bounds& area = move.area;
  const auto cover_old = area_cover(before, in_old, area);
  const auto cover_new = area_cover(after, in_new, area);
  if (!cover_old || !cover_new || old_keys[*cover_old] != new_keys[*cover_new]) return std::nullopt;

  std::vector<Bounds> rects;
  auto moved_on = [&](Bounds b) { return b.intersect(area).offset(move.by).intersect(area); };
  // Outside the clip: what changed, and over the area what lies above its cover.
  std::unordered_multimap<size_t, size_t> old_outside;
  for (size_t i = 0; i < before.primitives.size(); ++i) {
    const Primitive& p = before.primitives[i];
    if (inside(in_old, p)) continue;
    old_outside.emplace(old_keys[i], i);
    if (i > *cover_old) rects.push_back(moved_on(painted_bounds(before, p)));
  }
  for (size_t i = 0; i < after.primitives.size(); ++i) {
    const Primitive& p = after.primitives[i];
    if (inside(in_new, p)) continue;
    const Bounds painted = painted_bounds(after, p);
    if (i > *cover_new) rects.push_back(painted.intersect(area));
    auto it = old_outside.find(new_keys[i]);
    if (it != old_outside.end()) {
      old_outside.erase(it);
    } else {
      rects.push_back(painted);
    }
  }
  for (auto& [key, i] : old_outside) rects.push_back(painted_bounds(before, before.primitives[i]));
  // Inside: what did not move alike with the text, where it is and where its pixels went.
  std::unordered_multimap<size_t, size_t> old_inside;
  for (size_t i = 0; i < before.primitives.size(); ++i) {
    const Primitive& p = before.primitives[i];
    if (!inside(in_old, p)) continue;
    Shift shift{move.by};
    if (auto key = primitive_key(before, p, shift, move.clip_old)) {
      old_inside.emplace(*key, i);
    } else {
      rects.push_back(moved_on(painted_bounds(before, p)));
    }
  }
  for (size_t i = 0; i < after.primitives.size(); ++i) {
    const Primitive& p = after.primitives[i];
    if (!inside(in_new, p)) continue;
    auto it = old_inside.find(new_keys[i]);
    if (it != old_inside.end()) {
      old_inside.erase(it);
    } else {
      rects.push_back(painted_bounds(after, p).intersect(area));
    }
  }
  for (auto& [key, i] : old_inside)
    rects.push_back(moved_on(painted_bounds(before, before.primitives[i])));
  // The part of the area whose pixels would come from outside it.
  if (move.by.y > 0) rects.push_back({area.origin, {area.size.width, move.by.y}});
  if (move.by.y < 0)
    rects.push_back({{area.left(), area.bottom() + move.by.y}, {area.size.width, -move.by.y}});
  if (move.by.x > 0) rects.push_back({area.origin, {move.by.x, area.size.height}});
  if (move.by.x < 0)
    rects.push_back({{area.right() + move.by.x, area.top()}, {-move.by.x, area.size.height}});
  return Damage{merge(std::move(rects), size), PixelMove{area, move.by}};
}

}  // namespace

size_t primitive_look(const Scene& scene, const Primitive& prim) {
  return primitive_key(scene, prim);
}

Point layer_offset(const Scene& scene, int layer) {
  Point at;
  for (int l = layer; l >= 0; l = scene.layers[l].parent) at = at + scene.layers[l].offset;
  return at;
}

Bounds painted_bounds(const Scene& scene, const Primitive& prim) {
  auto work_out = [&] {
    Bounds b = grow(unclipped_bounds(prim), kAntialias).offset(layer_offset(scene, prim.layer));
    if (prim.clip < 0) return b;
    const ClipNode& c = scene.clips[prim.clip];
    const Point moved = layer_offset(scene, c.layer);
    b = b.intersect(c.bounds.offset(moved));
    if (moved == Point{}) return b;
    // A clip's bounds hold its parents' as they stood: those in no moved layer stay where
    // they are (the pane around a tab's content as the content slides in).
    for (int a = c.parent; a >= 0 && !b.empty(); a = scene.clips[a].parent) {
      const Point at = layer_offset(scene, scene.clips[a].layer);
      b = b.intersect(scene.clips[a].bounds.offset(at));
      if (at == Point{}) break;  // its bounds hold its parents', none of which moves
    }
    return b;
  };
  const auto& prims = scene.primitives;
  if (prims.empty() || &prim < prims.data() || &prim >= prims.data() + prims.size())
    return work_out();
  if (scene.painted.size() != prims.size()) scene.painted.assign(prims.size(), std::nullopt);
  auto& known = scene.painted[static_cast<size_t>(&prim - prims.data())];
  if (!known) known = work_out();
  return *known;
}

Bounds opaque_cover(const Scene& scene, const Primitive& prim) {
  const auto* q = std::get_if<Quad>(&prim.kind);
  if (!q || !q->background || q->background->a < 1 || prim.opacity < 1 || prim.blinks_with)
    return {};
  if (!square(q->radii)) return {};
  for (int l = prim.layer; l >= 0; l = scene.layers[l].parent)
    if (!scene.layers[l].opaque() || scene.layers[l].offset != Point{}) return {};
  Bounds b = q->bounds;
  for (int c = prim.clip; c >= 0 && !b.empty(); c = scene.clips[c].parent) {
    const ClipNode& n = scene.clips[c];
    const float most =
        std::max({n.radii.top_left, n.radii.top_right, n.radii.bottom_right, n.radii.bottom_left});
    b = b.intersect(most > 0 ? n.bounds.inset(most) : n.bounds);
  }
  if (b.empty()) return {};
  const float left = std::ceil(b.left()), top = std::ceil(b.top());
  const float right = std::floor(b.right()), bottom = std::floor(b.bottom());
  if (right <= left || bottom <= top) return {};
  return {{left, top}, {right - left, bottom - top}};
}

Damage scene_damage(const Scene& before, const Scene& after, Size size, float scale) {
  // The keys go into lists kept from one frame to the next: lists of the scene's size made
  // anew at each frame cost their allocation, and the allocator's merging of its small free
  // blocks before it hands out a large one.
  thread_local std::vector<size_t> old_keys, new_keys;
  const auto keys = [](const Scene& scene, std::vector<size_t>& out) {
    out.clear();
    out.reserve(scene.primitives.size());
    for (auto& p : scene.primitives) out.push_back(primitive_key(scene, p));
  };
  keys(before, old_keys);
  keys(after, new_keys);
  // Most frames change a few primitives amid many that stay: skip the common ends first.
  size_t head = 0, old_end = old_keys.size(), new_end = new_keys.size();
  while (head < old_end && head < new_end && old_keys[head] == new_keys[head]) ++head;
  while (old_end > head && new_end > head && old_keys[old_end - 1] == new_keys[new_end - 1]) {
    --old_end;
    --new_end;
  }
  // In between, primitives drawn alike in both frames cancel out; what is left changed.
  // Its nodes come from room kept for the next frame, not one allocation each.
  thread_local std::vector<std::byte> room;
  if (const size_t need = (old_end - head) * 64 + 4096; room.size() < need) room.resize(need);
  std::pmr::monotonic_buffer_resource arena(room.data(), room.size());
  std::pmr::unordered_multimap<size_t, size_t> old(&arena);
  old.reserve(old_end - head);
  for (size_t i = head; i < old_end; ++i) old.emplace(old_keys[i], i);
  std::vector<size_t> new_left;
  for (size_t i = head; i < new_end; ++i) {
    auto it = old.find(new_keys[i]);
    if (it != old.end()) {
      old.erase(it);
    } else {
      new_left.push_back(i);
    }
  }
  std::vector<size_t> old_left;
  old_left.reserve(old.size());
  for (auto& [key, i] : old) old_left.push_back(i);
  std::vector<Bounds> rects;
  rects.reserve(old_left.size() + new_left.size());
  for (size_t i : new_left) rects.push_back(painted_bounds(after, after.primitives[i]));
  for (size_t i : old_left) rects.push_back(painted_bounds(before, before.primitives[i]));
  Damage best{merge(std::move(rects), size), std::nullopt};
  // A scrolled view: its pixels move, and only what the move does not bring is painted;
  // of the clips whose text moved, the one that leaves least to paint.
  for (const Move& move : find_moves(before, after, old_left, new_left, scale)) {
    auto damage = moved_damage(before, after, old_keys, new_keys, move, size);
    if (damage && painted_area(damage->rects) < painted_area(best.rects)) best = std::move(*damage);
  }
  return best;
}

std::vector<Bounds> caret_damage(const Scene& scene, const std::vector<uint64_t>& owners, Size size,
                                 std::vector<Bounds> moved) {
  std::vector<Bounds> rects = std::move(moved);
  if (!owners.empty()) {
    for (size_t i : scene.carets()) {
      const Primitive& p = scene.primitives[i];
      if (std::find(owners.begin(), owners.end(), p.blinks_with) != owners.end())
        rects.push_back(painted_bounds(scene, p));
    }
  }
  return merge(std::move(rects), size);
}

void mix_hash(size_t& h, size_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}
void mix_hash(size_t& h, float f) {
  mix_hash(h, static_cast<size_t>(std::bit_cast<uint32_t>(f)));
}

int opacity_step(float opacity) {
  if (opacity * 255 >= 254.5f) return 256;
  return static_cast<int>(std::max(0.f, opacity) * 256);
}

uint64_t next_scene_serial() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

size_t layer_content_key(const Scene& scene, int layer, size_t first, size_t end, int outer_clip,
                         bool with_carets) {
  size_t h = 0;
  Shift none;
  for (size_t i = first; i < end && i < scene.primitives.size(); ++i) {
    const Primitive& prim = scene.primitives[i];
    // A caret blinks and slides within the frame: where it stands is told apart by its
    // own bounds.
    if (prim.blinks_with != 0 && !with_carets) continue;
    mix_kind(h, prim, none);
    mix(h, prim.blinks_with == 0 && scene.hides(prim) ? 0.0f : prim.opacity);
    // The clips it is painted in, by what they are, not by their place in this scene's list:
    // each moves with the layer it was made in, told by how far inside the layer that is.
    for (int c = prim.clip; c >= 0 && c != outer_clip; c = scene.clips[c].parent) {
      const ClipNode& clip = scene.clips[c];
      size_t depth = 1;
      for (int l = clip.layer; l >= 0 && l != layer; l = scene.layers[l].parent) ++depth;
      mix(h, depth);
      mix(h, clip.bounds);
      mix(h, clip.radii);
    }
    mix(h, size_t{0});
    // The layers inside it move what they hold within its picture.
    for (int l = prim.layer; l >= 0 && l != layer; l = scene.layers[l].parent) {
      mix(h, scene.layers[l].opacity);
      mix(h, scene.layers[l].offset);
    }
  }
  return h;
}

// What a fade's step works in, kept from step to step: a step comes a dozen times a
// frame, and a heap a day's use has cut up makes a fresh vector of an editor's
// primitives costly.
struct FadeScratch {
  std::vector<std::optional<std::pair<float, Point>>> changed;
  std::vector<char> moved;
  std::vector<size_t> held;
  std::vector<Bounds> painted, runs;
};

namespace {

// Whether an entrance's layer, at `opacity` and `offset` now, draws from now on what it
// ends with: the tail of its ease moves the opacity within its last step and the layer
// within its place's pixels, so the presents left would paint nothing new and the window
// is not woken for them; the layer takes its end at once. The eases only rise, so no later
// step differs from the last.
bool takes_its_end(const LayerNode& node, float& opacity, Point offset) {
  const LayerFade& fade = *node.fade;
  if (fade.closed) return false;
  const Instant end = fade.opened + fade.in;
  const float last = node.base * fade.opacity(end);
  const Point place = fade.offset(end);
  if (offset != place || opacity_step(opacity) != opacity_step(last)) return false;
  opacity = last;
  return true;
}

}  // namespace

bool place_fading_layers(Scene& scene, Instant now, std::vector<Bounds>& damage) {
  bool fading = false;
  thread_local FadeScratch scratch;
  // Each fading layer's opacity and offset at `now`, for those whose picture changes; the
  // others take theirs at once, as they draw the same pixels.
  auto& changed = scratch.changed;
  changed.assign(scene.layers.size(), std::nullopt);
  bool any = false;
  for (size_t l = 0; l < scene.layers.size(); ++l) {
    LayerNode& node = scene.layers[l];
    if (!node.fade) continue;
    float opacity = node.base * node.fade->opacity(now);
    Point offset = node.fade->offset(now);
    fading = fading || !(node.fade->is_done(now) || takes_its_end(node, opacity, offset));
    if (offset == node.offset && opacity_step(opacity) == opacity_step(node.opacity)) {
      node.opacity = opacity;
      continue;
    }
    changed[l] = {opacity, offset};
    any = true;
  }
  if (!any) return fading;
  // What the changed layers hold, and the layers inside them.
  auto& moved = scratch.moved;
  moved.assign(scene.layers.size(), 0);
  for (size_t l = 0; l < scene.layers.size(); ++l) {
    for (int up = static_cast<int>(l); up >= 0; up = scene.layers[up].parent)
      if (changed[up]) {
        moved[l] = 1;
        break;
      }
  }
  auto& held = scratch.held;
  held.clear();
  for (size_t i = 0; i < scene.primitives.size(); ++i) {
    const Primitive& p = scene.primitives[i];
    if (p.layer >= 0 && moved[p.layer]) held.push_back(i);
  }
  // What the layers hold paints where it was and where it is: elsewhere their clear pixels
  // show what is under them, which is as it was.
  auto& painted = scratch.painted;
  painted.clear();
  for (size_t i : held) painted.push_back(painted_bounds(scene, scene.primitives[i]));
  for (size_t l = 0; l < scene.layers.size(); ++l)
    if (changed[l]) std::tie(scene.layers[l].opacity, scene.layers[l].offset) = *changed[l];
  const bool known = scene.painted.size() == scene.primitives.size();
  for (size_t i : held) {
    if (known) scene.painted[i].reset();
    painted.push_back(painted_bounds(scene, scene.primitives[i]));
  }
  Bounds box;
  for (const Bounds& b : painted) box = unite(box, b);
  if (box.empty()) return fading;
  // The runs of what they paint, when that spares much of the box around it all (an
  // editor's text leaves most of its layer clear); the box, one rectangle, otherwise.
  auto& runs = scratch.runs;
  ink_runs(painted, runs);
  if (painted_area(runs) <= kInkShare * area(box)) {
    damage.insert(damage.end(), runs.begin(), runs.end());
  } else {
    damage.push_back(box);
  }
  return fading;
}

void Scene::find_movers() const {
  if (movers_of_ == primitives.size()) return;
  caret_indices_.clear();
  turning_indices_.clear();
  for (size_t i = 0; i < primitives.size(); ++i) {
    if (primitives[i].blinks_with != 0) caret_indices_.push_back(i);
    if (const auto* svg = std::get_if<SvgPrim>(&primitives[i].kind); svg && svg->turn)
      turning_indices_.push_back(i);
  }
  movers_of_ = primitives.size();
}

bool place_turning_icons(Scene& scene, Instant now, std::vector<Bounds>& damage) {
  bool turning = false;
  for (size_t i : scene.turning_icons()) {
    Primitive& p = scene.primitives[i];
    auto& svg = std::get<SvgPrim>(p.kind);
    const Bounds was = painted_bounds(scene, p);
    // One clipped out of view (scrolled away) is turned once it shows again.
    if (p.opacity <= 0 || was.empty()) continue;
    turning = true;
    const float rotation = svg.turn->rotation(now), scale = svg.turn->scale(now);
    if (rotation == svg.rotation && scale == svg.scale) continue;
    damage.push_back(was);
    svg.rotation = rotation;
    svg.scale = scale;
    if (scene.painted.size() == scene.primitives.size()) scene.painted[i].reset();
    damage.push_back(painted_bounds(scene, p));
  }
  return turning;
}

bool place_sliding_carets(Scene& scene, Instant now, std::vector<Bounds>& damage) {
  bool sliding = false;
  // Only a caret slides.
  for (size_t i : scene.carets()) {
    Primitive& p = scene.primitives[i];
    auto* quad = std::get_if<Quad>(&p.kind);
    if (!p.slide || !quad) continue;
    const Point at = p.slide->at(now);
    if (p.slide->is_done(now)) p.slide.reset();
    sliding = sliding || p.slide.has_value();
    if (at == quad->bounds.origin) continue;
    const bool shown = !scene.hides(p);
    if (shown) damage.push_back(painted_bounds(scene, p));
    quad->bounds.origin = at;
    if (scene.painted.size() == scene.primitives.size()) scene.painted[i].reset();
    if (shown) damage.push_back(painted_bounds(scene, p));
  }
  return sliding;
}

}  // namespace gui
