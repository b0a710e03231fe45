#include "gui/qt/painter.h"

#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QTextLine>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "gui/qt/text_layout.h"

namespace gui::qt {

namespace {

using detail::to_qcolor;

QRectF rect(const Bounds& b) {
  return QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height);
}

QPainterPath rounded(const Bounds& b, const Corners<float>& r) {
  QPainterPath p;
  QRectF q = rect(b);
  if (r.top_left <= 0 && r.top_right <= 0 && r.bottom_right <= 0 && r.bottom_left <= 0) {
    p.addRect(q);
    return p;
  }
  float tl = r.top_left, tr = r.top_right, br = r.bottom_right, bl = r.bottom_left;
  p.moveTo(q.left() + tl, q.top());
  p.lineTo(q.right() - tr, q.top());
  if (tr > 0) p.arcTo(q.right() - 2 * tr, q.top(), 2 * tr, 2 * tr, 90, -90);
  p.lineTo(q.right(), q.bottom() - br);
  if (br > 0) p.arcTo(q.right() - 2 * br, q.bottom() - 2 * br, 2 * br, 2 * br, 0, -90);
  p.lineTo(q.left() + bl, q.bottom());
  if (bl > 0) p.arcTo(q.left(), q.bottom() - 2 * bl, 2 * bl, 2 * bl, 270, -90);
  p.lineTo(q.left(), q.top() + tl);
  if (tl > 0) p.arcTo(q.left(), q.top(), 2 * tl, 2 * tl, 180, -90);
  p.closeSubpath();
  return p;
}

bool uniform(const Corners<float>& r) {
  return r.top_left == r.top_right && r.top_left == r.bottom_right && r.top_left == r.bottom_left;
}

void paint_quad(QPainter& p, const Quad& q) {
  const auto& w = q.border_widths;
  bool border =
      (w.top > 0 || w.right > 0 || w.bottom > 0 || w.left > 0) && !q.border_color.transparent();
  if (q.background && !border && uniform(q.radii)) {
    // The common cases without a path: a plain or evenly rounded box.
    if (q.radii.top_left <= 0) {
      p.fillRect(rect(q.bounds), to_qcolor(*q.background));
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(to_qcolor(*q.background));
      p.drawRoundedRect(rect(q.bounds), q.radii.top_left, q.radii.top_left);
    }
    return;
  }
  QPainterPath outer = rounded(q.bounds, q.radii);
  if (q.background) p.fillPath(outer, to_qcolor(*q.background));
  if (!border) return;
  Bounds inner_b{{q.bounds.left() + w.left, q.bounds.top() + w.top},
                 {q.bounds.size.width - w.left - w.right, q.bounds.size.height - w.top - w.bottom}};
  auto shrink = [](float r, float a, float b) { return std::max(0.f, r - std::max(a, b)); };
  Corners<float> ir{shrink(q.radii.top_left, w.top, w.left),
                    shrink(q.radii.top_right, w.top, w.right),
                    shrink(q.radii.bottom_right, w.bottom, w.right),
                    shrink(q.radii.bottom_left, w.bottom, w.left)};
  QPainterPath ring = outer.subtracted(rounded(inner_b, ir));
  p.fillPath(ring, to_qcolor(q.border_color));
}

// A soft shadow drawn as rings of falling alpha around the spread box.
void paint_shadow(QPainter& p, const ShadowPrim& s) {
  const auto& sh = s.shadow;
  Bounds b = s.bounds.offset(sh.offset).inset(-sh.spread_radius);
  if (b.empty()) return;
  int steps = std::max(1, static_cast<int>(std::ceil(sh.blur_radius / 2)));
  QColor c = to_qcolor(sh.color);
  float base_alpha = static_cast<float>(c.alphaF());
  p.save();
  // The shadow shows only outside the box itself.
  QPainterPath outside;
  outside.addRect(rect(b.inset(-sh.blur_radius - 2)));
  outside = outside.subtracted(rounded(s.bounds, s.radii));
  p.setClipPath(outside, Qt::IntersectClip);
  for (int i = steps; i >= 1; --i) {
    float grow = sh.blur_radius * static_cast<float>(i) / static_cast<float>(steps) / 2;
    Corners<float> r{s.radii.top_left + grow, s.radii.top_right + grow, s.radii.bottom_right + grow,
                     s.radii.bottom_left + grow};
    QColor layer = c;
    layer.setAlphaF(base_alpha / static_cast<float>(steps + 1));
    p.fillPath(rounded(b.inset(-grow), r), layer);
  }
  QColor core = c;
  core.setAlphaF(base_alpha / static_cast<float>(steps + 1));
  p.fillPath(rounded(b, s.radii), core);
  p.restore();
}

// The glyphs of a one-row layout of simple text split by format in one pass: each glyph
// belongs to the format holding the UTF-16 position at its x. Asking the layout for the
// glyphs and x of every format instead costs the row's length each time.
std::optional<std::vector<detail::PaintRun>> simple_paint_runs(const detail::PlatformLayout& pl) {
  if (pl.unit_x.empty() || pl.layout->lineCount() != 1) return std::nullopt;
  QTextLine line = pl.layout->lineAt(0);
  const auto& x = pl.unit_x;
  std::vector<detail::PaintRun> out;
  std::vector<int> starts;
  for (const auto& f : pl.formats) {
    int last = static_cast<int>(x.size()) - 1;
    int s = std::clamp(f.start, 0, last);
    int e = std::clamp(f.start + f.length, s, last);
    detail::PaintRun base;
    base.color = f.format.foreground().color();
    if (f.format.background().style() != Qt::NoBrush)
      base.background = f.format.background().color();
    base.extent = QRectF(x[s], line.y(), std::max(0.f, x[e] - x[s]), line.height());
    if (f.format.underlineStyle() != QTextCharFormat::NoUnderline) {
      base.underline = f.format.underlineColor();
      base.wavy = f.format.underlineStyle() == QTextCharFormat::WaveUnderline;
    }
    base.strike = f.format.fontStrikeOut();
    out.push_back(std::move(base));
    starts.push_back(s);
  }
  // Per format, the glyphs of each font run that fall in it.
  std::vector<detail::PaintRun> pieces;
  for (const QGlyphRun& run : line.glyphRuns()) {
    auto indexes = run.glyphIndexes();
    auto positions = run.positions();
    std::vector<std::pair<QList<quint32>, QList<QPointF>>> by_format(out.size());
    for (qsizetype g = 0; g < indexes.size(); ++g) {
      auto unit =
          std::lower_bound(x.begin(), x.end(), static_cast<float>(positions[g].x())) - x.begin();
      auto f = std::upper_bound(starts.begin(), starts.end(), static_cast<int>(unit)) -
               starts.begin() - 1;
      if (f < 0) continue;
      by_format[f].first.push_back(indexes[g]);
      by_format[f].second.push_back(positions[g]);
    }
    for (std::size_t f = 0; f < out.size(); ++f) {
      if (by_format[f].first.isEmpty()) continue;
      detail::PaintRun piece;
      piece.color = out[f].color;
      piece.extent = out[f].extent;
      piece.glyphs = run;
      piece.glyphs.setGlyphIndexes(by_format[f].first);
      piece.glyphs.setPositions(by_format[f].second);
      pieces.push_back(std::move(piece));
    }
  }
  // Backgrounds and underlines of every format first, then the glyphs.
  out.insert(out.end(), std::make_move_iterator(pieces.begin()),
             std::make_move_iterator(pieces.end()));
  return out;
}

const std::vector<detail::PaintRun>& paint_runs(const detail::PlatformLayout& pl) {
  if (pl.paint_runs) return *pl.paint_runs;
  if (auto simple = simple_paint_runs(pl)) {
    pl.paint_runs = std::move(*simple);
    return *pl.paint_runs;
  }
  std::vector<detail::PaintRun> out;
  auto* layout = pl.layout.get();
  for (int i = 0; i < layout->lineCount(); ++i) {
    QTextLine line = layout->lineAt(i);
    int ls = line.textStart(), le = ls + line.textLength();
    for (auto& f : pl.formats) {
      int s = std::max(ls, f.start), e = std::min(le, f.start + f.length);
      if (e <= s) continue;
      detail::PaintRun base;
      base.line = i;
      base.color = f.format.foreground().color();
      if (f.format.background().style() != Qt::NoBrush)
        base.background = f.format.background().color();
      float x1 = static_cast<float>(line.cursorToX(s)), x2 = static_cast<float>(line.cursorToX(e));
      base.extent = QRectF(std::min(x1, x2), line.y(), std::fabs(x2 - x1), line.height());
      if (f.format.underlineStyle() != QTextCharFormat::NoUnderline) {
        base.underline = f.format.underlineColor();
        base.wavy = f.format.underlineStyle() == QTextCharFormat::WaveUnderline;
      }
      base.strike = f.format.fontStrikeOut();
      auto runs = layout->glyphRuns(s, e - s);
      if (runs.isEmpty()) {
        out.push_back(base);
        continue;
      }
      for (auto& r : runs) {
        auto piece = base;
        piece.glyphs = r;
        out.push_back(std::move(piece));
      }
    }
  }
  pl.paint_runs = std::move(out);
  return *pl.paint_runs;
}

void paint_runs_at(QPainter& p, const detail::PlatformLayout& pl, Point origin, float line_height);

// Text is rasterised once per layout and blitted afterwards: a frame that draws the
// same lines again costs a copy per line.
void paint_text(QPainter& p, const TextPrim& t) {
  const detail::PlatformLayout* pl = t.line      ? t.line->platform.get()
                                     : t.wrapped ? t.wrapped->platform.get()
                                                 : nullptr;
  if (!pl) return;
  qreal ratio = p.device()->devicePixelRatioF();
  if (pl->raster_line_height != t.line_height || pl->raster_ratio != ratio) {
    float width = t.line ? t.line->shaped_width() : t.wrapped->width;
    int rows = std::max(1, pl->layout->lineCount());
    int pad = 4;
    QSize size(static_cast<int>(std::ceil((width + 2 * pad) * ratio)),
               static_cast<int>(std::ceil((t.line_height * rows + 2 * pad) * ratio)));
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setDevicePixelRatio(ratio);
    {
      QPainter ip(&img);
      ip.setRenderHint(QPainter::TextAntialiasing);
      paint_runs_at(ip, *pl, {static_cast<float>(pad), static_cast<float>(pad)}, t.line_height);
    }
    pl->raster = std::move(img);
    pl->raster_line_height = t.line_height;
    pl->raster_ratio = ratio;
  }
  p.drawImage(QPointF(t.origin.x - 4, t.origin.y - 4), pl->raster);
}

void paint_runs_at(QPainter& p, const detail::PlatformLayout& pl_ref, Point origin,
                   float line_height) {
  const detail::PlatformLayout* pl = &pl_ref;
  TextPrim t{nullptr, nullptr, origin, line_height};
  auto* layout = pl->layout.get();
  const auto& runs = paint_runs(*pl);
  for (auto& r : runs) {
    QTextLine line = layout->lineAt(r.line);
    // Each row sits centred in its row height.
    float dy = t.origin.y + t.line_height * static_cast<float>(r.line) +
               (t.line_height - static_cast<float>(line.height())) / 2 -
               static_cast<float>(line.y());
    QPointF at(t.origin.x, dy);
    QRectF box = r.extent.translated(at);
    if (r.background) p.fillRect(box, *r.background);
    if (!r.glyphs.glyphIndexes().isEmpty()) {
      p.setPen(r.color);
      p.drawGlyphRun(at, r.glyphs);
    }
    float baseline = static_cast<float>(box.top() + line.ascent());
    if (r.underline) {
      QPen pen(*r.underline, 1);
      p.setPen(pen);
      float y = baseline + 2;
      if (r.wavy) {
        QPainterPath wave;
        wave.moveTo(box.left(), y);
        for (float x = static_cast<float>(box.left()); x < box.right(); x += 2) {
          wave.lineTo(x + 2, y + ((static_cast<int>((x - box.left()) / 2) % 2) ? -1.5f : 1.5f));
        }
        p.strokePath(wave, pen);
      } else {
        p.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
      }
    }
    if (r.strike) {
      p.setPen(QPen(r.color, 1));
      float y = baseline - static_cast<float>(line.ascent()) * 0.3f;
      p.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
    }
  }
}

struct SvgKey {
  std::string key;
  int w, h;
  uint32_t color;
  bool operator<(const SvgKey& o) const {
    return std::tie(key, w, h, color) < std::tie(o.key, o.w, o.h, o.color);
  }
};
std::map<SvgKey, QImage>& svg_cache() {
  static std::map<SvgKey, QImage> cache;
  return cache;
}

void paint_svg(QPainter& p, const SvgPrim& s) {
  qreal dpr = p.device()->devicePixelRatioF();
  int w = std::max(1, static_cast<int>(std::lround(s.bounds.size.width * dpr)));
  int h = std::max(1, static_cast<int>(std::lround(s.bounds.size.height * dpr)));
  QColor c = to_qcolor(s.color);
  SvgKey key{s.cache_key, w, h, static_cast<uint32_t>(c.rgba())};
  auto& cache = svg_cache();
  auto it = cache.find(key);
  if (it == cache.end()) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QSvgRenderer renderer(QByteArray(s.bytes->data(), static_cast<int>(s.bytes->size())));
    {
      QPainter ip(&img);
      renderer.render(&ip, QRectF(0, 0, w, h));
      ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
      ip.fillRect(QRectF(0, 0, w, h), c);
    }
    img.setDevicePixelRatio(dpr);
    if (cache.size() > 4096) cache.clear();
    it = cache.emplace(key, std::move(img)).first;
  }
  p.save();
  QPointF centre(s.bounds.center().x, s.bounds.center().y);
  p.translate(centre);
  if (s.rotation != 0) p.rotate(s.rotation * 180.0 / M_PI);
  if (s.scale != 1) p.scale(s.scale, s.scale);
  p.translate(-centre);
  p.drawImage(rect(s.bounds), it->second);
  p.restore();
}

