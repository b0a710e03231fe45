#include "gui/qt/cell_glyphs.h"

#include <QImage>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gui::qt {

namespace {

// Where Qt draws a glyph on the device: it turns the position into 26.6 fixed point by
// truncation, takes the pixel the position falls in and the glyph rendered at one of
// five offsets within it (quarters; a position in the last 64th of a pixel takes the
// whole pixel), on the nearest pixel row.
struct Place {
  int x, y;
  int quarter;
};

Place place_of(double x, double y) {
  const int fx = static_cast<int>(x * 64), fy = static_cast<int>(y * 64);
  return {fx >> 6, (fy + 32) >> 6, ((fx & 63) + 1) >> 4};
}

// x × a / 255 on each channel of a premultiplied pixel, rounded as Qt's blending does.
uint32_t byte_mul(uint32_t x, uint32_t a) {
  uint64_t t = ((uint64_t(x) | (uint64_t(x) << 24)) & 0x00ff00ff00ff00ffull) * a;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffull) + 0x0080008000800080ull) >> 8;
  t &= 0x00ff00ff00ff00ffull;
  return uint32_t(t) | uint32_t(t >> 24);
}

// A glyph's coverage at one sub-pixel offset, one byte a pixel, and where its top-left
// corner sits from the glyph's pixel; empty for a glyph without ink.
struct Ink {
  std::vector<uint8_t> alpha;
  int width = 0, height = 0;
  QPoint offset;
};

// The inked part of `img` (a white glyph whose pixel is at `origin`); none when the ink
// reaches the border and may have been cut.
std::optional<Ink> crop(const QImage& img, QPoint origin) {
  // The image's sizes are asked once: each call goes out to the toolkit's library.
  const int width = img.width(), height = img.height();
  int left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      if (qAlpha(row[x]) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return Ink{};
  if (left == 0 || top == 0 || right == width - 1 || bottom == height - 1) return std::nullopt;
  Ink ink;
  ink.width = right - left + 1;
  ink.height = bottom - top + 1;
  ink.offset = QPoint(left, top) - origin;
  ink.alpha.reserve(size_t(ink.width * ink.height));
  for (int y = top; y <= bottom; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = left; x <= right; ++x) ink.alpha.push_back(uint8_t(qAlpha(row[x])));
  }
  return ink;
}

// Qt blends glyph coverage with gamma correction under some font settings; the images
// can't reproduce that, and a white glyph drawn on nothing shows it: its colour
// channels then differ from its coverage.
bool plain_blending(const QImage& img) {
  const int width = img.width(), height = img.height();
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      const QRgb c = row[x];
      if (qRed(c) != qAlpha(c) || qGreen(c) != qAlpha(c) || qBlue(c) != qAlpha(c)) return false;
    }
  }
  return true;
}

// A glyph at one offset drawn in white on nothing at `scale` device pixels a pixel, as
// Qt draws it there; none when its blending is not plain or its ink won't fit.
std::optional<Ink> render_ink(const QRawFont& font, qreal scale, quint32 glyph, int quarter) {
  const QRect box =
      QTransform::fromScale(scale, scale).mapRect(font.boundingRect(glyph)).toAlignedRect();
  for (int pad = 4; pad <= 256; pad *= 4) {
    const QRect area = box.adjusted(-pad, -pad, pad, pad);
    QImage img(area.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter ip(&img);
      ip.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
      ip.setPen(Qt::white);
      QGlyphRun one;
      one.setRawFont(font);
      one.setGlyphIndexes({glyph});
      one.setPositions({QPointF(0, 0)});
      // The glyph's pixel lands on the device exactly, whatever the scale.
      const qreal within = quarter < 4 ? quarter / 4.0 : 63 / 64.0;
      ip.setTransform(QTransform(scale, 0, 0, scale, -area.left() + within, -area.top()));
      ip.drawGlyphRun(QPointF(0, 0), one);
    }
    if (auto ink = crop(img, -area.topLeft())) {
      if (!plain_blending(img)) return std::nullopt;
      return ink;
    }
  }
  return std::nullopt;
}

// The ink of one font's glyphs by glyph and offset; not usable when this Qt draws the
// font's glyphs otherwise than the images assume, or once a glyph's ink could not be
// reproduced.
struct FontInk {
  bool checked = false;
  bool usable = true;
  std::unordered_map<uint32_t, Ink> glyphs;
};

// Every font's glyph ink at each scale it is drawn at, dropped whole past a budget (a
// zoom makes new sizes).
class CellInk {
 public:
  FontInk& font(const QRawFont& raw, qreal scale) {
    auto it = fonts_.find({raw, scale});
    if (it != fonts_.end()) return it->second;
    if (bytes_ > kBudget) {
      fonts_.clear();
      bytes_ = 0;
    }
    return fonts_[{raw, scale}];
  }

