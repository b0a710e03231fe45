// Text: glyph runs painted straight the first time a layout is shown, rasterised once and
// blitted after that, and text set on a cell grid painted straight, its glyphs blended by
// hand where that looks the same.
#include <QImage>
#include <QTextLayout>
#include <QTextLine>
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "gui/qt/cell_glyphs.h"
#include "gui/qt/painting.h"
#include "gui/qt/text_layout.h"

namespace gui::qt {

namespace {

// A glyph run without the decorations Qt would draw with it. A font run may span
// several formats and carries the underline of any of them; each format's own
// underline and strikethrough are drawn from its paint run instead.
QGlyphRun plain_glyphs(QGlyphRun run) {
  run.setUnderline(false);
  run.setOverline(false);
  run.setStrikeOut(false);
  return run;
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
      piece.glyphs = plain_glyphs(run);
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
        piece.glyphs = plain_glyphs(r);
        out.push_back(std::move(piece));
      }
    }
  }
  pl.paint_runs = std::move(out);
  return *pl.paint_runs;
}

void paint_runs_at(QPainter& p, const detail::PlatformLayout& pl, Point origin, float line_height);
void paint_grid_text(QPainter& p, const detail::PlatformLayout& pl, Point origin, float line_height,
                     const QRect* clip);

// The margin around a layout's raster, for glyphs that reach past their advances.
constexpr int kRasterPad = 4;

// Where a raster drawn at `at` lands: the painter puts an unscaled image on whole
// device pixels.
QPoint raster_corner(const QPainter& p, QPointF at) {
  const QPointF device = p.transform().map(at);
  return QPoint(static_cast<int>(std::floor(device.x() + 0.5)),
                static_cast<int>(std::floor(device.y() + 0.5)));
}

// Text drawn straight, placed as its raster would be: on the whole pixel the raster's
// corner lands on, so that a later blit of the raster shows the same glyphs in the same
// places. Only where that holds: no scaling, no group opacity to keep.
bool paint_text_straight(QPainter& p, const detail::PlatformLayout& pl, const TextPrim& t) {
  if (p.device()->devicePixelRatioF() != 1 || p.opacity() < 1 ||
      p.transform().type() > QTransform::TxTranslate)
    return false;
  const QTransform saved = p.transform();
  const QPoint corner = raster_corner(p, {t.origin.x - kRasterPad, t.origin.y - kRasterPad});
  p.setTransform(QTransform::fromTranslate(corner.x(), corner.y()));
  const float pad = static_cast<float>(kRasterPad);
  paint_runs_at(p, pl, {pad, pad}, t.line_height);
  p.setTransform(saved);
  return true;
}

void rasterise(const detail::PlatformLayout& pl, const TextPrim& t, qreal ratio) {
  float width = t.line ? t.line->shaped_width() : t.wrapped->width;
  int rows = std::max(1, pl.layout->lineCount());
  QSize size(static_cast<int>(std::ceil((width + 2 * kRasterPad) * ratio)),
             static_cast<int>(std::ceil((t.line_height * rows + 2 * kRasterPad) * ratio)));
  QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) throw std::bad_alloc();  // no room: the frame is not drawn
  img.fill(Qt::transparent);
  img.setDevicePixelRatio(ratio);
  {
    QPainter ip(&img);
    ip.setRenderHint(QPainter::TextAntialiasing);
    const float pad = static_cast<float>(kRasterPad);
    paint_runs_at(ip, pl, {pad, pad}, t.line_height);
  }
  pl.raster = std::move(img);
  pl.raster_line_height = t.line_height;
  pl.raster_ratio = ratio;
}

}  // namespace

// A layout painted again is blitted from a raster made once: a frame that draws the same
// lines again costs a copy per line. Its first paint draws the glyphs straight, so text
// shown once (a new line, a typed one, the first frame) costs no image; so does a paint of
// a part of it (a caret's rectangle), which would raster the whole line for a few pixels.
void paint_text(QPainter& p, const TextPrim& t, const QRect* clip, bool part) {
  const detail::PlatformLayout* pl = t.line      ? t.line->platform.get()
                                     : t.wrapped ? t.wrapped->platform.get()
                                                 : nullptr;
  if (!pl) return;
  if (!pl->layout) return paint_grid_text(p, *pl, t.origin, t.line_height, clip);
  qreal ratio = p.device()->devicePixelRatioF();
  if (pl->raster_line_height != t.line_height || pl->raster_ratio != ratio) {
    if (part && paint_text_straight(p, *pl, t)) return;
    if (!pl->painted) {
      pl->painted = true;
      if (paint_text_straight(p, *pl, t)) return;
    }
    rasterise(*pl, t, ratio);
  }
  p.drawImage(QPointF(t.origin.x - kRasterPad, t.origin.y - kRasterPad), pl->raster);
}

namespace {

// One run's background, glyphs, underline and strikethrough, its box placed and its
// glyphs drawn from `at`. Glyphs set on cells are blended by hand where that looks the
// same (`clip`: the device pixels of the painter's clip when it is one rectangle).
void paint_run(QPainter& p, const detail::PaintRun& r, QPointF at, QRectF box, float baseline,
               float ascent, bool on_cells = false, const QRect* clip = nullptr) {
  if (r.background) p.fillRect(box, *r.background);
  const bool as_images = on_cells && draw_cell_glyphs(p, r.glyphs, at, r.color, clip);
  if (!as_images && !r.glyphs.glyphIndexes().isEmpty()) {
    p.setPen(r.color);
    p.drawGlyphRun(at, r.glyphs);
  }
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
    float y = baseline - ascent * 0.3f;
    p.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
  }
}

void paint_runs_at(QPainter& p, const detail::PlatformLayout& pl, Point origin, float line_height) {
  auto* layout = pl.layout.get();
  for (auto& r : paint_runs(pl)) {
    QTextLine line = layout->lineAt(r.line);
    // Each row sits centred in its row height.
    float dy = origin.y + line_height * static_cast<float>(r.line) +
               (line_height - static_cast<float>(line.height())) / 2 - static_cast<float>(line.y());
    QPointF at(origin.x, dy);
    QRectF box = r.extent.translated(at);
    paint_run(p, r, at, box, static_cast<float>(box.top() + line.ascent()),
              static_cast<float>(line.ascent()));
  }
}

// Text set on a cell grid changes as often as it is drawn: straight into the target.
void paint_grid_text(QPainter& p, const detail::PlatformLayout& pl, Point origin, float line_height,
                     const QRect* clip) {
  QPointF at(origin.x, origin.y + (line_height - pl.grid_height) / 2);
  for (auto& r : *pl.paint_runs) {
    QRectF box = r.extent.translated(at);
    paint_run(p, r, at, box, static_cast<float>(box.top() + pl.grid_ascent), pl.grid_ascent, true,
              clip);
  }
}

}  // namespace

}  // namespace gui::qt
