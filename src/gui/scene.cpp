#include "gui/scene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

namespace gui {

namespace {

// Antialiasing reaches a pixel beyond a shape's edge.
constexpr float kAntialias = 1;
// Past this many rectangles the damage becomes their union.
constexpr size_t kMaxDamageRects = 8;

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
          const auto& s = v.shadow;
          return unite(v.bounds,
                       grow(v.bounds.offset(s.offset), s.spread_radius + s.blur_radius + 2));
        }
        if constexpr (std::is_same_v<T, TextPrim>) return text_bounds(v);
        if constexpr (std::is_same_v<T, SvgPrim>) return svg_bounds(v);
        if constexpr (std::is_same_v<T, ImagePrim>) return v.bounds;
        if constexpr (std::is_same_v<T, PathPrim>) return path_bounds(v);
        if constexpr (std::is_same_v<T, RasterPrim>) return v.bounds;
      },
      prim.kind);
}

// Mixes a value into a running hash.
void mix(size_t& h, size_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}
void mix(size_t& h, float f) {
  mix(h, static_cast<size_t>(std::bit_cast<uint32_t>(f)));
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

void mix_kind(size_t& h, const Primitive& prim) {
  mix(h, prim.kind.index());
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Quad>) {
          mix(h, v.bounds);
          mix(h, v.radii);
          mix(h, v.background.value_or(Hsla{}));
          mix(h, v.border_widths.top + 3 * v.border_widths.right + 5 * v.border_widths.bottom +
                     7 * v.border_widths.left);
          mix(h, v.border_color);
        }
        if constexpr (std::is_same_v<T, ShadowPrim>) {
          mix(h, v.bounds);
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
          mix(h, v.origin);
          mix(h, v.line_height);
        }
        if constexpr (std::is_same_v<T, SvgPrim>) {
          mix(h, static_cast<const void*>(v.bytes.get()));
          mix(h, v.bounds);
          mix(h, v.color);
          mix(h, v.rotation);
          mix(h, v.scale);
        }
        if constexpr (std::is_same_v<T, ImagePrim>) {
          mix(h, static_cast<const void*>(v.image.get()));
          mix(h, v.bounds);
          mix(h, v.radii);
        }
        if constexpr (std::is_same_v<T, PathPrim>) {
          for (auto& op : v.path.ops) {
            mix(h, static_cast<size_t>(op.kind));
            mix(h, op.p);
            mix(h, op.c1);
            mix(h, op.c2);
          }
          mix(h, v.color);
          mix(h, v.stroke_width);
        }
        if constexpr (std::is_same_v<T, RasterPrim>) {
          mix(h, static_cast<const void*>(v.raster.get()));
          mix(h, v.bounds);
        }
      },
      prim.kind);
}

// A primitive's look: its content, its clip chain and its layers' opacities.
size_t primitive_key(const Scene& scene, const Primitive& prim) {
  size_t h = 0;
  mix_kind(h, prim);
  mix(h, scene.hides(prim) ? 0.0f : prim.opacity);
  for (int c = prim.clip; c >= 0; c = scene.clips[c].parent) {
    mix(h, scene.clips[c].bounds);
    mix(h, scene.clips[c].radii);
  }
  for (int l = prim.layer; l >= 0; l = scene.layers[l].parent) mix(h, scene.layers[l].opacity);
  return h;
}

// Rectangles on whole pixels, overlapping ones merged, at most a few.
std::vector<Bounds> merge(std::vector<Bounds> rects, Size size) {
  Bounds window{{0, 0}, size};
  std::vector<Bounds> out;
  for (auto r : rects) {
    r = r.intersect(window);
    if (r.empty()) continue;
    float l = std::floor(r.left()), t = std::floor(r.top());
    r = {{l, t}, {std::ceil(r.right()) - l, std::ceil(r.bottom()) - t}};
    bool merged = true;
    while (merged) {
      merged = false;
      for (size_t i = 0; i < out.size(); ++i) {
        if (!out[i].intersect(r).empty()) {
          r = unite(out[i], r);
          out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
          merged = true;
          break;
        }
      }
    }
    out.push_back(r);
  }
  if (out.size() > kMaxDamageRects) {
    Bounds all;
    for (auto& r : out) all = unite(all, r);
    out = {all};
  }
  return out;
}

}  // namespace

Bounds painted_bounds(const Scene& scene, const Primitive& prim) {
  auto work_out = [&] {
    Bounds b = grow(unclipped_bounds(prim), kAntialias);
    if (prim.clip >= 0) b = b.intersect(scene.clips[prim.clip].bounds);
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

std::vector<Bounds> scene_damage(const Scene& before, const Scene& after, Size size) {
  auto keys = [](const Scene& scene) {
    std::vector<size_t> out;
    out.reserve(scene.primitives.size());
    for (auto& p : scene.primitives) out.push_back(primitive_key(scene, p));
    return out;
  };
  std::vector<size_t> old_keys = keys(before), new_keys = keys(after);
  // Most frames change a few primitives amid many that stay: skip the common ends first.
  size_t head = 0, old_end = old_keys.size(), new_end = new_keys.size();
  while (head < old_end && head < new_end && old_keys[head] == new_keys[head]) ++head;
  while (old_end > head && new_end > head && old_keys[old_end - 1] == new_keys[new_end - 1]) {
    --old_end;
    --new_end;
  }
  // In between, primitives drawn alike in both frames cancel out; what is left changed.
  std::unordered_multimap<size_t, size_t> old;
  old.reserve(old_end - head);
  for (size_t i = head; i < old_end; ++i) old.emplace(old_keys[i], i);
  std::vector<Bounds> rects;
  for (size_t i = head; i < new_end; ++i) {
    auto it = old.find(new_keys[i]);
    if (it != old.end()) {
      old.erase(it);
    } else {
      rects.push_back(painted_bounds(after, after.primitives[i]));
    }
  }
  for (auto& [key, i] : old) rects.push_back(painted_bounds(before, before.primitives[i]));
  return merge(std::move(rects), size);
}

std::vector<Bounds> caret_damage(const Scene& scene, const std::vector<uint64_t>& owners, Size size,
                                 std::vector<Bounds> moved) {
  std::vector<Bounds> rects = std::move(moved);
  for (const Primitive& p : scene.primitives) {
    if (p.blinks_with != 0 &&
        std::find(owners.begin(), owners.end(), p.blinks_with) != owners.end())
      rects.push_back(painted_bounds(scene, p));
  }
  return merge(std::move(rects), size);
}

bool place_sliding_carets(Scene& scene, Instant now, std::vector<Bounds>& damage) {
  bool sliding = false;
  for (Primitive& p : scene.primitives) {
    auto* quad = std::get_if<Quad>(&p.kind);
    if (!p.slide || !quad) continue;
    const Point at = p.slide->at(now);
    if (p.slide->is_done(now)) p.slide.reset();
    sliding = sliding || p.slide.has_value();
    if (at == quad->bounds.origin) continue;
    const bool shown = !scene.hides(p);
    if (shown) damage.push_back(painted_bounds(scene, p));
    quad->bounds.origin = at;
    if (scene.painted.size() == scene.primitives.size())
      scene.painted[static_cast<size_t>(&p - scene.primitives.data())].reset();
    if (shown) damage.push_back(painted_bounds(scene, p));
  }
  return sliding;
}

}  // namespace gui