  const Ink& ink(FontInk& f, const QRawFont& raw, qreal scale, quint32 glyph, int quarter) {
    auto it = f.glyphs.find(key(glyph, quarter));
    if (it != f.glyphs.end()) return it->second;
    std::optional<Ink> ink = render_ink(raw, scale, glyph, quarter);
    if (!ink) f.usable = false;
    return store(f, glyph, quarter, ink ? std::move(*ink) : Ink{});
  }

 private:
  static constexpr size_t kBudget = size_t{4} << 20;
  static uint32_t key(quint32 glyph, int quarter) { return glyph << 3 | uint32_t(quarter); }

  const Ink& store(FontInk& f, quint32 glyph, int quarter, Ink ink) {
    bytes_ += ink.alpha.size() + sizeof(Ink) + 32;
    return f.glyphs.insert_or_assign(key(glyph, quarter), std::move(ink)).first->second;
  }

  using FontKey = std::pair<QRawFont, qreal>;
  // Hashes a font and the scale it is drawn at.
  struct FontHash {
    size_t operator()(const FontKey& k) const { return qHash(k.first, qHash(k.second)); }
  };
  std::unordered_map<FontKey, FontInk, FontHash> fonts_;
  size_t bytes_ = 0;
};

// One glyph of a run: its ink and the device pixel of the ink's top-left corner.
struct Placed {
  const Ink* ink;
  int x, y;
};

// Blends glyphs' coverage in one colour straight into a 32-bit image, as Qt blends a glyph:
// the coverage times the colour over the target, glyph after glyph.
class Blender {
 public:
  // Blends `glyphs` (at device pixels) in `color` into `target`, inside `clip`.
  void draw(QImage& target, const QRect& clip, const std::vector<Placed>& glyphs, QRgb color) {
    const uint32_t* shades = shades_of(color);
    // The painter paints into these same bytes: reading them through constBits keeps the
    // image from copying itself, which bits() would do were it shared.
    uchar* bits = const_cast<uchar*>(target.constBits());
    const qsizetype stride = target.bytesPerLine();
    const QRect area = clip & target.rect();
    for (const Placed& g : glyphs) {
      const Ink& ink = *g.ink;
      const QRect box = QRect(g.x, g.y, ink.width, ink.height) & area;
      if (box.isEmpty()) continue;
      for (int y = box.top(); y <= box.bottom(); ++y) {
        const uint8_t* alpha = ink.alpha.data() + (y - g.y) * ink.width + (box.left() - g.x);
        auto* row = reinterpret_cast<uint32_t*>(bits + y * stride) + box.left();
        for (int x = 0; x < box.width(); ++x) {
          const uint32_t a = alpha[x];
          if (a == 0) continue;
          row[x] = a == 255 ? shades[a] : shades[a] + byte_mul(row[x], 255 - a);
        }
      }
    }
  }

 private:
  // The colour at each coverage, kept for the few colours a view's runs take turns in: a
  // line of code is a dozen runs of four or five colours, each run a few hundred pixels.
  const uint32_t* shades_of(QRgb color) {
    for (Shades& s : shades_)
      if (s.made && s.color == color) return s.at;
    Shades& s = shades_[next_++ % shades_.size()];
    s.made = true;
    s.color = color;
    for (uint32_t a = 0; a < 256; ++a) s.at[a] = byte_mul(color, a);
    return s.at;
  }
  struct Shades {
    bool made = false;
    QRgb color = 0;
    uint32_t at[256];
  };
  std::array<Shades, 8> shades_{};
  size_t next_ = 0;
};

// What drawing glyphs on cells keeps between runs and frames (UI thread only). Never
// destroyed: the fonts it holds must not outlive the application's font database.
struct CellGlyphs {
  CellInk ink;
  Blender blender;
  std::vector<Placed> placed;
};

CellGlyphs& cell_glyphs() {
  static CellGlyphs* glyphs = new CellGlyphs;
  return *glyphs;
}

// Whether the painter blends into a 32-bit image as the images of glyphs are blended.
bool blends_like_glyphs(QPainter& p, const QColor& color) {
  if (color.alpha() != 255 || p.opacity() != 1 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver ||
      !p.testRenderHint(QPainter::TextAntialiasing))
    return false;
  QPaintDevice* device = p.device();
  if (!device || device->devType() != QInternal::Image) return false;
  const QImage::Format format = static_cast<QImage*>(device)->format();
  const QTransform& m = p.deviceTransform();
  return (format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32) &&
         m.type() <= QTransform::TxScale && m.m11() == m.m22() && m.m11() > 0;
}