void paint_image(QPainter& p, const ImagePrim& i) {
  if (!i.image || i.image->width <= 0) return;
  QImage img(i.image->rgba.data(), i.image->width, i.image->height, i.image->width * 4,
             QImage::Format_RGBA8888);
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(rect(i.bounds), img);
  p.restore();
}

void paint_path(QPainter& p, const PathPrim& path) {
  QPainterPath qp;
  for (auto& op : path.path.ops) {
    switch (op.kind) {
      case Path::Op::Move:
        qp.moveTo(op.p.x, op.p.y);
        break;
      case Path::Op::Line:
        qp.lineTo(op.p.x, op.p.y);
        break;
      case Path::Op::Cubic:
        qp.cubicTo(op.c1.x, op.c1.y, op.c2.x, op.c2.y, op.p.x, op.p.y);
        break;
      case Path::Op::Close:
        qp.closeSubpath();
        break;
    }
  }
  if (path.stroke_width > 0) {
    p.strokePath(qp, QPen(to_qcolor(path.color), path.stroke_width));
  } else {
    p.fillPath(qp, to_qcolor(path.color));
  }
}

void apply_clip(QPainter& p, const Scene& scene, int clip) {
  p.setClipping(false);
  std::vector<int> chain;
  for (int c = clip; c >= 0; c = scene.clips[c].parent) chain.push_back(c);
  bool first = true;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const auto& n = scene.clips[*it];
    const auto& r = n.radii;
    bool round = r.top_left > 0 || r.top_right > 0 || r.bottom_right > 0 || r.bottom_left > 0;
    auto op = first ? Qt::ReplaceClip : Qt::IntersectClip;
    if (round) {
      p.setClipPath(rounded(n.bounds, r), op);
    } else {
      p.setClipRect(rect(n.bounds), op);
    }
    first = false;
  }
}

}  // namespace

void paint_scene(const Scene& scene, QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  int clip = -2;
  for (auto& prim : scene.primitives) {
    if (prim.clip != clip) {
      apply_clip(p, scene, prim.clip);
      clip = prim.clip;
    }
    p.setOpacity(prim.opacity);
    std::visit(
        [&](auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, Quad>) paint_quad(p, v);
          if constexpr (std::is_same_v<T, ShadowPrim>) paint_shadow(p, v);
          if constexpr (std::is_same_v<T, TextPrim>) paint_text(p, v);
          if constexpr (std::is_same_v<T, SvgPrim>) paint_svg(p, v);
          if constexpr (std::is_same_v<T, ImagePrim>) paint_image(p, v);
          if constexpr (std::is_same_v<T, PathPrim>) paint_path(p, v);
        },
        prim.kind);
  }
  p.setOpacity(1);
  p.setClipping(false);
}

size_t svg_cache_size() {
  return svg_cache().size();
}

}  // namespace gui::qt