// Draws glyphs (positions from `at`) with `font`'s ink into the painter's image, inside
// `clip`; false, with nothing drawn, when that can't be done exactly.
bool compose(QPainter& p, CellGlyphs& cells, FontInk& font, const QRawFont& raw,
             const QList<quint32>& glyphs, const QList<QPointF>& positions, QPointF at, QRgb color,
             const QRect& clip) {
  const QTransform m = p.deviceTransform();
  std::vector<Placed>& placed = cells.placed;
  placed.clear();
  // Only glyphs that reach into the clip are blended: a caret's step repaints a sliver of
  // a line. A glyph's ink lies within two ems of its position.
  const double reach = 2 * raw.pixelSize() * m.m11() + 2;
  for (qsizetype i = 0; i < glyphs.size(); ++i) {
    // Mapped as Qt maps a glyph's position to the device.
    const QPointF pos = m.map(at + positions[i]);
    if (pos.x() + reach < clip.left() || pos.x() - reach > clip.right() + 1) continue;
    const Place place = place_of(pos.x(), pos.y());
    const Ink& ink = cells.ink.ink(font, raw, m.m11(), glyphs[i], place.quarter);
    if (ink.width <= 0) continue;
    const Placed glyph{&ink, place.x + ink.offset.x(), place.y + ink.offset.y()};
    if (!QRect(glyph.x, glyph.y, ink.width, ink.height).intersects(clip)) continue;
    placed.push_back(glyph);
  }
  if (!font.usable) return false;
  cells.blender.draw(*static_cast<QImage*>(p.device()), clip, placed, color);
  return true;
}

// Whether this Qt draws `raw`'s glyphs at `scale` where the images put them: a few
// glyphs at offsets within a device pixel on both sides of each boundary the images
// assume, and on both sides of the middle of a pixel row, drawn both ways over an opaque
// ground, must come out alike.
bool matches_qt(CellGlyphs& cells, FontInk& font, const QRawFont& raw, qreal scale) {
  const QList<quint32> shapes = raw.glyphIndexesForString("Mg@W");
  constexpr double kWithin[] = {0, 15.5 / 64, 16.5 / 64, 0.5, 47.5 / 64, 0.75, 63.5 / 64};
  const int cell = static_cast<int>(std::ceil(raw.averageCharWidth() * scale)) * 2 + 2;
  const int baseline = static_cast<int>(std::ceil(raw.ascent() * scale)) + 2;
  QList<quint32> glyphs;
  QList<QPointF> positions;
  for (double within : kWithin)
    for (qsizetype g = 0; g < shapes.size(); ++g) {
      glyphs.push_back(shapes[g]);
      const double x = double(glyphs.size() * cell) + within;
      const double y = baseline + (g % 2 ? 31.5 : 32.5) / 64;
      positions.push_back(QPointF(x / scale, y / scale));
    }
  const QSize size(static_cast<int>(glyphs.size() + 2) * cell,
                   baseline + static_cast<int>(std::ceil(raw.descent() * scale)) + 4);
  const QRgb ground = 0xff3a6f9c, ink = 0xffd5bd83;
  QImage by_qt(size, QImage::Format_ARGB32_Premultiplied), composed = by_qt;
  by_qt.fill(ground);
  composed.fill(ground);
  auto begin = [scale](QPainter& p) {
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.scale(scale, scale);
  };
  {
    QPainter p(&by_qt);
    begin(p);
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    p.setPen(QColor(ink));
    p.drawGlyphRun(QPointF(0, 0), run);
  }
  bool drawn = false;
  {
    QPainter p(&composed);
    begin(p);
    drawn = compose(p, cells, font, raw, glyphs, positions, {0, 0}, ink, composed.rect());
  }
  return drawn && by_qt == composed;
}

}  // namespace

QRect device_pixels(const QPainter& p, const QRectF& clip) {
  const QRectF d = p.deviceTransform().mapRect(clip);
  const int left = qRound(d.left()), top = qRound(d.top());
  return QRect(left, top, qRound(d.right()) - left, qRound(d.bottom()) - top);
}

bool draw_cell_glyphs(QPainter& p, const QGlyphRun& run, QPointF at, const QColor& color,
                      const QRect* clip) {
  const QList<quint32> glyphs = run.glyphIndexes();
  if (glyphs.isEmpty()) return true;
  if (!clip || !blends_like_glyphs(p, color)) return false;
  const qreal scale = p.deviceTransform().m11();
  const QRawFont raw = run.rawFont();
  CellGlyphs& cells = cell_glyphs();
  FontInk& font = cells.ink.font(raw, scale);
  if (!font.checked) {
    font.checked = true;
    font.usable = matches_qt(cells, font, raw, scale);
  }
  return font.usable &&
         compose(p, cells, font, raw, glyphs, run.positions(), at, color.rgb(), *clip);
}

}  // namespace gui::qt
